#pragma once

#include <QProcessEnvironment>
#include <QString>

// The user's home folder and every fixed absolute path the app looks at (/Applications,
// /opt/homebrew, /usr/local/bin, /usr/bin/osascript, ...). Production maps them to
// themselves; tests put the root and HOME into a temporary folder.
class SystemPaths {
public:
    SystemPaths(QString home, QString root = QStringLiteral("/"), QString tempDir = {});

    // HOME, with USERPROFILE as the fallback, and the system temporary folder.
    static SystemPaths fromEnvironment(const QProcessEnvironment& environment);

    QString home() const { return m_home; }
    // `relative` joined under HOME.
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
