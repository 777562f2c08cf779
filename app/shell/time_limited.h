#pragma once

#include "system/background_task.h"
#include "system/signal_wait.h"

#include <QCoroTask>
#include <QObject>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

// The error of a wait that ran past its limit.
class TimeLimitExceeded : public std::runtime_error {
public:
    TimeLimitExceeded() : std::runtime_error("The operation took too long") {}
};

class TimeLimitedSignal : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void settled();
};

// Awaits `task` for at most `limit`. Past it, TimeLimitExceeded is thrown while the task goes on
// by itself; its result is then dropped when it arrives.
template <typename T> QCoro::Task<T> withinTimeLimit(QCoro::Task<T> task, std::chrono::milliseconds limit) {
    struct State {
        std::optional<T> value;
        std::exception_ptr error;
        bool settled = false;
        TimeLimitedSignal signal;
    };
    auto state = std::make_shared<State>();
    // Runs on past the limit; it catches everything, so nothing is left to log.
    runInBackground(QStringLiteral("[ui] A time-limited wait"),
                    [](QCoro::Task<T> inner, std::shared_ptr<State> s) -> QCoro::Task<> {
                        try {
                            s->value.emplace(co_await std::move(inner));
                        } catch (...) {
                            s->error = std::current_exception();
                        }
                        s->settled = true;
                        Q_EMIT s->signal.settled();
                    }(std::move(task), state));
    if (!state->settled) {
        const auto fired = co_await awaitSignal(&state->signal, &TimeLimitedSignal::settled, limit);
        if (!fired.has_value() && !state->settled)
            throw TimeLimitExceeded();
    }
    if (state->error)
        std::rethrow_exception(state->error);
    T value = std::move(*state->value);
    co_return value;
}
