#include "register_singletons.h"

#include "core/app_version_info.h"
#include "core/fk_logger.h"
#include "core/sentry_bootstrap.h"
#include "core/startup_trace.h"
#include "services/computer/developer_computer_service.h"
#include "services/desktop/native_platform_shell.h"
#include "services/desktop/platform_deep_link_service.h"
#include "services/desktop/tray_icon_service.h"
#include "services/desktop/workspace_context_service.h"
#include "services/install/support_debug_service.h"
#include "services/install/tool_install_queue_service.h"
#include "services/remote/code_server_controller_service.h"
#include "services/remote/rdp_gateway_settings.h"
#include "services/remote/remote_dev_cli_service.h"
#include "services/remote/remote_development_config_service.h"
#include "services/remote/remote_development_tunnel_service.h"
#include "services/remote/workspace_agent_service.h"
#include "services/session/auth_session_service.h"
#include "services/updates/app_update_service.h"
#include "services/updates/app_version_check_service.h"
#include "services/workspace/developer_workspace_service.h"
#include "services/workspace/workspace_session_links.h"
#include "shell/screen_service_hooks_default.h"
#include "system/clock.h"
#include "system/credential_store.h"
#include "system/http_client.h"
#include "system/preferences.h"
#include "system/process_runner.h"
#include "system/url_opener.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

// The one credential store of the process: every secret of the app (session tokens, the
// computer's agent token) is an entry under this one service name. A start-up that brings its
// own store (a test) uses that one instead.
CredentialStore& applicationCredentialStore(const StartupContext& context) {
    if (context.credentials)
        return *context.credentials;
    static KeychainCredentialStore store(QStringLiteral("com.wendmark.zevurar"));
    return store;
}

// The host's preferences; a host without its own (a test start-up) gets the same file form
// below HOME, kept alive by the service it is made for. QSettings shares one file's data
// between all its objects in a process, so every service sees the same values.
Preferences* applicationPreferences(const StartupContext& context,
                                    std::vector<std::shared_ptr<void>>& owned) {
    if (context.platform.preferences)
        return context.platform.preferences;
    const QString file = context.fallbackPreferencesFile();
    QDir().mkpath(QFileInfo(file).absolutePath());
    auto preferences = std::make_shared<SettingsPreferences>(file);
    owned.push_back(preferences);
    return preferences.get();
}

// A client of the service's own, kept alive by the service it is made for.
HttpClient* ownedHttpClient(const StartupContext& context, std::vector<std::shared_ptr<void>>& owned) {
    std::shared_ptr<HttpClient> http = context.makeHttpClient();
    owned.push_back(http);
    return http.get();
}

std::unique_ptr<AuthSessionService> makeAuthSessionService(const StartupContext& context) {
    AuthSessionService::Dependencies dependencies;
    dependencies.http = ownedHttpClient(context, dependencies.owned);
    dependencies.credentials = &applicationCredentialStore(context);
    dependencies.preferences = applicationPreferences(context, dependencies.owned);
    dependencies.urlOpener = context.platform.urlOpener;
    if (!dependencies.urlOpener) {
        auto opener = std::make_shared<DesktopUrlOpener>();
        dependencies.urlOpener = opener.get();
        dependencies.owned.push_back(opener);
    }
    dependencies.clock = &Clock::system();
    return std::make_unique<AuthSessionService>(dependencies,
                                                AuthSessionService::Config::fromBuildSettings());
}
} // namespace

// The composition root: the only place that creates the process-wide services and hands them
// their system objects. Rows keep their order; a service that does not exist yet has its
// place marked where it goes. Every step is awaited before the next.
QCoro::Task<> registerSingletons(std::shared_ptr<const StartupContext> context, ServiceLocator& locator) {
    AppVersion version;
    co_await StartupTrace::measure([&] { return version.initialize(context->platform); });
    AppVersionInfo::setCurrent(version);
    SentryBootstrap::setRelease(QStringLiteral("wendmark-zevurar@") + AppVersionInfo::versionLabel());

    // Row 1: WorkspaceContextService (eager; made first, then the guard).
    auto workspaceContext = std::make_unique<WorkspaceContextService>(context->paths);
    workspaceContext->parseLaunchArguments(context->arguments);
    registerSingletonIfAbsent(locator, std::move(workspaceContext));

    // Row 2: AuthSessionService (lazy).
    registerLazySingletonIfAbsent<AuthSessionService>(locator,
                                                      [context] { return makeAuthSessionService(*context); });
    // The session's backend client, for those that call the backend: made with the session.
    registerLazyPartIfAbsent<PlatformBackendClient>(locator, [&locator]() -> PlatformBackendClient& {
        return locator.get<AuthSessionService>().backend();
    });

    const WorkspaceContext runtime =
        co_await StartupTrace::measure([&] { return locator.get<WorkspaceContextService>().load(); });
    if (runtime.isWorkspace()) {
        // Workspace mode: the session talks to the workspace's backend before anything uses it.
        co_await locator.get<AuthSessionService>().configureWorkspaceBackendUrl(
            locator.get<WorkspaceContextService>());
    }

    // Row 3: DeveloperWorkspaceService (eager; made, initialize() awaited, then the guard).
    {
        DeveloperWorkspaceService::Dependencies dependencies;
        dependencies.preferences = applicationPreferences(*context, dependencies.owned);
        auto runner = std::make_shared<ProcessRunner>(context->host.environment);
        dependencies.processRunner = runner.get();
        dependencies.owned.push_back(runner);
        dependencies.paths = context->paths;
        dependencies.host = context->host;
        dependencies.clock = &Clock::system();
        // A client of its own, handed over last so that it goes first.
        auto http = std::make_shared<HttpClient>();
        dependencies.httpClient = http.get();
        dependencies.owned.push_back(http);
        dependencies.workspaceContext = &locator.get<WorkspaceContextService>();
        // The code-server controller is registered later (row 15); the extension installer asks
        // for it at each use.
        dependencies.codeServerControls = [&locator]() -> CodeServerControls* {
            if (!locator.isRegistered<CodeServerControllerService>())
                return nullptr;
            return &locator.get<CodeServerControllerService>();
        };
        // Read at each use, so the session is made only when git set-up or a clone needs it.
        linkWorkspaceToSession(
            dependencies, [&locator]() -> AuthSessionService& { return locator.get<AuthSessionService>(); },
            [&locator]() -> PlatformBackendClient& { return locator.get<PlatformBackendClient>(); });
        dependencies.gitCredentialHelperPath =
            QCoreApplication::applicationDirPath() + QStringLiteral("/wendmark-zevurar-git-credential");
        dependencies.allowLoopbackGitlabHttp = GitlabAccess::buildUsesLoopbackHttp();
        auto workspace = std::make_unique<DeveloperWorkspaceService>(std::move(dependencies));
        co_await StartupTrace::measure([&] { return workspace->initialize(); });
        registerSingletonIfAbsent(locator, std::move(workspace));
    }

    // Row 4: ToolInstallQueueService (lazy). A failed job gets its debug report, so the queue
    // brings the support service with it.
    registerLazySingletonIfAbsent<ToolInstallQueueService>(locator, [&locator] {
        return std::make_unique<ToolInstallQueueService>(Clock::system(),
                                                         &locator.get<SupportDebugService>());
    });
    // Row 5: SupportDebugService (lazy).
    registerLazySingletonIfAbsent<SupportDebugService>(locator, [context] {
        SupportDebugService::Dependencies dependencies;
        dependencies.paths = context->paths;
        dependencies.host = context->host;
        dependencies.clock = &Clock::system();
        auto runner = std::make_shared<const ProcessRunner>(context->host.environment);
        auto shell =
            std::make_shared<const NativePlatformShell>(runner.get(), context->host, context->paths, nullptr);
        dependencies.shell = shell.get();
        dependencies.owned = {runner, shell};
        return std::make_unique<SupportDebugService>(std::move(dependencies));
    });

    // Row 6: TrayIconService (lazy).
    registerLazySingletonIfAbsent<TrayIconService>(locator,
                                                   [] { return std::make_unique<TrayIconService>(); });
    // Row 7: AppVersionCheckService (lazy; its own client from context->makeHttpClient()).
    registerLazySingletonIfAbsent<AppVersionCheckService>(locator, [context] {
        return std::make_unique<AppVersionCheckService>(
            std::shared_ptr<HttpClient>(context->makeHttpClient()), context->host,
            AppVersionCheckService::Limits{}, AppVersionCheckService::UrlSource{},
            AppVersionCheckService::InstalledVersionSource{});
    });
    // Row 8: AppUpdateService (lazy; context->makeHttpClient() and context->exitProcess).
    registerLazySingletonIfAbsent<AppUpdateService>(locator, [context] {
        return std::make_unique<AppUpdateService>(
            std::shared_ptr<HttpClient>(context->makeHttpClient()), context->exitProcess, context->paths,
            context->host, ProcessRunner(context->host.environment), AppUpdateService::Limits{});
    });

    // Row 9: PlatformDeepLinkService (eager; the guard first, so nothing subscribes twice).
    if (!locator.isRegistered<PlatformDeepLinkService>()) {
        auto deepLinks = std::make_unique<PlatformDeepLinkService>(context->platform.deepLinks);
        co_await StartupTrace::measure([&] { return deepLinks->initialize(); });
        locator.registerSingleton<PlatformDeepLinkService>(std::move(deepLinks));
    }

    // Remote development settings: both made and initialised before their rows. In workspace
    // mode the gateway starts switched on; access through the cloud and the editors' trust of
    // the workspace's folders follow after the first frame (startup_after_first_frame.h).
    {
        RemoteDevelopmentConfigService::Dependencies configDependencies;
        configDependencies.preferences = applicationPreferences(*context, configDependencies.owned);
        configDependencies.localHostName = context->host.localHostName;
        auto remoteConfig = std::make_unique<RemoteDevelopmentConfigService>(
            std::move(configDependencies), RemoteDevelopmentConfigService::Config::fromBuildSettings());
        RdpGatewaySettings::Dependencies rdpDependencies;
        rdpDependencies.preferences = applicationPreferences(*context, rdpDependencies.owned);
        auto rdpSettings = std::make_unique<RdpGatewaySettings>(std::move(rdpDependencies));
        co_await StartupTrace::measure([&] { return remoteConfig->initialize(); });
        const WorkspaceContext mode =
            co_await StartupTrace::measure([&] { return locator.get<WorkspaceContextService>().load(); });
        co_await StartupTrace::measure([&] { return rdpSettings->initialize(mode.isWorkspace()); });
        // Row 10: RdpGatewaySettings (eager).
        registerSingletonIfAbsent(locator, std::move(rdpSettings));
        // Row 11: RemoteDevelopmentConfigService (eager).
        registerSingletonIfAbsent(locator, std::move(remoteConfig));
    }

    // Row 12: DeveloperComputerService (lazy; the heartbeat has an HTTP client of its own).
    registerLazySingletonIfAbsent<DeveloperComputerService>(locator, [&locator, context] {
        DeveloperComputerService::Dependencies dependencies;
        dependencies.session = &locator.get<AuthSessionService>();
        dependencies.backend = &locator.get<PlatformBackendClient>();
        dependencies.http = ownedHttpClient(*context, dependencies.owned);
        dependencies.preferences = applicationPreferences(*context, dependencies.owned);
        dependencies.credentials = &applicationCredentialStore(*context);
        dependencies.host = context->host;
        return std::make_unique<DeveloperComputerService>(std::move(dependencies));
    });

    // Row 13: RemoteDevCliService (eager; guard first). The child's API is on 127.0.0.1:9400.
    if (!locator.isRegistered<RemoteDevCliService>()) {
        RemoteDevCliService::Dependencies dependencies;
        dependencies.http = ownedHttpClient(*context, dependencies.owned);
        dependencies.runner = ProcessRunner(context->host.environment);
        dependencies.paths = context->paths;
        locator.registerSingleton(std::make_unique<RemoteDevCliService>(std::move(dependencies)));
    }
    // Row 14: RemoteDevelopmentTunnelService (eager; guard first).
    if (!locator.isRegistered<RemoteDevelopmentTunnelService>())
        locator.registerSingleton(
            std::make_unique<RemoteDevelopmentTunnelService>(locator.get<RemoteDevCliService>()));
    // Row 15: CodeServerControllerService (eager; restorePersistedState() awaited, then the guard).
    {
        auto codeServer = std::make_unique<CodeServerControllerService>(
            locator.get<RemoteDevCliService>(), locator.get<RemoteDevelopmentConfigService>(),
            context->paths);
        co_await StartupTrace::measure([&] { return codeServer->restorePersistedState(); });
        registerSingletonIfAbsent(locator, std::move(codeServer));
    }
    // Row 16: WorkspaceAgentService (eager; with the WorkspaceContextService of row 1 and the
    //   RemoteDevelopmentConfigService of row 11). It owns the desktop gateway.
    if (!locator.isRegistered<WorkspaceAgentService>()) {
        WorkspaceAgentService::Dependencies dependencies;
        dependencies.http = ownedHttpClient(*context, dependencies.owned);
        dependencies.context = &locator.get<WorkspaceContextService>();
        dependencies.network = &locator.get<RemoteDevelopmentConfigService>();
        dependencies.cli = &locator.get<RemoteDevCliService>();
        dependencies.session = &locator.get<AuthSessionService>();
        dependencies.backend = &locator.get<PlatformBackendClient>();
        dependencies.computer = &locator.get<DeveloperComputerService>();
        dependencies.paths = context->paths;
        dependencies.gatewaySettings = std::make_shared<AppDesktopGatewaySettings>(
            locator.get<RdpGatewaySettings>(), &locator.get<RemoteDevelopmentConfigService>());
        dependencies.files = RemoteDevelopmentFiles::Config::fromBuildSettings();
        locator.registerSingleton(std::make_unique<WorkspaceAgentService>(std::move(dependencies)));
    }

    // Screens: what the start-up screen and the main window change on the computer.
    registerLazySingletonIfAbsent<ScreenServiceHooks>(locator, [&locator] {
        return std::make_unique<ScreenServiceHooksDefault>(locator.get<DeveloperWorkspaceService>(),
                                                           locator.get<WorkspaceAgentService>(),
                                                           locator.get<ToolInstallQueueService>());
    });

    FkLogger::info(QStringLiteral("[main] Services registered"));
}
