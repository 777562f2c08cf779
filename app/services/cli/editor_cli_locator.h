#pragma once

#include "system/process_runner.h"
#include "system/system_paths.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

// Finds the command-line tool of an editor (VS Code, Cursor, Antigravity, code-server): the
// fixed places the editors install it to, then the app's search path, then a login shell's
// search path (apps started from the desktop get a short PATH).
class EditorCliLocator {
public:
    EditorCliLocator(const ProcessRunner& runner, SystemPaths paths,
                     std::chrono::milliseconds lookupTimeout = std::chrono::seconds(15));

    QCoro::Task<std::optional<QString>> resolveEditorCli(QString editor) const;

    static QStringList editorLookupNames(const QString& editor);
    QStringList editorCliCandidates(const QString& name) const;
    QCoro::Task<std::optional<QString>> resolveCommandPath(QString name) const;

    // Backslashes count as slashes; compared without case.
    static bool isCodeServerCli(const QString& toolPath);
    // Carriage returns removed, trimmed.
    static QString normalizePath(const QString& text);
    // The non-empty parts joined with "/".
    static QString joinPath(const QStringList& parts);

private:
    QCoro::Task<std::optional<QString>> lookupExecutablePath(QString program, QStringList arguments) const;

    const ProcessRunner& m_runner;
    SystemPaths m_paths;
    std::chrono::milliseconds m_lookupTimeout;
};
