#include "services/workspace/workspace_session_links.h"

#include "services/session/auth_session_service.h"
#include "services/session/platform_backend_client.h"

namespace {
QCoro::Task<> refreshProjectsOf(AuthSessionService& session) {
    co_await session.refreshProjectsForSelectedOrganization();
}
} // namespace

void linkWorkspaceToSession(DeveloperWorkspaceService::Dependencies& dependencies,
                            std::function<AuthSessionService&()> session,
                            std::function<PlatformBackendClient&()> backend) {
    dependencies.gitlabSession.backendUrl = [session] { return session().backendUrl(); };
    dependencies.gitlabSession.accessToken = [session] { return session().accessToken(); };
    dependencies.cloneSession.refreshProjects = [session] { return refreshProjectsOf(session()); };
    dependencies.cloneSession.backendProjects = [session] { return session().projects(); };
    dependencies.cloneSession.fetchCloneRepositories = [backend](QString projectId) {
        return backend().fetchProjectCloneRepositories(std::move(projectId));
    };
}
