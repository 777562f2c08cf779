#pragma once

#include "services/workspace/developer_workspace_service.h"

#include <functional>

class AuthSessionService;

// Fills the workspace's view of the signed-in session: the backend address and token of GitLab
// requests, and the clone's project list and plans. `session` is asked at each use, so a session
// made only when first needed is the one that answers.
void linkWorkspaceToSession(DeveloperWorkspaceService::Dependencies& dependencies,
                            std::function<AuthSessionService&()> session);
