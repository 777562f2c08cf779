/*
 * Gives the app one QObject through which it reaches tool checks, the workspace root, snapshots,
 * installs, git and cloning, all done by parts held in m_parts. Many methods hand their arguments
 * to one part and return its task or session unchanged. The rest add what spans several parts:
 * start-up order, git set-up after a root change, a GitLab load beside the snapshot, a patched git
 * status, and the signal for a changed default tool. initialize() loads the stored default tool
 * and root, so it belongs before calls that rely on them.
 */
#include "services/workspace/developer_workspace_service.h"

#include "core/fk_logger.h"
#include "core/startup_trace.h"
#include "generated/localizations/app_localizations.h"
#include "services/cli/corvana_extension_tool.h"
#include "services/cli/cv_cli_tool.h"
#include "services/install/macos_privileged_shell_service.h"
#include "services/install/tool_install_sessions.h"
#include "services/tools/project_tool_requirements.h"
#include "services/tools/tool_check_runner.h"
#include "services/tools/tool_checks.h"
#include "services/tools/tool_status_cache.h"
#include "services/tools/tool_status_refresher.h"
#include "services/workspace/default_project_tool_settings.h"
#include "services/workspace/project_last_opened_store.h"
#include "services/workspace/project_launcher.h"
#include "services/workspace/workspace_root_settings.h"
#include "services/workspace/workspace_tool_lists.h"
#include "system/background_task.h"

#include <QFileInfo>

// Delegates with a default Limits, so the production times apply: 15 s for a command, 8 s for the
// Docker daemon, 30 s for a launch. Tests use the other constructor to pass shorter ones.
DeveloperWorkspaceService::DeveloperWorkspaceService(Dependencies dependencies, QObject* parent)
    : DeveloperWorkspaceService(std::move(dependencies), Limits(), parent) {}

// Building m_parts creates and wires all the parts, so a missing required dependency surfaces here
// as std::invalid_argument and no service comes into being. The dependencies are moved and end up
// owned by the parts.
DeveloperWorkspaceService::DeveloperWorkspaceService(Dependencies dependencies, Limits limits,
                                                     QObject* parent)
    : QObject(parent), m_parts(std::move(dependencies), limits) {}

// The parts go with the service. Coroutines started below keep using this and m_parts after a
// suspension, so the service must outlive the tasks it has handed out.
DeveloperWorkspaceService::~DeveloperWorkspaceService() = default;

// This accessor and the four after it return references into m_parts, valid only while the service
// lives. Being const does not protect the part itself: a caller with a const service can still
// change the checks, the cache or the step resolver.
ToolChecks& DeveloperWorkspaceService::toolChecks() const { return m_parts.checks(); }
ToolStatusCache& DeveloperWorkspaceService::toolStatusCache() const { return m_parts.toolStatusCache(); }
InstallStepResolver& DeveloperWorkspaceService::installStepResolver() const { return m_parts.installSteps(); }
const SystemPaths& DeveloperWorkspaceService::paths() const { return m_parts.paths(); }
const HostInfo& DeveloperWorkspaceService::host() const { return m_parts.host(); }

// The order matters: both stored settings are loaded before the default tool is compared with what
// is installed, and git comes last because its set-up depends on the root. Errors from the first
// three steps reach the awaiting caller; only the git step is caught.
QCoro::Task<> DeveloperWorkspaceService::initialize() {
    m_parts.defaultTool().load();
    m_parts.root().load();
    // Calls the part directly rather than this class's method of the same name, so a default tool
    // corrected at start-up does not emit defaultProjectToolChanged.
    co_await m_parts.defaultTool().reconcileDefaultProjectToolWithInstalled();
    // Without an existing git configuration file, start-up ends here and leaves git alone. The
    // set-up then waits for a root change or an explicit call to
    // ensureWorkspaceGitHooksConfigured().
    if (!QFileInfo::exists(m_parts.git().paths().configPath()))
        co_return;
    try {
        // The work is passed as a callable, not as a task: a QCoro task starts running as soon as
        // it is created, so a ready-made one would have begun before measure() was entered.
        co_await StartupTrace::measure([this] { return ensureWorkspaceGitHooksConfigured(); });
    } catch (const std::exception& error) {
        // A ~/.gitconfig left alone for a reason (markers broken by hand, a lock left behind)
        // must not keep the app from starting; the git set-up shows the reason when it runs.
        FkLogger::error(QStringLiteral("[Workspace] Setting up git at start-up failed"), error);
    }
}

// Tool checks and the tool-status cache -------------------------------------------------------

EventStream<ToolCheckProgress>
DeveloperWorkspaceService::inspectToolsWithProgress(std::optional<GitIdentity> expectedGitIdentity) {
    // The tool lists go in as a pointer and stay owned by m_parts, which ties the returned stream
    // to the service's lifetime.
    return ToolCheckRunner::inspectToolsWithProgress(m_parts.checks().entries(std::move(expectedGitIdentity)),
                                                     &m_parts.toolLists());
}

QCoro::Task<QStringList> DeveloperWorkspaceService::loadManagedToolVersions(DeveloperToolStatus status) {
    // The part's task is returned as it is, without a coroutine here, so its exceptions arrive at
    // the caller's co_await. Arguments are taken by value and moved on because a task can outlive
    // the statement that started it; the forwarding methods below follow the same pattern.
    return m_parts.checks().loadManagedToolVersions(std::move(status));
}

QCoro::Task<> DeveloperWorkspaceService::persistToolStatuses(QList<DeveloperToolStatus> statuses) {
    return m_parts.toolStatusCache().persistToolStatuses(std::move(statuses));
}

QCoro::Task<std::optional<QList<DeveloperToolStatus>>>
DeveloperWorkspaceService::loadPersistedToolStatuses() {
    // No value and an empty list are different answers, so callers check the optional before using
    // the list.
    return m_parts.toolStatusCache().loadPersistedToolStatuses();
}

QCoro::Task<bool> DeveloperWorkspaceService::hasPersistedToolStatuses() {
    return m_parts.toolStatusCache().hasPersistedToolStatuses();
}

QCoro::Task<DeveloperWorkspaceSnapshot>
DeveloperWorkspaceService::refreshToolStatuses(DeveloperWorkspaceSnapshot snapshot,
                                               std::optional<GitIdentity> expectedGitIdentity) {
    // The snapshot comes in by value, so the caller's own object is not updated in place; the
    // refreshed state is in the returned snapshot, which has to replace the old one.
    return m_parts.toolRefresher().refreshToolStatuses(std::move(snapshot), std::move(expectedGitIdentity));
}

QCoro::Task<DeveloperWorkspaceSnapshot>
DeveloperWorkspaceService::refreshSingleToolStatus(DeveloperWorkspaceSnapshot snapshot, QString executable,
                                                   std::optional<GitIdentity> expectedGitIdentity) {
    return m_parts.toolRefresher().refreshSingleToolStatus(std::move(snapshot), std::move(executable),
                                                           std::move(expectedGitIdentity));
}

QCoro::Task<DeveloperWorkspaceSnapshot>
DeveloperWorkspaceService::refreshRelatedToolStatuses(DeveloperWorkspaceSnapshot snapshot, QString executable,
                                                      std::optional<GitIdentity> expectedGitIdentity) {
    return m_parts.toolRefresher().refreshRelatedToolStatuses(std::move(snapshot), std::move(executable),
                                                              std::move(expectedGitIdentity));
}

// Workspace root -------------------------------------------------------------------------------

QString DeveloperWorkspaceService::workspaceRoot() const { return m_parts.root().workspaceRoot(); }

// The root is changed first and git second. If the git set-up throws, the exception reaches the
// caller although the root has already changed, so an exception here does not mean that the old
// root still applies.
QCoro::Task<bool> DeveloperWorkspaceService::setWorkspaceRoot(QString path) {
    const bool changed = co_await m_parts.root().setWorkspaceRoot(std::move(path));
    // When the part reports no change, the git configuration is not touched and the caller gets
    // false.
    if (!changed)
        co_return false;
    // The scope's includeIf rule follows the new root.
    co_await ensureWorkspaceGitHooksConfigured();
    co_return true;
}

QCoro::Task<bool> DeveloperWorkspaceService::isWorkspaceRootICloudSynced() const {
    return m_parts.root().isWorkspaceRootICloudSynced();
}

QCoro::Task<> DeveloperWorkspaceService::ensureWorkspaceDefaults() {
    return m_parts.root().ensureWorkspaceDefaults();
}

// Snapshot -------------------------------------------------------------------------------------

QCoro::Task<DeveloperWorkspaceSnapshot>
DeveloperWorkspaceService::loadSnapshot(std::optional<UserOrganization> organization,
                                        QList<UserProject> projects, SnapshotOptions options) {
    // Not awaited: the project pages want the GitLab origin soon, the snapshot does not.
    runInBackground(QStringLiteral("[Workspace] Loading the GitLab settings"), startGitlabPublicConfigLoad());
    // The GitLab load has already run up to its first suspension when this starts, and may still
    // be under way when the snapshot is ready. Code that needs the GitLab settings must not take a
    // finished snapshot as a sign that they are there.
    return m_parts.snapshots().loadSnapshot(std::move(organization), std::move(projects), std::move(options));
}

// Wraps the load for loadSnapshot(), which does not await it: a standard exception is logged here,
// since no caller is waiting to receive it. Callers that want the error use
// ensureGitlabPublicConfigLoaded() instead.
QCoro::Task<> DeveloperWorkspaceService::startGitlabPublicConfigLoad() {
    try {
        co_await m_parts.git().gitlab().ensureGitlabPublicConfigLoaded();
    } catch (const std::exception& error) {
        FkLogger::error(QStringLiteral("[Git] GitLab-Konfiguration konnte nicht geladen werden"), error);
    }
}

QCoro::Task<WorkspaceProject> DeveloperWorkspaceService::inspectProjectForDetails(WorkspaceProject project) {
    return m_parts.snapshots().inspectProjectForDetails(std::move(project));
}

// Launch and default tool ----------------------------------------------------------------------

QCoro::Task<bool> DeveloperWorkspaceService::launchToolForProject(QString toolId, QString projectFolder) {
    return m_parts.launcher().launchToolForProject(std::move(toolId), std::move(projectFolder));
}

// There is no suspension point in the body, so the time is recorded before the call returns and
// the task is already finished. The co_return is what makes this a coroutine and lets it return a
// Task.
QCoro::Task<> DeveloperWorkspaceService::markProjectOpened(QString projectId) {
    m_parts.lastOpened().markProjectOpened(projectId);
    co_return;
}

QHash<QString, QDateTime>
DeveloperWorkspaceService::loadProjectLastOpenedMap(const QStringList& projectIds) const {
    return m_parts.lastOpened().loadProjectLastOpenedMap(projectIds);
}

QCoro::Task<QList<ProjectLaunchToolOption>> DeveloperWorkspaceService::installedProjectLaunchTools() const {
    return m_parts.defaultTool().installedProjectLaunchTools();
}

ProjectLaunchToolOption DeveloperWorkspaceService::defaultProjectToolOption() const {
    return m_parts.defaultTool().defaultProjectToolOption();
}

QCoro::Task<> DeveloperWorkspaceService::reconcileDefaultProjectToolWithInstalled() {
    DefaultProjectToolSettings& defaultTool = m_parts.defaultTool();
    // A copy, not a reference, because the setting may change during the await and the old value
    // is needed for the comparison afterwards.
    const std::optional<QString> before = defaultTool.defaultProjectTool();
    co_await defaultTool.reconcileDefaultProjectToolWithInstalled();
    // Emitted after the await, so listeners that ask for the default tool see the new one. No
    // value differs from any string, even an empty one: going from no choice to a tool emits,
    // keeping the same tool does not. If the reconciliation throws, nothing is emitted.
    if (defaultTool.defaultProjectTool() != before)
        Q_EMIT defaultProjectToolChanged();
}

QCoro::Task<> DeveloperWorkspaceService::setDefaultProjectToolExecutable(QString executable) {
    DefaultProjectToolSettings& defaultTool = m_parts.defaultTool();
    const std::optional<QString> before = defaultTool.defaultProjectTool();
    co_await defaultTool.setDefaultProjectToolExecutable(std::move(executable));
    // Compares the setting before and after instead of looking at the argument, so choosing the
    // current tool again stays silent, and so does a request that leaves the setting as it was.
    if (defaultTool.defaultProjectTool() != before)
        Q_EMIT defaultProjectToolChanged();
}

QList<DeveloperToolStatus>
DeveloperWorkspaceService::missingToolsForProject(const DeveloperWorkspaceSnapshot& snapshot,
                                                  const WorkspaceProject& project) const {
    // Works from its two arguments alone and uses no part, so the answer is only as current as the
    // tool statuses in the snapshot passed in.
    return ProjectToolRequirements::missingToolsForProject(snapshot, project);
}

// The command-line tool and the editor extension ------------------------------------------------

QCoro::Task<QList<DeveloperToolStatus>>
DeveloperWorkspaceService::autoInstallCvCliIfNeeded(QList<DeveloperToolStatus> tools) {
    return m_parts.cvCli().autoInstallCvCliIfNeeded(std::move(tools));
}

ToolInstallSession DeveloperWorkspaceService::installCorvanaExtension(bool forceReinstall) {
    return m_parts.extension().installCorvanaExtension(forceReinstall);
}

// Installing and removing tools -------------------------------------------------------------------

ToolInstallSession DeveloperWorkspaceService::installTool(const QString& executable) {
    return m_parts.installSessions().installTool(executable);
}

ToolInstallSession DeveloperWorkspaceService::uninstallTool(const QString& executable) {
    return m_parts.installSessions().uninstallTool(executable);
}

bool DeveloperWorkspaceService::supportsToolUninstall(const QString& executable) const {
    return m_parts.installSessions().supportsToolUninstall(executable);
}

QCoro::Task<bool> DeveloperWorkspaceService::openManualHomebrewInstallTerminal() {
    const bool opened = co_await m_parts.privilegedShell().openManualHomebrewInstallTerminal();
    co_return opened;
}

// Project cloning ---------------------------------------------------------------------------------

ToolInstallSession
DeveloperWorkspaceService::cloneProjectGroup(WorkspaceProject project, QString token,
                                             std::shared_ptr<const AppLocalizations> catalogue) {
    // The catalogue is shared rather than borrowed, so its texts stay alive for as long as the
    // clone holds the pointer, even if the caller drops its own.
    return m_parts.clone().cloneProjectGroup(std::move(project), std::move(token), std::move(catalogue));
}

// Git identity and set-up -------------------------------------------------------------------------

QCoro::Task<GitIdentity> DeveloperWorkspaceService::loadGitIdentity() {
    return m_parts.git().loadGitIdentity();
}

ToolInstallSession DeveloperWorkspaceService::configureGitIdentitySession(QString email, QString accountLabel,
                                                                          QString name) {
    // Email, account label and name are all QString, so a swapped pair would still compile; keep
    // this order here and in autoConfigureGitIfNeeded().
    return m_parts.git().configureGitIdentitySession(std::move(email), std::move(accountLabel),
                                                     std::move(name));
}

QCoro::Task<QList<DeveloperToolStatus>>
DeveloperWorkspaceService::autoConfigureGitIfNeeded(QString email, QString accountLabel, QString name,
                                                    QList<DeveloperToolStatus> statuses) {
    return m_parts.git().autoConfigureGitIfNeeded(std::move(email), std::move(accountLabel), std::move(name),
                                                  std::move(statuses));
}

// Two parts share the work: the git part produces the status, the refresher puts it into the
// snapshot. If the inspection throws, no snapshot is returned.
QCoro::Task<DeveloperWorkspaceSnapshot>
DeveloperWorkspaceService::refreshGitToolStatus(DeveloperWorkspaceSnapshot snapshot,
                                                std::optional<GitIdentity> expectedGitIdentity) {
    const DeveloperToolStatus status = co_await m_parts.git().inspectGitTool(std::move(expectedGitIdentity));
    // The status is a local of this coroutine, so it stays alive until the awaited patching is
    // done.
    const DeveloperWorkspaceSnapshot patched =
        co_await m_parts.toolRefresher().snapshotWithPatchedTool(std::move(snapshot), status);
    co_return patched;
}

// Reached from initialize(), from setWorkspaceRoot() and directly. Only initialize() catches its
// errors, so other callers must be ready for an exception, for example when ~/.gitconfig is left
// alone because its markers are broken.
QCoro::Task<> DeveloperWorkspaceService::ensureWorkspaceGitHooksConfigured() {
    return m_parts.git().ensureWorkspaceGitHooksConfigured();
}

// GitLab and the token ------------------------------------------------------------------------------

QCoro::Task<GitlabPublicConfig> DeveloperWorkspaceService::ensureGitlabPublicConfigLoaded() {
    return m_parts.git().gitlab().ensureGitlabPublicConfigLoaded();
}

GitlabPublicConfig DeveloperWorkspaceService::gitlabPublicConfig() const {
    // Answers at once instead of returning a task, so it cannot wait for a load in progress. Await
    // ensureGitlabPublicConfigLoaded() first where the loaded settings matter.
    return m_parts.git().gitlab().gitlabPublicConfig();
}

QCoro::Task<NativeAppGitTokenResult> DeveloperWorkspaceService::ensureNativeAppGitToken() {
    return m_parts.git().ensureNativeAppGitToken();
}

QCoro::Task<std::optional<QString>> DeveloperWorkspaceService::loadLocalGitAccessToken() {
    return m_parts.git().loadLocalGitAccessToken();
}

QCoro::Task<> DeveloperWorkspaceService::storeGitAccessTokenLocally(QString token) {
    return m_parts.git().storeGitAccessTokenLocally(std::move(token));
}

QCoro::Task<std::optional<QString>> DeveloperWorkspaceService::resolveGitAccessTokenForOperations() {
    // The optional may come back without a value, so callers check it before starting a git
    // operation that needs a token.
    return m_parts.git().resolveGitAccessTokenForOperations();
}

QCoro::Task<GitConnectionStatus> DeveloperWorkspaceService::inspectGitToken(QString token) {
    return m_parts.git().gitlab().inspectGitToken(std::move(token));
}

QCoro::Task<GitConnectionStatus> DeveloperWorkspaceService::inspectGitToken(QString token,
                                                                            QString missingTokenMessage) {
    // Passes the caller's own wording for a missing token; the overload above leaves that text to
    // the GitLab part.
    return m_parts.git().gitlab().inspectGitToken(std::move(token), std::move(missingTokenMessage));
}

QCoro::Task<GitlabCliConnectionStatus> DeveloperWorkspaceService::inspectGitlabCliConnection(QString token) {
    return m_parts.git().gitlab().inspectGitlabCliConnection(std::move(token));
}
