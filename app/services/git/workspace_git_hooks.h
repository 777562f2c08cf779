#pragma once

#include <QCoroTask>

// The platform's git hooks on every repository of the workspace (GitSetupService); tests record
// the calls.
class WorkspaceGitHooks {
public:
    virtual ~WorkspaceGitHooks() = default;
    // Nothing without git.
    virtual QCoro::Task<> ensureWorkspaceGitHooksConfigured() = 0;

protected:
    WorkspaceGitHooks() = default;
    WorkspaceGitHooks(const WorkspaceGitHooks&) = default;
    WorkspaceGitHooks& operator=(const WorkspaceGitHooks&) = default;
};
