#include "system/process_runner.h"

#include "system/process_reaper.h"
#include "system/signal_wait.h"

#include <QCoroSignal>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <sys/types.h>

namespace {
constexpr auto kKillGraceAfterTimeout = std::chrono::milliseconds(500);
// What is taken from a child's pipe at once.
constexpr qsizetype kReadChunk = 64 * 1024;
} // namespace

ProcessRunner::ProcessRunner(QProcessEnvironment baseEnvironment) : m_base(std::move(baseEnvironment)) {}

QString ProcessRunner::findExecutable(const QString& program, const QProcessEnvironment& environment) {
    if (program.contains(QLatin1Char('/'))) {
        const QFileInfo info(program);
        return info.isFile() && info.isExecutable() ? info.absoluteFilePath() : QString();
    }
    const auto folders =
        environment.value(QStringLiteral("PATH")).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const auto& folder : folders) {
        const QFileInfo info(QDir(folder).filePath(program));
        if (info.isFile() && info.isExecutable())
            return info.absoluteFilePath();
    }
    return {};
}

QCoro::Task<ProcessResult> ProcessRunner::run(ProcessRequest request) const {
    auto process = start(std::move(request));
    co_return co_await process->finished();
}

std::unique_ptr<RunningProcess> ProcessRunner::start(ProcessRequest request) const {
    return startChild(std::move(request), true);
}

std::unique_ptr<RunningProcess> ProcessRunner::startChild(ProcessRequest request, bool owned) const {
    std::unique_ptr<RunningProcess> process(new RunningProcess(std::move(request), m_base, owned));
    process->launch();
    return process;
}

RunningProcess::RunningProcess(ProcessRequest request, const QProcessEnvironment& base, bool owned)
    : m_request(std::move(request)), m_environment(m_request.environment.value_or(base)) {
    for (auto it = m_request.extraEnvironment.cbegin(); it != m_request.extraEnvironment.cend(); ++it)
        m_environment.insert(it.key(), it.value());
    // What the app owns is ended with it, whatever it starts; a launched program lives on.
    if (owned)
        ProcessReaper::instance().markOwned(m_environment);
    else
        ProcessReaper::unmark(m_environment);
}

RunningProcess::~RunningProcess() {
    // What a stopped or timed-out child that has ended left behind is already held and ended
    // through its members' pidfds.
    if (m_process && m_process->state() != QProcess::NotRunning) {
        // Nobody waits for this child any more: leave nothing of it behind.
        signalGroup(SIGKILL);
        m_process->waitForFinished(1000);
    }
    if (m_process && !m_done && m_pid > 0) {
        // QProcess collects its child as it goes.
        m_process.reset();
        ProcessReaper::instance().collected(static_cast<pid_t>(m_pid));
    }
}

qint64 RunningProcess::pid() const { return m_pid; }

bool RunningProcess::isRunning() const { return !m_done; }

void RunningProcess::launch() {
    const QString program = ProcessRunner::findExecutable(m_request.program, m_environment);
    if (program.isEmpty()) {
        m_result.errorText = QStringLiteral("Program not found: %1").arg(m_request.program);
        m_done = true;
        QTimer::singleShot(0, this, [this] { Q_EMIT ended(); });
        return;
    }
    m_process = std::make_unique<QProcess>();
    m_process->setProgram(program);
    m_process->setArguments(m_request.arguments);
    m_process->setProcessEnvironment(m_environment);
    if (!m_request.workingDirectory.isEmpty())
        m_process->setWorkingDirectory(m_request.workingDirectory);
    // Own process group, so that a stop reaches grandchildren too.
    m_process->setChildProcessModifier([] { ::setpgid(0, 0); });

    connect(m_process.get(), &QProcess::readyReadStandardOutput, this,
            [this] { drain(QProcess::StandardOutput, false); });
    connect(m_process.get(), &QProcess::readyReadStandardError, this,
            [this] { drain(QProcess::StandardError, false); });
    connect(m_process.get(), &QProcess::finished, this, [this] { finish(); });
    connect(m_process.get(), &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            m_result.errorText = m_process->errorString();
            finish();
        }
    });

    m_process->start();
    if (m_process->state() == QProcess::NotRunning && m_done)
        return;
    m_pid = m_process->processId();
    // Known to have an owner before any look for children that came back (on this same thread)
    // can see it.
    if (m_pid > 0)
        ProcessReaper::instance().started(static_cast<pid_t>(m_pid));
    m_result.started = m_pid > 0;
    if (!m_request.standardInput.isEmpty())
        m_process->write(m_request.standardInput);
    if (!m_request.keepStandardInputOpen)
        m_process->closeWriteChannel();

    if (m_request.timeout.count() > 0) {
        QTimer::singleShot(m_request.timeout, this, [this] {
            if (m_done || m_result.outputTooLarge)
                return;
            m_result.timedOut = true;
            stopGroup(kKillGraceAfterTimeout);
        });
    }
}

void RunningProcess::drain(QProcess::ProcessChannel channel, bool flush) {
    m_process->setReadChannel(channel);
    const bool isOut = channel == QProcess::StandardOutput;
    QByteArray& kept = isOut ? m_result.standardOutput : m_result.standardError;
    QByteArray& pending = isOut ? m_pendingOut : m_pendingErr;
    // In pieces of a bounded size, each looked at once: what one turn of the event loop costs
    // does not grow with what the child prints.
    while (m_process->bytesAvailable() > 0) {
        QByteArray chunk = m_process->read(kReadChunk);
        if (chunk.isEmpty())
            break;
        if (m_request.discardOutput || m_result.outputTooLarge)
            continue;
        const qsizetype room = m_request.maxOutputBytes - kept.size();
        if (!m_request.keepOutputTail && chunk.size() > room) {
            chunk.truncate(std::max<qsizetype>(0, room));
            kept.append(chunk);
            passLines(pending, chunk, isOut);
            stopForOutput(isOut);
            return;
        }
        kept.append(chunk);
        // A log keeps its tail; trimmed only now and then, so that each byte is moved a few times at most.
        if (kept.size() > 2 * m_request.maxOutputBytes)
            kept.remove(0, kept.size() - m_request.maxOutputBytes);
        passLines(pending, chunk, isOut);
    }
    if (flush && !pending.isEmpty() && !m_result.outputTooLarge) {
        passLine(pending, isOut);
        pending.clear();
    }
    if (flush && kept.size() > m_request.maxOutputBytes)
        kept.remove(0, kept.size() - m_request.maxOutputBytes);
}

void RunningProcess::passLines(QByteArray& pending, const QByteArray& chunk, bool isOut) {
    qsizetype start = 0;
    qsizetype newline;
    while ((newline = chunk.indexOf('\n', start)) >= 0) {
        QByteArray line = pending + chunk.mid(start, newline - start);
        pending.clear();
        if (line.endsWith('\r'))
            line.chop(1);
        passLine(line, isOut);
        start = newline + 1;
    }
    pending.append(chunk.mid(start));
    // A line without end is passed on in pieces rather than gathered whole.
    if (pending.size() >= kLongestLine) {
        const qsizetype whole = pending.size() - pending.size() % kLongestLine;
        passLine(pending.left(whole), isOut);
        pending.remove(0, whole);
    }
}

void RunningProcess::passLine(const QByteArray& line, bool isOut) {
    for (qsizetype at = 0; at < line.size() || at == 0; at += kLongestLine) {
        const QString text = QString::fromUtf8(line.mid(at, kLongestLine));
        isOut ? Q_EMIT standardOutputLine(text) : Q_EMIT standardErrorLine(text);
    }
}

void RunningProcess::stopForOutput(bool isOut) {
    m_result.outputTooLarge = true;
    m_result.errorText =
        QStringLiteral("The program printed more than %1 bytes on standard %2 and was stopped.")
            .arg(m_request.maxOutputBytes)
            .arg(isOut ? QStringLiteral("output") : QStringLiteral("error"));
    if (!m_terminating && !m_result.timedOut)
        stopGroup(kKillGraceAfterTimeout);
}

void RunningProcess::stopGroup(std::chrono::milliseconds grace) {
    m_killDeadline = QDeadlineTimer(grace);
    signalGroup(SIGTERM);
    QTimer::singleShot(grace, this, [this] { signalGroup(SIGKILL); });
}

void RunningProcess::finish() {
    if (m_done)
        return;
    m_done = true;
    if (m_process) {
        drain(QProcess::StandardOutput, true);
        drain(QProcess::StandardError, true);
        if (m_process->state() == QProcess::NotRunning && m_process->error() == QProcess::FailedToStart) {
            m_result.started = false;
        } else {
            m_result.exitCode = m_process->exitCode();
            const bool bySignal = m_process->exitStatus() == QProcess::CrashExit;
            m_result.exitSignal = bySignal ? m_result.exitCode : 0;
            m_result.crashed = bySignal && !m_terminating && !m_result.timedOut && !m_result.outputTooLarge;
        }
        endLeftoverGroup();
        // QProcess has collected the child; what it left running came back to the app.
        if (m_pid > 0)
            ProcessReaper::instance().collected(static_cast<pid_t>(m_pid));
    }
    Q_EMIT ended();
}

void RunningProcess::endLeftoverGroup() {
    if (m_pid <= 0)
        return;
    // A service child's helpers must not outlive it. A stopped or timed-out child may leave
    // helpers that ignored SIGTERM: they get SIGKILL once the stop's grace is over, as they would
    // have had the child lived that long.
    std::optional<std::chrono::milliseconds> grace = m_request.endGroupWithChild;
    if (!grace && (m_terminating || m_result.timedOut || m_result.outputTooLarge))
        grace = std::chrono::milliseconds(std::max<qint64>(0, m_killDeadline.remainingTime()));
    // The wait outlives this object, which its owner usually lets go of as soon as it has ended.
    if (grace)
        ProcessReaper::instance().endLeftoverGroup(static_cast<pid_t>(m_pid), *grace);
}

void RunningProcess::signalGroup(int signal) {
    // Only while the child is not yet reaped: until then its id names its group and no other.
    // Once it has ended, what is left of the group is held through its members' pidfds.
    if (m_pid > 0 && !m_done)
        ::kill(static_cast<pid_t>(-m_pid), signal);
}

void RunningProcess::terminate(std::chrono::milliseconds grace) {
    if (m_done || m_terminating)
        return;
    m_terminating = true;
    m_result.cancelled = true;
    stopGroup(grace);
}

void RunningProcess::closeStandardInput() {
    if (m_process && m_process->state() != QProcess::NotRunning)
        m_process->closeWriteChannel();
}

QCoro::Task<ProcessResult> RunningProcess::finished() {
    if (!m_done) {
        QPointer<RunningProcess> self(this);
        // Bounded waits; the process's own limit ends it, the loop reads its state again.
        while (self && !self->m_done)
            co_await awaitSignal(this, &RunningProcess::ended, std::chrono::minutes(1));
        if (!self)
            co_return ProcessResult{};
    }
    // A copy: GCC 12 moves a member named in co_return, which would empty it for a second caller.
    ProcessResult result = m_result;
    co_return result;
}

ProcessRunner::DetachedStart ProcessRunner::startDetached(const ProcessRequest& request) const {
    QProcessEnvironment environment = request.environment.value_or(m_base);
    for (auto it = request.extraEnvironment.cbegin(); it != request.extraEnvironment.cend(); ++it)
        environment.insert(it.key(), it.value());
    // It outlives the app by design: never among what the app ends when it quits.
    ProcessReaper::unmark(environment);
    DetachedStart result;
    const QString program = findExecutable(request.program, environment);
    if (program.isEmpty()) {
        result.errorText = QStringLiteral("Program not found: %1").arg(request.program);
        return result;
    }
    QProcess process;
    process.setProgram(program);
    process.setArguments(request.arguments);
    process.setProcessEnvironment(environment);
    if (!request.workingDirectory.isEmpty())
        process.setWorkingDirectory(request.workingDirectory);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    result.started = process.startDetached(&result.pid);
    if (!result.started)
        result.errorText = process.errorString();
    // Its launcher has ended at once: it came back to the app, which collects it when it ends.
    ProcessReaper::instance().sweepSoon();
    return result;
}

QCoro::Task<bool> ProcessRunner::launch(ProcessRequest request, std::chrono::milliseconds settle) const {
    // The settle wait bounds the launch; the runner must not stop a program that keeps running.
    request.timeout = std::chrono::milliseconds(0);
    auto process = startChild(std::move(request), false);
    RunningProcess* raw = process.get();
    if (raw->isRunning()) {
        const auto ended = co_await awaitSignal(raw, &RunningProcess::ended, settle);
        if (!ended) {
            // Still running: the program is up and owns its life from here on.
            QObject::connect(raw, &RunningProcess::ended, raw, &QObject::deleteLater);
            process.release();
            co_return true;
        }
    }
    const ProcessResult result = co_await raw->finished();
    co_return result.ok();
}
