#include "support/workspace_fixture.h"

#include "support/in_memory_preferences.h"
#include "support/manual_clock.h"
#include "system/http_client.h"
#include "system/process_runner.h"

DeveloperWorkspaceService::Dependencies workspaceTestDependencies(SystemPaths paths, HostInfo host) {
    DeveloperWorkspaceService::Dependencies dependencies;
    auto runner = std::make_shared<ProcessRunner>(host.environment);
    auto preferences = std::make_shared<InMemoryPreferences>();
    auto clock = std::make_shared<ManualClock>();
    // Last, so that it is released first: the requests it ends resume while the rest is here.
    auto http = std::make_shared<HttpClient>();
    dependencies.processRunner = runner.get();
    dependencies.preferences = preferences.get();
    dependencies.clock = clock.get();
    dependencies.httpClient = http.get();
    dependencies.paths = std::move(paths);
    dependencies.host = std::move(host);
    dependencies.owned = {runner, preferences, clock, http};
    return dependencies;
}
