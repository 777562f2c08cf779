#pragma once

#include "models/developer_tool_status.h"
#include "models/git_identity.h"

#include <QCoroTask>
#include <QList>
#include <optional>

// The full tool check and the gates every other tool list passes before views show it. The
// workspace service answers, as it owns the install gates; tests answer with a fake.
class ToolListChecks {
public:
    virtual ~ToolListChecks() = default;
    // Checks every catalogue tool; the list comes back gated, filtered and stored.
    virtual QCoro::Task<QList<DeveloperToolStatus>>
    inspectTools(std::optional<GitIdentity> expectedGitIdentity) = 0;
    // The install gates and the platform filter, applied to reused or stored statuses.
    virtual QCoro::Task<QList<DeveloperToolStatus>> prepareToolList(QList<DeveloperToolStatus> statuses) = 0;

protected:
    ToolListChecks() = default;
    ToolListChecks(const ToolListChecks&) = default;
    ToolListChecks& operator=(const ToolListChecks&) = default;
};
