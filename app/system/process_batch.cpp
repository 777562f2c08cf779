#include "system/process_batch.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#if defined(__linux__)
#include <sys/syscall.h>
#endif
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

struct Run {
    qsizetype index = 0;
    pid_t pid = 0;
    // -1 once the output has ended.
    int output = -1;
    SteadyClock::time_point deadline;
    QByteArray bytes;
    bool failed = false;
    // Readable once the child has exited, so that it is collected at once; -1 where the system
    // has none.
    int exited = -1;
};

// A descriptor that becomes readable when the child exits (close-on-exec by itself).
int exitDescriptor(pid_t pid) {
#if defined(__linux__) && defined(SYS_pidfd_open)
    return int(::syscall(SYS_pidfd_open, pid, 0));
#else
    Q_UNUSED(pid);
    return -1;
#endif
}

void closeExitDescriptor(Run& run) {
    if (run.exited >= 0)
        ::close(run.exited);
    run.exited = -1;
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

} // namespace

void runProcessBatch(const ProcessBatchRequest& request, const ProcessBatchOutput& onOutput,
                     const std::atomic<bool>* stopped) {
    const qsizetype count = request.argumentLists.size();
    const QByteArray program = QFile::encodeName(request.program);
    const CStrings envp(request.environment.toStringList());
    const size_t parallel = size_t(std::max(1, request.parallel));
    const auto isStopped = [stopped] { return stopped && stopped->load(std::memory_order_relaxed); };

    std::vector<Run> running;
    running.reserve(parallel);
    // Outputs of runs that ended, handed on once their successors have started.
    std::vector<std::pair<qsizetype, QByteArray>> ended;
    ended.reserve(parallel);
    const auto handOn = [&ended, &onOutput] {
        for (auto& [index, bytes] : ended)
            onOutput(index, std::move(bytes));
        ended.clear();
    };
    qsizetype next = 0;
    char buffer[65536];
    while (true) {
        while (!isStopped() && next < count && running.size() < parallel) {
            const qsizetype index = next++;
            int fds[2];
            if (!openPipe(fds))
                continue;
            const CStrings argv(QStringList{request.program} + request.argumentLists.at(index));
            const pid_t pid = spawn(program, argv, envp, fds[1]);
            ::close(fds[1]);
            if (pid <= 0) {
                ::close(fds[0]);
                continue;
            }
            running.push_back(
                {index, pid, fds[0], SteadyClock::now() + request.timeout, {}, false, exitDescriptor(pid)});
        }
        handOn();
        if (running.empty())
            break;
        if (isStopped()) {
            for (Run& run : running)
                ::kill(-run.pid, SIGKILL);
        }

        std::vector<pollfd> polled;
        polled.reserve(running.size());
        bool outputEnded = false;
        SteadyClock::time_point soonest = SteadyClock::time_point::max();
        for (const Run& run : running) {
            if (run.output >= 0)
                polled.push_back({run.output, POLLIN, 0});
            else if (run.exited >= 0)
                polled.push_back({run.exited, POLLIN, 0});
            else
                outputEnded = true;
            soonest = std::min(soonest, run.deadline);
        }
        // A child whose output ended is usually exiting: where its exit cannot be waited for,
        // looked at again after a millisecond. Otherwise the wait ends with the earliest time
        // limit, and at least every 100 ms, so that a stop is seen.
        const auto untilLimit =
            std::chrono::duration_cast<std::chrono::milliseconds>(soonest - SteadyClock::now()).count();
        const int wait = outputEnded ? 1 : int(std::clamp<long long>(untilLimit, 0, 100));
        if (::poll(polled.data(), nfds_t(polled.size()), wait) < 0 && errno != EINTR)
            break;

        for (const pollfd& entry : polled) {
            if (!(entry.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)))
                continue;
            const auto run = std::find_if(running.begin(), running.end(),
                                          [&entry](const Run& r) { return r.output == entry.fd; });
            // Otherwise a child has exited: collected below.
            if (run == running.end())
                continue;
            const ssize_t got = ::read(entry.fd, buffer, sizeof buffer);
            if (got > 0) {
                if (run->bytes.size() + got > request.maxOutputBytes) {
                    run->failed = true;
                    ::kill(-run->pid, SIGKILL);
                } else {
                    run->bytes.append(buffer, got);
                }
            } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
                ::close(run->output);
                run->output = -1;
            }
        }

        const SteadyClock::time_point now = SteadyClock::now();
        for (auto run = running.begin(); run != running.end();) {
            if (now > run->deadline && !run->failed) {
                run->failed = true;
                ::kill(-run->pid, SIGKILL);
            }
            int status = 0;
            if (run->output >= 0 || ::waitpid(run->pid, &status, WNOHANG) != run->pid) {
                ++run;
                continue;
            }
            if (!run->failed && !isStopped() && WIFEXITED(status) && WEXITSTATUS(status) == 0)
                ended.emplace_back(run->index, std::move(run->bytes));
            closeExitDescriptor(*run);
            run = running.erase(run);
        }
    }
    // Only after a failed poll: nothing may be left behind.
    for (Run& run : running) {
        ::kill(-run.pid, SIGKILL);
        if (run.output >= 0)
            ::close(run.output);
        closeExitDescriptor(run);
        ::waitpid(run.pid, nullptr, 0);
    }
    handOn();
}

QList<std::optional<QByteArray>> runProcessBatch(const ProcessBatchRequest& request,
                                                 const std::atomic<bool>* stopped) {
    QList<std::optional<QByteArray>> results(request.argumentLists.size());
    runProcessBatch(
        request, [&results](qsizetype index, QByteArray output) { results[index] = std::move(output); },
        stopped);
    return results;
}
