/*
 * Passes the section's requests on to the service that owns each one, so the section depends on a
 * single interface. Most methods are plain calls: the synchronous ones read a service's present
 * state, and the asynchronous ones return or await the service's own task, so errors reach the
 * caller unchanged. Cloud registration is the exception, as it carries values from the computer
 * service into the configuration. Apart from the host name nothing is stored here, and changes are
 * reported through the callback given to the watch method.
 */
#include "screens/remote/remote_development_section_services.h"

#include "services/computer/developer_computer_service.h"
#include "services/remote/code_server_controller_service.h"
#include "services/remote/workspace_agent_service.h"
#include "services/session/auth_session_service.h"
#include "services/session/platform_backend_client.h"

// The services are kept as references, so they must outlive this object and the tasks started
// through it; only the host name is owned.
DefaultRemoteDevelopmentSectionServices::DefaultRemoteDevelopmentSectionServices(
    WorkspaceContextService& context, WorkspaceAgentService& agent, RemoteDevelopmentConfigService& config,
    RemoteDevelopmentTunnelService& tunnel, CodeServerControllerService& codeServer,
    DeveloperComputerService& computer, AuthSessionService& session, QString localHostName)
    : m_context(context), m_agent(agent), m_config(config), m_tunnel(tunnel), m_codeServer(codeServer),
      m_computer(computer), m_session(session), m_localHostName(std::move(localHostName)) {}

// All three connections use `context` as receiver, so Qt drops them when it is destroyed. The
// first two store copies of the callback and the last takes the original, so moving it earlier
// would leave later connections with a moved-from function. Several signals in a row mean several
// calls; nothing is merged here.
void DefaultRemoteDevelopmentSectionServices::watchRemoteDevelopment(QObject* context,
                                                                     std::function<void()> changed) {
    QObject::connect(&m_codeServer, &CodeServerControllerService::changed, context, changed);
    QObject::connect(&m_config, &RemoteDevelopmentConfigService::changed, context, changed);
    QObject::connect(&m_tunnel, &RemoteDevelopmentTunnelService::changed, context, std::move(changed));
}

QCoro::Task<WorkspaceContext> DefaultRemoteDevelopmentSectionServices::loadWorkspaceContext() {
    return m_context.load();
}

bool DefaultRemoteDevelopmentSectionServices::remoteDevelopmentRunning() const { return m_agent.isRunning(); }

// Not a coroutine itself: the snapshot moves straight into the agent's call and the agent's task
// is handed back for the caller to await.
QCoro::Task<> DefaultRemoteDevelopmentSectionServices::startRemoteDevelopment(
    std::optional<DeveloperWorkspaceSnapshot> snapshot) {
    return m_agent.startLocalRemoteDevelopment(std::move(snapshot));
}

QCoro::Task<> DefaultRemoteDevelopmentSectionServices::stopRemoteDevelopment() {
    return m_agent.stopLocalRemoteDevelopment();
}

QCoro::Task<>
DefaultRemoteDevelopmentSectionServices::restartForNetworkAccessChange(DeveloperWorkspaceSnapshot snapshot) {
    return m_agent.restartForNetworkAccessChange(std::move(snapshot));
}

void DefaultRemoteDevelopmentSectionServices::followSnapshot(const DeveloperWorkspaceSnapshot& snapshot) {
    m_agent.updateLocalSnapshot(snapshot);
}

RemoteDevelopmentNetworkAccess DefaultRemoteDevelopmentSectionServices::networkAccess() const {
    return m_config.networkAccess();
}

QCoro::Task<>
DefaultRemoteDevelopmentSectionServices::setNetworkAccess(RemoteDevelopmentNetworkAccess access) {
    return m_config.setNetworkAccess(access);
}

// An exception for an unknown server address passes through here, so the caller has to catch it.
QString DefaultRemoteDevelopmentSectionServices::serverDomainLabel() const {
    return m_config.serverDomainLabel();
}

QString DefaultRemoteDevelopmentSectionServices::overviewUrl(QString language) const {
    return m_config.overviewUrl(language);
}

bool DefaultRemoteDevelopmentSectionServices::tunnelConnected() const { return m_tunnel.isConnected(); }

RemoteDevelopmentTunnelConnectionState
DefaultRemoteDevelopmentSectionServices::tunnelConnectionState() const {
    return m_tunnel.connectionState();
}

std::optional<QString> DefaultRemoteDevelopmentSectionServices::selectedOrganizationId() const {
    return m_session.selectedOrganizationId();
}

// Registration has to finish first because both configuration values come from its result. If it
// throws, neither value is touched; if storing the host name throws, the start page is not stored
// either.
QCoro::Task<> DefaultRemoteDevelopmentSectionServices::registerForCloudAccess(QString organizationId) {
    // The optional always holds a value, even for an empty host name. As a named local it lives in
    // the coroutine frame until the registration has finished.
    const std::optional<QString> displayName = m_localHostName;
    const DeveloperComputerRegistration registration =
        co_await m_computer.ensureRegistered(organizationId, displayName);
    const std::optional<QString> hostname = registration.publicHostname;
    co_await m_config.setCloudPublicHostname(hostname);
    const std::optional<QString> overview = registration.overviewUrl;
    co_await m_config.setCloudOverviewUrl(overview);
}

QCoro::Task<std::optional<DeveloperComputerRegistration>>
DefaultRemoteDevelopmentSectionServices::loadComputerRegistration() {
    return m_computer.loadRegistration();
}

QCoro::Task<> DefaultRemoteDevelopmentSectionServices::markRemoteDevelopmentEnabled(
    bool enabled, std::optional<QString> organizationId, DeveloperComputerRegistration registration) {
    return m_computer.markRemoteDevEnabled(enabled, std::move(organizationId), std::move(registration));
}

// The order is the service's own and matters to the cards, which let a later instance of the same
// slug win.
QList<CodeServerInstance> DefaultRemoteDevelopmentSectionServices::codeServerInstances() const {
    return m_codeServer.listInstances();
}

QCoro::Task<bool> DefaultRemoteDevelopmentSectionServices::isCodeServerInstalled() {
    return m_codeServer.isCodeServerInstalled();
}

// Awaits instead of returning the service's task, so any result of the start is dropped and
// callers learn only of completion or an exception.
QCoro::Task<> DefaultRemoteDevelopmentSectionServices::startCodeServer(QString projectId,
                                                                       QString projectSlug) {
    co_await m_codeServer.startLocal(std::move(projectId), std::move(projectSlug));
}

QCoro::Task<> DefaultRemoteDevelopmentSectionServices::stopCodeServer(QString projectId,
                                                                      QString projectSlug) {
    co_await m_codeServer.stopLocal(std::move(projectId), std::move(projectSlug));
}

QList<UserProject> DefaultRemoteDevelopmentSectionServices::sessionProjects() const {
    return m_session.projects();
}

QString DefaultRemoteDevelopmentSectionServices::backendUrl() const {
    return m_session.backend().backendUrl();
}
