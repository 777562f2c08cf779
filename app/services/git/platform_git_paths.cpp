#include "services/git/platform_git_paths.h"

#include <QDir>
#include <QFileInfo>

QString PlatformGitPaths::directory() const {
    const QString current = m_home + QStringLiteral("/.config/wendmark");
    const QString older = m_home + QStringLiteral("/.config/corvana");
    if (QFileInfo(current).isDir())
        return current;
    if (QFileInfo(older).isDir())
        return older;
    return current;
}

bool PlatformGitPaths::ensureDirectory() const { return QDir().mkpath(directory()); }
