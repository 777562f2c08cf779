#pragma once

#include "shell/after_frame_scheduler.h"

#include <QList>
#include <QPointer>

// After-frame callbacks that run only when the test says a frame has passed (runFrame), so a
// test sees the state before and after exactly one frame.
class ManualFrameScheduler final : public AfterFrameScheduler {
public:
    void schedule(QObject* context, std::function<void()> callback) override {
        m_pending.append({QPointer<QObject>(context), std::move(callback)});
    }
    // Runs the callbacks asked for before this call; those they ask for wait for the next one.
    int runFrame() {
        const auto due = std::exchange(m_pending, {});
        int ran = 0;
        for (const auto& pending : due) {
            if (!pending.context)
                continue;
            pending.callback();
            ++ran;
        }
        return ran;
    }
    int pending() const { return int(m_pending.size()); }

private:
    struct Pending {
        QPointer<QObject> context;
        std::function<void()> callback;
    };
    QList<Pending> m_pending;
};
