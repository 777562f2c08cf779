#pragma once

#include "system/process_runner.h"

#include <QCoroTask>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>

class InstallSessionRun;

// Thrown when bash itself cannot be started; a script that fails is an exit code instead.
class ShellScriptStartError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ShellScriptLimits {
    // A step that runs longer than this is stopped; generous, since installers download a lot
    // and some wait for the user (the Xcode dialog waits up to 30 minutes).
    std::chrono::milliseconds scriptTimeout = std::chrono::hours(2);
    // Between SIGTERM and SIGKILL when a script is stopped.
    std::chrono::milliseconds killGrace = std::chrono::seconds(5);
};

// Runs the bash scripts of install steps, clones and tool-version set-ups. Each script runs as
// `bash -c` in a process group of its own, so that a stop reaches brew, curl and git below it;
// its output arrives line by line while it runs.
class ShellScriptRunner {
public:
    // One output line of either stream, as it arrives, without its line break (a carriage
    // return ends a line too). Not trimmed; may be blank.
    using LineCallback = std::function<void(const QString& line)>;
    // The child process a step now waits for. The reference is valid until the call that
    // started the process returns; hold it in a QPointer to stop it from elsewhere.
    using ProcessCallback = std::function<void(RunningProcess& process)>;

    using Limits = ShellScriptLimits;

    // Exit codes of a script that did not end by itself.
    static constexpr int kStoppedExitCode = 143; // SIGTERM, as a shell reports it
    static constexpr int kTimedOutExitCode = 124;
    static constexpr int kCrashedExitCode = -1;

    explicit ShellScriptRunner(ProcessRunner processes, QString bashPath = QStringLiteral("/bin/bash"),
                               Limits limits = {});

    // Puts the first Homebrew found on PATH with its variables; changes nothing without one.
    static QString homebrewEnvironmentLine();
    // What bash runs for `script`: the Homebrew environment line, an empty line, the script.
    static QString commandText(const QString& script);

    // Runs `script` (after the Homebrew environment line) with the runner's environment and
    // answers its exit code once both output streams are drained. A stopped, timed-out or
    // crashed script answers a non-zero code. Throws ShellScriptStartError when bash cannot start.
    QCoro::Task<int> run(QString script, LineCallback onLine, ProcessCallback onProcess) const;

    // SIGTERM to the process and everything in its group now, SIGKILL `grace` later.
    static void stopProcessTree(RunningProcess& process, std::chrono::milliseconds grace);
    void stopProcessTree(RunningProcess& process) const { stopProcessTree(process, m_limits.killGrace); }

    // The exit code of a finished child as a step reports it (see `run`).
    static int stepExitCode(const ProcessResult& result);

    // The two callbacks a session hands to every step: output lines become running events
    // (trimmed; blank lines and lines after a cancel are dropped), and the latest process is
    // what a cancel stops. Call `run->setStopHandler({})` when the step has returned.
    static LineCallback lineReporter(const std::shared_ptr<InstallSessionRun>& run);
    ProcessCallback processTracker(const std::shared_ptr<InstallSessionRun>& run) const;

    const ProcessRunner& processes() const { return m_processes; }
    const Limits& limits() const { return m_limits; }

private:
    ProcessRunner m_processes;
    QString m_bashPath;
    Limits m_limits;
};
