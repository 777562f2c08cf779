#include "startup_steps.h"

#include "core/fk_logger.h"
#include "services/developer_workspace_service.h"
#include "services/tray_icon_service.h"
#include "services/workspace_context_service.h"
#include "ui/platform_notifications.h"

#include <exception>

QCoro::Task<> bootstrapWorkspaceAgentBeforeUi(std::shared_ptr<const StartupContext> context, ServiceLocator& locator) {
    Q_UNUSED(context);
    const WorkspaceContext runtime = co_await locator.get<WorkspaceContextService>().load();
    if (!runtime.isWorkspace())
        co_return;
    try {
        // AuthSessionService: configureWorkspaceBackendUrl, the bootstrap-token exchange
        // (token file at runtime.bootstrapTokenPath, device id "<host>-<user>-local-client"
        // from context->host), restoreSession, selectOrganizationForWorkspacePlatformId;
        co_await locator.get<DeveloperWorkspaceService>().ensureWorkspaceDefaults();
        // DeveloperWorkspaceService: loadSnapshot when signed in (session's selected
        // organization and projects); WorkspaceAgentService: startIfNeeded(snapshot).
        co_return;
    } catch (...) {
        FkLogger::error(QStringLiteral("[main] Workspace agent pre-UI bootstrap failed; StartupScreen may retry"),
                        std::current_exception());
    }
}

QCoro::Task<> initializeTrayIconSafely(std::shared_ptr<const StartupContext> context, ServiceLocator& locator) {
    Q_UNUSED(context);
    try {
        co_await locator.get<TrayIconService>().initialize();
    } catch (...) {
        FkLogger::error(QStringLiteral("[main] Tray icon init failed; continuing without system tray"),
                        std::current_exception());
    }
}

QCoro::Task<> setupNativePlatformNotificationsStep(std::shared_ptr<const StartupContext> context,
                                                   ServiceLocator& locator) {
    Q_UNUSED(context);
    Q_UNUSED(locator);
    co_await setupNativePlatformNotifications();
}
