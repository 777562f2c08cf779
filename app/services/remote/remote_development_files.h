#pragma once

#include "models/project_clone_repositories_payload.h"
#include "models/workspace_project.h"
#include "system/system_paths.h"
#include "utils/ordered_json.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <chrono>
#include <optional>

class AuthSessionService;
class DeveloperComputerService;
class HttpClient;
class PlatformBackendClient;
class RemoteDevelopmentConfigService;
class WorkspaceContextService;

// One project of the child's manifest: the project and one entry per repository of its clone
// plan. Throws RemoteDevelopmentStateError for a clone URL that carries credentials.
OrderedJson localRemoteProjectManifest(const WorkspaceProject& project,
                                       const ProjectCloneRepositoriesPayload& plan,
                                       const QString& gitlabHost);

// The two files the remote-development child reads, in this computer's configuration folder:
// the project manifest (which projects it serves) and, in the two local network modes, the
// private user context (how it calls the backend as the signed-in user). Each is written to a
// temporary file beside it and moved over it, and only when its text changed.
class RemoteDevelopmentFiles {
public:
    struct Config {
        // "https://<canonical GitLab host>" and that host.
        QString gitlabBaseUrl;
        QString gitlabHost;
        // Download address of the latest editor extension package.
        QString extensionVsixUrl;
        static Config fromBuildSettings();
    };
    struct Limits {
        std::chrono::milliseconds agentConfigRequest{std::chrono::seconds(15)};
        int clonePlanWorkers = 4;
    };
    struct Dependencies {
        AuthSessionService* session = nullptr;
        // The session's backend client: the clone plans.
        PlatformBackendClient* backend = nullptr;
        WorkspaceContextService* context = nullptr;
        DeveloperComputerService* computer = nullptr;
        RemoteDevelopmentConfigService* network = nullptr;
        HttpClient* http = nullptr;
        // HOME, for "~/" in workspace folders.
        SystemPaths paths{QString()};
    };

    RemoteDevelopmentFiles(Dependencies dependencies, Config config);
    RemoteDevelopmentFiles(Dependencies dependencies, Config config, Limits limits);

    // Assembles the manifest for the runtime mode from the given local projects, writes it when
    // it changed and returns its path.
    QCoro::Task<QString> writeManifest(QList<WorkspaceProject> localProjects);
    // The user context path when the file applies (local mode, not cloud access), written or
    // unchanged; none otherwise.
    QCoro::Task<std::optional<QString>> writeLocalUserContext();
    // Deletes the user context file (failures ignored) and forgets its text.
    void removeUserContext();

    // GET <backend>/<kind>/<id>/config with the agent token in `headerName`.
    QCoro::Task<OrderedJson> agentConfig(QString backendUrl, QString kind, QString id, QString token,
                                         QString headerName);
    QCoro::Task<> applyGatewayConfig(OrderedJson config);
    // The token file's content trimmed; empty for no path or no file. A read failure throws.
    static QString readAgentToken(const std::optional<QString>& path);
    QString expandHome(const QString& path) const;

    std::optional<QString> userContextPath() const { return m_userContextPath; }

private:
    QCoro::Task<OrderedJson> localManifest(QList<WorkspaceProject> localProjects);
    QCoro::Task<OrderedJson> workspaceManifest(QList<WorkspaceProject> localProjects);
    QCoro::Task<ProjectCloneRepositoriesPayload> clonePlan(QString projectId);
    QString configFolder() const;

    Dependencies m_deps;
    Config m_config;
    Limits m_limits;
    QHash<QString, ProjectCloneRepositoriesPayload> m_clonePlans;
    std::optional<QString> m_manifestPath;
    std::optional<QString> m_lastManifest;
    std::optional<QString> m_userContextPath;
    std::optional<QString> m_lastUserContext;
};
