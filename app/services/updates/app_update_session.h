#pragma once

#include "models/app_update_progress.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>

// The handle of one update run: its progress events (buffered until read, in order, each
// once, to one consumer) and a cancel request.
class AppUpdateSession : public QObject, public std::enable_shared_from_this<AppUpdateSession> {
    Q_OBJECT
public:
    AppUpdateSession() = default;

    // The next event; none once the run has closed the stream and every event was read.
    QCoro::Task<std::optional<AppUpdateProgress>> next();
    // Hands every event to `onEvent`, then calls `onEnd`, always from the event loop. Nothing
    // is called once `context` is gone.
    void listen(QObject* context, std::function<void(const AppUpdateProgress&)> onEvent,
                std::function<void()> onEnd = {});

    // Asks the run to stop; it only has an effect while the installer downloads.
    void cancel();
    bool isCancelRequested() const { return m_cancelRequested; }

    // Producer side, used by the run.
    void push(const AppUpdateProgress& event);
    void close();
    bool isClosed() const { return m_closed; }

Q_SIGNALS:
    void cancelRequested();

private:
    struct NextEvent;
    // Wakes a waiting reader from the event loop, never inside push() or close().
    void notifyLater();
    // The listener's context is gone: its reading loop ends at once, so that neither its frame
    // nor this session (which the frame holds) outlives a run that never closes.
    void abandonReader();

    std::coroutine_handle<> m_reader;

    QList<AppUpdateProgress> m_buffer;
    bool m_closed = false;
    bool m_cancelRequested = false;
    bool m_listening = false;
    bool m_readerAbandoned = false;
};
