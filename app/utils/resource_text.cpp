#include "utils/resource_text.h"

#include <QFile>
#include <stdexcept>

QString resourceText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::logic_error("resource missing from the build: " + path.toStdString());
    return QString::fromUtf8(file.readAll());
}

QString serviceScript(const QString& relativePath) {
    return resourceText(QStringLiteral(":/Zevurar/scripts/") + relativePath);
}
