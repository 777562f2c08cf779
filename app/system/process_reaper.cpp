#include "system/process_reaper.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QPointer>
#include <QRandomGenerator>
#include <QSet>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <list>
#include <map>
#include <mutex>
#include <poll.h>
#include <shared_mutex>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif

namespace {

constexpr auto kMarkerName = "ZEVURAR_PROCESS_OWNER";
// A child that came back is collected this long after it ended. One that a library of this
// process started itself (and collects itself) is never among them in the app, but it would be
// collected by its starter well within this.
constexpr std::chrono::milliseconds kCollectDelay{500};
// How often the quit looks again for successors that a helper started when it was told to end.
constexpr std::chrono::milliseconds kQuitRescan{25};
constexpr qsizetype kMostGroupMembers = 256;
constexpr qint64 kMostEnvironmentBytes = 4 * 1024 * 1024;

int openPidfd(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

bool pidfdSignal(int pidfd, int signal) {
    return ::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0) == 0;
}

// A pidfd becomes readable once its process has ended (a zombie included).
bool hasEnded(int pidfd) {
    pollfd ended{pidfd, POLLIN, 0};
    return ::poll(&ended, 1, 0) > 0;
}

struct ProcessStat {
    char state = 0;
    pid_t group = 0;
};

std::optional<ProcessStat> statOf(pid_t pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray text = stat.readAll();
    // The name in parentheses may hold anything; the fields after it are: state, parent, group.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 3 || fields[0].isEmpty())
        return std::nullopt;
    return ProcessStat{fields[0].at(0), static_cast<pid_t>(fields[2].toLong())};
}

bool isRunning(const std::optional<ProcessStat>& stat) {
    return stat && stat->state != 'Z' && stat->state != 'X';
}

// The children of every thread of `pid`.
QList<pid_t> childrenOf(pid_t pid) {
    QList<pid_t> children;
    QDirIterator threads(QStringLiteral("/proc/%1/task").arg(pid), QDir::Dirs | QDir::NoDotAndDotDot);
    while (threads.hasNext()) {
        QFile file(threads.next() + QStringLiteral("/children"));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> ids = file.readAll().split(' ');
        for (const QByteArray& id : ids) {
            const pid_t child = static_cast<pid_t>(id.trimmed().toLong());
            if (child > 0)
                children.append(child);
        }
    }
    return children;
}

// The process group of a running (not zombie) process, or 0.
pid_t liveGroupOf(pid_t pid) {
    const std::optional<ProcessStat> stat = statOf(pid);
    return isRunning(stat) ? stat->group : 0;
}

} // namespace

class ProcessReaper::State {
public:
    QByteArray markerValue;
    // "NAME=value" as it stands in a process's environment block.
    QByteArray markerEntry;

    // Held shared while a child is started and known to have an owner, exclusively by a sweep.
    std::shared_mutex starts;
    std::mutex ownedLock;
    QSet<pid_t> owned;

    std::atomic<bool> sweepPending{false};
    std::mutex hookLock;
    QPointer<QCoreApplication> hookedApp;

    // On the application's thread only.
    struct Watched {
        int pidfd = -1;
        QPointer<QSocketNotifier> notifier;
    };
    std::map<pid_t, Watched> watched;

    // What is left of a child's process group once it has ended, held through pidfds on its
    // members: while one of them lives the group exists, so its id names this group and no other.
    struct Group {
        pid_t id = 0;
        QList<int> members; // pidfds
        QDeadlineTimer deadline;
        quint64 key = 0;
    };
    std::list<Group> groups;
    quint64 lastGroupKey = 0;

    bool isOwned(pid_t pid) {
        const std::lock_guard<std::mutex> lock(ownedLock);
        return owned.contains(pid);
    }

    bool carriesMarker(pid_t pid) const {
        QFile file(QStringLiteral("/proc/%1/environ").arg(pid));
        if (!file.open(QIODevice::ReadOnly))
            return false;
        const QByteArray environment = file.read(kMostEnvironmentBytes);
        return environment.startsWith(markerEntry + '\0') || environment.contains('\0' + markerEntry + '\0');
    }

    // Every running descendant that carries the marker. A process without it (a launched
    // program) is not looked into: what it starts is its own.
    QList<pid_t> ownedDescendants() const {
        QList<pid_t> found;
        QList<pid_t> parents{::getpid()};
        while (!parents.isEmpty()) {
            const pid_t parent = parents.takeFirst();
            for (const pid_t child : childrenOf(parent)) {
                if (found.contains(child) || !isRunning(statOf(child)) || !carriesMarker(child))
                    continue;
                found.append(child);
                parents.append(child);
            }
        }
        return found;
    }

    // Live members of a group, each checked again after its pidfd was opened, so that a process
    // id given anew in between is not taken for a member.
    static QList<int> membersOf(pid_t group) {
        QList<int> held;
        QDirIterator processes(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
        while (processes.hasNext() && held.size() < kMostGroupMembers) {
            bool numeric = false;
            const pid_t pid =
                static_cast<pid_t>(processes.next().section(QLatin1Char('/'), -1).toLong(&numeric));
            if (!numeric || liveGroupOf(pid) != group)
                continue;
            const int pidfd = openPidfd(pid);
            if (pidfd < 0)
                continue;
            if (liveGroupOf(pid) == group && pidfdSignal(pidfd, 0))
                held.append(pidfd);
            else
                ::close(pidfd);
        }
        return held;
    }

    static bool anyAlive(const Group& group) {
        return std::any_of(group.members.begin(), group.members.end(),
                           [](int pidfd) { return !hasEnded(pidfd); });
    }

    // Signals the whole group (helpers may have started more) while it is known to exist;
    // false when none of its known members lives any more.
    static bool signalGroup(const Group& group, int number) {
        if (!anyAlive(group))
            return false;
        ::kill(-group.id, number);
        for (const int pidfd : group.members)
            pidfdSignal(pidfd, number);
        return true;
    }

    static void closeAll(Group& group) {
        for (const int pidfd : std::as_const(group.members))
            ::close(pidfd);
        group.members.clear();
    }
};

ProcessReaper& ProcessReaper::instance() {
    static ProcessReaper reaper;
    QCoreApplication* app = QCoreApplication::instance();
    if (app) {
        const std::lock_guard<std::mutex> lock(reaper.m_state->hookLock);
        if (reaper.m_state->hookedApp != app) {
            reaper.m_state->hookedApp = app;
            // Before the process ends: a helper that ignores SIGTERM would outlive the app.
            QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { instance().endAll(); });
        }
    }
    return reaper;
}

ProcessReaper::ProcessReaper() : m_state(new State) {
    QByteArray value;
    for (int i = 0; i < 4; ++i)
        value += QByteArray::number(QRandomGenerator::system()->generate(), 16).rightJustified(8, '0');
    m_state->markerValue = value;
    m_state->markerEntry = QByteArray(kMarkerName) + '=' + value;
#if defined(__linux__)
    ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
#endif
}

ProcessReaper::~ProcessReaper() {
    endAll();
    for (auto& [pid, watched] : m_state->watched) {
        delete watched.notifier.data();
        ::close(watched.pidfd);
    }
    delete m_state;
}

void ProcessReaper::markOwned(QProcessEnvironment& environment) {
    environment.insert(QString::fromLatin1(kMarkerName), QString::fromLatin1(m_state->markerValue));
}

void ProcessReaper::unmark(QProcessEnvironment& environment) {
    environment.remove(QString::fromLatin1(kMarkerName));
}

void ProcessReaper::lockStarts() { m_state->starts.lock_shared(); }

void ProcessReaper::unlockStarts() { m_state->starts.unlock_shared(); }

void ProcessReaper::started(pid_t pid) {
    const std::lock_guard<std::mutex> lock(m_state->ownedLock);
    m_state->owned.insert(pid);
}

void ProcessReaper::collected(pid_t pid) {
    {
        const std::lock_guard<std::mutex> lock(m_state->ownedLock);
        m_state->owned.remove(pid);
    }
    sweepSoon();
}

void ProcessReaper::sweepSoon() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || m_state->sweepPending.exchange(true))
        return;
    QMetaObject::invokeMethod(
        app,
        [] {
            ProcessReaper& reaper = instance();
            State& state = *reaper.m_state;
            state.sweepPending = false;
            const std::unique_lock<std::shared_mutex> noStarts(state.starts);
            for (const pid_t child : childrenOf(::getpid())) {
                if (state.watched.count(child) || state.isOwned(child))
                    continue;
                // A child is never replaced by another with its id before it is collected, and
                // only its owner or this reaper collects it.
                const int pidfd = openPidfd(child);
                if (pidfd < 0)
                    continue;
                auto* notifier =
                    new QSocketNotifier(pidfd, QSocketNotifier::Read, QCoreApplication::instance());
                state.watched[child] = State::Watched{pidfd, notifier};
                QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier, child] {
                    notifier->setEnabled(false);
                    QTimer::singleShot(kCollectDelay, notifier, [child] {
                        State& state = *instance().m_state;
                        const auto it = state.watched.find(child);
                        if (it == state.watched.end())
                            return;
                        siginfo_t info{};
                        // Fails when its starter collected it already.
                        ::waitid(P_PIDFD, static_cast<id_t>(it->second.pidfd), &info, WEXITED | WNOHANG);
                        ::close(it->second.pidfd);
                        it->second.notifier->deleteLater();
                        state.watched.erase(it);
                        // What it had started came back when it ended.
                        instance().sweepSoon();
                    });
                });
            }
        },
        Qt::QueuedConnection);
}

void ProcessReaper::endLeftoverGroup(pid_t group, std::chrono::milliseconds grace) {
    State::Group held{group, State::membersOf(group), QDeadlineTimer(grace)};
    if (held.members.isEmpty() || !State::signalGroup(held, SIGTERM)) {
        State::closeAll(held);
        return;
    }
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        State::signalGroup(held, SIGKILL);
        State::closeAll(held);
        return;
    }
    const quint64 key = ++m_state->lastGroupKey;
    held.key = key;
    m_state->groups.push_back(std::move(held));
    QTimer::singleShot(grace, app, [key] {
        std::list<State::Group>& groups = instance().m_state->groups;
        for (auto it = groups.begin(); it != groups.end(); ++it) {
            if (it->key == key) {
                State::signalGroup(*it, SIGKILL);
                State::closeAll(*it);
                groups.erase(it);
                return;
            }
        }
    });
}

void ProcessReaper::endAll(std::chrono::milliseconds limit) {
    State& state = *m_state;
    const QDeadlineTimer quitLimit(limit);
    std::map<pid_t, int> told; // pidfds of the descendants told to end
    const auto tell = [&](int signal) {
        for (const pid_t pid : state.ownedDescendants()) {
            auto it = told.find(pid);
            if (it == told.end()) {
                const int pidfd = openPidfd(pid);
                if (pidfd < 0)
                    continue;
                // The id may have been given anew since the look: only a process with the marker.
                if (!state.carriesMarker(pid)) {
                    ::close(pidfd);
                    continue;
                }
                it = told.emplace(pid, pidfd).first;
            } else if (signal == SIGTERM) {
                continue;
            }
            pidfdSignal(it->second, signal);
        }
    };
    const auto endDueGroups = [&](bool all) {
        for (auto it = state.groups.begin(); it != state.groups.end();) {
            if (all || it->deadline.hasExpired() || !State::anyAlive(*it)) {
                State::signalGroup(*it, SIGKILL);
                State::closeAll(*it);
                it = state.groups.erase(it);
            } else {
                ++it;
            }
        }
    };
    // Waits for any of them to end, or for a while: a successor they start is found by the next look.
    const auto waitAWhile = [&](std::chrono::milliseconds most) {
        std::vector<pollfd> watched;
        for (const auto& [pid, pidfd] : told) {
            if (!hasEnded(pidfd))
                watched.push_back(pollfd{pidfd, POLLIN, 0});
        }
        for (const State::Group& group : state.groups) {
            for (const int pidfd : group.members) {
                if (!hasEnded(pidfd))
                    watched.push_back(pollfd{pidfd, POLLIN, 0});
            }
        }
        if (watched.empty())
            return false;
        ::poll(watched.data(), watched.size(), static_cast<int>(most.count()));
        return true;
    };

    for (;;) {
        tell(SIGTERM);
        endDueGroups(false);
        const auto left = std::chrono::milliseconds(std::max<qint64>(0, quitLimit.remainingTime()));
        const bool waiting = waitAWhile(std::min(left, kQuitRescan));
        if (!waiting && state.groups.empty())
            break;
        if (quitLimit.hasExpired()) {
            endDueGroups(true);
            // SIGKILL cannot be turned into a successor; a few looks find what was started
            // just before it.
            for (int round = 0; round < 20; ++round) {
                tell(SIGKILL);
                if (!waitAWhile(std::chrono::milliseconds(10)))
                    break;
            }
            break;
        }
    }
    for (const auto& [pid, pidfd] : told)
        ::close(pidfd);
}
