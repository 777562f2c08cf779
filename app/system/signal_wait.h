#pragma once

#include <QCoreApplication>
#include <QCoroTask>
#include <QMetaObject>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <coroutine>
#include <memory>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>

// Awaiting one emission of a signal, safely.
//
// QCoro's qCoro(object, &Signal) connects a lambda that points into the awaiting coroutine's
// frame, queued and with the sender as context. A second emission queued before the first one
// reached it (two emissions in one event-loop turn, or an emission queued just before the time
// limit) is delivered after the coroutine has resumed and freed that frame: a use after free.
// Here every connection belongs to a shared state that the awaiting scope cuts before it
// resumes; a call already queued only finds the state settled and does nothing.
namespace signal_wait {

template <typename> struct SignalTraits;
template <typename R, typename C, typename... A> struct SignalTraits<R (C::*)(A...)> {
    using Arguments = std::tuple<std::remove_cvref_t<A>...>;
};

// One argument: its value; none or several: a tuple (as qCoro answers).
template <typename Tuple> struct ValueOf { using type = Tuple; };
template <typename A> struct ValueOf<std::tuple<A>> { using type = A; };

template <typename Signal>
using SignalValue = typename ValueOf<typename SignalTraits<Signal>::Arguments>::type;

template <typename Value> struct State {
    std::optional<Value> value;
    std::coroutine_handle<> awaiting;
    QMetaObject::Connection emitted;
    QMetaObject::Connection senderGone;
    std::unique_ptr<QTimer> timer;
    bool settled = false;

    void cut() {
        QObject::disconnect(emitted);
        QObject::disconnect(senderGone);
        if (timer)
            timer->stop();
    }
};

// Ends the wait (once) and resumes the awaiting coroutine from the event loop, never inside the
// call that emitted: the emitter has returned before the awaiting code goes on.
template <typename Value> void settle(const std::shared_ptr<State<Value>>& state) {
    if (state->settled)
        return;
    state->settled = true;
    state->cut();
    QCoreApplication* application = QCoreApplication::instance();
    if (!application)
        return;
    QMetaObject::invokeMethod(
        application,
        [state] {
            if (std::coroutine_handle<> awaiting = std::exchange(state->awaiting, {}))
                awaiting.resume();
        },
        Qt::QueuedConnection);
}

template <typename Value> class Awaiter {
public:
    template <typename Sender, typename Signal, typename Accept>
    Awaiter(Sender* sender, Signal signal, std::chrono::milliseconds limit, Accept accept)
        : m_state(std::make_shared<State<Value>>()) {
        std::weak_ptr<State<Value>> weak = m_state;
        if (!sender) {
            m_state->settled = true;
            return;
        }
        m_state->emitted = QObject::connect(
            sender, signal, sender,
            [weak, accept = std::move(accept)](const auto&... arguments) {
                const std::shared_ptr<State<Value>> state = weak.lock();
                if (!state || state->settled || !accept(arguments...))
                    return;
                state->value.emplace(arguments...);
                settle(state);
            },
            Qt::DirectConnection);
        m_state->senderGone = QObject::connect(sender, &QObject::destroyed, [weak] {
            if (const std::shared_ptr<State<Value>> state = weak.lock())
                settle(state);
        });
        m_state->timer = std::make_unique<QTimer>();
        m_state->timer->setSingleShot(true);
        QObject::connect(m_state->timer.get(), &QTimer::timeout, m_state->timer.get(), [weak] {
            if (const std::shared_ptr<State<Value>> state = weak.lock())
                settle(state);
        });
        m_state->timer->start(std::max(limit, std::chrono::milliseconds(0)));
    }
    Awaiter(const Awaiter&) = delete;
    Awaiter& operator=(const Awaiter&) = delete;
    ~Awaiter() {
        // A frame destroyed while it waits: nothing may resume it any more.
        m_state->awaiting = {};
        m_state->settled = true;
        m_state->cut();
    }

    // What the coroutine awaits: a copyable view of the state (the task's promise copies it).
    struct Suspension {
        std::shared_ptr<State<Value>> state;
        bool await_ready() const noexcept { return state->settled && !state->awaiting; }
        void await_suspend(std::coroutine_handle<> awaiting) noexcept { state->awaiting = awaiting; }
        void await_resume() const noexcept {}
    };
    Suspension suspension() const { return Suspension{m_state}; }

    std::optional<Value> take() { return std::exchange(m_state->value, std::nullopt); }

private:
    std::shared_ptr<State<Value>> m_state;
};

} // namespace signal_wait

// The next emission of `signal` by `sender` that `accept` takes (called with the signal's
// arguments at the moment of emission), as its value (one argument) or a tuple of them; none
// when `limit` passed first or the sender went away. The awaiting coroutine resumes from the
// event loop after the emitting call returned. Emissions before the wait began are not seen.
template <typename Sender, typename Signal, typename Accept>
QCoro::Task<std::optional<signal_wait::SignalValue<Signal>>>
awaitSignal(Sender* sender, Signal signal, std::chrono::milliseconds limit, Accept accept) {
    signal_wait::Awaiter<signal_wait::SignalValue<Signal>> waiter(sender, signal, limit, std::move(accept));
    auto suspension = waiter.suspension();
    co_await suspension;
    std::optional<signal_wait::SignalValue<Signal>> value = waiter.take();
    co_return value;
}

template <typename Sender, typename Signal>
QCoro::Task<std::optional<signal_wait::SignalValue<Signal>>> awaitSignal(Sender* sender, Signal signal,
                                                                         std::chrono::milliseconds limit) {
    auto acceptAny = [](const auto&...) { return true; };
    return awaitSignal(sender, signal, limit, acceptAny);
}
