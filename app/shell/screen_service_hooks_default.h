#pragma once

#include "shell/screen_service_hooks.h"

class DeveloperWorkspaceService;
class ToolInstallQueueService;
class WorkspaceAgentService;

// The production hooks over the real services: the workspace facade for the command-line tool's
// install and the git set-up, which store their tool statuses, and for the machine's paths.
class ScreenServiceHooksDefault final : public ScreenServiceHooks {
    Q_OBJECT
public:
    ScreenServiceHooksDefault(DeveloperWorkspaceService& workspace, WorkspaceAgentService& agent,
                              ToolInstallQueueService& queue, QObject* parent = nullptr);

    QCoro::Task<ToolList> autoInstallCvCliIfNeeded(ToolList tools) override;
    QCoro::Task<ToolList> autoConfigureGitIfNeeded(QString email, QString accountLabel, QString name,
                                                   ToolList tools) override;
    QCoro::Task<> ensureEditorTrust() override;
    QCoro::Task<> startWorkspaceAgent(std::optional<DeveloperWorkspaceSnapshot> snapshot) override;
    void updateWorkspaceAgentSnapshot(const DeveloperWorkspaceSnapshot& snapshot) override;
    int activeInstallCount() const override;
    bool hasFailedInstallTasks() const override;

private:
    DeveloperWorkspaceService& m_workspace;
    WorkspaceAgentService& m_agent;
    ToolInstallQueueService& m_queue;
};
