// Project cloning: the clone domain's service, wired to this facade's session view, tool
// lookup, GitLab configuration, shell scripts and git hooks.
#include "services/workspace/developer_workspace_service.h"

#include "generated/localizations/app_localizations.h"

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
    clone.commandExists = [this](QString command) { return _commandExists(std::move(command)); };
    clone.gitlabConfig = [this] { return ensureGitlabPublicConfigLoaded(); };
    clone.scripts = m_shellScripts.get();
    clone.ensureWorkspaceGitHooksConfigured = [this] { return ensureWorkspaceGitHooksConfigured(); };
    m_clone = std::make_unique<ProjectCloneService>(std::move(clone));
}

ToolInstallSession
DeveloperWorkspaceService::cloneProjectGroup(WorkspaceProject project, QString token,
                                             std::shared_ptr<const AppLocalizations> catalogue) {
    return m_clone->cloneProjectGroup(std::move(project), std::move(token), std::move(catalogue));
}
