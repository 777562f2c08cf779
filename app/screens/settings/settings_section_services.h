#pragma once

class AppUpdateService;
class AppVersionCheckService;
class AuthSessionService;
class DeveloperWorkspaceService;
class FolderPicker;
class PlatformBackendClient;
class RdpGatewaySettings;

// What the settings section asks of the services. The production set (made in
// screens/screen_registration.cpp) looks each one up only when the section first asks for it.
class SettingsSectionServices {
public:
    virtual ~SettingsSectionServices() = default;

    virtual AuthSessionService& session() = 0;
    virtual PlatformBackendClient& backend() = 0;
    // The workspace root and the default tool: a new root re-applies the git scope, a new
    // default tool is told to the views that show it.
    virtual DeveloperWorkspaceService& workspace() = 0;
    virtual RdpGatewaySettings& rdpGateway() = 0;
    // None where the window has no folder picker.
    virtual FolderPicker* folderPicker() = 0;
    virtual AppVersionCheckService& versionCheck() = 0;
    virtual AppUpdateService& appUpdates() = 0;
};
