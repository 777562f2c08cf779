#pragma once

#include "platform/desktop_window_binding.h"

#include <QCoroTask>
#include <QObject>
#include <optional>

enum class TrayNavigationTarget { window = 0, devSetup = 1, settings = 2, projects = 3 };

// Between the main window and the system tray: a navigation target the main window follows
// and bringing the main window forward. There is no tray icon and no menu.
class TrayIconService : public QObject {
    Q_OBJECT
    // The target's position, or -1 for none.
    Q_PROPERTY(int navigationTarget READ navigationTargetIndex WRITE setNavigationTargetIndex NOTIFY
                   navigationTargetChanged FINAL)
public:
    explicit TrayIconService(QObject* parent = nullptr);
    explicit TrayIconService(DesktopWindowBinding windows, QObject* parent = nullptr);

    QCoro::Task<> initialize();
    // Shows the current main window, when the host reports one.
    Q_INVOKABLE void showMainWindow();

    std::optional<TrayNavigationTarget> navigationTarget() const { return m_navigationTarget; }
    void setNavigationTarget(std::optional<TrayNavigationTarget> target);
    int navigationTargetIndex() const;
    void setNavigationTargetIndex(int index);

Q_SIGNALS:
    void navigationTargetChanged();

private:
    DesktopWindowBinding m_windows;
    std::optional<TrayNavigationTarget> m_navigationTarget;
};
