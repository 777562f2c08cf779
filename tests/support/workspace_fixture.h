#pragma once

#include "services/workspace/developer_workspace_service.h"

// DeveloperWorkspaceService's dependencies for a test: a runner over the host's environment,
// in-memory preferences, a manual clock and an HTTP client, each made for that one service and
// released with it. A test that looks at one of them, or shares it between services, sets its
// own in its place; the rest stays as given here.
DeveloperWorkspaceService::Dependencies workspaceTestDependencies(SystemPaths paths, HostInfo host);
