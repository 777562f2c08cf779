#pragma once

#include "test_time.h"

#include <QObject>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <ctime>

// Ticks on the thread it lives on every few milliseconds and keeps the most CPU time that
// thread spent between two ticks: how long the window would have been frozen. Counting the
// thread's own CPU time rather than wall time keeps the figure independent of how busy the
// machine is.
class GuiThreadGapProbe : public QObject {
public:
    // The most GUI-thread CPU time one stretch of work may take: 50 ms, as the app promises.
    // AddressSanitizer makes every allocation and memory access several times dearer, so a
    // sanitizer build allows twice that. On an oversubscribed machine CPU time stretches as well
    // (page faults that wait on reclaim, caches and cores shared with other work; the large project
    // list took 15 ms idle and over 100 ms there), so that allowance follows the time factor.
    // The fault this guards against (decoding on the GUI thread) costs over 600 ms idle.
    static std::chrono::microseconds allowedGap() {
#if defined(__SANITIZE_ADDRESS__)
        // Tests that draw SVG pictures run with the slow, exact stack unwinding on every
        // allocation (their leak reports need it), which makes allocating several times dearer
        // again: 100-200 ms where the release build takes 20.
        if (qEnvironmentVariable("ASAN_OPTIONS").contains(QLatin1String("fast_unwind_on_malloc=0")))
            return scaled(std::chrono::milliseconds(300));
        return scaled(std::chrono::milliseconds(100));
#else
        return std::chrono::milliseconds(50);
#endif
    }

    // The least of the longest stretches over up to `tries` runs of `work`, ending at the first
    // run within the allowed gap. A busy machine can stretch one run's CPU time (page faults
    // under memory pressure count too); work done on the GUI thread exceeds it every time.
    template <typename Work> static std::chrono::microseconds bestOf(int tries, Work&& work) {
        std::chrono::microseconds best = std::chrono::microseconds::max();
        for (int attempt = 0; attempt < tries && best >= allowedGap(); ++attempt) {
            GuiThreadGapProbe probe;
            probe.start();
            work();
            probe.stop();
            best = std::min(best, probe.longest());
        }
        return best;
    }

    GuiThreadGapProbe() {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(2);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
    }

    void start() {
        m_longest = std::chrono::microseconds(0);
        m_ticks = 0;
        m_last = threadCpu();
        m_timer.start();
    }
    void stop() {
        tick();
        m_timer.stop();
    }
    std::chrono::microseconds longest() const { return m_longest; }
    int ticks() const { return m_ticks; }

private:
    static std::chrono::microseconds threadCpu() {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return std::chrono::seconds(now.tv_sec) +
               std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::nanoseconds(now.tv_nsec));
    }
    void tick() {
        const std::chrono::microseconds now = threadCpu();
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
        ++m_ticks;
    }

    QTimer m_timer;
    std::chrono::microseconds m_last{0};
    std::chrono::microseconds m_longest{0};
    int m_ticks = 0;
};
