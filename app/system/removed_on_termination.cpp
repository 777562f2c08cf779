#include "system/removed_on_termination.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <unistd.h>

namespace {

enum SlotState : int { kFree, kReserved, kHeld, kClaimed, kRemoved };

struct Slot {
    std::atomic<int> state{kFree};
    char path[PATH_MAX] = {};
};

std::array<Slot, 32> g_slots;
constexpr std::array<int, 2> kSignals{SIGTERM, SIGINT};
// What each signal did before this handler: what it goes on to once the files are gone.
std::array<struct sigaction, kSignals.size()> g_previous{};
std::mutex g_installing;

static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs lock-free atomics");

void onTermination(int signal, siginfo_t* info, void* context) {
    const int savedErrno = errno;
    for (Slot& slot : g_slots) {
        int held = kHeld;
        if (slot.state.compare_exchange_strong(held, kRemoved))
            ::unlink(slot.path);
    }
    errno = savedErrno;
    const struct sigaction& previous = g_previous[signal == SIGTERM ? 0 : 1];
    if ((previous.sa_flags & SA_SIGINFO) != 0) {
        if (previous.sa_sigaction)
            previous.sa_sigaction(signal, info, context);
        return;
    }
    if (previous.sa_handler == SIG_IGN)
        return;
    if (previous.sa_handler == SIG_DFL) {
        // The process ends by the signal, as it would have without this handler; the signal is
        // held until the handler returns.
        struct sigaction standard {};
        standard.sa_handler = SIG_DFL;
        sigemptyset(&standard.sa_mask);
        ::sigaction(signal, &standard, nullptr);
        ::raise(signal);
        return;
    }
    previous.sa_handler(signal);
}

// Puts the handler in front of whatever handles each signal now, again if another handler has
// replaced it since. A signal the process ignores stays ignored.
void installHandler() {
    const std::lock_guard<std::mutex> lock(g_installing);
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
        struct sigaction current {};
        if (::sigaction(kSignals[i], nullptr, &current) != 0)
            continue;
        const bool ours = (current.sa_flags & SA_SIGINFO) != 0 && current.sa_sigaction == onTermination;
        if (ours || ((current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_IGN))
            continue;
        g_previous[i] = current;
        struct sigaction action {};
        action.sa_sigaction = onTermination;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        ::sigaction(kSignals[i], &action, nullptr);
    }
}

} // namespace

RemovedOnTermination::RemovedOnTermination(const QByteArray& nativePath) {
    if (nativePath.isEmpty() || nativePath.size() >= PATH_MAX)
        throw std::runtime_error("the path is too long to be removed on termination");
    for (std::size_t i = 0; i < g_slots.size(); ++i) {
        int free = kFree;
        if (!g_slots[i].state.compare_exchange_strong(free, kReserved))
            continue;
        std::memcpy(g_slots[i].path, nativePath.constData(), std::size_t(nativePath.size()) + 1);
        installHandler();
        g_slots[i].state.store(kHeld);
        m_slot = static_cast<int>(i);
        return;
    }
    throw std::runtime_error("too many files are held at once");
}

RemovedOnTermination::~RemovedOnTermination() {
    if (m_slot >= 0)
        g_slots[std::size_t(m_slot)].state.store(kFree);
}

bool RemovedOnTermination::claim() {
    Slot& slot = g_slots[std::size_t(m_slot)];
    int held = kHeld;
    if (slot.state.compare_exchange_strong(held, kClaimed))
        return true;
    return held == kClaimed;
}
