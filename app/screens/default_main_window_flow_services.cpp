/*
 * Gives the main window's flows one interface over the session, the workspace service, the install
 * queue and the desktop. The session and the queue are looked up once at construction and the
 * workspace is handed in, so these must exist first and outlive the object. The tray, the support
 * service and the backend client are looked up when a call needs them, and the first two may be
 * absent. Snapshots and tool lists are moved into the workspace calls and come back as new values,
 * so a caller goes on with the result and not with what it passed.
 */
#include "screens/common/main_window_flow_services.h"

#include "core/service_locator.h"
#include "services/desktop/tray_icon_service.h"
#include "services/install/support_debug_service.h"
#include "services/install/tool_install_queue_service.h"
#include "services/session/auth_session_service.h"
#include "services/session/platform_backend_client.h"
#include "services/workspace/developer_workspace_service.h"
#include "shell/platform_notifications.h"

namespace {

class DefaultMainWindowFlowServices final : public MainWindowFlowServices {
public:
    // Looks up the session and the queue right away, so a locator without either fails here and
    // not in the middle of a flow.
    DefaultMainWindowFlowServices(ServiceLocator& services, DeveloperWorkspaceService& workspace)
        : m_services(services), m_session(services.get<AuthSessionService>()), m_workspace(workspace),
          m_queue(&services.get<ToolInstallQueueService>()) {}

    std::optional<AuthenticatedUser> user() const override { return m_session.user(); }
    // Asks whether the session is complete, which is a separate question from whether user() has a
    // value; the two should not be swapped for one another.
    bool isSignedIn() const override { return m_session.isSessionComplete(); }
    QList<UserOrganization> organizations() const override { return m_session.organizations(); }
    std::optional<QString> selectedOrganizationId() const override {
        return m_session.selectedOrganizationId();
    }
    QCoro::Task<> reportProjectSetupTools(QString projectId, bool ready, QJsonArray tools) override {
        // Looked up at the call, so the backend client need not be registered when this object is
        // made, only when a report is sent.
        co_await m_services.get<PlatformBackendClient>().reportProjectSetupTools(std::move(projectId), ready,
                                                                                 std::move(tools));
    }

    void showMainWindow() override {
        // Without a tray service the request is dropped silently, so callers need not test for
        // one.
        if (m_services.isRegistered<TrayIconService>())
            m_services.get<TrayIconService>().showMainWindow();
    }
    void dismissNotifications() override { dismissPlatformNotifications(); }
    void notify(const QString& title, const QString& message, std::function<void()> onOpen,
                std::function<void()> onClosed) override {
        // The order changes on the way: message, open callback, title, closed callback. Both
        // callbacks are std::function, so swapping them would still compile.
        showPlatformNotification(message, std::move(onOpen), title, std::move(onClosed));
    }
    QCoro::Task<bool> revealInFileManager(QString path) override {
        // A missing support service gives the same answer as a folder that could not be shown:
        // false, with no exception.
        if (!m_services.isRegistered<SupportDebugService>())
            co_return false;
        const bool shown =
            co_await m_services.get<SupportDebugService>().revealInFileManager(std::move(path));
        co_return shown;
    }

    ToolInstallQueueService& queue() override { return *m_queue; }
    QCoro::Task<DeveloperWorkspaceSnapshot> refreshSingleToolStatus(DeveloperWorkspaceSnapshot snapshot,
                                                                    QString executable,
                                                                    GitIdentity identity) override {
        // The identity is a parameter by value and so lives in this coroutine's frame until the
        // await has ended; it stays valid for the whole refresh even if the caller's own copy is
        // gone.
        DeveloperWorkspaceSnapshot next = co_await m_workspace.refreshSingleToolStatus(
            std::move(snapshot), std::move(executable), identity);
        co_return next;
    }
    QCoro::Task<DeveloperWorkspaceSnapshot> refreshRelatedToolStatuses(DeveloperWorkspaceSnapshot snapshot,
                                                                       QString executable,
                                                                       GitIdentity identity) override {
        // Same hand-over as for the single tool: the snapshot is moved in, and only the returned
        // one is current afterwards.
        DeveloperWorkspaceSnapshot next = co_await m_workspace.refreshRelatedToolStatuses(
            std::move(snapshot), std::move(executable), identity);
        co_return next;
    }
    QCoro::Task<QList<DeveloperToolStatus>>
    autoConfigureGitIfNeeded(QString email, QString accountLabel, QString name,
                             QList<DeveloperToolStatus> tools) override {
        // Takes the tool list and gives one back, without a snapshot around it; putting the new
        // list into a snapshot is left to the caller.
        QList<DeveloperToolStatus> next = co_await m_workspace.autoConfigureGitIfNeeded(
            std::move(email), std::move(accountLabel), std::move(name), std::move(tools));
        co_return next;
    }
    QString workspaceRoot() const override { return m_workspace.workspaceRoot(); }

    QCoro::Task<GitIdentity> loadGitIdentity() override {
        const GitIdentity identity = co_await m_workspace.loadGitIdentity();
        co_return identity;
    }
    // Not a coroutine, unlike its neighbours: it gives the session back at once, and the caller
    // follows the progress through that session.
    ToolInstallSession configureGitIdentitySession(QString email, QString accountLabel,
                                                   QString name) override {
        return m_workspace.configureGitIdentitySession(std::move(email), std::move(accountLabel),
                                                       std::move(name));
    }
    QCoro::Task<DeveloperWorkspaceSnapshot> refreshGitToolStatus(DeveloperWorkspaceSnapshot snapshot,
                                                                 GitIdentity identity) override {
        DeveloperWorkspaceSnapshot next =
            co_await m_workspace.refreshGitToolStatus(std::move(snapshot), identity);
        co_return next;
    }
    QCoro::Task<NativeAppGitTokenResult> ensureNativeAppGitToken() override {
        NativeAppGitTokenResult result = co_await m_workspace.ensureNativeAppGitToken();
        co_return result;
    }
    QCoro::Task<std::optional<QString>> loadLocalGitAccessToken() override {
        // An empty optional is passed on as it is, so the caller has to tell "no token" from a
        // token before it uses the value.
        std::optional<QString> token = co_await m_workspace.loadLocalGitAccessToken();
        co_return token;
    }
    QCoro::Task<> storeGitAccessTokenLocally(QString token) override {
        // There is no result to look at; a failure to store shows only as an exception at the
        // caller's await.
        co_await m_workspace.storeGitAccessTokenLocally(std::move(token));
    }
    QCoro::Task<GitConnectionStatus> inspectGitToken(QString token) override {
        GitConnectionStatus status = co_await m_workspace.inspectGitToken(std::move(token));
        co_return status;
    }
    QCoro::Task<GitlabCliConnectionStatus> inspectGitlabCliConnection(QString token) override {
        GitlabCliConnectionStatus status = co_await m_workspace.inspectGitlabCliConnection(std::move(token));
        co_return status;
    }

private:
    // Kept beside the resolved services for the lookups made per call: tray, support service and
    // backend client.
    ServiceLocator& m_services;
    AuthSessionService& m_session;
    DeveloperWorkspaceService& m_workspace;
    // Set in the constructor from a reference, so it is not null once the object exists, and
    // queue() relies on that.
    ToolInstallQueueService* m_queue = nullptr;
};

} // namespace

// The workspace is a separate argument and is not looked up in the locator, so the caller decides
// which one the flows work on.
std::unique_ptr<MainWindowFlowServices> makeMainWindowFlowServices(ServiceLocator& services,
                                                                   DeveloperWorkspaceService& workspace) {
    return std::make_unique<DefaultMainWindowFlowServices>(services, workspace);
}
