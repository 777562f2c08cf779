#include "startup_steps.h"

#include "core/fk_logger.h"
#include "services/desktop/tray_icon_service.h"
#include "services/desktop/workspace_context_service.h"
#include "services/remote/workspace_agent_service.h"
#include "services/session/auth_session_service.h"
#include "services/workspace/developer_workspace_service.h"
#include "shell/platform_notifications.h"

#include <QFile>
#include <QFileInfo>
#include <exception>
#include <stdexcept>

// How this computer names itself to the backend when it trades the workspace's one-time token
// for a session.
QString workspaceBootstrapDeviceId(const HostInfo& host) {
    QString user = host.userName();
    if (user.isEmpty())
        user = QStringLiteral("user");
    return host.localHostName + QLatin1Char('-') + user + QStringLiteral("-local-client");
}

// The one-time token the workspace's provisioning left, trimmed; empty when there is none. A
// file that exists but cannot be read is an error: the caller must not act as if none was left.
QString readWorkspaceBootstrapToken(const QString& path) {
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("The workspace bootstrap token file %1 could not be read: %2")
                                     .arg(path, file.errorString())
                                     .toStdString());
    const QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw std::runtime_error(QStringLiteral("The workspace bootstrap token file %1 could not be read: %2")
                                     .arg(path, file.errorString())
                                     .toStdString());
    return QString::fromUtf8(content).trimmed();
}

// The token has been spent; a file that is gone already counts as removed.
void removeWorkspaceBootstrapToken(const QString& path) {
    QFile file(path);
    if (!file.remove() && file.exists())
        throw std::runtime_error(
            QStringLiteral("The workspace bootstrap token file %1 could not be deleted: %2")
                .arg(path, file.errorString())
                .toStdString());
}

static const QString kBootstrapFailed =
    QStringLiteral("[main] Workspace agent pre-UI bootstrap failed; StartupScreen may retry");

QCoro::Task<std::optional<DeveloperWorkspaceSnapshot>>
bootstrapWorkspaceAgentBeforeUi(std::shared_ptr<const StartupContext> context, ServiceLocator& locator) {
    auto& workspaceContext = locator.get<WorkspaceContextService>();
    const WorkspaceContext runtime = co_await workspaceContext.load();
    if (!runtime.isWorkspace())
        co_return std::nullopt;
    auto& session = locator.get<AuthSessionService>();
    try {
        co_await session.configureWorkspaceBackendUrl(workspaceContext);

        const QString tokenPath = runtime.bootstrapTokenPath.value_or(QString()).trimmed();
        const QString token = readWorkspaceBootstrapToken(tokenPath);
        if (!token.isEmpty()) {
            // A refused token stays on disk: the start-up screen tries it again.
            if (co_await session.restoreWorkspaceBootstrapSession(token,
                                                                  workspaceBootstrapDeviceId(context->host)))
                removeWorkspaceBootstrapToken(tokenPath);
        }

        if (!session.isSessionComplete())
            co_await session.restoreSession();

        const QString workspaceId = runtime.workspacePlatformId.value_or(QString()).trimmed();
        if (session.isSessionComplete() && !workspaceId.isEmpty())
            co_await session.selectOrganizationForWorkspacePlatformId(workspaceId);

        auto& workspace = locator.get<DeveloperWorkspaceService>();
        co_await workspace.ensureWorkspaceDefaults();

        std::optional<DeveloperWorkspaceSnapshot> snapshot;
        if (session.isSessionComplete())
            snapshot = co_await workspace.loadSnapshot(session.selectedOrganization(), session.projects());

        std::exception_ptr agentFailure;
        try {
            co_await locator.get<WorkspaceAgentService>().startIfNeeded(snapshot);
        } catch (...) {
            agentFailure = std::current_exception();
        }
        // The snapshot stays good when only the agent failed; the start-up screen starts it again.
        if (agentFailure)
            FkLogger::error(kBootstrapFailed, agentFailure);
        co_return snapshot;
    } catch (...) {
        FkLogger::error(kBootstrapFailed, std::current_exception());
    }
    co_return std::nullopt;
}

QCoro::Task<> initializeTrayIconSafely(std::shared_ptr<const StartupContext> context,
                                       ServiceLocator& locator) {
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
