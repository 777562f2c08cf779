// The workspace service's side of the platform command-line tool and the editor extension.
#include "services/workspace/developer_workspace_service.h"

#include "services/cli/corvana_extension_tool.h"
#include "services/cli/cv_cli_install_steps.h"
#include "services/cli/cv_cli_tool.h"
#include "services/install/tool_install_step_provider.h"
#include "services/tools/tool_checks.h"
#include "services/tools/tool_inspector.h"
#include "services/tools/tool_status_cache.h"
#include "services/updates/cv_cli_version_check_service.h"
#include "services/updates/vscode_plugin_version_check_service.h"
#include "system/http_client.h"
#include "utils/compile_time_env.h"

namespace {
// The version checks share the service's client without owning it.
std::shared_ptr<HttpClient> borrowed(HttpClient* client) {
    return std::shared_ptr<HttpClient>(client, [](HttpClient*) {});
}
} // namespace

void DeveloperWorkspaceService::_makeCliHelpers() {
    HttpClient* http = m_dependencies.httpClient;
    const PlatformDownloadAddresses addresses = m_dependencies.downloadAddresses.withProductionDefaults();
    m_cvCliVersionCheck = std::make_unique<CvCliVersionCheckService>(
        borrowed(http), CvCliVersionCheckService::Limits{}, addresses.cvCliManifest);
    m_extensionVersionCheck = std::make_unique<VscodePluginVersionCheckService>(
        borrowed(http), VscodePluginVersionCheckService::Limits{}, addresses.extensionManifest);

    CvCliTool::Dependencies cli;
    cli.commands = &m_checks->commands();
    cli.runner = m_dependencies.processRunner;
    cli.versionCheck = m_cvCliVersionCheck.get();
    cli.paths = m_dependencies.paths;
    cli.environment = m_dependencies.host.environment;
    cli.accountShell = m_dependencies.host.accountShell;
    // The tool is neither Chrome nor a desktop app, so the plain lookup is the whole answer.
    cli.executables = &m_checks->executables();
    cli.installTool = [this](QString id) { return installTool(id); };
    cli.statusStore = m_toolStatusCache.get();
    cli.manifestUri = addresses.cvCliManifest;
    cli.homepage = addresses.homepage;
    m_cvCli = std::make_unique<CvCliTool>(std::move(cli), CvCliTool::Limits{});

    CorvanaExtensionService::Dependencies extension;
    extension.runner = m_dependencies.processRunner;
    extension.http = http;
    extension.paths = m_dependencies.paths;
    extension.manifestUri = addresses.extensionManifest;
    extension.homepage = addresses.homepage;
    extension.codeServer = m_dependencies.codeServerControls;
    m_extension =
        std::make_unique<CorvanaExtensionTool>(std::move(extension), optionalEnvString().value_or(QString()),
                                               *m_extensionVersionCheck, CorvanaExtensionService::Limits{});

    // The step tables of every tool, with the command-line tool's own steps: its install, the
    // PATH block that other installs into $HOME/.local/bin share, and its update path.
    if (!m_dependencies.installSteps) {
        ToolInstallSteps::Options options;
        options.localBinPathFunctions = [] { return CvCliInstallSteps::shellPathFunctions(); };
        options.cvCliInstallationSteps = [this] { return m_cvCli->unixInstallationSteps(); };
        m_dependencies.installSteps = ToolInstallStepProvider::forMachine(
            m_dependencies.host.platform, m_dependencies.paths, std::move(options), m_cvCli.get());
    }
}

QCoro::Task<QList<DeveloperToolStatus>>
DeveloperWorkspaceService::autoInstallCvCliIfNeeded(QList<DeveloperToolStatus> tools) {
    return m_cvCli->autoInstallCvCliIfNeeded(std::move(tools));
}

ToolInstallSession DeveloperWorkspaceService::installCorvanaExtension(bool forceReinstall) {
    return m_extension->installCorvanaExtension(forceReinstall);
}
