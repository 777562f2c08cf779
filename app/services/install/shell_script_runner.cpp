#include "services/install/shell_script_runner.h"

#include "services/install/install_session_run.h"
#include "services/tools/asdf_script_prelude.h"

#include <QPointer>

ShellScriptRunner::ShellScriptRunner(ProcessRunner processes, QString bashPath, Limits limits)
    : m_processes(std::move(processes)), m_bashPath(std::move(bashPath)), m_limits(limits) {}

QString ShellScriptRunner::homebrewEnvironmentLine() { return homebrewShellEnvironmentLine(); }

QString ShellScriptRunner::commandText(const QString& script) {
    return homebrewEnvironmentLine() + QStringLiteral("\n\n") + script;
}

int ShellScriptRunner::stepExitCode(const ProcessResult& result) {
    // A child ended by a signal reports exit code 0 through QProcess; it must never read as success.
    if (result.timedOut)
        return kTimedOutExitCode;
    if (result.cancelled)
        return result.exitCode != 0 ? result.exitCode : kStoppedExitCode;
    if (result.crashed)
        return result.exitCode != 0 ? result.exitCode : kCrashedExitCode;
    return result.exitCode;
}

QCoro::Task<int> ShellScriptRunner::run(QString script, LineCallback onLine,
                                        ProcessCallback onProcess) const {
    ProcessRequest request;
    request.program = m_bashPath;
    request.arguments = QStringList{QStringLiteral("-c"), commandText(script)};
    request.timeout = m_limits.scriptTimeout;
    // Its lines are passed on as they come; what is kept of a long install or clone is its end.
    request.keepOutputTail = true;
    auto process = m_processes.start(std::move(request));

    // Curl and brew draw progress with bare carriage returns; each piece is a line of its own.
    auto forward = [onLine](const QString& line) {
        if (!onLine)
            return;
        for (const auto& piece : line.split(QLatin1Char('\r')))
            onLine(piece);
    };
    QObject::connect(process.get(), &RunningProcess::standardOutputLine, process.get(), forward);
    QObject::connect(process.get(), &RunningProcess::standardErrorLine, process.get(), forward);
    if (onProcess && process->isRunning())
        onProcess(*process);

    // `finished` resolves after both pipes were read to their end, so the last lines are in.
    const ProcessResult result = co_await process->finished();
    if (!result.started)
        throw ShellScriptStartError("bash could not be started: " + result.errorText.toStdString());
    co_return stepExitCode(result);
}

void ShellScriptRunner::stopProcessTree(RunningProcess& process, std::chrono::milliseconds grace) {
    process.terminate(grace);
}

ShellScriptRunner::LineCallback
ShellScriptRunner::lineReporter(const std::shared_ptr<InstallSessionRun>& run) {
    return [weak = std::weak_ptr<InstallSessionRun>(run)](const QString& line) {
        auto alive = weak.lock();
        if (!alive || alive->isCancelled())
            return;
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            alive->report(trimmed);
    };
}

ShellScriptRunner::ProcessCallback
ShellScriptRunner::processTracker(const std::shared_ptr<InstallSessionRun>& run) const {
    return
        [weak = std::weak_ptr<InstallSessionRun>(run), grace = m_limits.killGrace](RunningProcess& process) {
            auto alive = weak.lock();
            if (!alive)
                return;
            // A step that starts another process after the user cancelled stops it at once.
            if (alive->isCancelled()) {
                stopProcessTree(process, grace);
                return;
            }
            alive->setStopHandler([guarded = QPointer<RunningProcess>(&process), grace] {
                if (guarded)
                    stopProcessTree(*guarded, grace);
            });
        };
}
