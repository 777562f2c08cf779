#pragma once

#include "models/event_stream.h"
#include "models/tool_check_progress.h"
#include "models/tool_install_session.h"
#include "models/workspace_models.h"
#include "services/workspace/developer_workspace_parts.h"
#include "services/workspace/project_launch_tool_option.h"
#include "services/workspace/workspace_snapshot_builder.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <memory>
#include <optional>

class AppLocalizations;
class InstallStepResolver;
class ToolChecks;
class ToolStatusCache;

// Everything the app does on the developer's computer: checking and installing tools, git and
// GitLab set-up, cloning, launching projects and the workspace root. A facade over the classes
// of those domains (DeveloperWorkspaceParts makes and wires them); it lives from start-up to
// the end of the process. Its operations are the workspace's; callers use them here, never the
// class behind one.
class DeveloperWorkspaceService : public QObject {
    Q_OBJECT
public:
    using Limits = DeveloperWorkspaceParts::Limits;
    using Dependencies = DeveloperWorkspaceParts::Dependencies;

    explicit DeveloperWorkspaceService(Dependencies dependencies, QObject* parent = nullptr);
    DeveloperWorkspaceService(Dependencies dependencies, Limits limits, QObject* parent = nullptr);
    ~DeveloperWorkspaceService() override;

    // The check of every catalogue tool with row-by-row progress, three at a time. Running from
    // the moment of the call; one listener.
    EventStream<ToolCheckProgress> inspectToolsWithProgress(std::optional<GitIdentity> expectedGitIdentity);

    // Stores the statuses of a full check. The in-memory list is replaced before anything is
    // written, so a load that follows sees it even when writing fails.
    QCoro::Task<> persistToolStatuses(QList<DeveloperToolStatus> statuses);

    // Start-up: the stored workspace root and default tool, then the default's reconciliation.
    QCoro::Task<> initialize();

    // The workspace root -------------------------------------------------------------------
    QString workspaceRoot() const;
    // False, with nothing changed, for a folder that iCloud synchronises.
    QCoro::Task<bool> setWorkspaceRoot(QString path);
    QCoro::Task<bool> isWorkspaceRootICloudSynced() const;
    QCoro::Task<> ensureWorkspaceDefaults();

    // The snapshot --------------------------------------------------------------------------
    using SnapshotOptions = WorkspaceSnapshotBuilder::Options;
    QCoro::Task<DeveloperWorkspaceSnapshot> loadSnapshot(std::optional<UserOrganization> organization,
                                                         QList<UserProject> projects,
                                                         SnapshotOptions options = {});

    // Project launch, default tool, last-opened times, project details ------------------------
    QCoro::Task<bool> launchToolForProject(QString toolId, QString projectFolder);
    QCoro::Task<> markProjectOpened(QString projectId);
    QHash<QString, QDateTime> loadProjectLastOpenedMap(const QStringList& projectIds) const;
    QCoro::Task<QList<ProjectLaunchToolOption>> installedProjectLaunchTools() const;
    ProjectLaunchToolOption defaultProjectToolOption() const;
    // Both emit defaultProjectToolChanged when the default tool is another one afterwards.
    QCoro::Task<> reconcileDefaultProjectToolWithInstalled();
    QCoro::Task<> setDefaultProjectToolExecutable(QString executable);
    QList<DeveloperToolStatus> missingToolsForProject(const DeveloperWorkspaceSnapshot& snapshot,
                                                      const WorkspaceProject& project) const;
    QCoro::Task<WorkspaceProject> inspectProjectForDetails(WorkspaceProject project);

    // The tool-status cache and refresh ----------------------------------------------------
    QCoro::Task<std::optional<QList<DeveloperToolStatus>>> loadPersistedToolStatuses();
    QCoro::Task<bool> hasPersistedToolStatuses();
    QCoro::Task<DeveloperWorkspaceSnapshot>
    refreshToolStatuses(DeveloperWorkspaceSnapshot snapshot, std::optional<GitIdentity> expectedGitIdentity);
    QCoro::Task<DeveloperWorkspaceSnapshot>
    refreshSingleToolStatus(DeveloperWorkspaceSnapshot snapshot, QString executable,
                            std::optional<GitIdentity> expectedGitIdentity);
    QCoro::Task<DeveloperWorkspaceSnapshot>
    refreshRelatedToolStatuses(DeveloperWorkspaceSnapshot snapshot, QString executable,
                               std::optional<GitIdentity> expectedGitIdentity);

    // The platform command-line tool and the editor extension --------------------------------
    // After a tool check: installs a missing command-line tool with its agent plug-in and
    // answers the list with its renewed status (stored).
    QCoro::Task<QList<DeveloperToolStatus>> autoInstallCvCliIfNeeded(QList<DeveloperToolStatus> tools);
    ToolInstallSession installCorvanaExtension(bool forceReinstall);

    // Installing and removing tools ---------------------------------------------------------
    ToolInstallSession installTool(const QString& executable);
    ToolInstallSession uninstallTool(const QString& executable);
    bool supportsToolUninstall(const QString& executable) const;
    // A Terminal window with the official Homebrew install command (the manual path).
    QCoro::Task<bool> openManualHomebrewInstallTerminal();
    // The Docker Desktop confirmation asks for this on every platform so that its flow is one;
    // only a Windows build can bring Docker Desktop forward, so here it always answers false.
    QCoro::Task<bool> revealDockerDesktopOnWindows() { co_return false; }

    // Project cloning ---------------------------------------------------------------------------
    // Clones or updates every repository of the project and prepares it; running at once.
    ToolInstallSession cloneProjectGroup(WorkspaceProject project, QString token,
                                         std::shared_ptr<const AppLocalizations> catalogue);

    // The managed tool versions -------------------------------------------------------------
    // The installed versions of the tool's version manager (asdf unless the metadata names
    // fvm, hvm, pvm or nvm); empty on any failure.
    QCoro::Task<QStringList> loadManagedToolVersions(DeveloperToolStatus status);

    // Git identity and set-up -------------------------------------------------------------
    QCoro::Task<GitIdentity> loadGitIdentity();
    ToolInstallSession configureGitIdentitySession(QString email, QString accountLabel, QString name);
    QCoro::Task<QList<DeveloperToolStatus>> autoConfigureGitIfNeeded(QString email, QString accountLabel,
                                                                     QString name,
                                                                     QList<DeveloperToolStatus> statuses);
    QCoro::Task<DeveloperWorkspaceSnapshot>
    refreshGitToolStatus(DeveloperWorkspaceSnapshot snapshot, std::optional<GitIdentity> expectedGitIdentity);

    // The workspace git scope, as the root says ------------------------------------------------
    QCoro::Task<> ensureWorkspaceGitHooksConfigured();

    // GitLab configuration and access token --------------------------------------------------
    QCoro::Task<GitlabPublicConfig> ensureGitlabPublicConfigLoaded();
    GitlabPublicConfig gitlabPublicConfig() const;
    QCoro::Task<NativeAppGitTokenResult> ensureNativeAppGitToken();
    QCoro::Task<std::optional<QString>> loadLocalGitAccessToken();
    QCoro::Task<> storeGitAccessTokenLocally(QString token);
    QCoro::Task<std::optional<QString>> resolveGitAccessTokenForOperations();
    QCoro::Task<GitConnectionStatus> inspectGitToken(QString token);
    QCoro::Task<GitConnectionStatus> inspectGitToken(QString token, QString missingTokenMessage);
    QCoro::Task<GitlabCliConnectionStatus> inspectGitlabCliConnection(QString token);

    // What the operations above leave out: the catalogue's checks and lookups, when the stored
    // statuses were written, and the install steps a tool resolves to.
    ToolChecks& toolChecks() const;
    ToolStatusCache& toolStatusCache() const;
    InstallStepResolver& installStepResolver() const;

    // The machine the workspace is on.
    const SystemPaths& paths() const;
    const HostInfo& host() const;

Q_SIGNALS:
    // The default tool is another one: views that show it (the cards' open button) follow.
    void defaultProjectToolChanged();

private:
    QCoro::Task<> startGitlabPublicConfigLoad();

    DeveloperWorkspaceParts m_parts;
};
