// Project cloning: the clone domain's service, wired to this facade's session view, tool
// lookup, GitLab configuration, shell scripts, git hooks, command-line tool and editor extension.
#include "services/workspace/developer_workspace_service.h"

#include "generated/localizations/app_localizations.h"
#include "services/cli/corvana_extension_tool.h"
#include "services/cli/cv_cli_tool.h"
#include "services/tools/executable_resolver.h"
#include "services/tools/tool_checks.h"
#include "services/workspace/workspace_root_settings.h"

void DeveloperWorkspaceService::_makeCloneHelpers() {
    ProjectCloneService::Dependencies clone;
    clone.session = m_dependencies.cloneSession;
    if (!clone.session.refreshProjects)
        clone.session.refreshProjects = []() -> QCoro::Task<> { co_return; };
    if (!clone.session.backendProjects)
        clone.session.backendProjects = [] { return QList<UserProject>(); };
    if (!clone.session.fetchCloneRepositories) {
        clone.session.fetchCloneRepositories = [](QString) -> QCoro::Task<ProjectCloneRepositoriesPayload> {
            // The co_return below is never reached, but it makes the lambda a coroutine. The
            // exception therefore travels in the task and surfaces where it is awaited, not at the
            // call.
            throw std::runtime_error("no signed-in session");
            co_return ProjectCloneRepositoriesPayload{};
        };
    }
    clone.workspaceRoot = m_root.get();
    clone.executables = &m_checks->executables();
    clone.gitlab = &m_git->gitlab();
    clone.scripts = m_shellScripts.get();
    clone.gitHooks = m_git.get();
    clone.cvCli = m_cvCli.get();
    clone.editorExtension = &m_extension->extensionService();
    m_clone = std::make_unique<ProjectCloneService>(std::move(clone));
}

ToolInstallSession
DeveloperWorkspaceService::cloneProjectGroup(WorkspaceProject project, QString token,
                                             std::shared_ptr<const AppLocalizations> catalogue) {
    return m_clone->cloneProjectGroup(std::move(project), std::move(token), std::move(catalogue));
}
