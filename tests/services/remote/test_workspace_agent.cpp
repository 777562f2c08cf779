/*
 * Checks the life of the agent service that runs remote development on this computer, with a fake
 * child program in place of the real one. A start writes the manifest and, for local access, the
 * user context, opens the desktop gateway and launches the child, then waits until it reports
 * itself healthy. A stop ends the child, closes the gateway and removes the user context but keeps
 * the manifest. While the agent runs, new project snapshots are gathered and written after a
 * pause; while it is stopped, they are only kept for the next start.
 */
#include "remote_agent_fixture.h"
#include "support/test_time.h"

#include <QtTest>

namespace {

WorkspaceAgentService::Limits fastAgentLimits() {
    WorkspaceAgentService::Limits limits;
    // Tests check that a write waits for the debounce; on a busy machine their own steps take
    // longer, so the debounce stretches with the time factor.
    limits.manifestDebounce = scaled(200ms);
    // Far longer than the waits in these tests, so a refresh does not interfere with the checks on
    // the context file.
    limits.userContextRefresh = 60s;
    return limits;
}

DeveloperWorkspaceSnapshot snapshotOf(QList<WorkspaceProject> projects) {
    DeveloperWorkspaceSnapshot snapshot;
    snapshot.projects = std::move(projects);
    return snapshot;
}

QString failureOf(QCoro::Task<>&& task) { return RemoteChildFixture::failureOf(std::move(task)); }

// The agent is a member of the derived struct, so it is destroyed before the members of the base
// fixture that it works with.
struct AgentFixture : RemoteAgentFixture {
    std::unique_ptr<WorkspaceAgentService> agent;

    explicit AgentFixture(RemoteDevelopmentNetworkAccess access = RemoteDevelopmentNetworkAccess::localhost) {
        // Signing in and setting the access come before the agent is built, so it starts from a
        // settled session and mode.
        signIn();
        setAccess(access);
        agent = makeAgent(fastAgentLimits());
    }
    QString argumentAfter(const QStringList& arguments, const QString& name) const {
        const qsizetype at = arguments.indexOf(name);
        return at < 0 || at + 1 >= arguments.size() ? QString() : arguments[at + 1];
    }
};

} // namespace

class WorkspaceAgentTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void twoStartsShareOneChildAndStopCleansUp() {
        AgentFixture f;
        auto first = f.agent->startLocalRemoteDevelopment();
        // Called before the first start is awaited, so that it meets one in progress. Both tasks
        // have to succeed, and the child is expected only once.
        auto second = f.agent->startLocalRemoteDevelopment();
        QVERIFY(f.agent->isStarting());
        awaitTask(std::move(first));
        awaitTask(std::move(second));
        QVERIFY(f.agent->running());
        QVERIFY(f.agent->isRunning());

        const auto calls = f.childCalls(1);
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.size(), 1);
        const QStringList arguments = calls[0].arguments;
        QCOMPARE(f.argumentAfter(arguments, "--projects-file"), f.manifestPath());
        QCOMPARE(f.argumentAfter(arguments, "--listen"), QStringLiteral("127.0.0.1:9400"));
        QVERIFY(arguments.contains("--local-only"));
        // The gateway's port is not known in advance, so only the start of the address is checked.
        const QString gateway = f.argumentAfter(arguments, "--native-sidecar");
        QVERIFY(gateway.startsWith("http://127.0.0.1:"));
        QVERIFY(f.agent->desktopGateway().isOpen());
        QCOMPARE(calls[0].environment.value("WK_USER_CONTEXT_FILE"), f.userContextPath());
        QCOMPARE(calls[0].environment.value("WK_BACKEND_URL"), f.session.backendUrl());
        // The command line must not contain the user's token; the child gets the path of the
        // context file through its environment instead.
        QVERIFY(!QString(arguments.join(' ')).contains("user-token"));
        QVERIFY(QFile::exists(f.userContextPath()));

        awaitTask(f.agent->stopLocalRemoteDevelopment());
        QVERIFY(!f.agent->running());
        QVERIFY(!f.agent->isRunning());
        QVERIFY(!QFile::exists(f.userContextPath()));
        QVERIFY(QFile::exists(f.manifestPath()));
        QVERIFY(!f.agent->desktopGateway().isOpen());
        // The child notes the end of its input by itself, so the mark may come a little after the
        // stop has returned.
        QVERIFY(waitFor([&] { return f.readMarks().contains("stdin-closed"); }));
    }

    void cloudStartNeedsARegistrationAndWritesNoUserContext() {
        AgentFixture f(RemoteDevelopmentNetworkAccess::cloud);
        QCOMPARE(failureOf(f.agent->startLocalRemoteDevelopment()),
                 QStringLiteral("Remote-Entwicklung zuerst für diesen Computer einrichten."));
        // The refusal has to come without leaving a gateway open behind it.
        QVERIFY(!f.agent->desktopGateway().isOpen());

        f.register_("c1", "computer-secret");
        f.backend.onJson("GET", "/computer-agent/c1/config", 200, "{\"publicHostname\":\"dana.gw.example\"}");
        // The health answer names the computer registered above, the same id that the child gets
        // in its environment.
        f.health.insert("computerId", "c1");
        awaitTask(f.agent->startLocalRemoteDevelopment());
        const auto calls = f.childCalls(1);
        QCOMPARE(calls.size(), 1);
        // With cloud access the child is not limited to local use. It gets the computer's id and
        // token in its environment in place of a user context.
        QVERIFY(!calls[0].arguments.contains("--local-only"));
        QCOMPARE(calls[0].environment.value("WK_COMPUTER_ID"), QStringLiteral("c1"));
        QCOMPARE(calls[0].environment.value("WK_COMPUTER_AGENT_TOKEN"), QStringLiteral("computer-secret"));
        QVERIFY(!calls[0].environment.contains("WK_USER_CONTEXT_FILE"));
        QVERIFY(!QFile::exists(f.userContextPath()));
        awaitTask(f.agent->stopLocalRemoteDevelopment());
    }

    void snapshotsWhileRunningAreWrittenOnceAfterTheLast() {
        AgentFixture f;
        for (const QString id : {"p3", "p4", "p5"})
            f.clonePlan(id, "{\"repositories\":[]}");
        // Stopped: the projects are kept, nothing is written.
        f.agent->updateLocalSnapshot(snapshotOf({localProject("p3", "three", QStringLiteral("developer"))}));
        // Waits longer than the 200 ms debounce before scaling, so that a write set off by the
        // snapshot would have happened by now.
        spinFor(300ms);
        QVERIFY(!QFile::exists(f.manifestPath()));
        QCOMPARE(f.agent->localProjects().size(), 1);

        awaitTask(f.agent->startLocalRemoteDevelopment());
        QVERIFY(readFile(f.manifestPath()).contains("\"p3\""));
        // The first of three snapshots about 100 ms apart. Each one has to restart the 200 ms
        // debounce: counted from this one, the write would be due at 200 ms, but counted from the
        // last it is due at about 400 ms. The check for the old content at about 320 ms tells the
        // two apart.
        f.agent->updateLocalSnapshot(snapshotOf({localProject("p4", "four", QStringLiteral("developer"))}));
        spinFor(100ms);
        f.agent->updateLocalSnapshot(snapshotOf({localProject("p4", "four", QStringLiteral("developer")),
                                                 localProject("p5", "five", QStringLiteral("developer"))}));
        spinFor(100ms);
        f.agent->updateLocalSnapshot(snapshotOf({localProject("p5", "five", QStringLiteral("developer"))}));
        spinFor(120ms);
        QVERIFY(readFile(f.manifestPath()).contains("\"p3\"")); // not yet
        QVERIFY(waitFor([&] { return readFile(f.manifestPath()).contains("\"p5\""); }, 2000));
        // The manifest is replaced as a whole, so projects that are missing from the last snapshot
        // disappear.
        QVERIFY(!readFile(f.manifestPath()).contains("\"p3\""));
        // Only the last snapshot was written: the others' plans were never needed.
        QCOMPARE(f.backend.count("GET", "/my/local-app/projects/p4/clone-repositories"), 0);
        awaitTask(f.agent->stopLocalRemoteDevelopment());
    }

    void restartFollowsTheNetworkAccessOnlyWhenRunning() {
        AgentFixture f;
        // With nothing running, only the projects are taken over; a change of the network access
        // must not start the agent.
        awaitTask(f.agent->restartForNetworkAccessChange(snapshotOf({localProject("p3", "three")})));
        QVERIFY(!f.agent->running());
        QCOMPARE(f.agent->localProjects().size(), 1);
        QCOMPARE(f.programs.calls("wk").size(), 0);

        f.clonePlan("p3", "{\"repositories\":[]}");
        awaitTask(f.agent->startLocalRemoteDevelopment());
        // Set before the restart, since the new child gets its listen address from the mode in
        // force at that time.
        f.setAccess(RemoteDevelopmentNetworkAccess::allInterfaces);
        awaitTask(f.agent->restartForNetworkAccessChange(snapshotOf({})));
        QVERIFY(f.agent->running());
        // Waits for a second child: the first cannot change its address, so the restart has to
        // launch another.
        const auto calls = f.childCalls(2);
        QCOMPARE(calls.size(), 2);
        QCOMPARE(f.argumentAfter(calls[1].arguments, "--listen"), QStringLiteral("0.0.0.0:9400"));
        awaitTask(f.agent->stopLocalRemoteDevelopment());
    }

    void aStopDuringTheStartWins_data() {
        QTest::addColumn<bool>("duringFiles");
        // clang-format off
        QTest::newRow("while the manifest is written") << true;
        QTest::newRow("while the child starts") << false;
        // clang-format on
    }
    void aStopDuringTheStartWins() {
        QFETCH(bool, duringFiles);
        AgentFixture f;
        if (duringFiles) {
            f.clonePlan("p3", "{\"repositories\":[]}");
            f.agent->updateLocalProjects({localProject("p3", "three", QStringLiteral("developer"))});
            // Holds back the clone plan for 300 ms, so that the stop after 50 ms falls while the
            // manifest is still being built.
            f.backend.setDelay(300ms);
        } else {
            f.healthStatus = 503; // the child never becomes healthy on its own
        }
        // The task is kept and not awaited, so that the stop can overtake it. Once the stop is
        // done, the start has to end with the cancellation text and must not bring anything back
        // up.
        auto start = f.agent->startLocalRemoteDevelopment();
        spinFor(duringFiles ? 50ms : 200ms);
        awaitTask(f.agent->stopLocalRemoteDevelopment());
        QCOMPARE(failureOf(std::move(start)), kRemoteDevStartCancelledText);
        QVERIFY(!f.agent->running());
        QVERIFY(!f.agent->desktopGateway().isOpen());
        QVERIFY(!QFile::exists(f.userContextPath()));
        QVERIFY(!f.service->hasProcess());
        // A stop during the file phase has to prevent the launch altogether. In the other case a
        // child has already been started.
        if (duringFiles)
            QCOMPARE(f.programs.calls("wk").size(), 0);
    }

    void aChildThatNeverBecomesHealthyClosesTheGateway() {
        AgentFixture f;
        f.healthStatus = 503;
        const QString failure = failureOf(f.agent->startLocalRemoteDevelopment());
        // Only the beginning is compared, as the rest of the message may carry details. QVERIFY2
        // prints the whole text if the check fails.
        QVERIFY2(failure.startsWith("Wendmark CLI konnte den Remote-Entwicklungsdienst nicht starten"),
                 qPrintable(failure));
        QVERIFY(!f.agent->running());
        QVERIFY(!f.agent->desktopGateway().isOpen());
        // The files it wrote stay until the next stop.
        QVERIFY(QFile::exists(f.userContextPath()));
        // A stop has to clean up even though running() is already false after the failed start.
        awaitTask(f.agent->stopLocalRemoteDevelopment());
        QVERIFY(!QFile::exists(f.userContextPath()));
    }

    void aChildThatEndsByItselfLeavesRunningSet() {
        AgentFixture f;
        f.addChild(RemoteChildFixture::exitOnFlag(3));
        awaitTask(f.agent->startLocalRemoteDevelopment());
        QFile flag(f.exitFlag);
        // Creating the file is the signal that makes the child exit.
        QVERIFY(flag.open(QIODevice::WriteOnly));
        flag.close();
        QVERIFY(waitFor([&] { return !f.agent->isRunning(); }));
        // The two queries differ here: isRunning() follows the child process, while running()
        // stays set until somebody stops the agent.
        QVERIFY(f.agent->running());
        awaitTask(f.agent->stopLocalRemoteDevelopment());
        QVERIFY(!f.agent->running());
        QVERIFY(!QFile::exists(f.userContextPath()));
    }

    void startIfNeededStartsOnlyInWorkspaceMode() {
        AgentFixture f;
        awaitTask(f.agent->startIfNeeded(snapshotOf({localProject("p3", "three")})));
        QCOMPARE(f.agent->localProjects().size(), 1);
        QVERIFY(!f.agent->running());
        QCOMPARE(f.programs.calls("wk").size(), 0);

        AgentFixture w;
        // Switched after the agent was built, so the mode has to be read when the start is asked
        // for.
        w.context.parseLaunchArguments({"--workspace-mode"});
        // No workspace access files exist in this fixture. The failure therefore shows that a
        // start was attempted, unlike above, where the call ended quietly.
        QCOMPARE(failureOf(w.agent->startIfNeeded()), QStringLiteral("Workspace-Agent-Zugang fehlt."));
    }

    void signingOutStopsRemoteDevelopment() {
        AgentFixture f;
        awaitTask(f.agent->startLocalRemoteDevelopment());
        QVERIFY(QFile::exists(f.userContextPath()));
        awaitTask(f.session.logout(false));
        // The agent is not told directly but reacts to the session, so its stop may finish after
        // logout has returned. That is why the conditions are waited for.
        QVERIFY(waitFor([&] { return !f.agent->running() && !f.service->hasProcess(); }));
        QVERIFY(waitFor([&] { return !QFile::exists(f.userContextPath()); }));
        QVERIFY(!f.agent->desktopGateway().isOpen());
    }
};

QTEST_GUILESS_MAIN(WorkspaceAgentTest)
#include "test_workspace_agent.moc"
