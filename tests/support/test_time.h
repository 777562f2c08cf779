#pragma once

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTest>
#include <QtGlobal>
#include <chrono>
#include <cmath>
#include <utility>

// Every time limit a test waits with goes through here, so that one factor stretches them all
// on a machine that is busy with other work: ZEVURAR_TEST_TIME_FACTOR=4 gives every wait four
// times as long. The factor never shortens a limit.
inline double testTimeFactor() {
    static const double factor = [] {
        bool ok = false;
        const double value = qEnvironmentVariable("ZEVURAR_TEST_TIME_FACTOR").toDouble(&ok);
        return ok && std::isfinite(value) && value > 1.0 ? value : 1.0;
    }();
    return factor;
}

inline std::chrono::milliseconds scaled(std::chrono::milliseconds limit) {
    return std::chrono::milliseconds(static_cast<long long>(std::ceil(limit.count() * testTimeFactor())));
}

inline int scaledMs(int limitMs) {
    return static_cast<int>(scaled(std::chrono::milliseconds(limitMs)).count());
}

// Runs the event loop until `condition` holds, at most the scaled limit. Use it inside QVERIFY,
// whose failure message then names the condition that was waited for.
template <typename Condition> [[nodiscard]] bool waitFor(Condition&& condition, int limitMs = 5000) {
    return QTest::qWaitFor(std::forward<Condition>(condition), scaledMs(limitMs));
}

// Delivers what is already queued (posted events and queued signals, zero-time timers, coroutines
// resumed through them), pass after pass until a pass finds nothing, without waiting for time to
// pass. For checking that an answer changed nothing once it has been handled.
inline void drainEvents() {
    for (int pass = 0; pass < 50; ++pass) {
        QCoreApplication::sendPostedEvents(nullptr, 0);
        if (!QCoreApplication::eventDispatcher()->processEvents(QEventLoop::AllEvents))
            return;
    }
}
