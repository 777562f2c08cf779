#include "after_frame_scheduler.h"

#include "core/fk_logger.h"

#include <QQuickWindow>

WindowAfterFrameScheduler::WindowAfterFrameScheduler(QQuickWindow* window, QObject* parent)
    : QObject(parent), m_window(window) {
    // Queued: frameSwapped comes from the render loop, and the callbacks change views.
    connect(window, &QQuickWindow::frameSwapped, this, &WindowAfterFrameScheduler::runPending,
            Qt::QueuedConnection);
}

void WindowAfterFrameScheduler::schedule(QObject* context, std::function<void()> callback) {
    m_pending.append({QPointer<QObject>(context), std::move(callback)});
    if (m_window)
        m_window->update();
    else
        QMetaObject::invokeMethod(this, &WindowAfterFrameScheduler::runPending, Qt::QueuedConnection);
}

void WindowAfterFrameScheduler::runPending() {
    // Callbacks asked for while these run wait for the frame after this one.
    const QList<Pending> due = std::exchange(m_pending, {});
    for (const Pending& pending : due) {
        if (!pending.context)
            continue;
        try {
            pending.callback();
        } catch (...) {
            FkLogger::error(QStringLiteral("[ui] An after-frame callback failed"), std::current_exception());
        }
    }
    if (!m_pending.isEmpty() && m_window)
        m_window->update();
}
