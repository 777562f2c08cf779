#include "services/cli/corvana_extension_tool.h"
#include "services/install/install_step_resolver.h"
#include "services/install/macos_install_step_runner.h"
#include "services/install/macos_privileged_shell_service.h"
#include "services/install/shell_script_runner.h"
#include "services/install/tool_install_sessions.h"
#include "services/install/tool_install_step_provider.h"
#include "services/tools/executable_resolver.h"
#include "services/tools/tool_checks.h"
#include "services/workspace/developer_workspace_service.h"
#include "system/http_client.h"
#include "system/process_runner.h"

// Installing and removing tools: the helpers of the install domain, wired to this service's
// executable lookup and tool checks.
void DeveloperWorkspaceService::_makeInstallHelpers() {
    const ProcessRunner& runner = *m_dependencies.processRunner;
    m_shellScripts = std::make_unique<ShellScriptRunner>(runner);
    m_privilegedShell =
        std::make_unique<MacOsPrivilegedShellService>(runner, m_dependencies.paths, m_dependencies.host);
    // The step tables of every tool, unless the caller (or the command-line tool's wiring,
    // which adds its own steps) has given them already.
    if (!m_dependencies.installSteps)
        m_dependencies.installSteps =
            ToolInstallStepProvider::forMachine(m_dependencies.host.platform, m_dependencies.paths);
    m_installSteps = std::make_unique<InstallStepResolver>(
        m_dependencies.host.platform, m_checks->executables(), m_dependencies.installSteps);

    MacOsInstallStepRunner::Dependencies steps;
    steps.scripts = m_shellScripts.get();
    steps.privileged = m_privilegedShell.get();
    steps.http = m_dependencies.httpClient;
    steps.clock = m_dependencies.clock;
    steps.paths = m_dependencies.paths;
    steps.host = m_dependencies.host;
    steps.homebrewInstaller = HomebrewInstallerPin::fromBuildSettings();
    m_privilegedSteps = std::make_unique<MacOsInstallStepRunner>(std::move(steps));

    ToolInstallSessions::Dependencies sessions;
    sessions.resolver = m_installSteps.get();
    sessions.scripts = m_shellScripts.get();
    sessions.privilegedSteps = m_privilegedSteps.get();
    sessions.installedCheck = m_checks.get();
    // An editor's install ends with the extension; removing the extension is its own session.
    sessions.editorExtension = m_extension.get();
    m_installSessions = std::make_unique<ToolInstallSessions>(std::move(sessions));
}

ToolInstallSession DeveloperWorkspaceService::installTool(const QString& executable) {
    return m_installSessions->installTool(executable);
}

ToolInstallSession DeveloperWorkspaceService::uninstallTool(const QString& executable) {
    return m_installSessions->uninstallTool(executable);
}

bool DeveloperWorkspaceService::supportsToolUninstall(const QString& executable) const {
    return m_installSessions->supportsToolUninstall(executable);
}

QCoro::Task<bool> DeveloperWorkspaceService::openManualHomebrewInstallTerminal() {
    const bool opened = co_await m_privilegedShell->openManualHomebrewInstallTerminal();
    co_return opened;
}
