#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QDeadlineTimer>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <chrono>
#include <memory>
#include <optional>

struct ProcessRequest {
    // A bare name is looked up on the PATH of the child's environment, not the app's own.
    QString program;
    QStringList arguments;
    QString workingDirectory;
    // Replaces the runner's base environment when set; `extraEnvironment` is applied on top.
    std::optional<QProcessEnvironment> environment;
    QMap<QString, QString> extraEnvironment;
    QByteArray standardInput;
    // The default closes standard input once `standardInput` is written. A child whose life
    // is tied to its standard input keeps it open until closeStandardInput().
    bool keepStandardInputOpen = false;
    // Output is dropped as it arrives instead of being kept for the result (long-lived children).
    bool discardOutput = false;
    static constexpr qsizetype kDefaultMaxOutputBytes = 1024 * 1024;
    // Bytes kept of each of standard output and standard error. A child that prints more on
    // either is stopped (its group gets SIGTERM, then SIGKILL) and its result says so
    // (`outputTooLarge`); a caller that truly needs more names its own bound.
    qsizetype maxOutputBytes = kDefaultMaxOutputBytes;
    // For a log whose lines are passed on as they come: past the bound only the last
    // `maxOutputBytes` of each stream are kept, and the child goes on.
    bool keepOutputTail = false;
    // Zero means no limit: for a child that is stopped by its owner.
    std::chrono::milliseconds timeout = std::chrono::seconds(15);
    // Set for a child whose helpers must not outlive it (a service the app owns): once it has
    // ended, whatever is left in its process group gets SIGTERM, then SIGKILL after this wait.
    // Unset for a launcher whose program carries on by design (an editor, a terminal).
    std::optional<std::chrono::milliseconds> endGroupWithChild;
};

struct ProcessResult {
    bool started = false;
    bool timedOut = false;
    bool crashed = false;
    bool cancelled = false;
    // The child printed more than its request's bound and was stopped for it.
    bool outputTooLarge = false;
    int exitCode = -1;
    // The signal that ended the child, 0 when it exited by itself (`exitCode` then holds
    // the signal number too, as QProcess reports it).
    int exitSignal = 0;
    QByteArray standardOutput;
    QByteArray standardError;
    QString errorText;

    bool ok() const {
        return started && !timedOut && !crashed && !cancelled && !outputTooLarge && exitCode == 0;
    }
    QString outputText() const { return QString::fromUtf8(standardOutput); }
};

// One child process that is already running. The child leads its own process group, so a
// stop reaches everything it started.
class RunningProcess : public QObject {
    Q_OBJECT
public:
    ~RunningProcess() override;

    // A longer line is passed on in pieces of this many bytes.
    static constexpr qsizetype kLongestLine = 64 * 1024;

    qint64 pid() const;
    // Resolves once, when the child has ended, failed to start, timed out or was stopped.
    QCoro::Task<ProcessResult> finished();
    // SIGTERM to the whole group, SIGKILL after `grace` if anything is left. Repeats are ignored.
    void terminate(std::chrono::milliseconds grace = std::chrono::seconds(5));
    // Ends the child's standard input (for a request with keepStandardInputOpen).
    void closeStandardInput();
    bool isRunning() const;
    // What is known so far; complete once isRunning() is false.
    const ProcessResult& result() const { return m_result; }

Q_SIGNALS:
    // Complete lines as they arrive, without the line break (a longer line than kLongestLine in
    // pieces), up to the request's bound on what is kept.
    void standardOutputLine(const QString& line);
    void standardErrorLine(const QString& line);
    void ended();

private:
    friend class ProcessRunner;
    RunningProcess(ProcessRequest request, const QProcessEnvironment& base, bool owned);
    void launch();
    void finish();
    void drain(QProcess::ProcessChannel channel, bool flush);
    void passLines(QByteArray& pending, const QByteArray& chunk, bool isOut);
    void passLine(const QByteArray& line, bool isOut);
    void stopForOutput(bool isOut);
    // SIGTERM to the group now, SIGKILL after `grace`.
    void stopGroup(std::chrono::milliseconds grace);
    void signalGroup(int signal);
    void endLeftoverGroup();

    ProcessRequest m_request;
    QProcessEnvironment m_environment;
    std::unique_ptr<QProcess> m_process;
    ProcessResult m_result;
    QByteArray m_pendingOut;
    QByteArray m_pendingErr;
    qint64 m_pid = 0;
    bool m_done = false;
    bool m_terminating = false;
    // When a stopped or timed-out child's group gets SIGKILL.
    QDeadlineTimer m_killDeadline;
};

// Starts child processes with argument lists, never through a shell of its own. The app is the
// reaper of all it starts (ProcessReaper): when it quits, what its children left running ends
// too, except what `launch` and `startDetached` started.
class ProcessRunner {
public:
    explicit ProcessRunner(QProcessEnvironment baseEnvironment = QProcessEnvironment::systemEnvironment());

    const QProcessEnvironment& baseEnvironment() const { return m_base; }

    QCoro::Task<ProcessResult> run(ProcessRequest request) const;
    std::unique_ptr<RunningProcess> start(ProcessRequest request) const;
    // Starts a program that may live on as long as it likes (an editor, a terminal): true when
    // it is still running after `settle`, or ended within it with exit code 0. One still
    // running is left alone, never stopped; `request.timeout` does not apply.
    QCoro::Task<bool> launch(ProcessRequest request, std::chrono::milliseconds settle) const;

    struct DetachedStart {
        bool started = false;
        qint64 pid = 0;
        QString errorText;
    };
    // Starts a child that is not waited for and outlives the app (its own session; standard
    // channels on /dev/null). `timeout` and `standardInput` do not apply.
    DetachedStart startDetached(const ProcessRequest& request) const;

    // The absolute path of `program` on the given PATH, or empty.
    static QString findExecutable(const QString& program, const QProcessEnvironment& environment);

private:
    // `owned`: the app ends it, and what it starts, when it quits.
    std::unique_ptr<RunningProcess> startChild(ProcessRequest request, bool owned) const;

    QProcessEnvironment m_base;
};
