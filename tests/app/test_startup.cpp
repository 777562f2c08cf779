#include "app_main.h"
#include "core/app_version_info.h"
#include "core/fk_logger.h"
#include "core/gui_thread_probe.h"
#include "generated/localizations/localization_scope.h"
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
#include "services/session/auth_session_service.h"
#include "services/updates/app_update_service.h"
#include "services/updates/app_version_check_service.h"
#include "services/workspace/developer_workspace_service.h"
#include "services/workspace/editor_trust_settings_service.h"
#include "shell/message_bar_host.h"
#include "shell/screen_service_hooks.h"
#include "shell/ui_shell.h"
#include "startup_after_first_frame.h"
#include "startup_preferences.h"
#include "support/async_test.h"
#include "support/fake_http_server.h"
#include "support/in_memory_credential_store.h"
#include "support/in_memory_preferences.h"
#include "support/offline_version_services.h"
#include "support/temp_home.h"
#include "system/preferences.h"
#include "system/url_opener.h"

#include "system/folder_picker.h"
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>
#include <cstdio>
#include <typeindex>
#include <unistd.h>

using namespace std::chrono_literals;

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

// A launch whose link was refused for its length.
class RefusingReceiver : public DeepLinkReceiver {
public:
    QString initialLink() const override { return {}; }
    bool initialLinkRefused() const override { return true; }
    void refuseLater() { Q_EMIT laterLinkRefused(); }
};

// A store that counts what reaches it: a single change is one write, a batch one in all.
class CountingPreferences final : public Preferences {
public:
    InMemoryPreferences values;
    int writes = 0;

    std::optional<QString> getString(const QString& key) const override { return values.getString(key); }
    std::optional<bool> getBool(const QString& key) const override { return values.getBool(key); }
    std::optional<qint64> getInt(const QString& key) const override { return values.getInt(key); }
    void setString(const QString& key, const QString& value) override {
        count();
        values.setString(key, value);
    }
    void setBool(const QString& key, bool value) override {
        count();
        values.setBool(key, value);
    }
    void setInt(const QString& key, qint64 value) override {
        count();
        values.setInt(key, value);
    }
    void remove(const QString& key) override {
        count();
        values.remove(key);
    }
    bool contains(const QString& key) const override { return values.contains(key); }
    QStringList keys() const override { return values.keys(); }
    void writeTogether(const std::function<void(Preferences&)>& writes) override {
        count();
        m_together = true;
        writes(*this);
        m_together = false;
    }

private:
    void count() { writes += m_together ? 0 : 1; }
    bool m_together = false;
};

// The in-memory store, counting reads.
class CountingCredentialStore final : public CredentialStore {
public:
    InMemoryCredentialStore inner;
    int reads = 0;

    QCoro::Task<std::optional<QString>> read(QString account) override {
        ++reads;
        return inner.read(std::move(account));
    }
    QCoro::Task<> write(QString account, QString secret) override {
        return inner.write(std::move(account), std::move(secret));
    }
    QCoro::Task<> remove(QString account) override { return inner.remove(std::move(account)); }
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
    void startsAndShowsTheRootView() {
        TempHome home;
        ServiceLocator locator;
        QQuickView view;
        const StartupResult result = awaitTask(runZevurarApp(&view, contextIn(home), locator));
        QCOMPARE(result.exitCode, 0);
        QVERIFY(result.failure.isEmpty());
        // The fixed order of the rows that exist; later rows extend this list.
        const std::vector<std::type_index> expected{typeid(StartupAfterFirstFrame),
                                                    typeid(WorkspaceContextService),
                                                    typeid(AuthSessionService),
                                                    typeid(PlatformBackendClient),
                                                    typeid(DeveloperWorkspaceService),
                                                    typeid(ToolInstallQueueService),
                                                    typeid(SupportDebugService),
                                                    typeid(TrayIconService),
                                                    typeid(AppVersionCheckService),
                                                    typeid(AppUpdateService),
                                                    typeid(PlatformDeepLinkService),
                                                    typeid(RdpGatewaySettings),
                                                    typeid(RemoteDevelopmentConfigService),
                                                    typeid(DeveloperComputerService),
                                                    typeid(RemoteDevCliService),
                                                    typeid(RemoteDevelopmentTunnelService),
                                                    typeid(CodeServerControllerService),
                                                    typeid(WorkspaceAgentService),
                                                    typeid(ScreenServiceHooks)};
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

    // The first frame needs neither the credential store (its first read loads the store's
    // libraries) nor the preferences file; start-up writes that file once, after the frame.
    void nothingReadsTheCredentialStoreOrWritesPreferencesBeforeTheFirstFrame_data() {
        QTest::addColumn<bool>("workspace");
        // clang-format off
        QTest::addRow("local") << false;
        QTest::addRow("workspace") << true;
        // clang-format on
    }
    void nothingReadsTheCredentialStoreOrWritesPreferencesBeforeTheFirstFrame() {
        QFETCH(bool, workspace);
        TempHome home;
        FakeHttpServer backend;
        // The workspace's backend is this loopback fake; nothing reaches a real host.
        if (workspace)
            home.writeFile("Library/Application Support/corvana/workspace-context.json",
                           QJsonDocument(QJsonObject{{"backendUrl", backend.url().toString()}}).toJson());
        auto context = contextIn(home, workspace ? QStringList{"--workspace-mode"} : QStringList{});
        CountingPreferences preferences;
        auto store = std::make_shared<CountingCredentialStore>();
        context->platform.preferences = &preferences;
        context->credentials = store;
        ServiceLocator locator;
        registerOfflineVersionServices(locator, home);
        QQuickView view;
        struct Seen {
            int reads = -1;
            int writes = -1;
        };
        Seen atFirstFrame;
        Seen atFinish;
        connect(
            &view, &QQuickWindow::frameSwapped, &view,
            [&] {
                if (atFirstFrame.reads < 0)
                    atFirstFrame = {store->reads, preferences.writes};
            },
            Qt::DirectConnection);

        QCOMPARE(awaitTask(runZevurarApp(&view, context, locator)).exitCode, 0);
        StartupAfterFirstFrame& steps = locator.get<StartupAfterFirstFrame>();
        connect(&steps, &StartupAfterFirstFrame::finished, this, [&] {
            atFinish = {store->reads, preferences.writes};
        });
        QCOMPARE(store->reads, 0);
        QCOMPARE(preferences.writes, 0);
        // Services read what they wrote although the store has not got it yet.
        QCOMPARE(locator.get<RdpGatewaySettings>().gatewayEnabled(), workspace);
        QVERIFY(preferences.values.values.isEmpty());

        QTRY_VERIFY_WITH_TIMEOUT(atFinish.reads >= 0, 40000);
        QCOMPARE(atFirstFrame.reads, 0);
        QCOMPARE(atFirstFrame.writes, 0);
        QCOMPARE(atFinish.writes, 1);
        QCOMPARE(preferences.getBool("rdp_gateway_enabled"), std::optional<bool>(workspace));
        QCOMPARE(preferences.getInt("rdp_gateway_port"), std::optional<qint64>(3389));
        // The workspace's bootstrap restores the session from the store after the frame.
        QCOMPARE(atFinish.reads > 0, workspace);
        const auto editorSettings =
            EditorTrustSettingsService(home.home(), HostPlatform::linux).userSettingsPath("code");
        QCOMPARE(QFileInfo::exists(*editorSettings), workspace);

        // The start-up screen's sequence follows and ends on the sign-in route.
        QTRY_COMPARE_WITH_TIMEOUT(locator.get<UiShell>().router().currentRoute(), QString("/"), 40000);
    }

    // Held writes read back as the store would answer them and reach it in one write.
    void heldPreferencesReadLikeTheStoreAndAreWrittenOnce() {
        CountingPreferences store;
        store.setString("kept", "a");
        store.setString("dropped", "b");
        store.writes = 0;
        StartupPreferences held(store);
        held.setString("name", "value");
        held.setBool("flag", true);
        held.setInt("port", 3389);
        held.remove("dropped");
        held.remove("never-there");

        QCOMPARE(store.writes, 0);
        QCOMPARE(held.getString("name"), std::optional<QString>("value"));
        QCOMPARE(held.getBool("name"), std::nullopt);
        QCOMPARE(held.getBool("flag"), std::optional<bool>(true));
        QCOMPARE(held.getInt("port"), std::optional<qint64>(3389));
        QCOMPARE(held.getString("port"), std::nullopt);
        QCOMPARE(held.getString("kept"), std::optional<QString>("a"));
        QVERIFY(!held.contains("dropped"));
        QVERIFY(!held.contains("never-there"));
        QStringList keys = held.keys();
        keys.sort();
        QCOMPARE(keys, QStringList({"flag", "kept", "name", "port"}));

        held.commit();
        QCOMPARE(store.writes, 1);
        QCOMPARE(store.getString("name"), std::optional<QString>("value"));
        QCOMPARE(store.getBool("flag"), std::optional<bool>(true));
        QCOMPARE(store.getInt("port"), std::optional<qint64>(3389));
        QVERIFY(!store.contains("dropped"));
        QVERIFY(store.contains("kept"));

        // Afterwards every change goes straight to the store; a second commit writes nothing.
        held.setString("later", "x");
        QCOMPARE(store.writes, 2);
        held.commit();
        QCOMPARE(store.writes, 2);

        // Nothing held, nothing written.
        StartupPreferences idle(store);
        idle.commit();
        QCOMPARE(store.writes, 2);
    }

    void remoteDevelopmentSettingsFollowTheRuntimeMode_data() {
        QTest::addColumn<bool>("workspace");
        // clang-format off
        QTest::addRow("local") << false;
        QTest::addRow("workspace") << true;
        // clang-format on
    }
    void remoteDevelopmentSettingsFollowTheRuntimeMode() {
        QFETCH(bool, workspace);
        TempHome home;
        // A fresh HOME, except for a mode chosen on an earlier run.
        const QString preferencesFile = home.home() + "/.config/wendmark-zevurar/preferences.ini";
        SettingsPreferences(preferencesFile).setString("remote_development_network_access", "localhost");
        ServiceLocator locator;
        const auto context = contextIn(home, workspace ? QStringList{"--workspace-mode"} : QStringList{});
        awaitTask(registerSingletons(context, locator));
        // The workspace's settings wait for the first frame.
        QCOMPARE(locator.get<RemoteDevelopmentConfigService>().networkAccess(),
                 RemoteDevelopmentNetworkAccess::localhost);
        awaitTask(runStartupAfterFirstFrame(context, locator), 40s);

        auto& config = locator.get<RemoteDevelopmentConfigService>();
        QCOMPARE(config.networkAccess(), workspace ? RemoteDevelopmentNetworkAccess::cloud
                                                   : RemoteDevelopmentNetworkAccess::localhost);
        QCOMPARE(locator.get<RdpGatewaySettings>().gatewayEnabled(), workspace);
        SettingsPreferences stored(preferencesFile);
        QCOMPARE(stored.getString("remote_development_network_access"),
                 QString(workspace ? "cloud" : "localhost"));
        QCOMPARE(stored.getBool("rdp_gateway_enabled"), workspace);
        QCOMPARE(stored.getInt("rdp_gateway_port"), qint64(3389));
        // The editors trust the workspace's folders before the start-up screen's sequence.
        const auto settings =
            EditorTrustSettingsService(home.home(), HostPlatform::linux).userSettingsPath("code");
        QCOMPARE(QFileInfo::exists(*settings), workspace);

        // Remote development is idle until someone starts it.
        auto& cli = locator.get<RemoteDevCliService>();
        QVERIFY(!cli.hasProcess());
        QCOMPARE(locator.get<RemoteDevelopmentTunnelService>().connectionState(),
                 RemoteDevelopmentTunnelConnectionState::disconnected);
        QVERIFY(locator.get<CodeServerControllerService>().listInstances().isEmpty());
    }

    // Those that call the backend find the session's own client, which follows the session's
    // backend; asking for it first makes the lazy session, and the locator never deletes it.
    void backendClientIsTheSessionsOwn() {
        TempHome home;
        ServiceLocator locator;
        awaitTask(registerSingletons(contextIn(home), locator));
        PlatformBackendClient& client = locator.get<PlatformBackendClient>();
        AuthSessionService& session = locator.get<AuthSessionService>();
        QCOMPARE(&client, &session.backend());
        session.setBackendUrlOverride(QStringLiteral("http://127.0.0.1:9"));
        QCOMPARE(client.endpoint(QStringLiteral("/auth/me")),
                 QUrl(QStringLiteral("http://127.0.0.1:9/auth/me")));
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

    // The window says that a link was refused, both the link it was started with and one a
    // later launch refused: the user may look nowhere else.
    void aRefusedLinkIsToldInTheWindow() {
        TempHome home;
        RefusingReceiver receiver;
        auto context = contextIn(home);
        context->platform.deepLinks = &receiver;
        ServiceLocator locator;
        QQuickView view;
        QCOMPARE(awaitTask(runZevurarApp(&view, context, locator)).exitCode, 0);
        QVERIFY(view.isVisible());
        MessageBarHost& bar = locator.get<UiShell>().messageBars();
        const QString refusal = LocalizationScope::instance()->catalogue().local_deep_link_refused_too_long();
        QVERIFY(bar.isShowing());
        QCOMPARE(bar.text(), refusal);
        QVERIFY(!locator.get<PlatformDeepLinkService>().pendingLink());

        bar.clear();
        receiver.refuseLater();
        QVERIFY(bar.isShowing());
        QCOMPARE(bar.text(), refusal);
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
        // No service: only start-up's own holder of what follows the first frame, finished.
        QCOMPARE(locator.registrationOrder(),
                 std::vector<std::type_index>{std::type_index(typeid(StartupAfterFirstFrame))});
        QVERIFY(locator.get<StartupAfterFirstFrame>().isFinished());
        QVERIFY(!view.rootObject());
        QCOMPARE(startupFailureLine("a\nb"), QString("wendmark-zevurar: start-up failed: a b"));
    }

    void failedStartWritesOneLineAndExits() {
        TempHome home;
        ServiceLocator locator;
        QQuickView view;
        auto context = contextIn(home);
        context->platform.applicationVersion = []() -> ApplicationVersion {
            throw std::runtime_error("no version");
        };
        QList<int> exitCodes;
        context->exitProcess = [&](int code) { exitCodes.append(code); };
        std::FILE* stream = std::tmpfile();
        QVERIFY(stream);
        awaitTask(runAndExitOnFailure(&view, context, locator, stream));
        std::rewind(stream);
        char buffer[256] = {};
        const size_t read = std::fread(buffer, 1, sizeof buffer - 1, stream);
        std::fclose(stream);
        QCOMPARE(QByteArray(buffer, int(read)),
                 QByteArray("wendmark-zevurar: start-up failed: no version\n"));
        QCOMPARE(exitCodes, QList<int>{1});

        // A start-up that succeeds neither writes nor exits.
        ServiceLocator fresh;
        auto good = contextIn(home);
        good->exitProcess = [&](int code) { exitCodes.append(code); };
        awaitTask(runAndExitOnFailure(&view, good, fresh, stderr));
        QCOMPARE(exitCodes, QList<int>{1});
    }

    // A benchmark's driver follows the pages a headless run opens; without the probe every page
    // goes to the platform's opener, and nothing is written to standard output.
    void probeHandsOpenedPagesToItsDriverOnlyWhenAsked() {
        qunsetenv("ZEVURAR_GUI_PROBE");
        QCOMPARE(GuiThreadProbe::urlOpenerIfAsked(), nullptr);
        qputenv("ZEVURAR_GUI_PROBE", "1");
        UrlOpener* driver = GuiThreadProbe::urlOpenerIfAsked();
        QVERIFY(driver);

        std::FILE* captured = std::tmpfile();
        QVERIFY(captured);
        std::fflush(stdout);
        const int saved = ::dup(STDOUT_FILENO);
        ::dup2(::fileno(captured), STDOUT_FILENO);
        const bool opened =
            driver->openUrl(QUrl("http://127.0.0.1:4711/authorize?scope=openid profile&state=ab"));
        std::fflush(stdout);
        ::dup2(saved, STDOUT_FILENO);
        ::close(saved);
        qunsetenv("ZEVURAR_GUI_PROBE");
        std::rewind(captured);
        char buffer[256] = {};
        const size_t read = std::fread(buffer, 1, sizeof buffer - 1, captured);
        std::fclose(captured);
        QVERIFY(opened);
        // One line, one word after "open": the driver reads lines.
        QCOMPARE(QByteArray(buffer, int(read)),
                 QByteArray("open http://127.0.0.1:4711/authorize?scope=openid%20profile&state=ab\n"));
    }
};

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    StartupTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_startup.moc"
