#pragma once

#include "core/single_flight.h"
#include "models/developer_workspace_snapshot.h"
#include "models/workspace_project.h"
#include "services/remote/native_remote_desktop_sidecar.h"
#include "services/remote/remote_development_files.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>

class AuthSessionService;
class DeveloperComputerService;
class PlatformBackendClient;
class QTimer;
class RemoteDevCliService;
class RemoteDevelopmentConfigService;
class WorkspaceContextService;

// Ties remote development of this computer together: on start it gathers the credentials the
// runtime mode and network access call for, writes the child's project manifest and user
// context, opens the loopback desktop gateway and starts the remote-development child with all
// of that. While running it rewrites the manifest when the projects change and refreshes the
// user context; it stops everything on request and restarts after a network access change.
// Not observable: the UI follows RemoteDevCliService and RemoteDevelopmentTunnelService.
class WorkspaceAgentService : public QObject {
    Q_OBJECT
public:
    struct Limits {
        std::chrono::milliseconds manifestDebounce{200};
        std::chrono::milliseconds userContextRefresh{std::chrono::seconds(30)};
    };
    struct Dependencies {
        WorkspaceContextService* context = nullptr;
        RemoteDevelopmentConfigService* network = nullptr;
        RemoteDevCliService* cli = nullptr;
        AuthSessionService* session = nullptr;
        // The session's backend client.
        PlatformBackendClient* backend = nullptr;
        DeveloperComputerService* computer = nullptr;
        HttpClient* http = nullptr;
        SystemPaths paths{QString()};
        // What the desktop gateway reads on every request.
        std::shared_ptr<DesktopGatewaySettings> gatewaySettings;
        NativeRemoteDesktopSidecar::Config gatewayConfig;
        RemoteDevelopmentFiles::Config files;
        RemoteDevelopmentFiles::Limits filesLimits;
        // Objects made for this service alone (its HTTP client), kept as long as it lives.
        std::vector<std::shared_ptr<void>> owned;
    };

    explicit WorkspaceAgentService(Dependencies dependencies, QObject* parent = nullptr);
    WorkspaceAgentService(Dependencies dependencies, Limits limits, QObject* parent = nullptr);
    ~WorkspaceAgentService() override;

    // With a snapshot, takes its projects first; starts only in workspace mode.
    QCoro::Task<> startIfNeeded(std::optional<DeveloperWorkspaceSnapshot> snapshot = std::nullopt);
    // Starts remote development, or waits for the start already running and shares its outcome.
    // Throws RemoteDevelopmentStateError (and the session's BackendRequestException) with the
    // text to show.
    QCoro::Task<>
    startLocalRemoteDevelopment(std::optional<DeveloperWorkspaceSnapshot> snapshot = std::nullopt);
    // Stops the child, deletes the user context, closes the gateway, stops the heartbeat. A
    // start still running gives up at its next step. Never fails.
    QCoro::Task<> stopLocalRemoteDevelopment();
    // Stop, take the snapshot, and start again only when it was running.
    QCoro::Task<> restartForNetworkAccessChange(DeveloperWorkspaceSnapshot snapshot);
    void updateLocalSnapshot(const DeveloperWorkspaceSnapshot& snapshot);
    // Keeps the projects; while running, rewrites the manifest shortly after the last change.
    void updateLocalProjects(QList<WorkspaceProject> projects);

    // The child is there and healthy.
    bool isRunning() const;
    // Started and not stopped since (stays set when the child later ends by itself).
    bool running() const { return m_running; }
    bool isStarting() const { return m_startFlight != nullptr; }
    const QList<WorkspaceProject>& localProjects() const { return m_localProjects; }
    NativeRemoteDesktopSidecar& desktopGateway() { return *m_gateway; }

private:
    QCoro::Task<> runStart();
    // After a stop that came during the start: undoes what the start did and throws.
    QCoro::Task<> giveUpIfStopped(quint64 stopsAtStart, bool wroteUserContext);
    QCoro::Task<> rewriteManifest();
    QCoro::Task<> refreshUserContext();
    void startRefreshTimer();
    void stopTimers();
    void sessionChanged();

    Dependencies m_deps;
    Limits m_limits;
    RemoteDevelopmentFiles m_files;
    NativeRemoteDesktopSidecar* m_gateway;
    QList<WorkspaceProject> m_localProjects;
    QTimer* m_manifestTimer;
    QTimer* m_refreshTimer;
    QPointer<SingleFlight> m_startFlight;
    bool m_running = false;
    bool m_refreshing = false;
    bool m_wasSignedIn = false;
    // Counts stops; a start that sees it change gives up.
    quint64 m_stops = 0;
};
