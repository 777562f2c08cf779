/*
 * Holds one notification's texts, duration and callbacks, and sees to its single completion.
 * Whoever displays the toast calls open() or complete(); exceptions from the callbacks are logged
 * and go no further.
 */
#include "shell/platform_toast.h"

#include "core/fk_logger.h"

#include <atomic>

namespace {
// Atomic, so toasts made on different threads still get distinct ids; the first is "toast-1".
std::atomic<quint64> toastCounter{0};

// The callbacks belong to screens; whatever they throw stays here instead of unwinding
// through the toast queue or the event loop.
void runGuarded(const PlatformToast::Callback& callback, const char* what) {
    if (!callback)
        return;
    try {
        callback();
    } catch (...) {
        FkLogger::error(QStringLiteral("[notifications] %1 failed").arg(QLatin1String(what)),
                        std::current_exception());
    }
}
} // namespace

std::shared_ptr<PlatformToast> PlatformToast::make(QString title, QString message, Callback onOpen,
                                                   Callback onClosed, std::chrono::milliseconds duration) {
    // The constructor is private, which rules out std::make_shared.
    std::shared_ptr<PlatformToast> toast(new PlatformToast());
    toast->m_id = QStringLiteral("toast-%1").arg(++toastCounter);
    toast->m_title = std::move(title);
    toast->m_message = std::move(message);
    toast->m_onOpen = std::move(onOpen);
    toast->m_onClosed = std::move(onClosed);
    toast->m_duration = duration;
    return toast;
}

void PlatformToast::complete() {
    if (m_completed)
        return;
    // Set before the callback runs, so an `onClosed` that calls complete() again returns at once.
    m_completed = true;
    runGuarded(m_onClosed, "onClosed");
}

void PlatformToast::open() {
    // runGuarded swallows a throwing `onOpen`, so the toast still completes.
    runGuarded(m_onOpen, "onOpen");
    complete();
}
