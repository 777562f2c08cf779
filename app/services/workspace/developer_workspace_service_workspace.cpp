// The workspace part of DeveloperWorkspaceService: workspace root, snapshot, tool-status
// cache and refresh, and project launch. The logic lives in the helpers made here.

#include "services/workspace/developer_workspace_service.h"

#include "core/app_version_info.h"
#include "core/fk_logger.h"
#include "core/startup_trace.h"
#include "services/desktop/workspace_context_service.h"
#include "services/install/install_step_resolver.h"
#include "services/tools/application_locator.h"
#include "services/tools/command_runner.h"
#include "services/tools/executable_resolver.h"
#include "services/tools/project_tool_requirements.h"
#include "services/tools/tool_catalogue.h"
#include "services/tools/tool_checks.h"
#include "services/tools/tool_inspector.h"
#include "services/tools/tool_platform_availability.h"
#include "services/tools/tool_status_cache.h"
#include "services/tools/tool_status_refresher.h"
#include "services/workspace/default_project_tool_settings.h"
#include "services/workspace/git_metadata_reader.h"
#include "services/workspace/project_last_opened_store.h"
#include "services/workspace/project_launcher.h"
#include "services/workspace/workspace_root_settings.h"
#include "system/background_task.h"
#include "system/clock.h"
#include "system/preferences.h"
#include "system/process_runner.h"
#include "utils/gitlab_urls.h"
#include "utils/mac_os_icloud_path.h"

#include <QFileInfo>

// Builds the helpers for the root, tool statuses, default tool, snapshots and launching, and
// passes the facade's calls on to them. The tool checks must exist first, and the helpers are made
// in the order they need each other: the iCloud check before the root, the status cache before its
// readers, the snapshot builder after its four sources. The methods add steps of their own where
// domains meet: a new root renews the git hooks, a changed default tool emits a signal, and
// loading a snapshot also starts the GitLab configuration load.
void DeveloperWorkspaceService::_makeWorkspaceHelpers() {
    Preferences* preferences = m_dependencies.preferences;
    const Clock& clock = *m_dependencies.clock;
    const ProcessRunner& runner = *m_dependencies.processRunner;
    // The home directory as the executable lookup resolves it. The root settings use this one,
    // while the launcher further down gets the plain value from the paths, so the two must not be
    // swapped.
    const QString home = m_checks->executables().homeDirectory();

    m_iCloudPath = std::make_unique<MacOsICloudPath>(&runner, m_dependencies.host, m_dependencies.paths);
    m_root = std::make_unique<WorkspaceRootSettings>(*preferences, home, *m_iCloudPath,
                                                     m_dependencies.workspaceContext);

    // There are two names: a host that is not macOS counts as linux.
    const QString platformName =
        m_dependencies.host.isMacOs() ? QStringLiteral("macos") : QStringLiteral("linux");
    // The cache gets the version and the platform filter as functions, so it can ask for them when
    // it needs them instead of holding a value fixed at construction.
    m_toolStatusCache = std::make_unique<ToolStatusCache>(
        *preferences, clock, platformName, [] { return AppVersionInfo::version(); },
        [](QList<DeveloperToolStatus> tools) { return omitToolsHiddenOnPlatform(tools); });

    // Private bases: only the helpers made here reach the service as their tool checks.
    ToolListChecks& toolLists = *this;
    // The refresher receives this service itself as toolLists, so it must not be used once the
    // service is being destroyed.
    m_toolRefresher = std::make_unique<ToolStatusRefresher>(*m_toolStatusCache, *m_checks, toolLists);

    m_lastOpened = std::make_unique<ProjectLastOpenedStore>(*preferences, clock);

    m_defaultTool =
        std::make_unique<DefaultProjectToolSettings>(*preferences, *m_toolStatusCache, m_checks->inspector());

    m_gitMetadata = std::make_unique<GitMetadataReader>(
        m_checks->commands(), gitlabBrowserUrlFromRemote,
        GitCheckoutFiles(runner.baseEnvironment(),
                         m_dependencies.paths.system(QStringLiteral("/etc/gitconfig"))));

    // Dereferences the root, the status cache, the last-opened store and the metadata reader, so
    // it has to stay below the lines that make them.
    m_snapshots = std::make_unique<WorkspaceSnapshotBuilder>(*m_root, *m_toolStatusCache, *m_lastOpened,
                                                             *m_gitMetadata, toolLists);

    // The launcher gets HOME as it is: without one, no editor settings are written anywhere.
    m_launcher = std::make_unique<ProjectLauncher>(
        runner, m_dependencies.host.platform, m_dependencies.paths.home(), m_checks->executables(),
        m_checks->inspector(), ProjectLauncher::Limits{m_limits.launchWait});
}

QCoro::Task<> DeveloperWorkspaceService::initialize() {
    // Both loads run before the first co_await, so the stored default tool and root are in place
    // by the time start-up can be suspended.
    m_defaultTool->load();
    m_root->load();
    // Calls the settings directly and not this class's method of the same name, so a default tool
    // changed during start-up emits no defaultProjectToolChanged.
    co_await m_defaultTool->reconcileDefaultProjectToolWithInstalled();
    // Without the config file of the git set-up there is nothing to renew, so start-up ends here
    // and leaves the hooks alone. Where the file exists, the hooks are brought up to date below.
    if (!QFileInfo::exists(m_git->paths().configPath()))
        co_return;
    try {
        co_await StartupTrace::measure([this] { return ensureWorkspaceGitHooksConfigured(); });
    } catch (const std::exception& error) {
        // A ~/.gitconfig left alone for a reason (markers broken by hand, a lock left behind)
        // must not keep the app from starting; the git set-up shows the reason when it runs.
        FkLogger::error(QStringLiteral("[Workspace] Setting up git at start-up failed"), error);
    }
}

// Turns raw statuses into the list to show, in three steps: install prerequisites are applied,
// tools the platform cannot have are marked, and hidden ones are dropped. Marking is the inner
// call because the omission works on the marked list. The result may be shorter than the input, so
// positions in the two lists need not match.
QCoro::Task<QList<DeveloperToolStatus>>
DeveloperWorkspaceService::prepareToolList(QList<DeveloperToolStatus> statuses) {
    const auto gated = co_await m_installSteps->applyMacOsInstallPrerequisites(std::move(statuses));
    // Statuses stored by an older version lack the platform's marks.
    QList<DeveloperToolStatus> visible =
        omitToolsHiddenOnPlatform(markToolsUnavailableOnPlatform(gated, m_dependencies.host.platform));
    co_return visible;
}

// Workspace root -------------------------------------------------------------------------------

QString DeveloperWorkspaceService::workspaceRoot() const { return m_root->workspaceRoot(); }

// The root is changed first and the hooks follow, since the git set-up reads the root through
// workspaceRoot(). A refused folder returns false before git is touched. Unlike in initialize, an
// exception from the hooks is not caught: it reaches the caller when the new root is already set.
QCoro::Task<bool> DeveloperWorkspaceService::setWorkspaceRoot(QString path) {
    const bool changed = co_await m_root->setWorkspaceRoot(std::move(path));
    if (!changed)
        co_return false;
    // The scope's includeIf rule follows the new root.
    co_await ensureWorkspaceGitHooksConfigured();
    co_return true;
}

QCoro::Task<bool> DeveloperWorkspaceService::isWorkspaceRootICloudSynced() const {
    return m_root->isWorkspaceRootICloudSynced();
}

QCoro::Task<> DeveloperWorkspaceService::ensureWorkspaceDefaults() {
    return m_root->ensureWorkspaceDefaults();
}

// Snapshot -------------------------------------------------------------------------------------

QCoro::Task<DeveloperWorkspaceSnapshot>
DeveloperWorkspaceService::loadSnapshot(std::optional<UserOrganization> organization,
                                        QList<UserProject> projects, SnapshotOptions options) {
    // Not awaited: the project pages want the GitLab origin soon, the snapshot does not.
    runInBackground(QStringLiteral("[Workspace] Loading the GitLab settings"),
                    _startGitlabPublicConfigLoad());
    // The snapshot's own task is returned, so the caller waits for that alone. The configuration
    // load above catches and logs its standard exceptions, so such a failure does not spoil the
    // snapshot.
    return m_snapshots->loadSnapshot(std::move(organization), std::move(projects), std::move(options));
}

QCoro::Task<WorkspaceProject> DeveloperWorkspaceService::inspectProjectForDetails(WorkspaceProject project) {
    return m_snapshots->inspectProjectForDetails(std::move(project));
}

// Launch and default tool ----------------------------------------------------------------------

QCoro::Task<bool> DeveloperWorkspaceService::launchToolForProject(QString toolId, QString projectFolder) {
    return m_launcher->launchToolForProject(std::move(toolId), std::move(projectFolder));
}

// The body awaits nothing, and a QCoro task starts running at the call. The store has therefore
// been told of the opening by the time the task is returned, even if the caller does not await it.
QCoro::Task<> DeveloperWorkspaceService::markProjectOpened(QString projectId) {
    m_lastOpened->markProjectOpened(projectId);
    co_return;
}

QHash<QString, QDateTime>
DeveloperWorkspaceService::loadProjectLastOpenedMap(const QStringList& projectIds) const {
    return m_lastOpened->loadProjectLastOpenedMap(projectIds);
}

QCoro::Task<QList<ProjectLaunchToolOption>> DeveloperWorkspaceService::installedProjectLaunchTools() const {
    return m_defaultTool->installedProjectLaunchTools();
}

ProjectLaunchToolOption DeveloperWorkspaceService::defaultProjectToolOption() const {
    return m_defaultTool->defaultProjectToolOption();
}

QCoro::Task<> DeveloperWorkspaceService::reconcileDefaultProjectToolWithInstalled() {
    // A copy taken before the await, because the settings object changes in place. The optionals
    // are compared afterwards: no tool before and one now emits the signal, as does one tool
    // replaced by another or by none. The same tool, or none both times, stays silent.
    const std::optional<QString> before = m_defaultTool->defaultProjectTool();
    co_await m_defaultTool->reconcileDefaultProjectToolWithInstalled();
    if (m_defaultTool->defaultProjectTool() != before)
        Q_EMIT defaultProjectToolChanged();
}

QCoro::Task<> DeveloperWorkspaceService::setDefaultProjectToolExecutable(QString executable) {
    const std::optional<QString> before = m_defaultTool->defaultProjectTool();
    // The signal waits for this to finish, so listeners that ask for the default tool get the new
    // one. Choosing the current tool again emits nothing, and an exception here leaves the method
    // before the signal.
    co_await m_defaultTool->setDefaultProjectToolExecutable(std::move(executable));
    if (m_defaultTool->defaultProjectTool() != before)
        Q_EMIT defaultProjectToolChanged();
}

QList<DeveloperToolStatus>
DeveloperWorkspaceService::missingToolsForProject(const DeveloperWorkspaceSnapshot& snapshot,
                                                  const WorkspaceProject& project) const {
    // Works from the snapshot passed in and starts no check of its own, so the answer is as fresh
    // as that snapshot's statuses.
    return ProjectToolRequirements::missingToolsForProject(snapshot, project);
}

// Tool-status cache and refresh ----------------------------------------------------------------

QCoro::Task<std::optional<QList<DeveloperToolStatus>>>
DeveloperWorkspaceService::loadPersistedToolStatuses() {
    return m_toolStatusCache->loadPersistedToolStatuses();
}

QCoro::Task<bool> DeveloperWorkspaceService::hasPersistedToolStatuses() {
    return m_toolStatusCache->hasPersistedToolStatuses();
}

std::optional<QDateTime> DeveloperWorkspaceService::toolStatusesSavedAt() const {
    return m_toolStatusCache->savedAt();
}

QCoro::Task<DeveloperWorkspaceSnapshot>
DeveloperWorkspaceService::refreshToolStatuses(DeveloperWorkspaceSnapshot snapshot,
                                               std::optional<GitIdentity> expectedGitIdentity) {
    // The snapshot goes in by value and a new one comes back. A view goes on showing the old
    // statuses until its owner takes over the task's result; the same holds for the two narrower
    // refreshes below.
    return m_toolRefresher->refreshToolStatuses(std::move(snapshot), std::move(expectedGitIdentity));
}

QCoro::Task<DeveloperWorkspaceSnapshot>
DeveloperWorkspaceService::refreshSingleToolStatus(DeveloperWorkspaceSnapshot snapshot, QString executable,
                                                   std::optional<GitIdentity> expectedGitIdentity) {
    return m_toolRefresher->refreshSingleToolStatus(std::move(snapshot), std::move(executable),
                                                    std::move(expectedGitIdentity));
}

QCoro::Task<DeveloperWorkspaceSnapshot>
DeveloperWorkspaceService::refreshRelatedToolStatuses(DeveloperWorkspaceSnapshot snapshot, QString executable,
                                                      std::optional<GitIdentity> expectedGitIdentity) {
    return m_toolRefresher->refreshRelatedToolStatuses(std::move(snapshot), std::move(executable),
                                                       std::move(expectedGitIdentity));
}
