#pragma once

#include "services/tools/tool_check_runner.h"
#include "services/tools/tool_list_checks.h"
#include "system/host_info.h"

class InstallStepResolver;
class ToolChecks;
class ToolStatusCache;

// What every tool list passes before views show it: the install gates of this machine, the
// platform's marks and hidden tools; a full check's list is stored as well. The refresh, the
// snapshot and the checks with progress take it as their tool lists and finisher.
class WorkspaceToolLists final : public ToolListChecks, public ToolCheckFinisher {
public:
    WorkspaceToolLists(ToolChecks& checks, InstallStepResolver& installSteps, ToolStatusCache& cache,
                       HostPlatform platform);

    QCoro::Task<QList<DeveloperToolStatus>>
    inspectTools(std::optional<GitIdentity> expectedGitIdentity) override;
    // Install gates, hidden tools and storing: what every full check does with its list.
    QCoro::Task<QList<DeveloperToolStatus>> finishToolCheck(QList<DeveloperToolStatus> statuses) override;
    // The snapshot's tool list as views show it: install gates, platform marks, hidden tools.
    QCoro::Task<QList<DeveloperToolStatus>> prepareToolList(QList<DeveloperToolStatus> statuses) override;

private:
    ToolChecks& m_checks;
    InstallStepResolver& m_installSteps;
    ToolStatusCache& m_cache;
    HostPlatform m_platform;
};
