#pragma once

#include "models/auth_models.h"
#include "models/developer_tool_status.h"
#include "models/developer_workspace_snapshot.h"
#include "models/git_identity.h"
#include "models/tool_install_session.h"
#include "models/workspace_project.h"
#include "services/git/gitlab_models.h"

#include <QCoroTask>
#include <QJsonArray>
#include <functional>
#include <memory>
#include <optional>

class DeveloperWorkspaceService;
class ServiceLocator;
class ToolInstallQueueService;

// What the main window's install, link and git flows ask of the session, the workspace, the
// desktop and the other sections. The flows reach them only through here, so tests follow them
// against a fake; the production form forwards to the service locator and the main window.
class MainWindowFlowServices {
public:
    virtual ~MainWindowFlowServices() = default;

    // Session.
    virtual std::optional<AuthenticatedUser> user() const = 0;
    virtual bool isSignedIn() const = 0;
    virtual QList<UserOrganization> organizations() const = 0;
    virtual std::optional<QString> selectedOrganizationId() const = 0;
    virtual QCoro::Task<> reportProjectSetupTools(QString projectId, bool ready, QJsonArray tools) = 0;

    // Desktop.
    virtual void showMainWindow() = 0;
    virtual void dismissNotifications() = 0;
    // A notification whose tap runs `onOpen` and whose end (for any reason) runs `onClosed`.
    virtual void notify(const QString& title, const QString& message, std::function<void()> onOpen,
                        std::function<void()> onClosed) = 0;
    virtual QCoro::Task<bool> revealInFileManager(QString path) = 0;

    // Workspace and tools.
    virtual ToolInstallQueueService& queue() = 0;
    virtual QCoro::Task<DeveloperWorkspaceSnapshot>
    refreshSingleToolStatus(DeveloperWorkspaceSnapshot snapshot, QString executable,
                            GitIdentity identity) = 0;
    virtual QCoro::Task<DeveloperWorkspaceSnapshot>
    refreshRelatedToolStatuses(DeveloperWorkspaceSnapshot snapshot, QString executable,
                               GitIdentity identity) = 0;
    virtual QCoro::Task<QList<DeveloperToolStatus>>
    autoConfigureGitIfNeeded(QString email, QString accountLabel, QString name,
                             QList<DeveloperToolStatus> tools) = 0;
    virtual QString workspaceRoot() const = 0;

    // Git and the GitLab token.
    virtual QCoro::Task<GitIdentity> loadGitIdentity() = 0;
    virtual ToolInstallSession configureGitIdentitySession(QString email, QString accountLabel,
                                                           QString name) = 0;
    virtual QCoro::Task<DeveloperWorkspaceSnapshot> refreshGitToolStatus(DeveloperWorkspaceSnapshot snapshot,
                                                                         GitIdentity identity) = 0;
    virtual QCoro::Task<NativeAppGitTokenResult> ensureNativeAppGitToken() = 0;
    virtual QCoro::Task<std::optional<QString>> loadLocalGitAccessToken() = 0;
    virtual QCoro::Task<> storeGitAccessTokenLocally(QString token) = 0;
    virtual QCoro::Task<GitConnectionStatus> inspectGitToken(QString token) = 0;
    virtual QCoro::Task<GitlabCliConnectionStatus> inspectGitlabCliConnection(QString token) = 0;
};

// The production services from the service locator and the workspace.
std::unique_ptr<MainWindowFlowServices> makeMainWindowFlowServices(ServiceLocator& services,
                                                                   DeveloperWorkspaceService& workspace);
// The same over the locator's workspace (screens/screen_registration.cpp).
std::unique_ptr<MainWindowFlowServices> makeMainWindowFlowServices(ServiceLocator& services);
