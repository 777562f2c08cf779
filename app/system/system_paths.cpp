#include "system/system_paths.h"

#include <QDir>

SystemPaths::SystemPaths(QString home, QString root, QString tempDir)
    : m_home(std::move(home)), m_root(std::move(root)),
      m_tempDir(tempDir.isEmpty() ? QDir::tempPath() : std::move(tempDir)) {
    while (m_root.size() > 1 && m_root.endsWith(QLatin1Char('/')))
        m_root.chop(1);
}

SystemPaths SystemPaths::fromEnvironment(const QProcessEnvironment& environment) {
    QString home = environment.value(QStringLiteral("HOME"));
    if (home.trimmed().isEmpty())
        home = environment.value(QStringLiteral("USERPROFILE"));
    // No home folder stays none: Qt's own fallback would be "/", and every path built on it
    // would point at the root of the disk.
    if (home.trimmed().isEmpty())
        home.clear();
    return SystemPaths(home);
}

QString SystemPaths::inHome(const QString& relative) const {
    return QDir(m_home.isEmpty() ? QStringLiteral(".") : m_home).filePath(relative);
}

QString SystemPaths::system(const QString& absolutePath) const {
    if (m_root == QLatin1String("/"))
        return absolutePath;
    return m_root +
           (absolutePath.startsWith(QLatin1Char('/')) ? absolutePath : QLatin1Char('/') + absolutePath);
}
