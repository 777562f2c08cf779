/*
 * Routes each notification to the in-app toast controller or to osascript, and keeps the native
 * ones until they finish. The native route opens only once setupNative has installed the two
 * hooks; until then show goes straight to the controller. A native attempt runs as a coroutine and
 * hands the toast back to the controller if it fails. The toasts and their close timers are kept
 * in two hashes under the toast's id, and finishNative or dismissNative empties them.
 */
#include "shell/platform_notifications.h"

#include "core/fk_logger.h"
#include "shell/guarded_task.h"
#include "shell/platform_toast_controller.h"
#include "system/process_runner.h"
#include "utils/apple_script.h"

#include <QGuiApplication>
#include <QPointer>

PlatformNotifications::PlatformNotifications(PlatformToastController* controller, const ProcessRunner* runner,
                                             HostInfo host, SystemPaths paths, Limits limits, QObject* parent)
    : QObject(parent), m_controller(controller), m_runner(runner), m_host(std::move(host)),
      m_paths(std::move(paths)), m_limits(limits),
      m_inForeground(&PlatformNotifications::defaultInForeground) {}

// The timers are also children of this object; deleting them here detaches them from it, so
// QObject's own cleanup does not meet them again.
PlatformNotifications::~PlatformNotifications() { qDeleteAll(m_closeTimers); }

PlatformNotifications& PlatformNotifications::instance() {
    // The runner is declared before the instance that points to it, so it is destroyed after that
    // instance.
    static const ProcessRunner runner;
    static const HostInfo host = HostInfo::current();
    static PlatformNotifications notifications(PlatformToastController::instance(), &runner, host,
                                               SystemPaths::fromEnvironment(host.environment));
    return notifications;
}

bool PlatformNotifications::defaultInForeground() {
    // Without a QGuiApplication there is no application state to ask for, and true keeps the toast
    // in-app.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return true;
    return QGuiApplication::applicationState() == Qt::ApplicationActive;
}

void PlatformNotifications::setForegroundTest(ForegroundTest test) {
    // An empty test restores the default, so m_inForeground can be called without a check.
    m_inForeground = test ? std::move(test) : ForegroundTest(&PlatformNotifications::defaultInForeground);
}

std::shared_ptr<PlatformToast> PlatformNotifications::show(const QString& message,
                                                           PlatformToast::Callback onOpen,
                                                           const QString& title,
                                                           PlatformToast::Callback onClosed) {
    auto toast =
        PlatformToast::make(title, message, std::move(onOpen), std::move(onClosed), m_limits.toastDuration);
    // The hook is tested first: without a native path, the foreground test is not even asked. On
    // the native path the toast is returned to the caller possibly before anything is on screen.
    if (!m_showHook || m_inForeground())
        m_controller->show(toast);
    else
        startGuarded(
            this, QStringLiteral("[Notifications] Showing a notification"),
            [toast](QPointer<PlatformNotifications> self) { return self->showNativeOrFallback(toast); });
    return toast;
}

QCoro::Task<> PlatformNotifications::showNativeOrFallback(std::shared_ptr<PlatformToast> toast) {
    QPointer<PlatformNotifications> self(this);
    bool shown = false;
    try {
        // If this throws, `shown` stays false and the in-app toast takes over.
        shown = co_await m_showHook(toast);
    } catch (...) {
        if (self)
            warnOnce(QStringLiteral("unexpected error"));
    }
    // A toast that was dismissed during the native attempt must not reappear as a card.
    if (!self || shown || toast->isCompleted())
        co_return;
    m_controller->show(toast);
}

// Both routes are cleared, since toasts shown in front and in the background can be pending at the
// same time.
void PlatformNotifications::dismissAll() {
    m_controller->dismissAll();
    if (m_dismissHook)
        m_dismissHook();
}

QCoro::Task<> PlatformNotifications::setupNative() {
    if (!m_host.isMacOs()) {
        // No system notifications of our own on Linux: the in-app toast serves every case.
        co_return;
    }
    // The hooks capture a bare `this`, which holds because they are members of the same object.
    m_nativeEnabled = true;
    m_showHook = [this](std::shared_ptr<PlatformToast> toast) { return showNative(std::move(toast)); };
    m_dismissHook = [this] { dismissNative(); };
}

QCoro::Task<bool> PlatformNotifications::showNative(std::shared_ptr<PlatformToast> toast) {
    if (!m_nativeEnabled || !m_host.isMacOs() || toast->isCompleted())
        co_return false;
    QPointer<PlatformNotifications> self(this);
    const QString id = toast->id();
    // Registered before osascript starts, so that dismissNative can also complete a toast whose
    // process is still running.
    m_nativeToasts.insert(id, toast);

    ProcessRequest request;
    request.program = m_paths.system(QStringLiteral("/usr/bin/osascript"));
    request.arguments = {QStringLiteral("-e"),
                         QStringLiteral("display notification ") + appleScriptString(toast->message()) +
                             QStringLiteral(" with title ") + appleScriptString(toast->title())};
    request.timeout = m_limits.osascriptTimeout;
    const ProcessResult result = co_await m_runner->run(request);
    // The object may have gone during the wait, so no member may be touched before this check. The
    // toast itself is kept alive by the coroutine's frame.
    if (!self)
        co_return false;
    // A process that did not run to its end is warned about; a plain non-zero exit code below
    // falls back to the in-app toast without a log line.
    if (!result.started || result.timedOut || result.crashed) {
        m_nativeToasts.remove(id);
        warnOnce(result.errorText.isEmpty() ? QStringLiteral("osascript did not finish") : result.errorText);
        co_return false;
    }
    if (result.exitCode != 0) {
        m_nativeToasts.remove(id);
        co_return false;
    }
    // True here means "handled": false would send the caller on to its fallback.
    if (toast->isCompleted())
        co_return true; // dismissed while osascript ran
    // The display time counts from the end of osascript, not from the call to show. With the
    // default limits, a run of 300 ms finishes the toast about 4300 ms after it began.
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this, toast] { finishNative(toast); });
    if (auto* old = m_closeTimers.take(id))
        old->deleteLater();
    m_closeTimers.insert(id, timer);
    timer->start(m_limits.nativeDisplay);
    co_return true;
}

// Runs inside the timer's own timeout signal, hence deleteLater instead of a direct delete. The
// toast leaves both hashes before complete() runs the screen's callback, which may call back into
// this object.
void PlatformNotifications::finishNative(const std::shared_ptr<PlatformToast>& toast) {
    if (auto* timer = m_closeTimers.take(toast->id())) {
        timer->stop();
        timer->deleteLater();
    }
    m_nativeToasts.remove(toast->id());
    toast->complete();
}

void PlatformNotifications::dismissNative() {
    // Works on a copy and empties both hashes first, so an `onClosed` that shows or dismisses
    // notifications cannot disturb the loop below.
    const auto toasts = m_nativeToasts.values();
    m_nativeToasts.clear();
    for (auto* timer : std::as_const(m_closeTimers)) {
        timer->stop();
        timer->deleteLater();
    }
    m_closeTimers.clear();
    for (const auto& toast : toasts) {
        if (!toast->isCompleted())
            toast->complete();
    }
}

void PlatformNotifications::warnOnce(const QString& errorText) {
    // One flag covers every kind of native failure for this instance: after an osascript warning,
    // a later "unexpected error" is not logged either.
    if (m_warned)
        return;
    m_warned = true;
    FkLogger::warning(QStringLiteral("[notifications] Native Benachrichtigung fehlgeschlagen: ") + errorText);
}

std::shared_ptr<PlatformToast> showPlatformNotification(const QString& message,
                                                        PlatformToast::Callback onOpen, const QString& title,
                                                        PlatformToast::Callback onClosed) {
    return PlatformNotifications::instance().show(message, std::move(onOpen), title, std::move(onClosed));
}

void dismissPlatformNotifications() { PlatformNotifications::instance().dismissAll(); }

QCoro::Task<> setupNativePlatformNotifications() { co_await PlatformNotifications::instance().setupNative(); }
