#include "services/cli/editor_command_runner.h"

#include "services/cli/editor_cli_locator.h"
#include "services/tools/command_runner.h"

#include <QDir>

EditorCommandRunner::EditorCommandRunner(const ProcessRunner& runner, CodeServerControlsLookup codeServer)
    : m_runner(runner), m_codeServer(std::move(codeServer)) {}

QString EditorCommandRunner::timeoutMessage(std::chrono::milliseconds timeout) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout).count();
    return QStringLiteral("Editor-Kommando hat das Zeitlimit von %1s überschritten.").arg(seconds);
}

QCoro::Task<QStringList> EditorCommandRunner::withCodeServerExtensionsDirectory(QString toolPath,
                                                                                QStringList arguments) const {
    if (!EditorCliLocator::isCodeServerCli(toolPath))
        co_return arguments;
    const std::optional<QString> folder = co_await sharedCodeServerExtensionsDirectory(m_codeServer);
    const QString trimmed = folder.value_or(QString()).trimmed();
    if (trimmed.isEmpty())
        co_return arguments;
    QDir().mkpath(trimmed);
    QStringList withFolder{QStringLiteral("--extensions-dir"), trimmed};
    withFolder.append(arguments);
    co_return withFolder;
}

QCoro::Task<EditorCommandResult> EditorCommandRunner::run(QString toolPath, QStringList arguments,
                                                          std::chrono::milliseconds timeout,
                                                          bool useSharedExtensionsDirectory) const {
    QStringList effective = arguments;
    if (useSharedExtensionsDirectory)
        effective = co_await withCodeServerExtensionsDirectory(toolPath, std::move(arguments));

    ProcessRequest request;
    // The tools inside an application bundle are launcher scripts that may lack the execute
    // bit after a copy; bash runs them either way.
    if (toolPath.contains(QLatin1String(".app/"))) {
        request.program = QStringLiteral("/bin/bash");
        request.arguments = QStringList{toolPath} + effective;
    } else {
        request.program = toolPath;
        request.arguments = effective;
    }
    request.timeout = timeout;
    const ProcessResult result = co_await m_runner.run(std::move(request));
    if (result.timedOut)
        throw EditorCommandError(timeoutMessage(timeout));
    if (!result.started)
        throw EditorCommandError(result.errorText.isEmpty()
                                     ? QStringLiteral("Editor-Kommando konnte nicht starten.")
                                     : result.errorText);
    EditorCommandResult answer;
    answer.exitCode = result.crashed ? -1 : result.exitCode;
    answer.standardOutput = CommandRunner::decodeOutputBytes(result.standardOutput);
    answer.standardError = CommandRunner::decodeOutputBytes(result.standardError);
    co_return answer;
}
