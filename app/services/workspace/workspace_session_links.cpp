#include "services/workspace/workspace_session_links.h"

#include "services/session/auth_session_service.h"

namespace {
QCoro::Task<> refreshProjectsOf(AuthSessionService& session) {
    co_await session.refreshProjectsForSelectedOrganization();
}
} // namespace

void linkWorkspaceToSession(DeveloperWorkspaceService::Dependencies& dependencies,
                            std::function<AuthSessionService&()> session) {
    dependencies.gitlabSession.backendUrl = [session] { return session().backendUrl(); };
    dependencies.gitlabSession.accessToken = [session] { return session().accessToken(); };
    dependencies.cloneSession.refreshProjects = [session] { return refreshProjectsOf(session()); };
    dependencies.cloneSession.backendProjects = [session] { return session().projects(); };
    dependencies.cloneSession.fetchCloneRepositories = [session](QString projectId) {
        return session().fetchProjectCloneRepositories(std::move(projectId));
    };
}
