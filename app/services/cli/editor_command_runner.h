#pragma once

#include "services/cli/code_server_controls.h"
#include "system/process_runner.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>

// An editor command that could not run to its end: it did not start, or it overran its time
// limit and was stopped. The text is shown to the user as it is.
class EditorCommandError : public std::runtime_error {
public:
    explicit EditorCommandError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString text() const { return QString::fromStdString(what()); }
};

struct EditorCommandResult {
    int exitCode = -1;
    QString standardOutput;
    QString standardError;
};

// Runs an editor's command-line tool with an argument list, never through a shell. code-server
// commands work on the shared extensions folder when there is one.
class EditorCommandRunner {
public:
    // `codeServer` gives the shared code-server extensions folder while a controller is there.
    EditorCommandRunner(const ProcessRunner& runner, CodeServerControlsLookup codeServer);

    // Throws EditorCommandError when the command does not start or overruns `timeout` (it is
    // then sent SIGTERM, and SIGKILL half a second later).
    QCoro::Task<EditorCommandResult> run(QString toolPath, QStringList arguments,
                                         std::chrono::milliseconds timeout,
                                         bool useSharedExtensionsDirectory = true) const;

    // "--extensions-dir <folder>" in front for code-server when a shared folder is given; the
    // folder is created first.
    QCoro::Task<QStringList> withCodeServerExtensionsDirectory(QString toolPath, QStringList arguments) const;

    static QString timeoutMessage(std::chrono::milliseconds timeout);

private:
    const ProcessRunner& m_runner;
    CodeServerControlsLookup m_codeServer;
};
