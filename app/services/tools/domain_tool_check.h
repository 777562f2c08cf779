#pragma once

#include "models/developer_tool_status.h"
#include "models/git_identity.h"

#include <QCoroTask>
#include <optional>

// The check of a catalogue tool that a domain built on the tool lookups owns: git (git/), the
// command-line tool and the editor extension (cli/). ToolChecks asks through this, so tools/
// includes none of the domains above it; the workspace hands the implementations over once they
// exist. Tests answer with a fake.
class DomainToolCheck {
public:
    virtual ~DomainToolCheck() = default;
    // The tool's status. `expectedGitIdentity` is the identity the catalogue build expects; only
    // git's check compares with it.
    virtual QCoro::Task<DeveloperToolStatus>
    inspectCatalogueTool(std::optional<GitIdentity> expectedGitIdentity) = 0;

protected:
    DomainToolCheck() = default;
    DomainToolCheck(const DomainToolCheck&) = default;
    DomainToolCheck& operator=(const DomainToolCheck&) = default;
};
