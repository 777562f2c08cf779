// Project cloning: the clone domain's service, wired to this facade's session view, tool
// lookup, GitLab configuration, shell scripts, git hooks, command-line tool and editor extension.
#include "services/workspace/developer_workspace_service.h"

#include "generated/localizations/app_localizations.h"
#include "services/cli/corvana_extension_tool.h"
#include "services/cli/cv_cli_tool.h"
#include "services/tools/executable_resolver.h"
#include "services/tools/tool_checks.h"

namespace {
// Every editor found gets the extension; each editor's line goes to `onProgress`, and the clone
// goes on whatever the outcome.
QCoro::Task<> installExtensionInEditors(const CorvanaExtensionService& extension,
                                        ProjectCloneService::Log onProgress) {
    const std::optional<QStringList> everyEditor;
    co_await extension.installInAvailableEditors(everyEditor, false, std::move(onProgress));
}
} // namespace

void DeveloperWorkspaceService::_makeCloneHelpers() {
    ProjectCloneService::Dependencies clone;
    clone.session = m_dependencies.cloneSession;
    if (!clone.session.refreshProjects)
        clone.session.refreshProjects = []() -> QCoro::Task<> { co_return; };
    if (!clone.session.backendProjects)
        clone.session.backendProjects = [] { return QList<UserProject>(); };
    if (!clone.session.fetchCloneRepositories) {
        clone.session.fetchCloneRepositories = [](QString) -> QCoro::Task<ProjectCloneRepositoriesPayload> {
            throw std::runtime_error("no signed-in session");
            co_return ProjectCloneRepositoriesPayload{};
        };
    }
    clone.isWorkspaceRootICloudSynced = [this] { return isWorkspaceRootICloudSynced(); };
    clone.executables = &m_checks->executables();
    clone.gitlabConfig = [this] { return ensureGitlabPublicConfigLoaded(); };
    clone.scripts = m_shellScripts.get();
    clone.ensureWorkspaceGitHooksConfigured = [this] { return ensureWorkspaceGitHooksConfigured(); };
    clone.ensureCvCliInstalled = [this](ProjectCloneService::Log log,
                                        ProjectCloneService::ShouldCancel shouldCancel) {
        return m_cvCli->ensureCvCliInstalled(std::move(log), std::move(shouldCancel));
    };
    clone.ensureAgentPluginInstalled = [this](ProjectCloneService::Log log) {
        return m_cvCli->ensureAgentPluginInstalled(std::move(log));
    };
    clone.installInAvailableEditors = [this](ProjectCloneService::Log onProgress) {
        return installExtensionInEditors(m_extension->extensionService(), std::move(onProgress));
    };
    m_clone = std::make_unique<ProjectCloneService>(std::move(clone));
}

ToolInstallSession
DeveloperWorkspaceService::cloneProjectGroup(WorkspaceProject project, QString token,
                                             std::shared_ptr<const AppLocalizations> catalogue) {
    return m_clone->cloneProjectGroup(std::move(project), std::move(token), std::move(catalogue));
}
