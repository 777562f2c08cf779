#pragma once

#include "services/workspace/developer_workspace_service.h"

#include <functional>

class AuthSessionService;
class PlatformBackendClient;

// Fills the workspace's view of the signed-in session: the backend address and token of GitLab
// requests, and the clone's project list and plans (from the session's backend client). Both are
// asked at each use, so a session made only when first needed is the one that answers.
void linkWorkspaceToSession(DeveloperWorkspaceService::Dependencies& dependencies,
                            std::function<AuthSessionService&()> session,
                            std::function<PlatformBackendClient&()> backend);
