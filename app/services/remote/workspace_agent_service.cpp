/*
 * Starts and stops a local child process for remote development and keeps the files it reads up to
 * date. A start runs in a fixed order (backend address, credentials, manifest, user context,
 * gateway, child) because later steps need the results of earlier ones. Concurrent starts share
 * one flight. A stop does not wait for that flight: it raises m_stops, which the start compares
 * after its awaits in order to undo its work and throw. Two timers drive later rewrites, and a
 * sign-out seen through the session's changed signal ends a run outside workspace mode.
 */
#include "services/remote/workspace_agent_service.h"

#include "core/fk_logger.h"
#include "services/computer/developer_computer_service.h"
#include "services/desktop/workspace_context_service.h"
#include "services/remote/remote_dev_cli.h"
#include "services/remote/remote_dev_cli_service.h"
#include "services/remote/remote_development_config_service.h"
#include "services/session/auth_session_service.h"
#include "system/background_task.h"

#include <QCoroSignal>
#include <QTimer>

namespace {

RemoteDevelopmentFiles::Dependencies filesDependencies(const WorkspaceAgentService::Dependencies& deps) {
    RemoteDevelopmentFiles::Dependencies files;
    files.session = deps.session;
    files.backend = deps.backend;
    files.context = deps.context;
    files.computer = deps.computer;
    files.network = deps.network;
    files.http = deps.http;
    files.paths = deps.paths;
    return files;
}

} // namespace

WorkspaceAgentService::WorkspaceAgentService(Dependencies dependencies, QObject* parent)
    : WorkspaceAgentService(std::move(dependencies), Limits{}, parent) {}

WorkspaceAgentService::WorkspaceAgentService(Dependencies dependencies, Limits limits, QObject* parent)
    : QObject(parent), m_deps(std::move(dependencies)), m_limits(limits),
      m_files(filesDependencies(m_deps), m_deps.files, m_deps.filesLimits),
      m_gateway(new NativeRemoteDesktopSidecar(m_deps.gatewaySettings, m_deps.gatewayConfig,
                                               NativeRemoteDesktopSidecar::Limits{}, this)),
      m_manifestTimer(new QTimer(this)), m_refreshTimer(new QTimer(this)) {
    // Starting an active timer restarts it, so a burst of changes ends in one write: with the
    // default 200 ms, changes at 0, 50 and 120 ms give a single write at about 320 ms.
    m_manifestTimer->setSingleShot(true);
    m_manifestTimer->setInterval(m_limits.manifestDebounce);
    connect(m_manifestTimer, &QTimer::timeout, this, [this] {
        runInBackground(QStringLiteral("[RemoteDevelopment] Writing the manifest"), rewriteManifest());
    });
    m_refreshTimer->setInterval(m_limits.userContextRefresh);
    connect(m_refreshTimer, &QTimer::timeout, this, [this] {
        runInBackground(QStringLiteral("[RemoteDevelopment] Refreshing the user context"),
                        refreshUserContext());
    });
    if (m_deps.session) {
        // Taken before the connection is made, so the first changed signal is compared with the
        // real state, and a session already signed out does not count as a sign-out.
        m_wasSignedIn = m_deps.session->isSignedIn();
        connect(m_deps.session, &AuthSessionService::changed, this, &WorkspaceAgentService::sessionChanged);
    }
}

WorkspaceAgentService::~WorkspaceAgentService() = default;

bool WorkspaceAgentService::isRunning() const { return m_deps.cli->healthy() && m_deps.cli->hasProcess(); }

void WorkspaceAgentService::updateLocalSnapshot(const DeveloperWorkspaceSnapshot& snapshot) {
    updateLocalProjects(snapshot.projects);
}

void WorkspaceAgentService::updateLocalProjects(QList<WorkspaceProject> projects) {
    m_localProjects = std::move(projects);
    if (m_running)
        m_manifestTimer->start();
}

QCoro::Task<> WorkspaceAgentService::startIfNeeded(std::optional<DeveloperWorkspaceSnapshot> snapshot) {
    if (snapshot)
        updateLocalSnapshot(*snapshot);
    const WorkspaceContext context = co_await m_deps.context->load();
    if (context.isWorkspace())
        co_await startLocalRemoteDevelopment();
}

QCoro::Task<>
WorkspaceAgentService::startLocalRemoteDevelopment(std::optional<DeveloperWorkspaceSnapshot> snapshot) {
    if (snapshot)
        updateLocalSnapshot(*snapshot);
    if (m_startFlight) {
        co_await SingleFlight::join(m_startFlight);
        co_return;
    }
    std::function<QCoro::Task<>()> start = [this] { return runStart(); };
    co_await SingleFlight::run(m_startFlight, std::move(start));
}

// Does nothing while the count is unchanged. If a start noted 2 and a stop has made it 3, the user
// context file is removed when this start wrote one, the gateway and child are shut down, and the
// throw ends runStart before it can set m_running.
QCoro::Task<> WorkspaceAgentService::giveUpIfStopped(quint64 stopsAtStart, bool wroteUserContext) {
    if (m_stops == stopsAtStart)
        co_return;
    // The stop ran meanwhile; what this start did after it is undone here.
    if (wroteUserContext)
        m_files.removeUserContext();
    co_await m_gateway->dispose();
    co_await m_deps.cli->stop();
    throw RemoteDevelopmentStateError(kRemoteDevStartCancelledText);
}

QCoro::Task<> WorkspaceAgentService::runStart() {
    // Noted before the first suspension, so a stop during a later await shows up as a difference.
    const quint64 stops = m_stops;
    const WorkspaceContext context = co_await m_deps.context->load();
    // Has to finish before backendUrl() is read below, because it can replace the address.
    co_await m_deps.session->configureWorkspaceBackendUrl(*m_deps.context);
    co_await giveUpIfStopped(stops, false);
    const QString backendUrl = m_deps.session->backendUrl().trimmed();
    const bool cloud = m_deps.network->networkAccess() == RemoteDevelopmentNetworkAccess::cloud;

    QString agentToken;
    QString computerId;
    QString workspaceId;
    // Credentials follow the mode: a workspace brings its platform id and a token file, cloud
    // access uses this computer's registration, and otherwise all three strings stay empty and the
    // child is started with localOnly set.
    if (context.isWorkspace()) {
        workspaceId = context.workspacePlatformId.value_or(QString()).trimmed();
        agentToken = RemoteDevelopmentFiles::readAgentToken(context.agentTokenPath);
        if (workspaceId.isEmpty() || agentToken.isEmpty())
            throw RemoteDevelopmentStateError(QStringLiteral("Workspace-Agent-Zugang fehlt."));
    } else if (cloud) {
        const std::optional<DeveloperComputerRegistration> registration =
            co_await m_deps.computer->loadRegistration();
        co_await giveUpIfStopped(stops, false);
        if (!registration)
            throw RemoteDevelopmentStateError(
                QStringLiteral("Remote-Entwicklung zuerst für diesen Computer einrichten."));
        agentToken = registration->agentToken;
        computerId = registration->id;
    }

    const QString manifestPath = co_await m_files.writeManifest(m_localProjects);
    co_await giveUpIfStopped(stops, false);
    // Without a value there is no file to undo, to pass to the child or to refresh later, which is
    // why has_value() goes along to the checks.
    const std::optional<QString> userContextPath = co_await m_files.writeLocalUserContext();
    co_await giveUpIfStopped(stops, userContextPath.has_value());
    // The gateway comes up before the child because its address is one of the child's parameters.
    const QString gatewayUrl = co_await m_gateway->start();
    co_await giveUpIfStopped(stops, userContextPath.has_value());

    // A catch block cannot contain co_await, so the error is carried out of it and the gateway is
    // disposed below before the rethrow.
    std::exception_ptr failure;
    try {
        const QString executable = co_await m_deps.cli->resolveExecutable();
        co_await giveUpIfStopped(stops, userContextPath.has_value());
        RemoteDevUpParameters parameters;
        parameters.agentToken = agentToken;
        parameters.backendUrl = backendUrl;
        parameters.computerId = computerId;
        parameters.executable = executable;
        parameters.listenAddress = m_deps.network->bindAddress() + QLatin1Char(':') +
                                   QString::number(RemoteDevelopmentConfigService::kChildPort);
        parameters.localOnly = !cloud;
        parameters.nativeSidecarUrl = gatewayUrl;
        parameters.projectsFile = manifestPath;
        parameters.userContextFile = userContextPath;
        parameters.workspaceId = workspaceId;
        const RemoteDevCliInvocation invocation = remoteDevUpInvocation(parameters);
        co_await m_deps.cli->start(invocation);
        co_await giveUpIfStopped(stops, userContextPath.has_value());
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        co_await m_gateway->dispose();
        std::rethrow_exception(failure);
    }

    m_running = true;
    if (userContextPath)
        startRefreshTimer();
}

QCoro::Task<> WorkspaceAgentService::stopLocalRemoteDevelopment() {
    // Flag, counter and timers change before the first await, so a pending start or a refresh that
    // resumes during the stop already sees it.
    m_running = false;
    ++m_stops;
    stopTimers();
    // The child ends first, as it was given both the user context file and the gateway's address.
    co_await m_deps.cli->stop();
    m_files.removeUserContext();
    co_await m_gateway->dispose();
    if (m_deps.computer)
        m_deps.computer->stopPeriodicHeartbeat();
}

QCoro::Task<> WorkspaceAgentService::restartForNetworkAccessChange(DeveloperWorkspaceSnapshot snapshot) {
    const bool wasRunning = m_running;
    co_await stopLocalRemoteDevelopment();
    updateLocalSnapshot(snapshot);
    if (wasRunning)
        co_await startLocalRemoteDevelopment();
}

void WorkspaceAgentService::startRefreshTimer() { m_refreshTimer->start(); }

void WorkspaceAgentService::stopTimers() {
    m_manifestTimer->stop();
    m_refreshTimer->stop();
}

// Background work: its failures never reach the user; the next change or tick tries again.
QCoro::Task<> WorkspaceAgentService::rewriteManifest() {
    QPointer<WorkspaceAgentService> self(this);
    try {
        co_await m_files.writeManifest(m_localProjects);
    } catch (const std::exception& error) {
        if (self)
            FkLogger::info(QStringLiteral("[remote-dev] Manifest rewrite dropped: ") +
                           QString::fromUtf8(error.what()));
    } catch (...) {
    }
}

QCoro::Task<> WorkspaceAgentService::refreshUserContext() {
    // A refresh that outlasts the interval makes the next tick return here, so two do not overlap.
    if (m_refreshing)
        co_return;
    m_refreshing = true;
    QPointer<WorkspaceAgentService> self(this);
    try {
        co_await m_deps.session->refreshSession();
        // A stop may have come during the session refresh and deleted the file; writing now would
        // bring it back.
        if (self && m_running)
            co_await m_files.writeLocalUserContext();
    } catch (...) {
        // Dropped; the next tick tries again.
    }
    if (self)
        m_refreshing = false;
}

// Signing out ends local remote development, so that no token of the signed-out user stays in
// the child's user context and no child keeps serving for them.
void WorkspaceAgentService::sessionChanged() {
    const bool signedIn = m_deps.session->isSignedIn();
    // Looks for the change from signed in to signed out: true then false counts, while false then
    // false, as on a failed sign-in, does not.
    const bool signedOut = m_wasSignedIn && !signedIn;
    m_wasSignedIn = signedIn;
    if (!signedOut || (!m_running && !m_startFlight))
        return;
    runInBackground(QStringLiteral("[RemoteDevelopment] Stopping after the sign-out"),
                    [](QPointer<WorkspaceAgentService> self) -> QCoro::Task<> {
                        // Workspace mode keeps its child through a sign-out; there runStart takes
                        // the agent token from the context's file, not from the user's session.
                        const WorkspaceContext context = co_await self->m_deps.context->load();
                        if (self && !context.isWorkspace())
                            co_await self->stopLocalRemoteDevelopment();
                    }(this));
}
