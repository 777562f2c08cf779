#pragma once

#include <QCoroTask>

class AppUpdateService;
class AppVersionCheckService;
class AuthSessionService;
class DeveloperWorkspaceService;
class ScreenServiceHooks;
class WorkspaceContextService;

// What the start-up sequence asks of the services. The production set (made in
// screens/screen_registration.cpp) looks each one up only when the sequence reaches it, so what
// the first frame does not need is still made after it.
class StartupScreenServices {
public:
    virtual ~StartupScreenServices() = default;

    // Start-up's own steps after the first frame, which go before the sequence.
    virtual QCoro::Task<> afterFirstFrame() = 0;
    virtual AuthSessionService& session() = 0;
    virtual AppVersionCheckService& versionCheck() = 0;
    virtual WorkspaceContextService& workspaceContext() = 0;
    // The stored tool statuses, the tool check that stores its result, the workspace defaults
    // and the snapshot.
    virtual DeveloperWorkspaceService& workspace() = 0;
    virtual ScreenServiceHooks& hooks() = 0;
    virtual AppUpdateService& appUpdates() = 0;
};
