#include "services/workspace/developer_workspace_parts.h"

#include "core/app_version_info.h"
#include "services/cli/corvana_extension_tool.h"
#include "services/cli/cv_cli_install_steps.h"
#include "services/cli/cv_cli_tool.h"
#include "services/desktop/workspace_context_service.h"
#include "services/install/install_step_resolver.h"
#include "services/install/macos_install_step_runner.h"
#include "services/install/macos_privileged_shell_service.h"
#include "services/install/shell_script_runner.h"
#include "services/install/tool_install_sessions.h"
#include "services/install/tool_install_step_provider.h"
#include "services/tools/application_locator.h"
#include "services/tools/command_runner.h"
#include "services/tools/executable_resolver.h"
#include "services/tools/tool_catalogue.h"
#include "services/tools/tool_checks.h"
#include "services/tools/tool_inspector.h"
#include "services/tools/tool_platform_availability.h"
#include "services/tools/tool_status_cache.h"
#include "services/tools/tool_status_refresher.h"
#include "services/updates/cv_cli_version_check_service.h"
#include "services/updates/vscode_plugin_version_check_service.h"
#include "services/workspace/default_project_tool_settings.h"
#include "services/workspace/git_metadata_reader.h"
#include "services/workspace/project_last_opened_store.h"
#include "services/workspace/project_launcher.h"
#include "services/workspace/workspace_root_settings.h"
#include "services/workspace/workspace_snapshot_builder.h"
#include "services/workspace/workspace_tool_lists.h"
#include "system/clock.h"
#include "system/http_client.h"
#include "system/preferences.h"
#include "system/process_runner.h"
#include "utils/compile_time_env.h"
#include "utils/gitlab_urls.h"
#include "utils/mac_os_icloud_path.h"

#include <stdexcept>

namespace {
// The version checks share the parts' client without owning it.
std::shared_ptr<HttpClient> borrowed(HttpClient* client) {
    return std::shared_ptr<HttpClient>(client, [](HttpClient*) {});
}
} // namespace

DeveloperWorkspaceParts::DeveloperWorkspaceParts(Dependencies dependencies, Limits limits)
    : m_dependencies(std::move(dependencies)), m_limits(limits) {
    // Every caller hands over what the parts reach; a missing one is a wiring mistake.
    Q_ASSERT(m_dependencies.preferences && m_dependencies.processRunner && m_dependencies.clock &&
             m_dependencies.httpClient);
    if (!m_dependencies.preferences || !m_dependencies.processRunner || !m_dependencies.clock ||
        !m_dependencies.httpClient)
        throw std::invalid_argument(
            "DeveloperWorkspaceService needs preferences, a process runner, a clock and an HTTP client");
    m_checks = std::make_unique<ToolChecks>(
        *m_dependencies.processRunner, m_dependencies.paths, m_dependencies.host,
        ToolChecks::Limits{m_limits.commandTimeout, m_limits.dockerDaemonTimeout});
    makeWorkspaceParts();
    // The command-line tool and the extension first: installs of editors hand over to them.
    makeCliParts();
    makeInstallParts();
    // The refresh and the snapshot gate their lists with the install steps.
    makeToolListParts();
    makeGitParts();
    makeCloneParts();
    m_checks->setDomainChecks({m_git.get(), m_cvCli.get(), m_extension.get()});
}

DeveloperWorkspaceParts::~DeveloperWorkspaceParts() {
    // A client handed over ends the requests still waiting, and their coroutines resume at once:
    // the parts they belong to (GitLab access, version checks, install steps) must all still be
    // here then, so what was handed over goes first, the last one first.
    while (!m_dependencies.owned.empty())
        m_dependencies.owned.pop_back();
}

// The workspace: root, tool-status cache, last-opened times, default tool, git metadata and
// launches.
void DeveloperWorkspaceParts::makeWorkspaceParts() {
    Preferences* preferences = m_dependencies.preferences;
    const Clock& clock = *m_dependencies.clock;
    const ProcessRunner& runner = *m_dependencies.processRunner;
    const QString home = m_checks->executables().homeDirectory();

    m_iCloudPath = std::make_unique<MacOsICloudPath>(&runner, m_dependencies.host, m_dependencies.paths);
    m_root = std::make_unique<WorkspaceRootSettings>(*preferences, home, *m_iCloudPath,
                                                     m_dependencies.workspaceContext);

    const QString platformName =
        m_dependencies.host.isMacOs() ? QStringLiteral("macos") : QStringLiteral("linux");
    m_toolStatusCache = std::make_unique<ToolStatusCache>(
        *preferences, clock, platformName, [] { return AppVersionInfo::version(); },
        [](QList<DeveloperToolStatus> tools) { return omitToolsHiddenOnPlatform(tools); });

    m_lastOpened = std::make_unique<ProjectLastOpenedStore>(*preferences, clock);

    m_defaultTool =
        std::make_unique<DefaultProjectToolSettings>(*preferences, *m_toolStatusCache, m_checks->inspector());

    m_gitMetadata = std::make_unique<GitMetadataReader>(
        m_checks->commands(), gitlabBrowserUrlFromRemote,
        GitCheckoutFiles(runner.baseEnvironment(),
                         m_dependencies.paths.system(QStringLiteral("/etc/gitconfig"))));

    // The launcher gets HOME as it is: without one, no editor settings are written anywhere.
    m_launcher = std::make_unique<ProjectLauncher>(
        runner, m_dependencies.host.platform, m_dependencies.paths.home(), m_checks->executables(),
        m_checks->inspector(), ProjectLauncher::Limits{m_limits.launchWait});
}

// The platform command-line tool and the editor extension, with their version checks.
void DeveloperWorkspaceParts::makeCliParts() {
    HttpClient* http = m_dependencies.httpClient;
    const PlatformDownloadAddresses addresses = m_dependencies.downloadAddresses.withProductionDefaults();
    m_cvCliVersionCheck = std::make_unique<CvCliVersionCheckService>(
        borrowed(http), CvCliVersionCheckService::Limits{}, addresses.cvCliManifest);
    m_extensionVersionCheck = std::make_unique<VscodePluginVersionCheckService>(
        borrowed(http), VscodePluginVersionCheckService::Limits{}, addresses.extensionManifest);

    CvCliTool::Dependencies cli;
    cli.commands = &m_checks->commands();
    cli.runner = m_dependencies.processRunner;
    cli.versionCheck = m_cvCliVersionCheck.get();
    cli.paths = m_dependencies.paths;
    cli.environment = m_dependencies.host.environment;
    cli.accountShell = m_dependencies.host.accountShell;
    // The tool is neither Chrome nor a desktop app, so the plain lookup is the whole answer.
    cli.executables = &m_checks->executables();
    cli.installTool = [this](QString id) { return m_installSessions->installTool(id); };
    cli.statusStore = m_toolStatusCache.get();
    cli.manifestUri = addresses.cvCliManifest;
    cli.homepage = addresses.homepage;
    m_cvCli = std::make_unique<CvCliTool>(std::move(cli), CvCliTool::Limits{});

    CorvanaExtensionService::Dependencies extension;
    extension.runner = m_dependencies.processRunner;
    extension.http = http;
    extension.paths = m_dependencies.paths;
    extension.manifestUri = addresses.extensionManifest;
    extension.homepage = addresses.homepage;
    extension.codeServer = m_dependencies.codeServerControls;
    m_extension =
        std::make_unique<CorvanaExtensionTool>(std::move(extension), optionalEnvString().value_or(QString()),
                                               *m_extensionVersionCheck, CorvanaExtensionService::Limits{});

    // The step tables of every tool, with the command-line tool's own steps: its install, the
    // PATH block that other installs into $HOME/.local/bin share, and its update path.
    if (!m_dependencies.installSteps) {
        ToolInstallSteps::Options options;
        options.localBinPathFunctions = [] { return CvCliInstallSteps::shellPathFunctions(); };
        options.cvCliInstallationSteps = [this] { return m_cvCli->unixInstallationSteps(); };
        m_dependencies.installSteps = ToolInstallStepProvider::forMachine(
            m_dependencies.host.platform, m_dependencies.paths, std::move(options), m_cvCli.get());
    }
}

// Installing and removing tools: the install domain's classes, wired to the executable lookup
// and the tool checks.
void DeveloperWorkspaceParts::makeInstallParts() {
    const ProcessRunner& runner = *m_dependencies.processRunner;
    m_shellScripts = std::make_unique<ShellScriptRunner>(runner);
    m_privilegedShell =
        std::make_unique<MacOsPrivilegedShellService>(runner, m_dependencies.paths, m_dependencies.host);
    // The step tables of every tool, unless the caller (or the command-line tool's wiring,
    // which adds its own steps) has given them already.
    if (!m_dependencies.installSteps)
        m_dependencies.installSteps =
            ToolInstallStepProvider::forMachine(m_dependencies.host.platform, m_dependencies.paths);
    m_installSteps = std::make_unique<InstallStepResolver>(
        m_dependencies.host.platform, m_checks->executables(), m_dependencies.installSteps);

    MacOsInstallStepRunner::Dependencies steps;
    steps.scripts = m_shellScripts.get();
    steps.privileged = m_privilegedShell.get();
    steps.http = m_dependencies.httpClient;
    steps.clock = m_dependencies.clock;
    steps.paths = m_dependencies.paths;
    steps.host = m_dependencies.host;
    steps.homebrewInstaller = HomebrewInstallerPin::fromBuildSettings();
    m_privilegedSteps = std::make_unique<MacOsInstallStepRunner>(std::move(steps));

    ToolInstallSessions::Dependencies sessions;
    sessions.resolver = m_installSteps.get();
    sessions.scripts = m_shellScripts.get();
    sessions.privilegedSteps = m_privilegedSteps.get();
    sessions.installedCheck = m_checks.get();
    // An editor's install ends with the extension; removing the extension is its own session.
    sessions.editorExtension = m_extension.get();
    m_installSessions = std::make_unique<ToolInstallSessions>(std::move(sessions));
}

// The tool lists views show, their refresh and the snapshot that holds them.
void DeveloperWorkspaceParts::makeToolListParts() {
    m_toolLists = std::make_unique<WorkspaceToolLists>(*m_checks, *m_installSteps, *m_toolStatusCache,
                                                       m_dependencies.host.platform);
    m_toolRefresher = std::make_unique<ToolStatusRefresher>(*m_toolStatusCache, *m_checks, *m_toolLists);
    m_snapshots = std::make_unique<WorkspaceSnapshotBuilder>(*m_root, *m_toolStatusCache, *m_lastOpened,
                                                             *m_gitMetadata, *m_toolLists);
}

// Git identity, hooks, credential helper, workspace scope and the GitLab token (services/git/).
void DeveloperWorkspaceParts::makeGitParts() {
    GitSetupService::Dependencies git;
    git.runner = m_dependencies.processRunner;
    git.http = m_dependencies.httpClient;
    git.clock = m_dependencies.clock;
    git.host = m_dependencies.host;
    git.home = m_checks->executables().homeDirectory();
    git.session = m_dependencies.gitlabSession;
    if (!git.session.backendUrl)
        git.session.backendUrl = [] { return QString(); };
    git.executables = &m_checks->executables();
    git.statusStore = m_toolStatusCache.get();
    git.workspaceRoot = [this] { return m_root->workspaceRoot(); };
    git.credentialHelperPath = m_dependencies.gitCredentialHelperPath;
    git.allowLoopbackHttp = m_dependencies.allowLoopbackGitlabHttp;
    m_git = std::make_unique<GitSetupService>(std::move(git), m_limits.git);
}

// Project cloning: the clone domain's service, wired to the session's view, the tool lookup,
// the GitLab configuration, the shell scripts, git hooks, the command-line tool and the editor
// extension.
void DeveloperWorkspaceParts::makeCloneParts() {
    ProjectCloneService::Dependencies clone;
    clone.session = m_dependencies.cloneSession;
    if (!clone.session.refreshProjects)
        clone.session.refreshProjects = []() -> QCoro::Task<> { co_return; };
    if (!clone.session.backendProjects)
        clone.session.backendProjects = [] { return QList<UserProject>(); };
    if (!clone.session.fetchCloneRepositories) {
        clone.session.fetchCloneRepositories = [](QString) -> QCoro::Task<ProjectCloneRepositoriesPayload> {
            throw std::runtime_error("no signed-in session");
            co_return ProjectCloneRepositoriesPayload{};
        };
    }
    clone.workspaceRoot = m_root.get();
    clone.executables = &m_checks->executables();
    clone.gitlab = &m_git->gitlab();
    clone.scripts = m_shellScripts.get();
    clone.gitHooks = m_git.get();
    clone.cvCli = m_cvCli.get();
    clone.editorExtension = &m_extension->extensionService();
    m_clone = std::make_unique<ProjectCloneService>(std::move(clone));
}
