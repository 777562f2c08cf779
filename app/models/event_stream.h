#pragma once

#include "system/signal_wait.h"

#include <QCoroTask>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QtGlobal>

#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

// Wakes a coroutine that waits for the next event of a stream.
class EventStreamSignal : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void changed();
};

// A single-listener stream of values. The producer adds events and closes the stream; the one
// listener receives every event in order, exactly once, and then the end. Events added before
// anybody listens are kept. Delivery is always queued on the event loop, so a listener never
// runs inside the call that added the event, and a producer never runs inside a listener.
template <typename T> class EventStream {
public:
    using EventHandler = std::function<void(const T&)>;
    // Called once after the last event; `error` is set when the stream ended with one.
    using DoneHandler = std::function<void(std::exception_ptr error)>;

    class AlreadyListened : public std::logic_error {
    public:
        AlreadyListened() : std::logic_error("EventStream: the stream has a listener already") {}
    };

    EventStream() : m_state(std::make_shared<State>()) {}

    // Claims the stream. A second listener, through any copy, throws AlreadyListened. With a
    // context object, nothing is delivered once the context is gone.
    void listen(EventHandler onEvent, DoneHandler onDone = {}, QObject* context = nullptr) const {
        claim();
        m_state->onEvent = std::move(onEvent);
        m_state->onDone = std::move(onDone);
        m_state->hasContext = context != nullptr;
        m_state->context = context;
        schedule(m_state);
    }

    // Coroutine form of listening: the next event, or none once the stream has ended. An error
    // that ended the stream is rethrown by the call that reaches the end. The first call claims
    // the stream.
    QCoro::Task<std::optional<T>> next() const {
        auto state = m_state;
        if (!state->pulling) {
            claim();
            state->pulling = true;
            state->signal = std::make_unique<EventStreamSignal>();
            state->onEvent = [weak = std::weak_ptr<State>(state)](const T& event) {
                if (auto s = weak.lock()) {
                    s->pulled.push_back(event);
                    Q_EMIT s->signal->changed();
                }
            };
            state->onDone = [weak = std::weak_ptr<State>(state)](std::exception_ptr error) {
                if (auto s = weak.lock()) {
                    s->pulledEnd = true;
                    s->pulledError = error;
                    Q_EMIT s->signal->changed();
                }
            };
            schedule(state);
        }
        // Bounded waits; the producer has its own limits, the loop reads the buffer again.
        while (state->pulled.empty() && !state->pulledEnd)
            co_await awaitSignal(state->signal.get(), &EventStreamSignal::changed, std::chrono::minutes(1));
        if (!state->pulled.empty()) {
            T event = std::move(state->pulled.front());
            state->pulled.pop_front();
            co_return event;
        }
        if (state->pulledError) {
            auto error = std::exchange(state->pulledError, nullptr);
            std::rethrow_exception(error);
        }
        co_return std::nullopt;
    }

    bool hasListener() const { return m_state->listening; }
    // The producer has closed the stream (events may still be on their way to the listener).
    bool isClosed() const { return m_state->closed; }

    // Producer side. Kept apart from the listening side so that handing out the stream does not
    // hand out the right to add to it.
    class Controller {
    public:
        Controller() = default;
        EventStream stream() const { return m_stream; }
        // Ignored once the stream is closed.
        void add(T event) const {
            auto& state = m_stream.m_state;
            if (state->closed)
                return;
            state->pending.push_back(std::move(event));
            schedule(state);
        }
        // Ends the stream after the events added so far. Repeats are ignored.
        void close(std::exception_ptr error = nullptr) const {
            auto& state = m_stream.m_state;
            if (state->closed)
                return;
            state->closed = true;
            state->error = error;
            schedule(state);
        }
        bool isClosed() const { return m_stream.m_state->closed; }

    private:
        EventStream m_stream;
    };

private:
    struct State {
        std::deque<T> pending;
        bool closed = false;
        bool doneDelivered = false;
        std::exception_ptr error;
        bool listening = false;
        bool scheduled = false;
        EventHandler onEvent;
        DoneHandler onDone;
        bool hasContext = false;
        QPointer<QObject> context;
        // Queued deliveries are posted to this object, which belongs to the thread that made the stream.
        std::unique_ptr<QObject> poster = std::make_unique<QObject>();
        // Pull mode (next()).
        bool pulling = false;
        std::unique_ptr<EventStreamSignal> signal;
        std::deque<T> pulled;
        bool pulledEnd = false;
        std::exception_ptr pulledError;
    };

    void claim() const {
        if (m_state->listening)
            throw AlreadyListened();
        m_state->listening = true;
    }

    static void schedule(const std::shared_ptr<State>& state) {
        if (!state->listening || state->scheduled || state->doneDelivered)
            return;
        if (state->pending.empty() && !state->closed)
            return;
        state->scheduled = true;
        // A listener need not keep its stream: a pending delivery holds the state, so the events
        // and the end still arrive after the producer and every handle are gone.
        QMetaObject::invokeMethod(
            state->poster.get(), [state] { deliver(state); }, Qt::QueuedConnection);
    }

    // One event per turn of the event loop, so that work queued by a listener for one event
    // (a cancel, a timer) can run before the next one arrives.
    static void deliver(std::shared_ptr<State> state) {
        if (!state)
            return;
        state->scheduled = false;
        if (state->hasContext && !state->context)
            return;
        if (!state->pending.empty()) {
            T event = std::move(state->pending.front());
            state->pending.pop_front();
            if (state->onEvent) {
                try {
                    state->onEvent(event);
                } catch (const std::exception& error) {
                    qWarning("EventStream: a listener failed: %s", error.what());
                } catch (...) {
                    qWarning("EventStream: a listener failed");
                }
            }
            schedule(state);
            return;
        }
        if (state->closed && !state->doneDelivered) {
            state->doneDelivered = true;
            auto onDone = std::move(state->onDone);
            state->onEvent = nullptr;
            if (onDone) {
                try {
                    onDone(state->error);
                } catch (...) {
                    qWarning("EventStream: a listener failed at the end of the stream");
                }
            }
        }
    }

    std::shared_ptr<State> m_state;
};
