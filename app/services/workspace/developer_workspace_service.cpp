#include "services/workspace/developer_workspace_service.h"

#include "services/cli/corvana_extension_tool.h"
#include "services/cli/cv_cli_tool.h"
#include "services/install/install_step_resolver.h"
#include "services/install/macos_install_step_runner.h"
#include "services/install/macos_privileged_shell_service.h"
#include "services/install/shell_script_runner.h"
#include "services/install/tool_install_sessions.h"
#include "services/tools/tool_catalogue.h"
#include "services/tools/tool_check_runner.h"
#include "services/tools/tool_checks.h"
#include "services/tools/tool_platform_availability.h"
#include "services/tools/tool_status_cache.h"
#include "services/tools/tool_status_refresher.h"
#include "services/updates/cv_cli_version_check_service.h"
#include "services/updates/vscode_plugin_version_check_service.h"
#include "services/workspace/default_project_tool_settings.h"
#include "services/workspace/project_last_opened_store.h"
#include "services/workspace/project_launcher.h"
#include "services/workspace/workspace_root_settings.h"
#include "utils/mac_os_icloud_path.h"

#include <stdexcept>

DeveloperWorkspaceService::DeveloperWorkspaceService(Dependencies dependencies, QObject* parent)
    : DeveloperWorkspaceService(std::move(dependencies), Limits(), parent) {}

DeveloperWorkspaceService::DeveloperWorkspaceService(Dependencies dependencies, Limits limits,
                                                     QObject* parent)
    : QObject(parent), m_dependencies(std::move(dependencies)), m_limits(limits) {
    // Every caller hands over what the service reaches; a missing one is a wiring mistake.
    Q_ASSERT(m_dependencies.preferences && m_dependencies.processRunner && m_dependencies.clock &&
             m_dependencies.httpClient);
    if (!m_dependencies.preferences || !m_dependencies.processRunner || !m_dependencies.clock ||
        !m_dependencies.httpClient)
        throw std::invalid_argument(
            "DeveloperWorkspaceService needs preferences, a process runner, a clock and an HTTP client");
    m_checks = std::make_unique<ToolChecks>(
        *m_dependencies.processRunner, m_dependencies.paths, m_dependencies.host,
        ToolChecks::Limits{m_limits.commandTimeout, m_limits.dockerDaemonTimeout});
    _makeWorkspaceHelpers();
    // The command-line tool and the extension first: installs of editors hand over to them.
    _makeCliHelpers();
    _makeInstallHelpers();
    _makeGitHelpers();
    _makeCloneHelpers();
    m_checks->setDomainChecks({m_git.get(), m_cvCli.get(), m_extension.get()});
}

DeveloperWorkspaceService::~DeveloperWorkspaceService() {
    // A client handed over ends the requests still waiting, and their coroutines resume at once:
    // the helpers they belong to (GitLab access, version checks, install steps) must all still
    // be here then, so what was handed over goes first, the last one first.
    while (!m_dependencies.owned.empty())
        m_dependencies.owned.pop_back();
}

// Tool catalogue and checks -------------------------------------------------------------------

QList<ToolCheckEntry>
DeveloperWorkspaceService::toolCheckEntries(std::optional<GitIdentity> expectedGitIdentity) {
    return m_checks->entries(std::move(expectedGitIdentity));
}

QCoro::Task<QList<DeveloperToolStatus>>
DeveloperWorkspaceService::finishToolCheck(QList<DeveloperToolStatus> statuses) {
    auto gated = omitToolsHiddenOnPlatform(
        co_await m_installSteps->applyMacOsInstallPrerequisites(std::move(statuses)));
    co_await persistToolStatuses(gated);
    co_return gated;
}

QCoro::Task<QList<DeveloperToolStatus>>
DeveloperWorkspaceService::inspectTools(std::optional<GitIdentity> expectedGitIdentity) {
    return ToolCheckRunner::inspectTools(m_checks->entries(std::move(expectedGitIdentity)), this);
}

EventStream<ToolCheckProgress>
DeveloperWorkspaceService::inspectToolsWithProgress(std::optional<GitIdentity> expectedGitIdentity) {
    return ToolCheckRunner::inspectToolsWithProgress(m_checks->entries(std::move(expectedGitIdentity)), this);
}

QCoro::Task<QStringList> DeveloperWorkspaceService::loadManagedToolVersions(DeveloperToolStatus status) {
    return m_checks->loadManagedToolVersions(std::move(status));
}

QCoro::Task<> DeveloperWorkspaceService::persistToolStatuses(QList<DeveloperToolStatus> statuses) {
    return m_toolStatusCache->persistToolStatuses(std::move(statuses));
}
