#pragma once

#include "system/system_paths.h"

#include <QProcessEnvironment>
#include <QTemporaryDir>

// A throw-away HOME with XDG folders, a system root for fixed paths and a preferences file.
class TempHome {
public:
    TempHome();

    QString home() const;
    // Folder that stands for "/" when the app looks at fixed system paths.
    QString root() const;
    QString tempDir() const;
    QString preferencesFile() const;
    SystemPaths paths() const { return SystemPaths(home(), root(), tempDir()); }

    // HOME, USER, XDG folders and the given PATH.
    QProcessEnvironment environment(const QString& path = QStringLiteral("/usr/bin:/bin")) const;

    // Writes a file below HOME (folders made as needed); returns its absolute path.
    QString writeFile(const QString& relative, const QByteArray& content) const;

private:
    QTemporaryDir m_dir;
};
