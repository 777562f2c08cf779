#include "screen_service_hooks.h"

#include "services/workspace/developer_workspace_service.h"
#include "services/workspace/editor_trust_settings_service.h"

ScreenServiceHooksDefault::ScreenServiceHooksDefault(DeveloperWorkspaceService& workspace, QObject* parent)
    : ScreenServiceHooks(parent), m_workspace(workspace) {}

QCoro::Task<ScreenServiceHooks::ToolList> ScreenServiceHooksDefault::autoInstallCvCliIfNeeded(ToolList tools) {
    co_return tools;
}

QCoro::Task<ScreenServiceHooks::ToolList> ScreenServiceHooksDefault::autoConfigureGitIfNeeded(QString, QString,
                                                                                             QString, ToolList tools) {
    co_return tools;
}

QCoro::Task<> ScreenServiceHooksDefault::ensureEditorTrust() {
    EditorTrustSettingsService editorTrust(m_workspace.paths().home(), m_workspace.host().platform);
    co_await editorTrust.ensureConfigured();
}

QCoro::Task<> ScreenServiceHooksDefault::startWorkspaceAgent(std::optional<DeveloperWorkspaceSnapshot>) { co_return; }

void ScreenServiceHooksDefault::updateWorkspaceAgentSnapshot(const DeveloperWorkspaceSnapshot&) {}
