#pragma once

#include "models/auth_models.h"
#include "models/code_server_instance.h"
#include "models/developer_computer_registration.h"
#include "models/developer_workspace_snapshot.h"
#include "services/desktop/workspace_context_service.h"
#include "services/remote/remote_development_config_service.h"
#include "services/remote/remote_development_tunnel_service.h"

#include <QCoroTask>
#include <QObject>
#include <functional>
#include <optional>

class AuthSessionService;
class CodeServerControllerService;
class DeveloperComputerService;
class WorkspaceAgentService;

// What the remote development section asks of remote development, the computer's registration
// and the session. The section reaches them only through here; screens/screen_registration.cpp
// makes the production form.
class RemoteDevelopmentSectionServices {
public:
    virtual ~RemoteDevelopmentSectionServices() = default;

    // Calls `changed` while `context` lives whenever the code-servers, the network access or the
    // tunnel change.
    virtual void watchRemoteDevelopment(QObject* context, std::function<void()> changed) = 0;
    virtual QCoro::Task<WorkspaceContext> loadWorkspaceContext() = 0;

    // The remote-development child.
    virtual bool remoteDevelopmentRunning() const = 0;
    virtual QCoro::Task<> startRemoteDevelopment(std::optional<DeveloperWorkspaceSnapshot> snapshot) = 0;
    virtual QCoro::Task<> stopRemoteDevelopment() = 0;
    virtual QCoro::Task<> restartForNetworkAccessChange(DeveloperWorkspaceSnapshot snapshot) = 0;
    // The running child's project manifest follows the projects the window shows.
    virtual void followSnapshot(const DeveloperWorkspaceSnapshot& snapshot) = 0;

    // Network access and the cloud.
    virtual RemoteDevelopmentNetworkAccess networkAccess() const = 0;
    virtual QCoro::Task<> setNetworkAccess(RemoteDevelopmentNetworkAccess access) = 0;
    // Both throw while the server's address is not known.
    virtual QString serverDomainLabel() const = 0;
    virtual QString overviewUrl(QString language) const = 0;
    virtual bool tunnelConnected() const = 0;
    virtual RemoteDevelopmentTunnelConnectionState tunnelConnectionState() const = 0;
    virtual std::optional<QString> selectedOrganizationId() const = 0;
    // Registers the computer with the organization under its host name and keeps the public
    // host name and start page the backend gives it.
    virtual QCoro::Task<> registerForCloudAccess(QString organizationId) = 0;
    virtual QCoro::Task<std::optional<DeveloperComputerRegistration>> loadComputerRegistration() = 0;
    virtual QCoro::Task<> markRemoteDevelopmentEnabled(bool enabled, std::optional<QString> organizationId,
                                                       DeveloperComputerRegistration registration) = 0;

    // The projects' code-servers.
    virtual QList<CodeServerInstance> codeServerInstances() const = 0;
    virtual QCoro::Task<bool> isCodeServerInstalled() = 0;
    virtual QCoro::Task<> startCodeServer(QString projectId, QString projectSlug) = 0;
    virtual QCoro::Task<> stopCodeServer(QString projectId, QString projectSlug) = 0;

    // The cards' icons.
    virtual QList<UserProject> sessionProjects() const = 0;
    // The backend's address: the session's picture addresses are resolved against it and
    // then pass the media gate.
    virtual QString backendUrl() const = 0;
};

// The production form over the services it is given.
class DefaultRemoteDevelopmentSectionServices final : public RemoteDevelopmentSectionServices {
public:
    // `localHostName`: the name this computer registers with for cloud access.
    DefaultRemoteDevelopmentSectionServices(WorkspaceContextService& context, WorkspaceAgentService& agent,
                                            RemoteDevelopmentConfigService& config,
                                            RemoteDevelopmentTunnelService& tunnel,
                                            CodeServerControllerService& codeServer,
                                            DeveloperComputerService& computer, AuthSessionService& session,
                                            QString localHostName);

    void watchRemoteDevelopment(QObject* context, std::function<void()> changed) override;
    QCoro::Task<WorkspaceContext> loadWorkspaceContext() override;
    bool remoteDevelopmentRunning() const override;
    QCoro::Task<> startRemoteDevelopment(std::optional<DeveloperWorkspaceSnapshot> snapshot) override;
    QCoro::Task<> stopRemoteDevelopment() override;
    QCoro::Task<> restartForNetworkAccessChange(DeveloperWorkspaceSnapshot snapshot) override;
    void followSnapshot(const DeveloperWorkspaceSnapshot& snapshot) override;
    RemoteDevelopmentNetworkAccess networkAccess() const override;
    QCoro::Task<> setNetworkAccess(RemoteDevelopmentNetworkAccess access) override;
    QString serverDomainLabel() const override;
    QString overviewUrl(QString language) const override;
    bool tunnelConnected() const override;
    RemoteDevelopmentTunnelConnectionState tunnelConnectionState() const override;
    std::optional<QString> selectedOrganizationId() const override;
    QCoro::Task<> registerForCloudAccess(QString organizationId) override;
    QCoro::Task<std::optional<DeveloperComputerRegistration>> loadComputerRegistration() override;
    QCoro::Task<> markRemoteDevelopmentEnabled(bool enabled, std::optional<QString> organizationId,
                                               DeveloperComputerRegistration registration) override;
    QList<CodeServerInstance> codeServerInstances() const override;
    QCoro::Task<bool> isCodeServerInstalled() override;
    QCoro::Task<> startCodeServer(QString projectId, QString projectSlug) override;
    QCoro::Task<> stopCodeServer(QString projectId, QString projectSlug) override;
    QList<UserProject> sessionProjects() const override;
    QString backendUrl() const override;

private:
    WorkspaceContextService& m_context;
    WorkspaceAgentService& m_agent;
    RemoteDevelopmentConfigService& m_config;
    RemoteDevelopmentTunnelService& m_tunnel;
    CodeServerControllerService& m_codeServer;
    DeveloperComputerService& m_computer;
    AuthSessionService& m_session;
    QString m_localHostName;
};
