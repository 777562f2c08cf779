// Switches remote development on in cloud mode against the demo platform, as the remote
// development section does: the computer registers with the demo backend, the workspace agent
// starts the demo's `wk` stand-in, and the tunnel state moves from disconnected to connected;
// switching off stops the child again.
#include "core/app_version_info.h"
#include "core/service_locator.h"
#include "services/computer/developer_computer_service.h"
#include "services/desktop/workspace_context_service.h"
#include "services/remote/code_server_controller_service.h"
// The quiet gateway settings of the service tests: the run is about the child and its tunnel.
#include "screens/remote/remote_development_loading_dialog_controller.h"
#include "screens/remote/remote_development_section_controller.h"
#include "services/remote/remote_agent_fixture.h"
#include "services/remote/remote_dev_cli_service.h"
#include "services/remote/remote_development_config_service.h"
#include "services/remote/remote_development_files.h"
#include "services/remote/remote_development_tunnel_service.h"
#include "services/remote/workspace_agent_service.h"
#include "services/session/auth_session_service.h"
#include "shell/ui_shell.h"
#include "support/async_test.h"
#include "support/demo_platform_process.h"
#include "support/in_memory_credential_store.h"
#include "support/in_memory_preferences.h"
#include "support/manual_frame_scheduler.h"
#include "support/recording_url_opener.h"
#include "support/scripted_dialog_presenter.h"
#include "support/temp_home.h"
#include "support/test_browser.h"
#include "system/clock.h"
#include "system/http_client.h"

#include <QtTest>

using namespace std::chrono_literals;

namespace {

// Wires the services behind remote development around one signed-in session, one HTTP client and
// one throw-away HOME, then switches the feature on and off through
// RemoteDevelopmentSectionController. This class plays the window around that section: it hands
// out a prepared workspace snapshot, counts tool refreshes and lets the other requests succeed
// without effect. The session must be signed in and the network configuration initialized before
// the controller is used. Results are read from the agent, the section, the network configuration
// and the shell's message bars, while the section's change signal records the tunnel states on the
// way.
class Host final : public RemoteDevelopmentSectionHost {
    Q_OBJECT
public:
    // Empty until the test fills it, which happens before the controller is built, so the
    // controller does not meet a host without a workspace.
    std::optional<DeveloperWorkspaceSnapshot> snapshot;
    int refreshes = 0;
    std::optional<DeveloperWorkspaceSnapshot> currentSnapshot() const override { return snapshot; }
    QCoro::Task<> refreshTools() override {
        ++refreshes;
        co_return;
    }
    void createProject() override {}
    // Completes at once and records nothing, so a switch that stopped here for missing tools would
    // show only in the later checks of the agent and the tunnel.
    QCoro::Task<> showMissingTools(std::optional<WorkspaceProject>, QList<DeveloperToolStatus>) override {
        co_return;
    }
    // Claims success without opening anything, so the caller takes its normal path and no browser
    // starts.
    bool openUrl(const QUrl&, const QString&) override { return true; }
    QCoro::Task<> openOverview(QUrl, QString) override { co_return; }
};

} // namespace

// Keeps no fields: everything lives in locals of the one slot. They are destroyed in reverse
// order, so the controller and the agent go before the session, the HTTP client and the platform
// they depend on.
class RemoteDevelopmentEndToEndTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void switchingOnInCloudModeConnectsTheTunnel() {
        AppVersionInfo::setCurrent(AppVersion({"1.0.0", "1"}));
        DemoPlatformProcess platform(QStringLiteral(DEMO_PLATFORM_EXECUTABLE));
        QVERIFY2(awaitTask(platform.start({"--quiet"}), 40s), qPrintable(platform.output()));
        const QString base = platform.value("BACKEND_BASE_URL");

        TempHome home;
        HttpClient http;
        TestBrowser browser;
        InMemoryCredentialStore credentials;
        InMemoryPreferences preferences;
        // The limits are 20 s for the browser's callback and 10 s for a backend request, both
        // within the 40 s that the sign-in below may take.
        AuthSessionService session({&http, &credentials, &preferences, &browser, &Clock::system()},
                                   {base, base, platform.value("OIDC_CLIENT_ID")}, {20s, 10s});
        // Both stores were created empty just above, so there is no session to restore and the
        // sign-in that follows has to create one.
        awaitTask(session.restoreSession(), 40s);
        QVERIFY(awaitTask(session.startSignIn(), 40s));
        QVERIFY(session.selectedOrganizationId());

        HostInfo host;
        host.localHostName = QStringLiteral("e2e-mac");
        host.environment = home.environment(QStringLiteral(DEMO_WK_DIR) + ":/usr/bin:/bin");
        DeveloperComputerService computer(
            {&session, &session.backend(), &http, &preferences, &credentials, host});
        WorkspaceContextService context(home.paths());
        RemoteDevelopmentConfigService network({&preferences, host.localHostName, {}},
                                               RemoteDevelopmentConfigService::Config{});
        awaitTask(network.initialize());
        // The test never picks a mode itself, so this confirms that initialize() settled on cloud,
        // which the rest of the run relies on.
        QCOMPARE(network.networkAccess(), RemoteDevelopmentNetworkAccess::cloud);

        RemoteDevCliService::Dependencies cliDependencies;
        cliDependencies.http = &http;
        cliDependencies.runner = ProcessRunner(host.environment);
        cliDependencies.paths = home.paths();
        // The tunnel, the code-server controller and the agent share this one instance, so the
        // child started for the agent is the one whose connection the tunnel reports.
        RemoteDevCliService cli(std::move(cliDependencies));
        RemoteDevelopmentTunnelService tunnel(cli);
        CodeServerControllerService codeServer(cli, network, home.paths());

        WorkspaceAgentService::Dependencies agentDependencies;
        agentDependencies.context = &context;
        agentDependencies.network = &network;
        agentDependencies.cli = &cli;
        agentDependencies.session = &session;
        agentDependencies.backend = &session.backend();
        agentDependencies.computer = &computer;
        agentDependencies.http = &http;
        agentDependencies.paths = home.paths();
        agentDependencies.gatewaySettings = std::make_shared<QuietGatewaySettings>();
        agentDependencies.files = RemoteDevelopmentFiles::Config::fromBuildSettings();
        WorkspaceAgentService agent(std::move(agentDependencies));

        RecordingUrlOpener opener;
        auto dialogs = std::make_unique<ScriptedDialogPresenter>();
        // Taken before the move below, which leaves the unique_ptr empty. The shell then owns the
        // presenter, so this pointer is valid only as long as the shell lives.
        ScriptedDialogPresenter* presenter = dialogs.get();
        ServiceLocator locator;
        UiShell shell(std::make_unique<ManualFrameScheduler>(), std::move(dialogs), opener, locator);
        auto services = std::make_shared<DefaultRemoteDevelopmentSectionServices>(
            context, agent, network, tunnel, codeServer, computer, session, host.localHostName);
        Host mainWindow;
        WorkspaceProject project;
        project.id = QStringLiteral("demo-project");
        project.name = QStringLiteral("Demo");
        project.slug = QStringLiteral("demo");
        mainWindow.snapshot = DeveloperWorkspaceSnapshot{home.home(), {}, {project}};
        RemoteDevelopmentSectionController section(services, shell, mainWindow);

        QCOMPARE(section.tunnelState(), RemoteTunnelState::State::Disconnected);
        QVERIFY(!section.shownAsOn());
        // Seeded with the current state so that last() in the handler below has an element to read
        // from the first signal on.
        QList<RemoteTunnelState::State> states{section.tunnelState()};
        // The signal may fire without a new tunnel state, so only differences are added: readings
        // of Disconnected, Disconnected, Connected leave two entries, Disconnected and Connected.
        connect(&section, &RemoteDevelopmentSectionController::changed, &section, [&] {
            if (states.last() != section.tunnelState())
                states << section.tunnelState();
        });
        // The loading dialog closes itself when the operation asks.
        connect(presenter, &DialogPresenter::openCountChanged, presenter, [&] {
            // The cast gives null for other controllers, so only loading dialogs are wired to
            // close. The id is copied into the handler because `shown` refers to a list element
            // and is gone once the loop ends, while closeRequested comes later.
            for (const auto& shown : presenter->shown)
                if (auto* model =
                        qobject_cast<RemoteDevelopmentLoadingDialogController*>(shown.controller.data()))
                    connect(
                        model, &RemoteDevelopmentLoadingDialogController::closeRequested, presenter,
                        [presenter, id = shown.id] { presenter->dismiss(id); }, Qt::SingleShotConnection);
        });

        awaitTask(section.switchRemoteDevelopment(true), 60s);
        // The awaited switch hands no result to the test, so a reported failure is looked for in
        // the message bars. Checking them first puts their text into the test output before a bare
        // state check fails.
        QVERIFY2(shell.messageBars().text().isEmpty(), qPrintable(shell.messageBars().text()));
        QVERIFY(agent.isRunning());
        QVERIFY(section.shownAsOn());
        QCOMPARE(section.tunnelState(), RemoteTunnelState::State::Connected);
        QVERIFY(section.connected());
        QCOMPARE(states.first(), RemoteTunnelState::State::Disconnected);
        QCOMPARE(states.last(), RemoteTunnelState::State::Connected);
        // Registered with the demo backend, whose addresses now name the computer.
        QVERIFY(awaitTask(computer.loadRegistration()).has_value());
        QVERIFY(network.publicHostname().has_value());
        // Counted from 0 and checked before switching off, so it covers switching on alone; a
        // second refresh would make it 2 and fail.
        QCOMPARE(mainWindow.refreshes, 1);

        // Uses the same controller and services as before, so the checks that follow show the
        // running agent and the connected tunnel going back to the starting state.
        awaitTask(section.switchRemoteDevelopment(false), 60s);
        QVERIFY(!agent.isRunning());
        QCOMPARE(section.tunnelState(), RemoteTunnelState::State::Disconnected);
        QVERIFY(!section.shownAsOn());
        // Comes after the switch-off has finished, so the backend was reachable for all of it.
        awaitTask(platform.stop());
    }
};

// The include after this line brings in the meta-object code for Host and the test class; both
// declare Q_OBJECT in a .cpp, and linking would fail without it.
QTEST_GUILESS_MAIN(RemoteDevelopmentEndToEndTest)
#include "test_remote_development_e2e.moc"
