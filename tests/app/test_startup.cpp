#include "app_main.h"
#include "core/app_version_info.h"
#include "core/fk_logger.h"
#include "register_singletons.h"
#include "services/computer/developer_computer_service.h"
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
#include "services/workspace/editor_trust_settings_service.h"
#include "services/session/auth_session_service.h"
#include "services/updates/app_update_service.h"
#include "services/updates/app_version_check_service.h"
#include "services/workspace/developer_workspace_service.h"
#include "support/async_test.h"
#include "shell/screen_service_hooks.h"
#include "shell/ui_shell.h"
#include "support/in_memory_credential_store.h"
#include "support/temp_home.h"
#include "system/preferences.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>
#include "system/folder_picker.h"

#include <QtTest>
#include <typeindex>

namespace {
// Counts how often start-up asks for the launch link.
class CountingReceiver : public DeepLinkReceiver {
public:
    mutable int asked = 0;
    QString initialLink() const override {
        ++asked;
        return QStringLiteral("wendmark://open-project?projectId=launch");
    }
};

std::shared_ptr<StartupContext> contextIn(const TempHome& home, QStringList arguments = {}) {
    auto context = std::make_shared<StartupContext>();
    context->arguments = std::move(arguments);
    context->paths = home.paths();
    context->host.environment = home.environment();
    context->host.localHostName = QStringLiteral("testhost");
    context->platform.applicationVersion = [] { return ApplicationVersion{"2.3.4", "56"}; };
    context->credentials = std::make_shared<InMemoryCredentialStore>();
    return context;
}
} // namespace

class StartupTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { AppVersionInfo::resetForTesting(); }

    void startsAndShowsTheRootView() {
        TempHome home;
        ServiceLocator locator;
        QQuickView view;
        const StartupResult result = awaitTask(runZevurarApp(&view, contextIn(home), locator));
        QCOMPARE(result.exitCode, 0);
        QVERIFY(result.failure.isEmpty());
        // The fixed order of the rows that exist; later rows extend this list.
        const std::vector<std::type_index> expected{typeid(WorkspaceContextService), typeid(AuthSessionService),
                                                    typeid(DeveloperWorkspaceService), typeid(ToolInstallQueueService),
                                                    typeid(SupportDebugService), typeid(TrayIconService),
                                                    typeid(AppVersionCheckService), typeid(AppUpdateService),
                                                    typeid(PlatformDeepLinkService), typeid(RdpGatewaySettings),
                                                    typeid(RemoteDevelopmentConfigService),
                                                    typeid(DeveloperComputerService), typeid(RemoteDevCliService),
                                                    typeid(RemoteDevelopmentTunnelService),
                                                    typeid(CodeServerControllerService),
                                                    typeid(WorkspaceAgentService), typeid(ScreenServiceHooks)};
        std::vector<std::type_index> registered = locator.registrationOrder();
        // The root view's UI shell joins last, when the root view is prepared.
        QVERIFY(!registered.empty() && registered.back() == std::type_index(typeid(UiShell)));
        registered.pop_back();
        // Just before it, the folder picker over the root view.
        QVERIFY(!registered.empty() && registered.back() == std::type_index(typeid(FolderPicker)));
        registered.pop_back();
        QCOMPARE(registered, expected);
        // The lazy computer service is made on first use, with the session and this HOME.
        QCOMPARE(locator.get<DeveloperComputerService>().configDirectory(),
                 home.home() + "/Library/Application Support/corvana");
        QCOMPARE(AppVersionInfo::versionLabel(), QString("2.3.4-56"));
        QCOMPARE(view.status(), QQuickView::Ready);
        QVERIFY(view.isVisible());
        QCOMPARE(view.rootObject()->objectName(), QString("root"));
        QVERIFY(!awaitTask(locator.get<WorkspaceContextService>().load()).isWorkspace());
    }

    void launchFlagSelectsWorkspaceMode() {
        TempHome home;
        ServiceLocator locator;
        QQuickView view;
        const auto result = awaitTask(runZevurarApp(&view, contextIn(home, {"--workspace-mode"}), locator));
        QCOMPARE(result.exitCode, 0);
        const auto context = awaitTask(locator.get<WorkspaceContextService>().load());
        QVERIFY(context.isWorkspace());
        QVERIFY(!context.workspacePlatformId);
    }

    void remoteDevelopmentSettingsFollowTheRuntimeMode_data() {
        QTest::addColumn<bool>("workspace");
        QTest::addRow("local") << false;
        QTest::addRow("workspace") << true;
    }
    void remoteDevelopmentSettingsFollowTheRuntimeMode() {
        QFETCH(bool, workspace);
        TempHome home;
        // A fresh HOME, except for a mode chosen on an earlier run.
        const QString preferencesFile = home.home() + "/.config/wendmark-zevurar/preferences.ini";
        SettingsPreferences(preferencesFile).setString("remote_development_network_access", "localhost");
        ServiceLocator locator;
        awaitTask(registerSingletons(contextIn(home, workspace ? QStringList{"--workspace-mode"} : QStringList{}),
                                     locator));

        auto& config = locator.get<RemoteDevelopmentConfigService>();
        QCOMPARE(config.networkAccess(),
                 workspace ? RemoteDevelopmentNetworkAccess::cloud : RemoteDevelopmentNetworkAccess::localhost);
        QCOMPARE(locator.get<RdpGatewaySettings>().gatewayEnabled(), workspace);
        SettingsPreferences stored(preferencesFile);
        QCOMPARE(stored.getString("remote_development_network_access"),
                 QString(workspace ? "cloud" : "localhost"));
        QCOMPARE(stored.getBool("rdp_gateway_enabled"), workspace);
        QCOMPARE(stored.getInt("rdp_gateway_port"), qint64(3389));
        // The editors trust the workspace's folders before the first screen.
        const auto settings = EditorTrustSettingsService(home.home(), HostPlatform::linux).userSettingsPath("code");
        QCOMPARE(QFileInfo::exists(*settings), workspace);

        // Remote development is idle until someone starts it.
        auto& cli = locator.get<RemoteDevCliService>();
        QVERIFY(!cli.hasProcess());
        QCOMPARE(locator.get<RemoteDevelopmentTunnelService>().connectionState(),
                 RemoteDevelopmentTunnelConnectionState::disconnected);
        QVERIFY(locator.get<CodeServerControllerService>().listInstances().isEmpty());
    }

    void registrationKeepsWhatIsRegistered() {
        TempHome home;
        TempHome other;
        ServiceLocator locator;
        auto existing = std::make_unique<WorkspaceContextService>(other.paths());
        existing->parseLaunchArguments({"--workspace-mode"});
        WorkspaceContextService* kept = existing.get();
        locator.registerSingleton(std::move(existing));
        awaitTask(registerSingletons(contextIn(home), locator));
        QCOMPARE(&locator.get<WorkspaceContextService>(), kept);
        const auto& order = locator.registrationOrder();
        QCOMPARE(std::count(order.begin(), order.end(), std::type_index(typeid(WorkspaceContextService))), 1);
        QVERIFY(awaitTask(kept->load()).isWorkspace());
    }

    void deepLinkServiceTakesTheLaunchLinkOnceAndOnlyWhenAbsent() {
        TempHome home;
        CountingReceiver receiver;
        auto context = contextIn(home);
        context->platform.deepLinks = &receiver;
        ServiceLocator locator;
        awaitTask(registerSingletons(context, locator));
        QCOMPARE(receiver.asked, 1);
        QCOMPARE(locator.get<PlatformDeepLinkService>().pendingLink()->projectId, QString("launch"));

        // The guard comes first: a registered service means nothing is made or initialised.
        ServiceLocator second;
        auto existing = std::make_unique<PlatformDeepLinkService>(nullptr);
        PlatformDeepLinkService* kept = existing.get();
        second.registerSingleton(std::move(existing));
        awaitTask(registerSingletons(context, second));
        QCOMPARE(receiver.asked, 1);
        QCOMPARE(&second.get<PlatformDeepLinkService>(), kept);
        QVERIFY(!kept->pendingLink());
    }

    void failureIsLoggedAndEndsWithACode() {
        TempHome home;
        ServiceLocator locator;
        QQuickView view;
        auto context = contextIn(home);
        context->platform.applicationVersion = []() -> ApplicationVersion {
            throw std::runtime_error("version information unavailable");
        };
        QList<LogRecord> errors;
        FkLogger::setListener([&](const LogRecord& record) {
            if (record.level == LogLevel::error)
                errors.append(record);
        });
        const StartupResult result = awaitTask(runZevurarApp(&view, context, locator));
        FkLogger::setListener({});
        QCOMPARE(result.exitCode, 1);
        QCOMPARE(result.failure, QString("version information unavailable"));
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors[0].message, QString("[main] Start-up failed"));
        QCOMPARE(errors[0].errorText, QString("version information unavailable"));
        QVERIFY(locator.registrationOrder().empty());
        QVERIFY(!view.rootObject());
        QCOMPARE(startupFailureLine("a\nb"), QString("wendmark-zevurar: start-up failed: a b"));
    }

    void failedStartWritesOneLineAndExits() {
        TempHome home;
        ServiceLocator locator;
        QQuickView view;
        auto context = contextIn(home);
        context->platform.applicationVersion = []() -> ApplicationVersion { throw std::runtime_error("no version"); };
        QList<int> exitCodes;
        context->exitProcess = [&](int code) { exitCodes.append(code); };
        std::FILE* stream = std::tmpfile();
        QVERIFY(stream);
        awaitTask(runAndExitOnFailure(&view, context, locator, stream));
        std::rewind(stream);
        char buffer[256] = {};
        const size_t read = std::fread(buffer, 1, sizeof buffer - 1, stream);
        std::fclose(stream);
        QCOMPARE(QByteArray(buffer, int(read)), QByteArray("wendmark-zevurar: start-up failed: no version\n"));
        QCOMPARE(exitCodes, QList<int>{1});

        // A start-up that succeeds neither writes nor exits.
        AppVersionInfo::resetForTesting();
        ServiceLocator fresh;
        auto good = contextIn(home);
        good->exitProcess = [&](int code) { exitCodes.append(code); };
        awaitTask(runAndExitOnFailure(&view, good, fresh, stderr));
        QCOMPARE(exitCodes, QList<int>{1});
    }
};

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    StartupTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_startup.moc"
