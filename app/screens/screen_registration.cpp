// The screens' composition root: the constructors QML calls for the controllers it makes
// without arguments. Each makes the controller's production services over the UI shell's
// locator and hands them to the constructor tests use with fakes, so no controller looks a
// service up itself. The workspace is handed on as its facade, whose operations the seams
// call, with the few classes behind it that offer what the facade does not.

#include "core/service_locator.h"
#include "screens/common/main_window_flow_services.h"
#include "screens/dev_setup/dev_setup_services.h"
#include "screens/main_window/main_scaffold_controller.h"
#include "screens/main_window/main_scaffold_services.h"
#include "screens/projects/projects_section_services.h"
#include "screens/remote/remote_development_section_services.h"
#include "screens/settings/settings_controller.h"
#include "screens/sign_in/auth_screen_controller.h"
#include "screens/startup/startup_screen_controller.h"
#include "screens/startup/startup_screen_services.h"
#include "services/computer/developer_computer_service.h"
#include "services/desktop/platform_deep_link_service.h"
#include "services/desktop/workspace_context_service.h"
#include "services/remote/code_server_controller_service.h"
#include "services/remote/rdp_gateway_settings.h"
#include "services/remote/remote_development_config_service.h"
#include "services/remote/remote_development_tunnel_service.h"
#include "services/remote/workspace_agent_service.h"
#include "services/session/auth_session_service.h"
#include "services/updates/app_update_service.h"
#include "services/updates/app_version_check_service.h"
#include "services/workspace/developer_workspace_service.h"
#include "shell/screen_service_hooks.h"
#include "shell/ui_shell.h"
#include "startup_after_first_frame.h"
#include "system/folder_picker.h"

#include <QSysInfo>

namespace {

// Looks up every service at once, when the section's services are made, so all of them have to be
// obtainable from the locator by then. The host name is read at the same moment and stays fixed
// for this object. The result is shared because flows still running may outlive the section.
std::shared_ptr<RemoteDevelopmentSectionServices> remoteDevelopmentSectionServices(ServiceLocator& locator) {
    return std::make_shared<DefaultRemoteDevelopmentSectionServices>(
        locator.get<WorkspaceContextService>(), locator.get<WorkspaceAgentService>(),
        locator.get<RemoteDevelopmentConfigService>(), locator.get<RemoteDevelopmentTunnelService>(),
        locator.get<CodeServerControllerService>(), locator.get<DeveloperComputerService>(),
        locator.get<AuthSessionService>(), QSysInfo::machineHostName());
}

// Gives the settings screen its services by asking the locator anew on each call, not in the
// constructor. Creating the object therefore needs no service yet, and nothing is cached here.
class LocatorSettingsSectionServices final : public SettingsSectionServices {
public:
    explicit LocatorSettingsSectionServices(ServiceLocator& locator) : m_locator(locator) {}

    AuthSessionService& session() override { return m_locator.get<AuthSessionService>(); }
    PlatformBackendClient& backend() override { return m_locator.get<PlatformBackendClient>(); }
    DeveloperWorkspaceService& workspace() override { return m_locator.get<DeveloperWorkspaceService>(); }
    RdpGatewaySettings& rdpGateway() override { return m_locator.get<RdpGatewaySettings>(); }
    FolderPicker* folderPicker() override {
        // The picker is optional: it is asked for only after the registration check, and callers
        // must be ready for null. The other accessors of this class return references and make no
        // such check.
        return m_locator.isRegistered<FolderPicker>() ? &m_locator.get<FolderPicker>() : nullptr;
    }
    AppVersionCheckService& versionCheck() override { return m_locator.get<AppVersionCheckService>(); }
    AppUpdateService& appUpdates() override { return m_locator.get<AppUpdateService>(); }

private:
    // Held by reference only, so the locator has to outlive this object.
    ServiceLocator& m_locator;
};

// Serves the startup screen with the same lookup on each call. Only the locator is stored, so the
// controller can be built before it asks for the first service.
class LocatorStartupScreenServices final : public StartupScreenServices {
public:
    explicit LocatorStartupScreenServices(ServiceLocator& locator) : m_locator(locator) {}

    // The wait is tied to the locator rather than to one of the services, and the caller has to
    // await the returned task to know that the first frame's turn is over.
    QCoro::Task<> afterFirstFrame() override { return awaitStartupAfterFirstFrame(m_locator); }
    AuthSessionService& session() override { return m_locator.get<AuthSessionService>(); }
    AppVersionCheckService& versionCheck() override { return m_locator.get<AppVersionCheckService>(); }
    WorkspaceContextService& workspaceContext() override { return m_locator.get<WorkspaceContextService>(); }
    DeveloperWorkspaceService& workspace() override { return m_locator.get<DeveloperWorkspaceService>(); }
    ScreenServiceHooks& hooks() override { return m_locator.get<ScreenServiceHooks>(); }
    AppUpdateService& appUpdates() override { return m_locator.get<AppUpdateService>(); }

private:
    ServiceLocator& m_locator;
};

// Serves the main window's scaffold in two ways: accessors that look up one service per call, and
// factories that build the service sets of the individual sections from the same locator. Services
// that may be absent come back as pointers, the others as references.
class LocatorMainScaffoldServices final : public MainScaffoldServices {
public:
    explicit LocatorMainScaffoldServices(ServiceLocator& locator) : m_locator(locator) {}

    AuthSessionService& session() override { return m_locator.get<AuthSessionService>(); }
    PlatformBackendClient& backend() override { return m_locator.get<PlatformBackendClient>(); }
    DeveloperWorkspaceService& workspace() override { return m_locator.get<DeveloperWorkspaceService>(); }
    ScreenServiceHooks& hooks() override { return m_locator.get<ScreenServiceHooks>(); }
    // Null when no computer service is registered. The same pattern serves the remote development
    // configuration and the deep links below, so the scaffold can work without them.
    DeveloperComputerService* computer() override {
        return m_locator.isRegistered<DeveloperComputerService>() ? &m_locator.get<DeveloperComputerService>()
                                                                  : nullptr;
    }
    RemoteDevelopmentConfigService* remoteDevelopmentConfig() override {
        return m_locator.isRegistered<RemoteDevelopmentConfigService>()
                   ? &m_locator.get<RemoteDevelopmentConfigService>()
                   : nullptr;
    }
    PlatformDeepLinkService* deepLinks() override {
        return m_locator.isRegistered<PlatformDeepLinkService>() ? &m_locator.get<PlatformDeepLinkService>()
                                                                 : nullptr;
    }
    std::unique_ptr<ProjectsSectionServices> makeProjectsSectionServices() override {
        // The leading :: is needed: inside this class the plain name finds the member function,
        // which takes no argument and hides the free function of the same name.
        return ::makeProjectsSectionServices(m_locator);
    }
    std::unique_ptr<DevSetupServices> makeDevSetupServices() override {
        return defaultDevSetupServices(m_locator);
    }
    std::shared_ptr<RemoteDevelopmentSectionServices> makeRemoteDevelopmentSectionServices() override {
        // Each call builds a fresh set, shared among those who hold it but not with the set of an
        // earlier call.
        return remoteDevelopmentSectionServices(m_locator);
    }

private:
    ServiceLocator& m_locator;
};

} // namespace

// Collects what the projects section needs from the workspace and passes it to the overload with
// two arguments. The workspace is optional here: without a registered one the optional stays
// empty, and the section's services are still made.
std::unique_ptr<ProjectsSectionServices> makeProjectsSectionServices(ServiceLocator& locator) {
    std::optional<ProjectsSectionWorkspace> classes;
    if (locator.isRegistered<DeveloperWorkspaceService>()) {
        DeveloperWorkspaceService& workspace = locator.get<DeveloperWorkspaceService>();
        // The facade, host and paths are taken from one workspace service, so the three belong
        // together.
        classes.emplace(ProjectsSectionWorkspace{
            .facade = workspace, .host = workspace.host(), .paths = workspace.paths()});
    }
    // The second argument selects the other overload; without it this function would call itself.
    return makeProjectsSectionServices(locator, std::move(classes));
}

std::unique_ptr<MainWindowFlowServices> makeMainWindowFlowServices(ServiceLocator& services) {
    // Fetched without a registration check, unlike in makeProjectsSectionServices, so a registered
    // workspace is a precondition of the main window's flows.
    return makeMainWindowFlowServices(services, services.get<DeveloperWorkspaceService>());
}

// Delegates to the constructor that takes its services as an argument and hands over ownership of
// them. The current UI shell is read during construction, so it must be in place before QML
// creates the controller; the same holds for the three constructors below.
SettingsController::SettingsController(QObject* parent)
    : SettingsController(std::make_unique<LocatorSettingsSectionServices>(UiShell::current().services()),
                         UiShell::current(), parent) {}

// Needs a single service, so it gets the session directly instead of a wrapper. The session is
// looked up here, at construction, and not when it is first used.
AuthScreenController::AuthScreenController(QObject* parent)
    : AuthScreenController(UiShell::current().services().get<AuthSessionService>(), UiShell::current(),
                           parent) {}

// The services are shared here, so whoever keeps a copy of the pointer keeps them alive. That
// covers the services object alone: the locator behind it is merely referenced.
StartupScreenController::StartupScreenController(QObject* parent)
    : StartupScreenController(std::make_shared<LocatorStartupScreenServices>(UiShell::current().services()),
                              UiShell::current(), parent) {}

// The controller becomes the sole owner of its services object, through which it also reaches the
// factories for the section services.
MainScaffoldController::MainScaffoldController(QObject* parent)
    : MainScaffoldController(std::make_unique<LocatorMainScaffoldServices>(UiShell::current().services()),
                             UiShell::current(), parent) {}
