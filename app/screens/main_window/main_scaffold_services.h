#pragma once

#include <memory>

class AuthSessionService;
class DevSetupServices;
class DeveloperComputerService;
class DeveloperWorkspaceService;
class PlatformBackendClient;
class PlatformDeepLinkService;
class ProjectsSectionServices;
class RemoteDevelopmentConfigService;
class RemoteDevelopmentSectionServices;
class ScreenServiceHooks;

// What the main window asks of the services, and the services of the sections it makes.
// The production set is made in screens/screen_registration.cpp.
class MainScaffoldServices {
public:
    virtual ~MainScaffoldServices() = default;

    virtual AuthSessionService& session() = 0;
    virtual PlatformBackendClient& backend() = 0;
    // The snapshot, the stored tool statuses and their full re-check.
    virtual DeveloperWorkspaceService& workspace() = 0;
    virtual ScreenServiceHooks& hooks() = 0;
    // None where no computer service is registered (screen tests of the window).
    virtual DeveloperComputerService* computer() = 0;
    // None where remote development is not registered (screen tests of the window).
    virtual RemoteDevelopmentConfigService* remoteDevelopmentConfig() = 0;
    // None where no deep-link service is registered (screen tests of the window).
    virtual PlatformDeepLinkService* deepLinks() = 0;
    virtual std::unique_ptr<ProjectsSectionServices> makeProjectsSectionServices() = 0;
    virtual std::unique_ptr<DevSetupServices> makeDevSetupServices() = 0;
    virtual std::shared_ptr<RemoteDevelopmentSectionServices> makeRemoteDevelopmentSectionServices() = 0;
};
