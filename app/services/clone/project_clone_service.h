#pragma once

#include "models/auth_models.h"
#include "models/project_clone_repositories_payload.h"
#include "models/tool_install_session.h"
#include "models/workspace_project.h"
#include "services/cli/cv_cli_setup.h"
#include "services/cli/editor_extension_rollout.h"
#include "services/clone/workspace_root_sync_check.h"
#include "services/git/gitlab_config_source.h"
#include "services/git/gitlab_models.h"
#include "services/git/workspace_git_hooks.h"
#include "services/tools/tool_executables.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <functional>
#include <memory>

class AppLocalizations;
class InstallSessionRun;
class ShellScriptRunner;

// Brings a whole platform project onto this computer: clones or updates every repository of
// its clone plan into the project folder, then installs the pinned tool versions, the
// command-line tool with its hooks, the local configuration links and the editor extension.
// Every row (repository or follow-up step) travels with each progress event.
class ProjectCloneService {
public:
    using Log = std::function<void(const QString& line)>;
    using ShouldCancel = std::function<bool()>;

    // The signed-in session: its project list (refreshed first) and the clone plan.
    struct Session {
        std::function<QCoro::Task<>()> refreshProjects;
        std::function<QList<UserProject>()> backendProjects;
        // Throws BackendRequestException for an answer the backend refused.
        std::function<QCoro::Task<ProjectCloneRepositoriesPayload>(QString projectId)> fetchCloneRepositories;
    };

    struct Dependencies {
        Session session;
        // A workspace folder in iCloud refuses the clone; none counts as outside iCloud.
        const WorkspaceRootSyncCheck* workspaceRoot = nullptr;
        // Finds git.
        ToolExecutables* executables = nullptr;
        GitlabConfigSource* gitlab = nullptr;
        const ShellScriptRunner* scripts = nullptr;
        // The follow-up steps; an unset one counts as unavailable (the command-line tool as not
        // installed, the others as nothing to do).
        const CvCliSetup* cvCli = nullptr;
        WorkspaceGitHooks* gitHooks = nullptr;
        // Every editor found gets the extension; the clone goes on whatever the outcome.
        const EditorExtensionRollout* editorExtension = nullptr;
    };

    explicit ProjectCloneService(Dependencies dependencies);

    // Running from the moment of the call. `token` is only checked to be there: git takes the
    // token from its credential helper, never from the script.
    ToolInstallSession cloneProjectGroup(WorkspaceProject project, QString token,
                                         std::shared_ptr<const AppLocalizations> catalogue) const;

private:
    struct Run;
    static QCoro::Task<> execute(std::shared_ptr<Run> state, std::shared_ptr<InstallSessionRun> run);
    static QCoro::Task<> cloneAndPrepare(std::shared_ptr<Run> state, std::shared_ptr<InstallSessionRun> run);
    static QCoro::Task<int> runCloneScript(std::shared_ptr<Run> state, std::shared_ptr<InstallSessionRun> run,
                                           ProjectCloneRepositoriesPayload plan, QString groupPath);
    static QCoro::Task<int> runFollowUps(std::shared_ptr<Run> state, std::shared_ptr<InstallSessionRun> run,
                                         int result);

    std::shared_ptr<const Dependencies> m_dependencies;
};
