#include "services/updates/app_update_session.h"

#include "core/fk_logger.h"
#include "system/background_task.h"

#include <QCoroTimer>
#include <QPointer>

struct AppUpdateSession::NextEvent {
    AppUpdateSession* session;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> reader) noexcept { session->m_reader = reader; }
    void await_resume() const noexcept {}
};

QCoro::Task<std::optional<AppUpdateProgress>> AppUpdateSession::next() {
    if (m_reader)
        throw std::logic_error("An update session has only one reader.");
    auto self = shared_from_this();
    while (true) {
        if (m_readerAbandoned)
            co_return std::nullopt;
        if (!m_buffer.isEmpty())
            co_return m_buffer.takeFirst();
        if (m_closed)
            co_return std::nullopt;
        co_await NextEvent{this};
    }
}

void AppUpdateSession::listen(QObject* context, std::function<void(const AppUpdateProgress&)> onEvent,
                              std::function<void()> onEnd) {
    if (m_listening)
        throw std::logic_error("An update session has only one listener.");
    m_listening = true;
    auto loop = [](std::shared_ptr<AppUpdateSession> session, QPointer<QObject> context,
                   std::function<void(const AppUpdateProgress&)> onEvent,
                   std::function<void()> onEnd) -> QCoro::Task<> {
        // Never inside the caller's own call: the first event, too, comes from the loop.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        // The callbacks belong to a screen; what they throw is logged here, and the remaining
        // events and the end still reach it.
        const auto guarded = [](const std::function<void()>& call) {
            try {
                call();
            } catch (...) {
                FkLogger::error(QStringLiteral("[AppUpdate] Handling update progress failed"),
                                std::current_exception());
            }
        };
        while (true) {
            const auto event = co_await session->next();
            if (!context)
                co_return;
            if (!event)
                break;
            if (onEvent)
                guarded([&] { onEvent(*event); });
        }
        if (onEnd)
            guarded(onEnd);
    };
    if (context)
        connect(context, &QObject::destroyed, this, [this] { abandonReader(); });
    runInBackground(
        QStringLiteral("[AppUpdate] Delivering update progress"),
        loop(shared_from_this(), QPointer<QObject>(context), std::move(onEvent), std::move(onEnd)));
}

void AppUpdateSession::abandonReader() {
    // The ending loop may drop the last other reference to this session.
    const auto keep = shared_from_this();
    m_readerAbandoned = true;
    // Resumed here and not from the event loop: at shutdown no loop turns any more. The loop
    // only finds its context gone and ends.
    if (auto reader = std::exchange(m_reader, {}))
        reader.resume();
}

void AppUpdateSession::cancel() {
    if (m_cancelRequested || m_closed)
        return;
    m_cancelRequested = true;
    Q_EMIT cancelRequested();
}

void AppUpdateSession::push(const AppUpdateProgress& event) {
    if (m_closed)
        return;
    m_buffer.append(event);
    notifyLater();
}

void AppUpdateSession::close() {
    if (m_closed)
        return;
    m_closed = true;
    notifyLater();
}

void AppUpdateSession::notifyLater() {
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (auto reader = std::exchange(m_reader, {}))
                reader.resume();
        },
        Qt::QueuedConnection);
}
