/*
 * Passes every hook on to the workspace, the agent or the install queue, held as plain references,
 * so all three must outlive this object. Nothing is cached here: the install counts are read from
 * the queue on each call, and the queue's change signal tells listeners when to ask again.
 */
#include "shell/screen_service_hooks_default.h"

#include "services/install/tool_install_queue_service.h"
#include "services/remote/workspace_agent_service.h"
#include "services/workspace/developer_workspace_service.h"
#include "services/workspace/editor_trust_settings_service.h"

ScreenServiceHooksDefault::ScreenServiceHooksDefault(DeveloperWorkspaceService& workspace,
                                                     WorkspaceAgentService& agent,
                                                     ToolInstallQueueService& queue, QObject* parent)
    : ScreenServiceHooks(parent), m_workspace(workspace), m_agent(agent), m_queue(queue) {
    // Signal to signal, with no slot between; Qt drops the connection when either object is
    // destroyed.
    connect(&queue, &ToolInstallQueueService::changed, this, &ScreenServiceHooks::installQueueChanged);
}

QCoro::Task<ScreenServiceHooks::ToolList>
ScreenServiceHooksDefault::autoInstallCvCliIfNeeded(ToolList tools) {
    ToolList result = co_await m_workspace.autoInstallCvCliIfNeeded(std::move(tools));
    co_return result;
}

QCoro::Task<ScreenServiceHooks::ToolList>
ScreenServiceHooksDefault::autoConfigureGitIfNeeded(QString email, QString accountLabel, QString name,
                                                    ToolList tools) {
    ToolList result = co_await m_workspace.autoConfigureGitIfNeeded(std::move(email), std::move(accountLabel),
                                                                    std::move(name), std::move(tools));
    co_return result;
}

QCoro::Task<> ScreenServiceHooksDefault::ensureEditorTrust() {
    // A local of the coroutine lives in its frame, so the service stays valid while
    // ensureConfigured() is suspended and goes away when this task ends.
    EditorTrustSettingsService editorTrust(m_workspace.paths().home(), m_workspace.host().platform);
    co_await editorTrust.ensureConfigured();
}

QCoro::Task<>
ScreenServiceHooksDefault::startWorkspaceAgent(std::optional<DeveloperWorkspaceSnapshot> snapshot) {
    // The by-value parameter belongs to this coroutine's frame, so moving it on leaves the
    // caller's snapshot untouched.
    co_await m_agent.startIfNeeded(std::move(snapshot));
}

void ScreenServiceHooksDefault::updateWorkspaceAgentSnapshot(const DeveloperWorkspaceSnapshot& snapshot) {
    m_agent.updateLocalSnapshot(snapshot);
}

int ScreenServiceHooksDefault::activeInstallCount() const { return m_queue.activeCount(); }
bool ScreenServiceHooksDefault::hasFailedInstallTasks() const { return m_queue.hasFailedTasks(); }
