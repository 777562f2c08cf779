/*
 * Both lists get the install gates first and lose hidden tools last. A full check starts in
 * inspectTools, which passes this object to the runner as finisher, and finishToolCheck stores the
 * result. prepareToolList adds the platform marks in between and writes nothing.
 */
#include "services/workspace/workspace_tool_lists.h"

#include "services/install/install_step_resolver.h"
#include "services/tools/tool_checks.h"
#include "services/tools/tool_platform_availability.h"
#include "services/tools/tool_status_cache.h"

WorkspaceToolLists::WorkspaceToolLists(ToolChecks& checks, InstallStepResolver& installSteps,
                                       ToolStatusCache& cache, HostPlatform platform)
    : m_checks(checks), m_installSteps(installSteps), m_cache(cache), m_platform(platform) {}

QCoro::Task<QList<DeveloperToolStatus>>
WorkspaceToolLists::inspectTools(std::optional<GitIdentity> expectedGitIdentity) {
    // The task is handed on without being awaited here, so this object must outlive it.
    return ToolCheckRunner::inspectTools(m_checks.entries(std::move(expectedGitIdentity)), this);
}

QCoro::Task<QList<DeveloperToolStatus>>
WorkspaceToolLists::finishToolCheck(QList<DeveloperToolStatus> statuses) {
    auto gated = omitToolsHiddenOnPlatform(
        co_await m_installSteps.applyMacOsInstallPrerequisites(std::move(statuses)));
    // Stored after gating and hiding, so the cache gets the same list as the caller; an exception
    // here reaches the caller in place of the list.
    co_await m_cache.persistToolStatuses(gated);
    co_return gated;
}

QCoro::Task<QList<DeveloperToolStatus>>
WorkspaceToolLists::prepareToolList(QList<DeveloperToolStatus> statuses) {
    const auto gated = co_await m_installSteps.applyMacOsInstallPrerequisites(std::move(statuses));
    // Statuses stored by an older version lack the platform's marks.
    QList<DeveloperToolStatus> visible =
        omitToolsHiddenOnPlatform(markToolsUnavailableOnPlatform(gated, m_platform));
    co_return visible;
}
