#pragma once

#include <QProcessEnvironment>
#include <QString>

// The user's home folder and every fixed absolute path the app looks at (/Applications,
// /opt/homebrew, /usr/local/bin, /usr/bin/osascript, ...). Production maps them to
// themselves; tests put the root and HOME into a temporary folder.
class SystemPaths {
public:
    SystemPaths(QString home, QString root = QStringLiteral("/"), QString tempDir = {});

    // HOME, with USERPROFILE as the fallback, and the system temporary folder. When both are
    // unset or blank there is no home folder: home() is empty.
    static SystemPaths fromEnvironment(const QProcessEnvironment& environment);

    // Empty when there is no home folder.
    QString home() const { return m_home; }
    bool hasHome() const { return !m_home.isEmpty(); }
    // `relative` joined under HOME; without one, the relative form "./<relative>".
    QString inHome(const QString& relative) const;
    // An absolute system path ("/Applications/Cursor.app") as seen under this root.
    QString system(const QString& absolutePath) const;
    QString root() const { return m_root; }
    QString tempDir() const { return m_tempDir; }

private:
    QString m_home;
    QString m_root;
    QString m_tempDir;
};
