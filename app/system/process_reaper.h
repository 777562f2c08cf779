#pragma once

#include <QProcessEnvironment>
#include <chrono>
#include <sys/types.h>

// The app as the reaper of everything it starts (Linux's child subreaper): a helper whose parent
// has ended comes back to this process, whatever its session or group, instead of to the
// system's init. Such a child is collected once it ends, so no zombie stays, and what is left
// of the children the app owns is ended when it quits.
//
// The children the app owns carry a marker in their environment, a value of this process alone,
// which everything they start inherits. Launched programs (editors, terminals, the file manager)
// and detached ones (the update's installer) go without it: they come back here too once their
// launcher ends, and are collected when they end, but the app never ends them.
class ProcessReaper {
public:
    static constexpr std::chrono::milliseconds kQuitWait{2000};

    // The one reaper of this process; the first call makes the process a subreaper and, once an
    // application object exists, ends the owned children when it is about to quit.
    static ProcessReaper& instance();

    // Puts the marker of a child the app owns into `environment`.
    void markOwned(QProcessEnvironment& environment);
    // Takes any such marker out, for a program that lives on by design.
    static void unmark(QProcessEnvironment& environment);

    // A child started on the application's thread whose owner collects it (QProcess does): the
    // reaper leaves it alone. Its owner calls `collected` once it has.
    void started(pid_t pid);
    // The same for a child started on another thread: runs `start` (which starts one child and
    // answers its id, 0 when it failed) so that no look for children that came back can take
    // it for one of them before it is known to have an owner. Safe from any thread.
    template <typename Start> pid_t startOwned(Start&& start);
    void collected(pid_t pid);

    // Looks soon, on the application's thread, for children that came back, and collects them
    // once they end. Safe from any thread; several calls before the look make one.
    void sweepSoon();

    // What is left of a child's process group once the child has ended: SIGTERM now, SIGKILL
    // after `grace`, or when the app quits, whichever is first.
    void endLeftoverGroup(pid_t group, std::chrono::milliseconds grace);

    // Every running descendant that carries the marker gets SIGTERM, and SIGKILL once `limit`
    // is over (a helper that starts a successor when it is told to end is found again);
    // leftover groups get SIGKILL when their own grace or `limit` is over. Returns when none is
    // left, at most shortly after `limit`. Called when the app is about to quit.
    void endAll(std::chrono::milliseconds limit = kQuitWait);

    ProcessReaper(const ProcessReaper&) = delete;
    ProcessReaper& operator=(const ProcessReaper&) = delete;

private:
    class State;
    ProcessReaper();
    ~ProcessReaper();
    void lockStarts();
    void unlockStarts();

    State* m_state;
};

template <typename Start> pid_t ProcessReaper::startOwned(Start&& start) {
    lockStarts();
    pid_t pid = 0;
    try {
        pid = start();
    } catch (...) {
        unlockStarts();
        throw;
    }
    if (pid > 0)
        started(pid);
    unlockStarts();
    return pid;
}
