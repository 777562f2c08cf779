#pragma once

class AppUpdateService;
class AppVersionCheckService;
class AuthSessionService;
class DefaultProjectToolSettings;
class DeveloperWorkspaceService;
class FolderPicker;
class PlatformBackendClient;
class RdpGatewaySettings;
class WorkspaceRootSettings;

// What the settings section asks of the services. The production set (made in
// screens/screen_registration.cpp) looks each one up only when the section first asks for it.
class SettingsSectionServices {
public:
    virtual ~SettingsSectionServices() = default;

    virtual AuthSessionService& session() = 0;
    virtual PlatformBackendClient& backend() = 0;
    virtual WorkspaceRootSettings& workspaceRoot() = 0;
    virtual DefaultProjectToolSettings& defaultProjectTool() = 0;
    // The facade for the changes that reach further: a new root re-applies the git scope, a new
    // default tool is told to the views that show it. It owns the two above.
    virtual DeveloperWorkspaceService& workspace() = 0;
    virtual RdpGatewaySettings& rdpGateway() = 0;
    // None where the window has no folder picker.
    virtual FolderPicker* folderPicker() = 0;
    virtual AppVersionCheckService& versionCheck() = 0;
    virtual AppUpdateService& appUpdates() = 0;
};
