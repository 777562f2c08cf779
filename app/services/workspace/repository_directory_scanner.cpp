#include "services/workspace/repository_directory_scanner.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <algorithm>

namespace {
QString slashes(QString path) {
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path;
}
} // namespace

QString RepositoryDirectoryScanner::basename(const QString& path) {
    const QStringList parts = slashes(path).split(QLatin1Char('/'));
    return parts.isEmpty() ? QString() : parts.last();
}

QString RepositoryDirectoryScanner::relativePath(const QString& base, const QString& path) {
    QString prefix = slashes(base);
    if (!prefix.endsWith(QLatin1Char('/')))
        prefix += QLatin1Char('/');
    const QString normalized = slashes(path);
    if (normalized.startsWith(prefix))
        return normalized.mid(prefix.size());
    return basename(path);
}

bool RepositoryDirectoryScanner::isInsidePackagesDirectory(const QString& path) {
    return slashes(path).split(QLatin1Char('/')).contains(QLatin1String("packages"));
}

QStringList RepositoryDirectoryScanner::findRepositoryDirectories(const QString& projectFolder) {
    QStringList taken;
    QStringList pending{projectFolder};
    // Links to folders are followed; a folder reached twice (a cycle of links) is opened once.
    QSet<QString> opened;
    while (!pending.isEmpty()) {
        const QString folder = pending.takeFirst();
        const QString canonical = QFileInfo(folder).canonicalFilePath();
        if (canonical.isEmpty() || opened.contains(canonical))
            continue;
        opened.insert(canonical);
        const auto entries = QDir(folder).entryInfoList(
            QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
        for (const QFileInfo& entry : entries) {
            // The System filter also lists sockets, pipes and links whose target is gone;
            // none of them is a folder.
            if (!entry.isDir())
                continue;
            const QString path = folder + QLatin1Char('/') + entry.fileName();
            const QString name = basename(path);
            if (name.isEmpty() || name.startsWith(QLatin1Char('.')))
                continue;
            if (name == QLatin1String("local-configuration") || !isInsidePackagesDirectory(path)) {
                taken.append(path);
                continue;
            }
            if (QFileInfo(path + QStringLiteral("/.git")).isDir())
                taken.append(path);
            else
                pending.append(path);
        }
    }
    std::sort(taken.begin(), taken.end(), [&](const QString& a, const QString& b) {
        return relativePath(projectFolder, a) < relativePath(projectFolder, b);
    });
    return taken;
}
