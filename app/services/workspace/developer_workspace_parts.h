#pragma once

#include "services/cli/code_server_controls.h"
#include "services/cli/platform_download_addresses.h"
#include "services/clone/project_clone_service.h"
#include "services/git/git_setup_service.h"
#include "system/host_info.h"
#include "system/system_paths.h"

#include <chrono>
#include <memory>
#include <vector>

class Clock;
class CorvanaExtensionTool;
class CvCliTool;
class CvCliVersionCheckService;
class DefaultProjectToolSettings;
class GitMetadataReader;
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
class WorkspaceSnapshotBuilder;
class WorkspaceToolLists;

// The classes behind the DeveloperWorkspaceService facade, made from what the facade is given
// and wired to each other: the tool checks, the workspace (root, tool-status cache and refresh,
// last-opened times, default tool, git metadata, snapshot, launcher), the command-line tool and
// the editor extension with their version checks, the installs, git and the clone. Each is made
// once and lives as long as this.
class DeveloperWorkspaceParts {
public:
    // Time limits, production values by default; tests pass milliseconds.
    struct Limits {
        std::chrono::milliseconds commandTimeout = std::chrono::seconds(15);
        std::chrono::milliseconds dockerDaemonTimeout = std::chrono::seconds(8);
        // How long a project launch is waited for before a still-running launcher counts as started.
        std::chrono::milliseconds launchWait = std::chrono::seconds(30);
        GitSetupService::Limits git;
    };

    // What the parts reach outside themselves, all given by the caller (the composition root;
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
        // Objects made for the parts alone (the runner, the client...), released with them, the
        // last one handed over first.
        std::vector<std::shared_ptr<void>> owned{};
    };

    // Throws std::invalid_argument when a required dependency is missing.
    DeveloperWorkspaceParts(Dependencies dependencies, Limits limits);
    ~DeveloperWorkspaceParts();
    DeveloperWorkspaceParts(const DeveloperWorkspaceParts&) = delete;
    DeveloperWorkspaceParts& operator=(const DeveloperWorkspaceParts&) = delete;

    const SystemPaths& paths() const { return m_dependencies.paths; }
    const HostInfo& host() const { return m_dependencies.host; }

    ToolChecks& checks() const { return *m_checks; }
    WorkspaceToolLists& toolLists() const { return *m_toolLists; }
    WorkspaceRootSettings& root() const { return *m_root; }
    ToolStatusCache& toolStatusCache() const { return *m_toolStatusCache; }
    ToolStatusRefresher& toolRefresher() const { return *m_toolRefresher; }
    ProjectLastOpenedStore& lastOpened() const { return *m_lastOpened; }
    DefaultProjectToolSettings& defaultTool() const { return *m_defaultTool; }
    WorkspaceSnapshotBuilder& snapshots() const { return *m_snapshots; }
    ProjectLauncher& launcher() const { return *m_launcher; }
    MacOsPrivilegedShellService& privilegedShell() const { return *m_privilegedShell; }
    InstallStepResolver& installSteps() const { return *m_installSteps; }
    ToolInstallSessions& installSessions() const { return *m_installSessions; }
    ProjectCloneService& clone() const { return *m_clone; }
    CvCliTool& cvCli() const { return *m_cvCli; }
    CorvanaExtensionTool& extension() const { return *m_extension; }
    GitSetupService& git() const { return *m_git; }

private:
    // Each makes the parts of one domain, in the order the constructor calls them.
    void makeWorkspaceParts();
    void makeCliParts();
    void makeInstallParts();
    void makeToolListParts();
    void makeGitParts();
    void makeCloneParts();

    Dependencies m_dependencies;
    Limits m_limits;
    std::unique_ptr<ToolChecks> m_checks;

    // The workspace: the stored root and the runtime mode, the tool-status cache and its
    // refresh, last-opened times, the default tool, git metadata, the snapshot and launches.
    std::unique_ptr<MacOsICloudPath> m_iCloudPath;
    std::unique_ptr<WorkspaceRootSettings> m_root;
    std::unique_ptr<ToolStatusCache> m_toolStatusCache;
    std::unique_ptr<WorkspaceToolLists> m_toolLists;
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
