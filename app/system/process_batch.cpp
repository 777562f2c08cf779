#include "system/process_batch.h"

#include "system/process_reaper.h"

#include <QFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <exception>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#if defined(__linux__)
#include <sys/syscall.h>
#endif
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using SteadyClock = std::chrono::steady_clock;

// C strings for argv and envp that live as long as the spawn that reads them.
class CStrings {
public:
    explicit CStrings(const QStringList& list) {
        m_storage.reserve(size_t(list.size()));
        for (const QString& entry : list)
            m_storage.push_back(entry.toLocal8Bit());
        m_pointers.reserve(m_storage.size() + 1);
        for (QByteArray& entry : m_storage)
            m_pointers.push_back(entry.data());
        m_pointers.push_back(nullptr);
    }
    char* const* data() const { return m_pointers.data(); }

private:
    std::vector<QByteArray> m_storage;
    std::vector<char*> m_pointers;
};

// Close-on-exec from the start: a child another thread forks meanwhile inherits neither end.
bool openPipe(int fds[2]) {
#if defined(__linux__)
    return ::pipe2(fds, O_CLOEXEC) == 0;
#else
    if (::pipe(fds) != 0)
        return false;
    ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    ::fcntl(fds[1], F_SETFD, FD_CLOEXEC);
    return true;
#endif
}

// A descriptor that becomes readable when the child exits (close-on-exec by itself).
int exitDescriptor(pid_t pid) {
#if defined(__linux__) && defined(SYS_pidfd_open)
    return int(::syscall(SYS_pidfd_open, pid, 0));
#else
    Q_UNUSED(pid);
    return -1;
#endif
}

// The child: standard input and error on /dev/null, output into `outputEnd`, its own process
// group, default signal handling (the app ignores SIGPIPE; git should not). 0 when it failed.
pid_t spawn(const QByteArray& program, const CStrings& argv, const CStrings& envp, int outputEnd) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outputEnd, STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const int error =
        ::posix_spawn(&pid, program.constData(), &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? pid : 0;
}

// The request's environment with the marker of children the app owns: whatever a run leaves
// running ends when the app quits.
QStringList ownedEnvironment(QProcessEnvironment environment) {
    ProcessReaper::instance().markOwned(environment);
    return environment.toStringList();
}

// What the lanes of one batch share.
struct Batch {
    Batch(const ProcessBatchRequest& r, const ProcessBatchOutput& output, const std::atomic<bool>* stop)
        : request(r), onOutput(output), stopped(stop), program(QFile::encodeName(r.program)),
          envp(ownedEnvironment(r.environment)) {}

    const ProcessBatchRequest& request;
    const ProcessBatchOutput& onOutput;
    const std::atomic<bool>* stopped;
    QByteArray program;
    CStrings envp;
    std::atomic<qsizetype> next{0};
    // Outputs are handed on one at a time; the first exception `onOutput` throws ends the
    // batch and reaches the caller once every lane has ended.
    std::mutex handingOn;
    std::exception_ptr failure;
    std::atomic<bool> failed{false};

    bool isStopped() const {
        return failed.load(std::memory_order_relaxed) ||
               (stopped && stopped->load(std::memory_order_relaxed));
    }
};

// Waits for `fd` to become readable: true when it did, false when the run must end (its time
// limit passed or the batch was stopped). Wakes at least every 100 ms to see a stop.
bool waitReadable(const Batch& batch, int fd, SteadyClock::time_point deadline) {
    while (true) {
        if (batch.isStopped())
            return false;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
        if (left < 0)
            return false;
        pollfd entry{fd, POLLIN, 0};
        const int ready = ::poll(&entry, 1, int(std::min<long long>(left, 100)));
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return false;
    }
}

// The standard output of one run, or none when it failed, timed out, wrote too much or the
// batch was stopped. The child and its group are killed whenever the run ends early; the child
// is always collected.
std::optional<QByteArray> runOne(Batch& batch, qsizetype index, char* buffer, size_t bufferSize) {
    const ProcessBatchRequest& request = batch.request;
    int fds[2];
    if (!openPipe(fds))
        return std::nullopt;
    const CStrings argv(QStringList{request.program} + request.argumentLists.at(index));
    ProcessReaper& reaper = ProcessReaper::instance();
    const pid_t pid = reaper.startOwned([&] { return spawn(batch.program, argv, batch.envp, fds[1]); });
    ::close(fds[1]);
    if (pid <= 0) {
        ::close(fds[0]);
        return std::nullopt;
    }
    const SteadyClock::time_point deadline = SteadyClock::now() + request.timeout;
    QByteArray bytes;
    bool failed = false;
    while (true) {
        if (!waitReadable(batch, fds[0], deadline)) {
            failed = true;
            break;
        }
        const ssize_t got = ::read(fds[0], buffer, bufferSize);
        if (got == 0)
            break;
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            failed = true;
            break;
        }
        if (bytes.size() + got > request.maxOutputBytes) {
            failed = true;
            break;
        }
        bytes.append(buffer, got);
    }
    ::close(fds[0]);
    if (failed)
        ::kill(-pid, SIGKILL);
    // A child that closed its output usually exits at once; one that lingers is waited for up
    // to its time limit, then killed.
    int status = 0;
    const int exited = failed ? -1 : exitDescriptor(pid);
    if (exited >= 0) {
        if (!waitReadable(batch, exited, deadline)) {
            failed = true;
            ::kill(-pid, SIGKILL);
        }
        ::close(exited);
    } else if (!failed) {
        while (::waitpid(pid, &status, WNOHANG) == 0) {
            if (batch.isStopped() || SteadyClock::now() > deadline) {
                failed = true;
                ::kill(-pid, SIGKILL);
                break;
            }
            ::usleep(1000);
        }
    }
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // What it left running came back to the app, which collects it when it ends.
    reaper.collected(pid);
    if (failed || batch.isStopped() || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return bytes;
}

// One lane: takes the next run until none is left, one child at a time. Each lane starts its
// children itself, so a start that waits for its child's exec holds up only its own lane.
void runLane(Batch& batch) {
    std::vector<char> buffer(64 * 1024);
    while (!batch.isStopped()) {
        const qsizetype index = batch.next.fetch_add(1, std::memory_order_relaxed);
        if (index >= batch.request.argumentLists.size())
            return;
        std::optional<QByteArray> output = runOne(batch, index, buffer.data(), buffer.size());
        if (!output)
            continue;
        const std::lock_guard<std::mutex> lock(batch.handingOn);
        if (batch.failure)
            return;
        try {
            batch.onOutput(index, std::move(*output));
        } catch (...) {
            batch.failure = std::current_exception();
            batch.failed = true;
        }
    }
}

} // namespace

void runProcessBatch(const ProcessBatchRequest& request, const ProcessBatchOutput& onOutput,
                     const std::atomic<bool>* stopped) {
    Batch batch(request, onOutput, stopped);
    const qsizetype lanes = std::min<qsizetype>(std::max(1, request.parallel), request.argumentLists.size());
    std::vector<std::thread> others;
    others.reserve(size_t(std::max<qsizetype>(0, lanes - 1)));
    for (qsizetype lane = 1; lane < lanes; ++lane) {
        // A system out of threads gets fewer lanes, not an end of the process: a thread that
        // could not start would otherwise leave the started ones unjoined as this unwinds.
        try {
            others.emplace_back([&batch] { runLane(batch); });
        } catch (const std::system_error&) {
            break;
        }
    }
    runLane(batch);
    for (std::thread& lane : others)
        lane.join();
    if (batch.failure)
        std::rethrow_exception(batch.failure);
}

QList<std::optional<QByteArray>> runProcessBatch(const ProcessBatchRequest& request,
                                                 const std::atomic<bool>* stopped) {
    QList<std::optional<QByteArray>> results(request.argumentLists.size());
    runProcessBatch(
        request, [&results](qsizetype index, QByteArray output) { results[index] = std::move(output); },
        stopped);
    return results;
}
