#pragma once

#include "models/tool_install_session.h"
#include "models/workspace_models.h"
#include "services/cli/code_server_controls.h"
#include "services/cli/platform_download_addresses.h"
#include "services/clone/project_clone_service.h"
#include "services/git/git_setup_service.h"
#include "services/install/install_step.h"
#include "services/install/install_step_resolver.h"
#include "services/install/macos_install_step_runner.h"
#include "services/install/macos_privileged_shell_service.h"
#include "services/install/shell_script_runner.h"
#include "services/install/tool_install_sessions.h"
#include "services/tools/android_sdk_inspector.h"
#include "services/tools/application_locator.h"
#include "services/tools/asdf_inspector.h"
#include "services/tools/command_runner.h"
#include "services/tools/executable_resolver.h"
#include "services/tools/tool_catalogue.h"
#include "services/tools/tool_check_runner.h"
#include "services/tools/tool_inspector.h"
#include "services/tools/xcode_inspector.h"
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

class AppLocalizations;
class Clock;
class CorvanaExtensionTool;
class CvCliTool;
class CvCliVersionCheckService;
class VscodePluginVersionCheckService;
class DefaultProjectToolSettings;
class GitMetadataReader;
class HttpClient;
class ManagedToolVersions;
class MacOsICloudPath;
class ProjectLastOpenedStore;
class ProjectLauncher;
class ToolStatusCache;
class ToolStatusRefresher;
class WorkspaceContextService;
class WorkspaceRootSettings;
class Preferences;
class ProcessRunner;

// Everything the app does on the developer's computer: checking and installing tools, git and
// GitLab set-up, cloning, launching projects and the workspace root. A facade over small
// helpers (executable lookup, commands, application lookup, tool checks); it lives from
// start-up to the end of the process.
class DeveloperWorkspaceService : public QObject {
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

    // What the service reaches outside itself. New needs are added here, so that callers that
    // do not use them stay as they are.
    struct Dependencies {
        Preferences* preferences = nullptr;
        const ProcessRunner* processRunner = nullptr;
        SystemPaths paths = SystemPaths(QString());
        HostInfo host;
        const Clock* clock = nullptr;
        // Shared with the version checks; a client of its own is made when none is given.
        HttpClient* httpClient = nullptr;
        // Decides the runtime mode; without it the app runs in the local mode.
        WorkspaceContextService* workspaceContext = nullptr;
        // Git and GitLab: what the backend and the session say at the moment of each request,
        // our credential helper program on Linux, and whether loopback http may stand in for
        // https (tests and the demo platform).
        GitlabAccess::Session gitlabSession;
        QString gitCredentialHelperPath;
        bool allowLoopbackGitlabHttp = false;
        // A runner the service keeps alive itself, for callers that have none of their own
        // (start-up); used when `processRunner` is not set.
        std::shared_ptr<const ProcessRunner> ownedProcessRunner;
        // The per-tool install and uninstall steps; Homebrew and Docker Desktop only when none.
        std::shared_ptr<InstallStepProvider> installSteps;
        // The editor extension phase of an editor's install and the extension's uninstall.
        ToolInstallSessions::EditorExtensionInstaller installEditorExtension;
        std::function<ToolInstallSession()> uninstallEditorExtension;
        // The clone's view of the signed-in session: project list and clone plans.
        ProjectCloneService::Session cloneSession;
        // The remote-development side's code-server controller, asked at each use; none while
        // it is not registered.
        CodeServerControlsLookup codeServerControls;
        // Where the command-line tool and the editor extension come from; empty entries take
        // the build-time addresses.
        PlatformDownloadAddresses downloadAddresses;
    };

    explicit DeveloperWorkspaceService(Dependencies dependencies, QObject* parent = nullptr);
    DeveloperWorkspaceService(Dependencies dependencies, Limits limits, QObject* parent = nullptr);
    ~DeveloperWorkspaceService() override;

    // The check of every catalogue tool with row-by-row progress, three at a time. Running from
    // the moment of the call; one listener.
    EventStream<ToolCheckProgress> inspectToolsWithProgress(std::optional<GitIdentity> expectedGitIdentity);

    // The catalogue in its order, each entry with the check that answers for it. Each call
    // builds new entries.
    QList<ToolCheckEntry> toolCheckEntries(std::optional<GitIdentity> expectedGitIdentity) {
        return _toolCheckEntries(std::move(expectedGitIdentity));
    }

    // Stores the statuses of a full check. The in-memory list is replaced before anything is
    // written, so a load that follows sees it even when writing fails.
    QCoro::Task<> persistToolStatuses(QList<DeveloperToolStatus> statuses);

    // Start-up: the stored workspace root and default tool, then the default's reconciliation.
    QCoro::Task<> initialize();

    // The workspace root -------------------------------------------------------------------
    QString workspaceRoot() const;
    QString suggestedWorkspaceRoot() const;
    QString workspaceModeSuggestedRoot() const;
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
    ToolInstallSession uninstallCorvanaExtension();
    // Installing and removing tools ---------------------------------------------------------
    ToolInstallSession installTool(const QString& executable);
    ToolInstallSession uninstallTool(const QString& executable);
    bool supportsToolUninstall(const QString& executable) const;
    // A Terminal window with the official Homebrew install command (the manual path).
    QCoro::Task<bool> openManualHomebrewInstallTerminal();
    // The Docker Desktop confirmation asks for this on every platform so that its flow is one;
    // only a Windows build can bring Docker Desktop forward, so here it always answers false.
    QCoro::Task<bool> revealDockerDesktopOnWindows() { co_return false; }
    InstallStepResolver& installStepResolver() const { return *m_installSteps; }

    // Project cloning ---------------------------------------------------------------------------
    // Clones or updates every repository of the project and prepares it; running at once.
    ToolInstallSession cloneProjectGroup(WorkspaceProject project, QString token,
                                         std::shared_ptr<const AppLocalizations> catalogue);

    // asdf and the managed tool versions -----------------------------------------------------
    // The installed versions of one asdf plug-in, in asdf's order.
    QCoro::Task<QStringList> loadAsdfPluginVersions(QString pluginName);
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

    // Git hooks and the workspace git scope --------------------------------------------------
    QCoro::Task<> ensurePlatformGitHooks();
    QCoro::Task<> configurePlatformGitHooks(QString configFile, QString git);
    QCoro::Task<> ensureWorkspaceGitHooksConfigured();
    QCoro::Task<> syncWorkspaceGitScope();

    // GitLab configuration and access token --------------------------------------------------
    QCoro::Task<GitlabPublicConfig> ensureGitlabPublicConfigLoaded();
    GitlabPublicConfig gitlabPublicConfig() const;
    QCoro::Task<NativeAppGitTokenResult> ensureNativeAppGitToken();
    QCoro::Task<std::optional<QString>> loadLocalGitAccessToken();
    QCoro::Task<bool> hasLocalGitAccessToken();
    QCoro::Task<> storeGitAccessTokenLocally(QString token);
    QCoro::Task<std::optional<QString>> resolveGitAccessTokenForOperations();
    QCoro::Task<GitConnectionStatus> inspectGitToken(QString token);
    QCoro::Task<GitConnectionStatus> inspectGitToken(QString token, QString missingTokenMessage);
    QCoro::Task<GitlabCliConnectionStatus> inspectGitlabCliConnection(QString token);

    const Limits& limits() const { return m_limits; }
    const SystemPaths& paths() const { return m_dependencies.paths; }
    const HostInfo& host() const { return m_dependencies.host; }

Q_SIGNALS:
    // The default tool is another one: views that show it (the cards' open button) follow.
    void defaultProjectToolChanged();

private:
    // Workspace: runtime mode, snapshot tool gates and patching.
    void _makeWorkspaceHelpers();
    QCoro::Task<bool> _isWorkspaceRuntime() const;
    QCoro::Task<QList<DeveloperToolStatus>> _prepareToolList(QList<DeveloperToolStatus> statuses);
    QCoro::Task<DeveloperWorkspaceSnapshot> _snapshotWithPatchedTool(DeveloperWorkspaceSnapshot snapshot,
                                                                     DeveloperToolStatus status);

    // Git.
    void _makeGitHelpers();
    QCoro::Task<DeveloperToolStatus> _inspectGitTool(std::optional<GitIdentity> expectedGitIdentity);
    QCoro::Task<> _startGitlabPublicConfigLoad();

    // Processes and executable lookup.
    QCoro::Task<std::optional<QString>> _runCommand(QString id, QStringList arguments) const;
    QCoro::Task<std::optional<QString>> _resolveExecutable(QString id);
    QCoro::Task<std::optional<QString>> _resolveGitExecutable();
    QCoro::Task<bool> _commandExists(QString id);
    QCoro::Task<bool> _toolIsInstalled(QString id) const;
    QCoro::Task<std::optional<QString>> _resolveToolPath(QString id) const;
    static bool _skipsCliVersionProbe(const QString& id);
    static bool _isDesktopAppExecutable(const QString& id);
    QString _homeDirectory() const;

    // The tool catalogue and its checks.
    QList<ToolCheckEntry> _toolCheckEntries(std::optional<GitIdentity> expectedGitIdentity);
    QList<ToolCheckEntry> _unixToolCheckEntries(std::optional<GitIdentity> expectedGitIdentity);
    QList<ToolCheckEntry> _sharedToolCheckEntries();
    ToolCheckEntry _entryFor(const ToolCatalogueRow& row,
                             const std::optional<GitIdentity>& expectedGitIdentity);
    QCoro::Task<QList<DeveloperToolStatus>> _inspectTools(std::optional<GitIdentity> expectedGitIdentity);
    // Install gates, hidden tools and storing: what every full check does with its list.
    QCoro::Task<QList<DeveloperToolStatus>> _finishToolCheck(QList<DeveloperToolStatus> statuses);
    QCoro::Task<DeveloperToolStatus> _inspectTool(DeveloperToolCategory category, QString id,
                                                  QString installHint, QString installLabel, QString name,
                                                  bool required) const;
    QCoro::Task<DeveloperToolStatus> _inspectDesktopApp(QString id, QString installHint, QString installLabel,
                                                        QString name) const;
    QCoro::Task<DeveloperToolStatus> _inspectChrome() const;
    QCoro::Task<DeveloperToolStatus> _inspectCodeServer() const;
    QCoro::Task<DeveloperToolStatus> _inspectDocker() const;
    QCoro::Task<DeveloperToolStatus> _inspectAsdf();
    QCoro::Task<DeveloperToolStatus> _inspectAsdfPlugin(std::shared_ptr<AsdfPluginLookupCell> lookup,
                                                        ToolCatalogueRow row);
    QCoro::Task<DeveloperToolStatus> _inspectXcodeCommandLineTools();
    QCoro::Task<DeveloperToolStatus> _inspectXcode();
    QCoro::Task<DeveloperToolStatus> _inspectAndroidSdk();

    // Installing: steps, sessions, administrator runs.
    void _makeInstallHelpers();
    QCoro::Task<bool> _toolStillInstalled(QString executable);

    // Project cloning.
    void _makeCloneHelpers();
    // The command-line tool and the editor extension.
    void _makeCliHelpers();
    QCoro::Task<DeveloperToolStatus> _inspectCvCli() const;
    QCoro::Task<DeveloperToolStatus> _inspectCorvanaExtension() const;

    // Install prerequisites on tool statuses.
    QCoro::Task<QList<DeveloperToolStatus>>
    _applyMacOsInstallPrerequisites(QList<DeveloperToolStatus> statuses);
    // Where a catalogue entry would be adjusted before the prerequisites apply; kept as that one
    // place, though every entry the checks make is already in its final form.
    static DeveloperToolStatus _normalizeToolCatalog(const DeveloperToolStatus& status) { return status; }

    Dependencies m_dependencies;
    Limits m_limits;
    std::unique_ptr<ExecutableResolver> m_executables;
    std::unique_ptr<CommandRunner> m_commands;
    std::unique_ptr<ApplicationLocator> m_applications;
    std::unique_ptr<ToolInspector> m_inspector;
    std::unique_ptr<AsdfInspector> m_asdf;
    std::unique_ptr<XcodeInspector> m_xcode;
    std::unique_ptr<AndroidSdkInspector> m_androidSdk;
    std::unique_ptr<ManagedToolVersions> m_managedVersions;
    // The plug-in rows of the catalogue build in the making share this one asdf lookup.
    std::shared_ptr<AsdfPluginLookupCell> m_asdfPluginLookup;

    // The workspace state (the stored root and runtime mode, the default tool, the tool-status
    // cache, the git metadata cache) lives in the helpers below.
    // Used when no preferences store was given; values last as long as the service.
    std::unique_ptr<Preferences> m_volatilePreferences;
    std::unique_ptr<MacOsICloudPath> m_iCloudPath;
    std::unique_ptr<WorkspaceRootSettings> m_root;
    std::unique_ptr<ToolStatusCache> m_toolStatusCache;
    std::unique_ptr<ToolStatusRefresher> m_toolRefresher;
    std::unique_ptr<ProjectLastOpenedStore> m_lastOpened;
    std::unique_ptr<DefaultProjectToolSettings> m_defaultTool;
    std::unique_ptr<GitMetadataReader> m_gitMetadata;
    std::unique_ptr<WorkspaceSnapshotBuilder> m_snapshots;
    std::unique_ptr<ProjectLauncher> m_launcher;

    // Made when no client was given; shared by the install steps, the version checks and git.
    std::unique_ptr<HttpClient> m_ownedHttpClient;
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

    // Git identity, hooks, credentials, scope and the GitLab token (`_gitlabPublicConfig`).
    std::unique_ptr<GitSetupService> m_git;
};
