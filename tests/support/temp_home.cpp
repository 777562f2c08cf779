#include "temp_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

TempHome::TempHome() {
    QDir base(m_dir.path());
    for (const char* folder : {"home/.config", "home/.cache", "home/.local/share", "root", "tmp"})
        base.mkpath(QString::fromLatin1(folder));
}

QString TempHome::home() const { return m_dir.filePath(QStringLiteral("home")); }
QString TempHome::root() const { return m_dir.filePath(QStringLiteral("root")); }
QString TempHome::tempDir() const { return m_dir.filePath(QStringLiteral("tmp")); }
QString TempHome::preferencesFile() const { return m_dir.filePath(QStringLiteral("preferences.ini")); }

QProcessEnvironment TempHome::environment(const QString& path) const {
    QProcessEnvironment env;
    env.insert(QStringLiteral("HOME"), home());
    env.insert(QStringLiteral("USER"), QStringLiteral("tester"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home() + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home() + QStringLiteral("/.cache"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home() + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("TMPDIR"), tempDir());
    env.insert(QStringLiteral("PATH"), path);
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    return env;
}

QString TempHome::writeFile(const QString& relative, const QByteArray& content) const {
    const QString path = QDir(home()).filePath(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("TempHome: cannot write %s", qPrintable(path));
    file.write(content);
    return path;
}
