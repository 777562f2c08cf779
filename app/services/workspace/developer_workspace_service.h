#pragma once

#include "models/event_stream.h"
#include "models/tool_check_progress.h"
#include "models/tool_install_session.h"
#include "models/workspace_models.h"
#include "services/cli/code_server_controls.h"
#include "services/cli/platform_download_addresses.h"
#include "services/clone/project_clone_service.h"
#include "services/git/git_setup_service.h"
#include "services/tools/tool_check_runner.h"
#include "services/tools/tool_list_checks.h"
#include "services/workspace/project_launch_tool_option.h"
#include "services/workspace/workspace_snapshot_builder.h"
#include "system/host_info.h"
#include "system/system_paths.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

class AppLocalizations;
class Clock;
class CorvanaExtensionTool;
class CvCliTool;
class CvCliVersionCheckService;
class DefaultProjectToolSettings;
class HttpClient;
class InstallStepProvider;
class InstallStepResolver;
class MacOsICloudPath;
class MacOsInstallStepRunner;
class MacOsPrivilegedShellService;
class Preferences;
class ProcessRunner;
class ProjectLastOpenedStore;
class ProjectLauncher;
class ShellScriptRunner;
class ToolChecks;
class ToolInstallSessions;
class ToolStatusCache;
class ToolStatusRefresher;
class VscodePluginVersionCheckService;
class WorkspaceContextService;
class WorkspaceRootSettings;
struct ToolCheckEntry;

// Everything the app does on the developer's computer: checking and installing tools, git and
// GitLab set-up, cloning, launching projects and the workspace root. A facade over the classes
// of those domains, which it makes and wires to each other (the tool checks, the installs, the
// git set-up, the clone, the project launcher...); it lives from start-up to the end of the
// process.
// The tool checks and the snapshot reach the install gates through the two interfaces.
class DeveloperWorkspaceService : public QObject, private ToolListChecks, private ToolCheckFinisher {
    Q_OBJECT
public:
    // Time limits, production values by default; tests pass milliseconds.
    struct Limits {
        std::chrono::milliseconds commandTimeout = std::chrono::seconds(15);
        std::chrono::milliseconds dockerDaemonTimeout = std::chrono::seconds(8);
        // How long a project launch is waited for before a still-running launcher counts as started.
        std::chrono::milliseconds launchWait = std::chrono::seconds(30);
        GitSetupService::Limits git;
    };

    // What the service reaches outside itself, all given by the caller (the composition root;
    // tests: tests/support/workspace_fixture.h). The pointers marked required must be set.
    struct Dependencies {
        // Required.
        Preferences* preferences = nullptr;
        const ProcessRunner* processRunner = nullptr;
        const Clock* clock = nullptr;
        // Required; shared by the version checks, the install steps and git.
        HttpClient* httpClient = nullptr;
        SystemPaths paths = SystemPaths(QString());
        HostInfo host;
        // Decides the runtime mode; without it the app runs in the local mode.
        WorkspaceContextService* workspaceContext = nullptr;
        // Git and GitLab: what the backend and the session say at the moment of each request,
        // our credential helper program on Linux, and whether loopback http may stand in for
        // https (tests and the demo platform).
        GitlabAccess::Session gitlabSession;
        QString gitCredentialHelperPath;
        bool allowLoopbackGitlabHttp = false;
        // The per-tool install and uninstall steps; those of this machine (with the
        // command-line tool's own) when none.
        std::shared_ptr<InstallStepProvider> installSteps;
        // The clone's view of the signed-in session: project list and clone plans.
        ProjectCloneService::Session cloneSession;
        // The remote-development side's code-server controller, asked at each use; none while
        // it is not registered.
        CodeServerControlsLookup codeServerControls;
        // Where the command-line tool and the editor extension come from; empty entries take
        // the build-time addresses.
        PlatformDownloadAddresses downloadAddresses;
        // Objects made for this service alone (the runner, the client...), released with it,
        // the last one handed over first.
        std::vector<std::shared_ptr<void>> owned{};
    };

    explicit DeveloperWorkspaceService(Dependencies dependencies, QObject* parent = nullptr);
    DeveloperWorkspaceService(Dependencies dependencies, Limits limits, QObject* parent = nullptr);
    ~DeveloperWorkspaceService() override;

    // The check of every catalogue tool with row-by-row progress, three at a time. Running from
    // the moment of the call; one listener.
    EventStream<ToolCheckProgress> inspectToolsWithProgress(std::optional<GitIdentity> expectedGitIdentity);

    // The catalogue in its order, each entry with the check that answers for it. Each call
    // builds new entries.
    QList<ToolCheckEntry> toolCheckEntries(std::optional<GitIdentity> expectedGitIdentity);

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
    // When the stored statuses were written ("Last checked"); none before the first store.
    std::optional<QDateTime> toolStatusesSavedAt() const;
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

    // The domain classes behind the facade, which screens and services call directly; the
    // facade's own operations above are those that span several of them.
    ToolChecks& toolChecks() const { return *m_checks; }
    ToolStatusCache& toolStatusCache() const { return *m_toolStatusCache; }
    ToolStatusRefresher& toolStatusRefresher() const { return *m_toolRefresher; }
    WorkspaceRootSettings& workspaceRootSettings() const { return *m_root; }
    // For reading: a new default goes through the facade, which tells the views that show it.
    DefaultProjectToolSettings& defaultProjectTool() const { return *m_defaultTool; }
    ProjectLastOpenedStore& projectLastOpened() const { return *m_lastOpened; }
    WorkspaceSnapshotBuilder& snapshots() const { return *m_snapshots; }
    ProjectLauncher& projectLauncher() const { return *m_launcher; }
    InstallStepResolver& installStepResolver() const { return *m_installSteps; }
    MacOsPrivilegedShellService& privilegedShell() const { return *m_privilegedShell; }
    ToolInstallSessions& toolInstallSessions() const { return *m_installSessions; }
    ProjectCloneService& projectClone() const { return *m_clone; }
    CvCliTool& cvCli() const { return *m_cvCli; }
    CorvanaExtensionTool& corvanaExtension() const { return *m_extension; }
    GitSetupService& gitSetup() const { return *m_git; }

    const Limits& limits() const { return m_limits; }
    const SystemPaths& paths() const { return m_dependencies.paths; }
    const HostInfo& host() const { return m_dependencies.host; }

Q_SIGNALS:
    // The default tool is another one: views that show it (the cards' open button) follow.
    void defaultProjectToolChanged();

private:
    // Each makes the helpers of one domain, in the order the constructor calls them.
    void _makeWorkspaceHelpers();
    void _makeCliHelpers();
    void _makeInstallHelpers();
    void _makeGitHelpers();
    void _makeCloneHelpers();

    QCoro::Task<QList<DeveloperToolStatus>>
    inspectTools(std::optional<GitIdentity> expectedGitIdentity) override;
    // Install gates, hidden tools and storing: what every full check does with its list.
    QCoro::Task<QList<DeveloperToolStatus>> finishToolCheck(QList<DeveloperToolStatus> statuses) override;
    // The snapshot's tool list as views show it: install gates, platform marks, hidden tools.
    QCoro::Task<QList<DeveloperToolStatus>> prepareToolList(QList<DeveloperToolStatus> statuses) override;
    QCoro::Task<> _startGitlabPublicConfigLoad();

    Dependencies m_dependencies;
    Limits m_limits;
    std::unique_ptr<ToolChecks> m_checks;

    // The workspace: the stored root and the runtime mode, the tool-status cache and its
    // refresh, last-opened times, the default tool, git metadata, the snapshot and launches.
    std::unique_ptr<MacOsICloudPath> m_iCloudPath;
    std::unique_ptr<WorkspaceRootSettings> m_root;
    std::unique_ptr<ToolStatusCache> m_toolStatusCache;
    std::unique_ptr<ToolStatusRefresher> m_toolRefresher;
    std::unique_ptr<ProjectLastOpenedStore> m_lastOpened;
    std::unique_ptr<DefaultProjectToolSettings> m_defaultTool;
    std::unique_ptr<GitMetadataReader> m_gitMetadata;
    std::unique_ptr<WorkspaceSnapshotBuilder> m_snapshots;
    std::unique_ptr<ProjectLauncher> m_launcher;

    // Installing: scripts, administrator runs, the step tables and the sessions.
    std::unique_ptr<ShellScriptRunner> m_shellScripts;
    std::unique_ptr<MacOsPrivilegedShellService> m_privilegedShell;
    std::unique_ptr<InstallStepResolver> m_installSteps;
    std::unique_ptr<MacOsInstallStepRunner> m_privilegedSteps;
    std::unique_ptr<ToolInstallSessions> m_installSessions;
    std::unique_ptr<ProjectCloneService> m_clone;

    // The command-line tool and the editor extension, with their version checks.
    std::unique_ptr<CvCliVersionCheckService> m_cvCliVersionCheck;
    std::unique_ptr<VscodePluginVersionCheckService> m_extensionVersionCheck;
    std::unique_ptr<CvCliTool> m_cvCli;
    std::unique_ptr<CorvanaExtensionTool> m_extension;

    // Git identity, hooks, credentials, scope and the GitLab token.
    std::unique_ptr<GitSetupService> m_git;
};
