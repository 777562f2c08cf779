#include "services/desktop/tray_icon_service.h"

TrayIconService::TrayIconService(QObject* parent) : TrayIconService(DesktopWindowBinding(), parent) {}

TrayIconService::TrayIconService(DesktopWindowBinding windows, QObject* parent)
    : QObject(parent), m_windows(std::move(windows)) {}

QCoro::Task<> TrayIconService::initialize() { co_return; }

void TrayIconService::showMainWindow() { m_windows.showMainWindow(); }

void TrayIconService::setNavigationTarget(std::optional<TrayNavigationTarget> target) {
    if (m_navigationTarget == target)
        return;
    m_navigationTarget = target;
    Q_EMIT navigationTargetChanged();
}

int TrayIconService::navigationTargetIndex() const {
    return m_navigationTarget ? static_cast<int>(*m_navigationTarget) : -1;
}

void TrayIconService::setNavigationTargetIndex(int index) {
    if (index < 0 || index > static_cast<int>(TrayNavigationTarget::projects))
        setNavigationTarget(std::nullopt);
    else
        setNavigationTarget(static_cast<TrayNavigationTarget>(index));
}
