#pragma once

#include <QDateTime>

// Wall-clock time. Services read "now" through this so tests can fix it; waits and time
// limits use timers with injected durations instead.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;

    // The process-wide real clock.
    static Clock& system();
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};
