#pragma once

#include "shell/platform_toast.h"
#include "system/host_info.h"
#include "system/system_paths.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>

class PlatformToastController;
class ProcessRunner;

// Decides where a notification goes: an in-app toast while the window is in front (or when no
// native path is set up), else a system notification, which falls back to the in-app toast.
// On macOS the system notification is shown through osascript; on Linux the in-app toast is
// the only path.
class PlatformNotifications : public QObject {
    Q_OBJECT
public:
    struct Limits {
        std::chrono::milliseconds toastDuration{4000};
        // How long a system notification counts as pending before it finishes.
        std::chrono::milliseconds nativeDisplay{4000};
        std::chrono::milliseconds osascriptTimeout{15000};
    };
    using ForegroundTest = std::function<bool()>;
    using ShowHook = std::function<QCoro::Task<bool>(std::shared_ptr<PlatformToast>)>;
    using DismissHook = std::function<void()>;

    PlatformNotifications(PlatformToastController* controller, const ProcessRunner* runner, HostInfo host,
                          SystemPaths paths, Limits limits, QObject* parent = nullptr);
    PlatformNotifications(PlatformToastController* controller, const ProcessRunner* runner, HostInfo host,
                          SystemPaths paths, QObject* parent = nullptr)
        : PlatformNotifications(controller, runner, std::move(host), std::move(paths), Limits{}, parent) {}
    ~PlatformNotifications() override;

    // The process-wide instance, made at first use with the production system objects.
    static PlatformNotifications& instance();

    // Answers true while the application is active or its state is not known yet.
    static bool defaultInForeground();
    void setForegroundTest(ForegroundTest test);

    std::shared_ptr<PlatformToast> show(const QString& message, PlatformToast::Callback onOpen,
                                        const QString& title, PlatformToast::Callback onClosed = {});
    void dismissAll();

    // Switches the system path on (macOS outside test runs); otherwise everything stays in-app.
    QCoro::Task<> setupNative();
    bool nativeEnabled() const { return m_nativeEnabled; }

    // The osascript path: answers whether a system notification was shown.
    QCoro::Task<bool> showNative(std::shared_ptr<PlatformToast> toast);
    void dismissNative();

private:
    QCoro::Task<> showNativeOrFallback(std::shared_ptr<PlatformToast> toast);
    void finishNative(const std::shared_ptr<PlatformToast>& toast);
    void warnOnce(const QString& errorText);

    PlatformToastController* m_controller;
    const ProcessRunner* m_runner;
    HostInfo m_host;
    SystemPaths m_paths;
    Limits m_limits;
    ForegroundTest m_inForeground;
    ShowHook m_showHook;
    DismissHook m_dismissHook;
    bool m_nativeEnabled = false;
    bool m_warned = false;
    QHash<QString, std::shared_ptr<PlatformToast>> m_nativeToasts;
    QHash<QString, QTimer*> m_closeTimers;
};

// The entry points the screens use, on the process-wide instance.
std::shared_ptr<PlatformToast> showPlatformNotification(const QString& message,
                                                        PlatformToast::Callback onOpen, const QString& title,
                                                        PlatformToast::Callback onClosed = {});
void dismissPlatformNotifications();
QCoro::Task<> setupNativePlatformNotifications();
