#include "services/workspace/developer_workspace_service.h"

#include "services/cli/corvana_extension_tool.h"
#include "services/cli/cv_cli_tool.h"
#include "services/tools/managed_tool_versions.h"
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
#include "system/clock.h"
#include "system/http_client.h"
#include "system/preferences.h"
#include "system/process_runner.h"
#include "utils/mac_os_icloud_path.h"

#include <stdexcept>

DeveloperWorkspaceService::DeveloperWorkspaceService(Dependencies dependencies, QObject* parent)
    : DeveloperWorkspaceService(std::move(dependencies), Limits(), parent) {}

DeveloperWorkspaceService::DeveloperWorkspaceService(Dependencies dependencies, Limits limits,
                                                     QObject* parent)
    : QObject(parent), m_dependencies(std::move(dependencies)), m_limits(limits) {
    if (!m_dependencies.processRunner)
        m_dependencies.processRunner = m_dependencies.ownedProcessRunner.get();
    if (!m_dependencies.processRunner)
        throw std::invalid_argument("DeveloperWorkspaceService needs a process runner");
    const ProcessRunner& runner = *m_dependencies.processRunner;
    m_executables = std::make_unique<ExecutableResolver>(runner, m_dependencies.paths, m_dependencies.host,
                                                         m_limits.commandTimeout);
    m_commands = std::make_unique<CommandRunner>(runner, *m_executables, m_limits.commandTimeout);
    m_applications = std::make_unique<ApplicationLocator>(runner, m_dependencies.paths, m_dependencies.host,
                                                          m_limits.commandTimeout);
    m_inspector = std::make_unique<ToolInspector>(*m_executables, *m_commands, *m_applications,
                                                  m_limits.dockerDaemonTimeout);
    m_asdf = std::make_unique<AsdfInspector>(*m_executables, *m_commands);
    m_xcode = std::make_unique<XcodeInspector>(*m_executables, *m_commands);
    m_androidSdk = std::make_unique<AndroidSdkInspector>(*m_executables, *m_commands);
    m_managedVersions = std::make_unique<ManagedToolVersions>(*m_commands, *m_asdf);
    if (!m_dependencies.httpClient) {
        // One client of its own for the whole service: version checks, install steps and git.
        m_ownedHttpClient = std::make_unique<HttpClient>();
        m_dependencies.httpClient = m_ownedHttpClient.get();
    }
    _makeWorkspaceHelpers();
    // The command-line tool and the extension first: installs of editors hand over to them.
    _makeCliHelpers();
    _makeInstallHelpers();
    _makeGitHelpers();
    _makeCloneHelpers();
}

DeveloperWorkspaceService::~DeveloperWorkspaceService() {
    // The client ends the requests still waiting, and their coroutines resume at once: the
    // helpers they belong to (GitLab access, version checks, install steps) must all still be
    // here then, so it goes first.
    m_ownedHttpClient.reset();
}

// Processes and executable lookup -------------------------------------------------------------

QCoro::Task<std::optional<QString>> DeveloperWorkspaceService::_runCommand(QString id,
                                                                           QStringList arguments) const {
    return m_commands->runCommand(std::move(id), std::move(arguments));
}

QCoro::Task<std::optional<QString>> DeveloperWorkspaceService::_resolveExecutable(QString id) {
    return m_executables->resolve(std::move(id));
}

QCoro::Task<std::optional<QString>> DeveloperWorkspaceService::_resolveGitExecutable() {
    return m_executables->resolve(QStringLiteral("git"));
}

QCoro::Task<bool> DeveloperWorkspaceService::_commandExists(QString id) {
    return m_executables->commandExists(std::move(id));
}

QCoro::Task<bool> DeveloperWorkspaceService::_toolIsInstalled(QString id) const {
    return m_inspector->toolIsInstalled(std::move(id));
}

QCoro::Task<std::optional<QString>> DeveloperWorkspaceService::_resolveToolPath(QString id) const {
    return m_inspector->resolveToolPath(std::move(id));
}

bool DeveloperWorkspaceService::_skipsCliVersionProbe(const QString& id) {
    return ApplicationLocator::skipsCliVersionProbe(id);
}

bool DeveloperWorkspaceService::_isDesktopAppExecutable(const QString& id) {
    return ApplicationLocator::isDesktopAppExecutable(id);
}

QString DeveloperWorkspaceService::_homeDirectory() const { return m_executables->homeDirectory(); }

// Tool catalogue and checks -------------------------------------------------------------------

namespace {
// A free coroutine, not a capturing lambda: the check it wraps lives in its frame.
QCoro::Task<DeveloperToolStatus> checkMarkedForPlatform(ToolCheckEntry::Check check, HostPlatform platform) {
    DeveloperToolStatus status = co_await check();
    co_return markIfUnavailableOnPlatform(std::move(status), platform);
}
} // namespace

ToolCheckEntry DeveloperWorkspaceService::_entryFor(const ToolCatalogueRow& row,
                                                    const std::optional<GitIdentity>& expectedGitIdentity) {
    ToolCheckEntry entry{row.name, row.executable, row.category, {}};
    switch (row.kind) {
    case ToolCheckKind::desktopApp:
        entry.check = [this, row] {
            return _inspectDesktopApp(row.executable, row.installHint, row.installLabel, row.name);
        };
        break;
    case ToolCheckKind::docker:
        entry.check = [this] { return _inspectDocker(); };
        break;
    case ToolCheckKind::chrome:
        entry.check = [this] { return _inspectChrome(); };
        break;
    case ToolCheckKind::codeServer:
        entry.check = [this] { return _inspectCodeServer(); };
        break;
    case ToolCheckKind::git:
        entry.check = [this, expectedGitIdentity] { return _inspectGitTool(expectedGitIdentity); };
        break;
    case ToolCheckKind::commandLineTool:
        entry.check = [this] { return _inspectCvCli(); };
        break;
    case ToolCheckKind::editorExtension:
        entry.check = [this] { return _inspectCorvanaExtension(); };
        break;
    case ToolCheckKind::asdf:
        entry.check = [this] { return _inspectAsdf(); };
        break;
    case ToolCheckKind::asdfPlugin:
        entry.check = [this, lookup = m_asdfPluginLookup, row] { return _inspectAsdfPlugin(lookup, row); };
        break;
    case ToolCheckKind::androidSdk:
        entry.check = [this] { return _inspectAndroidSdk(); };
        break;
    case ToolCheckKind::xcodeCommandLineTools:
        entry.check = [this] { return _inspectXcodeCommandLineTools(); };
        break;
    case ToolCheckKind::xcode:
        entry.check = [this] { return _inspectXcode(); };
        break;
    case ToolCheckKind::generic:
        entry.check = [this, row] {
            return _inspectTool(row.category, row.executable, row.installHint, row.installLabel, row.name,
                                row.required);
        };
        break;
    }
    entry.check = [check = std::move(entry.check), platform = m_dependencies.host.platform] {
        return checkMarkedForPlatform(check, platform);
    };
    return entry;
}

QList<ToolCheckEntry> DeveloperWorkspaceService::_sharedToolCheckEntries() {
    QList<ToolCheckEntry> entries;
    for (const auto& row : ToolCatalogue::sharedRows())
        entries.append(_entryFor(row, std::nullopt));
    return entries;
}

QList<ToolCheckEntry>
DeveloperWorkspaceService::_unixToolCheckEntries(std::optional<GitIdentity> expectedGitIdentity) {
    // One asdf lookup per catalogue build, started by the first plug-in check that runs.
    m_asdfPluginLookup = std::make_shared<AsdfPluginLookupCell>([this] { return m_asdf->lookupPlugins(); });
    const auto& rows = ToolCatalogue::rows();
    QList<ToolCheckEntry> entries;
    for (int i = 0; i < 12; ++i)
        entries.append(_entryFor(rows[i], expectedGitIdentity));
    entries.append(_sharedToolCheckEntries());
    for (int i = 23; i < rows.size(); ++i)
        entries.append(_entryFor(rows[i], expectedGitIdentity));
    return entries;
}

QList<ToolCheckEntry>
DeveloperWorkspaceService::_toolCheckEntries(std::optional<GitIdentity> expectedGitIdentity) {
    return _unixToolCheckEntries(std::move(expectedGitIdentity));
}

QCoro::Task<QList<DeveloperToolStatus>>
DeveloperWorkspaceService::_finishToolCheck(QList<DeveloperToolStatus> statuses) {
    auto gated = omitToolsHiddenOnPlatform(co_await _applyMacOsInstallPrerequisites(std::move(statuses)));
    co_await persistToolStatuses(gated);
    co_return gated;
}

QCoro::Task<QList<DeveloperToolStatus>>
DeveloperWorkspaceService::_inspectTools(std::optional<GitIdentity> expectedGitIdentity) {
    return ToolCheckRunner::inspectTools(
        _toolCheckEntries(std::move(expectedGitIdentity)),
        [this](QList<DeveloperToolStatus> statuses) { return _finishToolCheck(std::move(statuses)); });
}

EventStream<ToolCheckProgress>
DeveloperWorkspaceService::inspectToolsWithProgress(std::optional<GitIdentity> expectedGitIdentity) {
    return ToolCheckRunner::inspectToolsWithProgress(
        _toolCheckEntries(std::move(expectedGitIdentity)),
        [this](QList<DeveloperToolStatus> statuses) { return _finishToolCheck(std::move(statuses)); });
}

QCoro::Task<DeveloperToolStatus> DeveloperWorkspaceService::_inspectTool(DeveloperToolCategory category,
                                                                         QString id, QString installHint,
                                                                         QString installLabel, QString name,
                                                                         bool required) const {
    return m_inspector->inspectTool(category, std::move(id), std::move(installHint), std::move(installLabel),
                                    std::move(name), required);
}

QCoro::Task<DeveloperToolStatus> DeveloperWorkspaceService::_inspectDesktopApp(QString id,
                                                                               QString installHint,
                                                                               QString installLabel,
                                                                               QString name) const {
    return m_inspector->inspectDesktopApp(std::move(id), std::move(installHint), std::move(installLabel),
                                          std::move(name));
}

QCoro::Task<DeveloperToolStatus> DeveloperWorkspaceService::_inspectChrome() const {
    return m_inspector->inspectChrome();
}

QCoro::Task<DeveloperToolStatus> DeveloperWorkspaceService::_inspectCodeServer() const {
    return m_inspector->inspectCodeServer();
}

QCoro::Task<DeveloperToolStatus> DeveloperWorkspaceService::_inspectDocker() const {
    return m_inspector->inspectDocker();
}

QCoro::Task<DeveloperToolStatus> DeveloperWorkspaceService::_inspectAsdf() { return m_asdf->inspectAsdf(); }

QCoro::Task<DeveloperToolStatus>
DeveloperWorkspaceService::_inspectAsdfPlugin(std::shared_ptr<AsdfPluginLookupCell> lookup,
                                              ToolCatalogueRow row) {
    if (!lookup)
        lookup = std::make_shared<AsdfPluginLookupCell>([this] { return m_asdf->lookupPlugins(); });
    const AsdfPluginLookup shared = co_await lookup->get();
    co_return co_await m_asdf->inspectAsdfPlugin(shared.asdfFound, row.installHint, shared.installedPlugins,
                                                 row.name, row.pluginName);
}

QCoro::Task<DeveloperToolStatus> DeveloperWorkspaceService::_inspectXcodeCommandLineTools() {
    return m_xcode->inspectXcodeCommandLineTools();
}

QCoro::Task<DeveloperToolStatus> DeveloperWorkspaceService::_inspectXcode() {
    return m_xcode->inspectXcode();
}

QCoro::Task<DeveloperToolStatus> DeveloperWorkspaceService::_inspectAndroidSdk() {
    return m_androidSdk->inspectAndroidSdk();
}

QCoro::Task<QStringList> DeveloperWorkspaceService::loadAsdfPluginVersions(QString pluginName) {
    return m_asdf->loadAsdfPluginVersions(std::move(pluginName));
}

QCoro::Task<QStringList> DeveloperWorkspaceService::loadManagedToolVersions(DeveloperToolStatus status) {
    return m_managedVersions->loadManagedToolVersions(std::move(status));
}

QCoro::Task<QList<DeveloperToolStatus>>
DeveloperWorkspaceService::_applyMacOsInstallPrerequisites(QList<DeveloperToolStatus> statuses) {
    QList<DeveloperToolStatus> normalized;
    normalized.reserve(statuses.size());
    for (const auto& status : std::as_const(statuses))
        normalized.append(_normalizeToolCatalog(status));
    auto gated = co_await m_installSteps->applyMacOsInstallPrerequisites(std::move(normalized));
    co_return gated;
}

QCoro::Task<> DeveloperWorkspaceService::persistToolStatuses(QList<DeveloperToolStatus> statuses) {
    return m_toolStatusCache->persistToolStatuses(std::move(statuses));
}
