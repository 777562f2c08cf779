/*
 * Drives the service that runs the Wendmark CLI as a child process, with the fixture's scripted
 * programs as the child and its fake HTTP API as the child's health, status and project endpoints.
 * A test first sets the canned answers and the child's script, then starts the service, then
 * polls, acts or stops, and compares failure texts, instance list, connection state and signal
 * counts. Two records show what really happened: the requests counted by the fake API, and the
 * marks the child writes, such as its pid and the closing of its input. Slots ending in _data
 * supply rows to the slot of the same name without that ending.
 */
#include "core/fk_logger.h"
#include "remote_child_fixture.h"
#include "services/remote/remote_development_tunnel_service.h"
#include "support/test_time.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QtTest>
#include <csignal>

namespace {
// Signal 0 delivers nothing and just asks whether the pid can be signalled. A process that has
// ended but was not yet reaped by its parent still counts as present, so a true result for a child
// also means that it was collected.
bool processGone(qint64 pid) { return ::kill(static_cast<pid_t>(pid), 0) != 0; }
} // namespace

// A failed QCOMPARE or QVERIFY returns from its slot, so the lines behind it, including a closing
// stop, run when the checks before them held.
class RemoteDevCliTest : public QObject {
    Q_OBJECT
    // For tests that hold the child's answers back: no timer polls, and requests that wait
    // generously beyond the delay, however busy the machine.
    static RemoteDevCliService::Limits heldBackLimits() {
        RemoteDevCliService::Limits limits = RemoteChildFixture::fastLimits();
        // A timer poll would take an answer out of a scripted sequence, or refresh the instance
        // list in place of the call under test.
        limits.healthInterval = 1h;
        limits.healthRequest = scaled(5s);
        limits.projectActionRequest = scaled(5s);
        return limits;
    }

private Q_SLOTS:
    // Each row runs with the same agent token, and the last two columns say where it must turn up:
    // under the workspace variable when a workspace id is given, under the computer variable when
    // there is only a computer id, and under neither in the local-only row, which has no ids.
    void invocationArgumentsAndEnvironment_data() {
        QTest::addColumn<QString>("workspaceId");
        QTest::addColumn<QString>("computerId");
        QTest::addColumn<bool>("localOnly");
        QTest::addColumn<QString>("sidecar");
        QTest::addColumn<QStringList>("extraArguments");
        QTest::addColumn<QString>("workspaceToken");
        QTest::addColumn<QString>("computerToken");
        // clang-format off
        QTest::addRow("workspace") << " ws-1 " << "" << false << "" << QStringList{} << " tok " << "";
        QTest::addRow("cloud computer") << ""
                                        << "pc-7" << false << "http://127.0.0.1:3005"
                                        << QStringList{"--native-sidecar", "http://127.0.0.1:3005"} << ""
                                        << " tok ";
        QTest::addRow("local only") << "" << "" << true << "" << QStringList{"--local-only"} << "" << "";
        // clang-format on
    }
    void invocationArgumentsAndEnvironment() {
        QFETCH(QString, workspaceId);
        QFETCH(QString, computerId);
        QFETCH(bool, localOnly);
        QFETCH(QString, sidecar);
        QFETCH(QStringList, extraArguments);
        RemoteDevUpParameters parameters;
        parameters.agentToken = " tok ";
        parameters.backendUrl = " https://api.example ";
        parameters.computerId = computerId;
        parameters.executable = "/home/u/.local/bin/wk";
        parameters.listenAddress = "0.0.0.0:9400";
        parameters.localOnly = localOnly;
        parameters.nativeSidecarUrl = sidecar;
        parameters.projectsFile = "/p.json";
        // The other rows pass a path that is set but empty, not an absent one. It has to be
        // treated as absent, because WK_USER_CONTEXT_FILE is then not among the expected names.
        parameters.userContextFile =
            localOnly ? std::optional<QString>("/u.json") : std::optional<QString>("");
        parameters.workspaceId = workspaceId;
        const RemoteDevCliInvocation invocation = remoteDevUpInvocation(parameters);

        QCOMPARE(invocation.executable, QString("/home/u/.local/bin/wk"));
        QCOMPARE(invocation.arguments,
                 QStringList({"remote-dev", "up", "--manage", "--stdio-lifetime", "--projects-file",
                              "/p.json", "--listen", "0.0.0.0:9400"}) +
                     extraArguments);
        // Names are compared apart from values because a variable must be listed even when its
        // value is empty: the workspace row has no computer id and still expects WK_COMPUTER_ID.
        // The comparison fixes the order too.
        QStringList names;
        for (const auto& entry : invocation.environment)
            names << entry.first;
        QStringList expectedNames{"WK_BACKEND_URL", "WK_WORKSPACE_ID", "WK_COMPUTER_ID",
                                  "WK_WORKSPACE_AGENT_TOKEN", "WK_COMPUTER_AGENT_TOKEN"};
        // Index 1 places the name directly behind WK_BACKEND_URL.
        if (localOnly)
            expectedNames.insert(1, "WK_USER_CONTEXT_FILE");
        QCOMPARE(names, expectedNames);
        QCOMPARE(invocation.environmentValue("WK_BACKEND_URL"), QString("https://api.example"));
        QCOMPARE(invocation.environmentValue("WK_WORKSPACE_ID"), workspaceId.trimmed());
        QCOMPARE(invocation.environmentValue("WK_COMPUTER_ID"), computerId.trimmed());
        QFETCH(QString, workspaceToken);
        QFETCH(QString, computerToken);
        QCOMPARE(invocation.environmentValue("WK_WORKSPACE_AGENT_TOKEN"), workspaceToken.trimmed());
        QCOMPARE(invocation.environmentValue("WK_COMPUTER_AGENT_TOKEN"), computerToken.trimmed());
        // Command lines show up in process listings, so the token may travel in the environment
        // only. The search matches parts of words as well: a new argument such as "--token-file"
        // would fail here without carrying any token.
        QVERIFY(!invocation.arguments.join(' ').contains("tok"));
    }

    void invocationsCompareByValue() {
        RemoteChildFixture f;
        const RemoteDevCliInvocation first = f.invocation("ws");
        RemoteDevCliInvocation reordered = first;
        // The environment is kept as a list of pairs, yet its order has no meaning to a process.
        // Equality must ignore it, or a start with the same values in another order would look
        // like a new invocation.
        std::reverse(reordered.environment.begin(), reordered.environment.end());
        QVERIFY(first == reordered);
        // Only the token differs here. Start depends on this inequality to replace a child that
        // still runs with an old token.
        QVERIFY(first != f.invocation("ws", {}, false, "other-token"));
        RemoteDevCliInvocation moreArguments = first;
        moreArguments.arguments << "--local-only";
        QVERIFY(first != moreArguments);
    }

    void startRunsTheChildWithItsEnvironmentAndFollowsItsHealth() {
        RemoteChildFixture f;
        f.health.insert("workspaceId", "ws-1");
        f.instances = {QJsonObject{{"projectSlug", "demo"}, {"status", "running"}}};
        // Built before the start, so that the spy on it sees the changes the start causes.
        RemoteDevelopmentTunnelService tunnel(*f.service);
        QSignalSpy tunnelChanges(&tunnel, &RemoteDevelopmentTunnelService::changed);
        const RemoteDevCliInvocation invocation = f.invocation("ws-1");
        f.startHealthy(invocation);

        const auto calls = f.childCalls(1);
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls[0].arguments, invocation.arguments);
        QCOMPARE(calls[0].environment.value("WK_WORKSPACE_ID"), QString("ws-1"));
        QCOMPARE(calls[0].environment.value("WK_WORKSPACE_AGENT_TOKEN"), QString("agent-secret"));
        QCOMPARE(calls[0].environment.value("WK_COMPUTER_AGENT_TOKEN"), QString());
        // The app's own environment is kept below the added variables.
        QCOMPARE(calls[0].environment.value("HOME"), f.home.home());
        QVERIFY(f.service->hasProcess());
        QVERIFY(f.service->tunnelConnected());
        QCOMPARE(f.service->instances().size(), 1);
        QCOMPARE(tunnel.connectionState(), RemoteDevelopmentTunnelConnectionState::connected);
        QVERIFY(tunnel.isConnected());
        // A lower bound, since the health timer is already running: the new child and its first
        // good answer account for two changes.
        QVERIFY(tunnelChanges.count() >= 2);

        // The health timer keeps polling while the child lives.
        const int polls = f.api.count("GET", "/health");
        // Two further polls are asked for, because a single one could be left over from the start
        // and would not show that the timer repeats.
        QTRY_VERIFY_WITH_TIMEOUT(f.api.count("GET", "/health") >= polls + 2, scaledMs(2000));

        // The same invocation while healthy keeps the child; another token means a new one.
        awaitTask(f.service->start(f.invocation("ws-1")));
        QCOMPARE(f.childCalls(1).size(), 1);
        f.startHealthy(f.invocation("ws-1", {}, false, "rotated"));
        // value(1) is the second launch. Unlike an index, it yields an empty call when there is
        // none, so a missing child shows as a failed comparison and not as a crash.
        QCOMPARE(f.childCalls(2).value(1).environment.value("WK_WORKSPACE_AGENT_TOKEN"), QString("rotated"));
        // The replaced child was asked to end through its input, the same way as in a plain stop.
        QVERIFY(f.readMarks().contains("stdin-closed"));

        awaitTask(f.service->stop());
        QCOMPARE(tunnel.connectionState(), RemoteDevelopmentTunnelConnectionState::disconnected);
        QVERIFY(f.service->instances().isEmpty());
    }

    // The columns healthy and instancesKept are separate because bad answers come in two kinds. A
    // readable answer that refuses, such as a foreign service or an error status, clears the list,
    // while one that cannot be interpreted leaves it alone. In both cases the state is connecting
    // and not disconnected, as the child is still there.
    void healthAcceptance_data() {
        QTest::addColumn<QString>("workspaceId");
        QTest::addColumn<QString>("computerId");
        QTest::addColumn<bool>("localOnly");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("healthy");
        QTest::addColumn<bool>("instancesKept");
        QTest::addColumn<RemoteDevelopmentTunnelConnectionState>("state");
        using S = RemoteDevelopmentTunnelConnectionState;
        // clang-format off
        QTest::addRow("tunnel up") << ""
                                   << "" << false
                                   << QByteArray(
                                          R"({"service":"wendmark-cli-remote-dev","tunnelConnected":true})")
                                   << 200 << true << true << S::connected;
        // The tunnel flag moves only the connection state. The child itself answered properly, so
        // the poll succeeds.
        QTest::addRow("tunnel down")
            << ""
            << "" << false << QByteArray(R"({"service":"wendmark-cli-remote-dev","tunnelConnected":false})")
            << 200 << true << true << S::connecting;
        // The flag is read strictly: the string "true" counts as no tunnel.
        QTest::addRow("tunnel flag not a boolean")
            << ""
            << "" << false << QByteArray(R"({"service":"wendmark-cli-remote-dev","tunnelConnected":"true"})")
            << 200 << true << true << S::connecting;
        // Same answer as in the row "tunnel down". The local-only invocation alone turns
        // connecting into connected.
        QTest::addRow("local only ignores the tunnel")
            << ""
            << "" << true << QByteArray(R"({"service":"wendmark-cli-remote-dev","tunnelConnected":false})")
            << 200 << true << true << S::connected;
        QTest::addRow("another program on the port")
            << ""
            << "" << false << QByteArray(R"({"service":"something-else"})") << 200 << false << false
            << S::connecting;
        // The invocation names no computer here. An answer with "pc-9" is still a mismatch: an
        // empty id does not mean that the field goes unchecked.
        QTest::addRow("child of another computer")
            << ""
            << "" << false << QByteArray(R"({"service":"wendmark-cli-remote-dev","computerId":"pc-9"})")
            << 200 << false << false << S::connecting;
        QTest::addRow("same workspace and computer")
            << "ws"
            << "pc" << false
            << QByteArray(R"({"service":"wendmark-cli-remote-dev","workspaceId":"ws","computerId":"pc",)"
                          R"("tunnelConnected":true})")
            << 200 << true << true << S::connected;
        QTest::addRow("error status")
            << ""
            << "" << false << QByteArray("{}") << 503 << false << false << S::connecting;
        QTest::addRow("no JSON object keeps the instances")
            << ""
            << "" << false << QByteArray("[1]") << 200 << false << true << S::connecting;
        // The number 7 is handled like an unreadable answer, while the string "something-else"
        // above is a clear statement that another program is answering.
        QTest::addRow("service of the wrong type keeps the instances")
            << ""
            << "" << false << QByteArray(R"({"service":7})") << 200 << false << true << S::connecting;
        // clang-format on
    }
    void healthAcceptance() {
        QFETCH(QString, workspaceId);
        QFETCH(QString, computerId);
        QFETCH(bool, localOnly);
        QFETCH(QByteArray, answer);
        QFETCH(int, status);
        RemoteChildFixture f;
        // The first answer has to repeat the ids of the invocation, or the start would not succeed
        // and there would be no list to keep or clear.
        f.health = QJsonObject{
            {"service", "wendmark-cli-remote-dev"}, {"workspaceId", workspaceId}, {"computerId", computerId}};
        f.instances = {QJsonObject{{"projectSlug", "demo"}}};
        f.startHealthy(f.invocation(workspaceId, computerId, localOnly));
        QCOMPARE(f.service->instances().size(), 1);

        // Swapped in only after the start, so the row's answer meets a healthy service that holds
        // one instance.
        f.api.on("GET", "/health", HttpServerResponse::json(status, answer));
        QFETCH(bool, healthy);
        QCOMPARE(awaitTask(f.service->poll()), healthy);
        QCOMPARE(f.service->healthy(), healthy);
        QFETCH(bool, instancesKept);
        QCOMPARE(f.service->instances().size(), instancesKept ? 1 : 0);
        QFETCH(RemoteDevelopmentTunnelConnectionState, state);
        // This tunnel object is created after the poll and has seen no signal. Its state must
        // therefore come from what the service holds now.
        QCOMPARE(RemoteDevelopmentTunnelService(*f.service).connectionState(), state);
        awaitTask(f.service->stop());
    }

    void statusAnswersUpdateTheInstances() {
        RemoteChildFixture f;
        f.instances = {QJsonObject{{"projectSlug", "a"}}};
        f.startHealthy(f.invocation());
        // An error status keeps the last list; the poll still counts as healthy.
        f.statusStatus = 500;
        // The fake's list is emptied together with the error status. If the service took over the
        // list of a failed answer, the count would drop from 1 to 0.
        f.instances = {};
        QVERIFY(awaitTask(f.service->poll()));
        QCOMPARE(f.service->instances().size(), 1);
        // Entries that are no objects are dropped, the others kept in order.
        f.statusStatus = 200;
        // Of these three entries the text and the number go, which leaves one, the project "b", at
        // index 0.
        f.instances = {"text", QJsonObject{{"projectSlug", "b"}}, 3};
        QVERIFY(awaitTask(f.service->poll()));
        QCOMPARE(f.service->instances().size(), 1);
        QCOMPARE(f.service->instances()[0].toObject().value("projectSlug").toString(), QString("b"));
        // No instances member at all is an empty list.
        f.api.on("GET", "/status", HttpServerResponse::json(200, "{}"));
        QVERIFY(awaitTask(f.service->poll()));
        QVERIFY(f.service->instances().isEmpty());
        awaitTask(f.service->stop());
    }

    void childThatEndsWhileStartingFailsTheStart_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("failure");
        // clang-format off
        QTest::addRow("exit code") << "exit 3\n"
                                   << "Wendmark Remote-Entwicklung wurde beendet (CLI-Code 3). Bitte die CLI "
                                      "aktualisieren und erneut starten.";
        // A signal's number is no exit code of the tool.
        QTest::addRow("killed") << "kill -KILL $$\n"
                                << "Wendmark Remote-Entwicklung wurde durch Signal 9 beendet. Bitte die CLI "
                                   "aktualisieren und erneut starten.";
        QTest::addRow("terminated")
            << "kill -TERM $$\n"
            << "Wendmark Remote-Entwicklung wurde durch Signal 15 beendet. Bitte die CLI "
               "aktualisieren und erneut starten.";
        // clang-format on
    }
    void childThatEndsWhileStartingFailsTheStart() {
        QFETCH(QString, body);
        QFETCH(QString, failure);
        RemoteChildFixture f;
        f.addChild(body);
        // With 404 the start keeps waiting, so the end of the child decides the outcome. A good
        // answer could complete the start before the script has reached its last line.
        f.healthStatus = 404;
        QCOMPARE(RemoteChildFixture::failureOf(f.service->start(f.invocation())), failure);
        QVERIFY(!f.service->hasProcess());
        QVERIFY(!f.service->healthy());
    }

    void whatTheChildStartedEndsWithIt_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("exitsAtOnce");
        // One helper ends on SIGTERM, the other ignores it and needs SIGKILL.
        const QString helpers = "sleep 30 &\necho \"helper $!\" >> \"$CHILD_MARKS\"\n"
                                "( trap '' TERM; exec sleep 30 ) &\necho \"helper $!\" >> \"$CHILD_MARKS\"\n";
        // clang-format off
        QTest::addRow("child exits at once") << helpers + "exit 3\n" << true;
        // cat reads until its input is closed, so this child lives until the stop and then ends by
        // itself while both helpers are still asleep.
        QTest::addRow("child stopped") << helpers + "cat > /dev/null\n" << false;
        // clang-format on
    }
    void whatTheChildStartedEndsWithIt() {
        QFETCH(QString, body);
        QFETCH(bool, exitsAtOnce);
        RemoteChildFixture f;
        f.addChild(body);
        if (exitsAtOnce) {
            // Keeps the start waiting until the exit code 3 is noticed. The failure text is only
            // searched for the code, since its full wording is compared in the test above.
            f.healthStatus = 404;
            QVERIFY(RemoteChildFixture::failureOf(f.service->start(f.invocation())).contains("(CLI-Code 3)"));
        } else {
            f.startHealthy(f.invocation());
        }
        // The fake API answers healthy before the child has run a line: the stop waits until
        // both helpers are there, or it would only test a child stopped before it started them.
        QList<qint64> helpers;
        QVERIFY(waitFor([&] {
            // The marks are read anew in each round, so the pids of the round before must go or
            // they would be counted twice. A mark looks like "helper 4711": the first seven
            // characters are the word and the blank, the rest is the pid.
            helpers.clear();
            for (const QString& mark : f.readMarks())
                if (mark.startsWith("helper "))
                    helpers.append(mark.mid(7).toLongLong());
            return helpers.size() == 2;
        }));
        if (!exitsAtOnce)
            awaitTask(f.service->stop());
        // The helpers were started by the child and not by this process, so their pids are all
        // there is to watch. Left alone they would sleep for 30 seconds, well beyond the base
        // limit of 3000 ms.
        for (const qint64 pid : std::as_const(helpers)) {
            // The SIGKILL follows the child's own 300 ms wait after SIGTERM.
            QTRY_VERIFY_WITH_TIMEOUT(processGone(pid), scaledMs(3000));
        }
    }

    void childThatCannotBeStartedLeavesTheServiceStopped() {
        RemoteChildFixture f;
        RemoteDevCliInvocation invocation = f.invocation();
        // Nothing exists at this path, so the launch itself fails and no process ever appears.
        invocation.executable = f.home.home() + "/missing/wk";
        QSignalSpy changes(f.service.get(), &RemoteDevCliService::changed);
        const QString failure = RemoteChildFixture::failureOf(f.service->start(invocation));
        QVERIFY2(failure.startsWith("Wendmark CLI konnte nicht gestartet werden: "), qPrintable(failure));
        QVERIFY(!f.service->hasProcess());
        QCOMPARE(RemoteDevelopmentTunnelService(*f.service).connectionState(),
                 RemoteDevelopmentTunnelConnectionState::disconnected);
        // Never shown as connecting: no notification with a child present.
        QCOMPARE(f.api.count("GET", "/health"), 0);
        QCOMPARE(changes.count(), 1);
    }

    void childThatEndsLaterClearsTheState() {
        RemoteChildFixture f;
        // This child runs until the fixture's flag file exists and then exits with code 4, which
        // lets the test choose the moment after a complete start.
        f.addChild(RemoteChildFixture::exitOnFlag(4));
        f.instances = {QJsonObject{{"projectSlug", "a"}}};
        QList<LogRecord> log;
        FkLogger::setListener([&log](const LogRecord& record) { log.append(record); });
        f.startHealthy(f.invocation());
        QCOMPARE(f.service->instances().size(), 1);
        // The existence of the file is the signal, so it is closed again without any content.
        QFile flag(f.exitFlag);
        QVERIFY(flag.open(QIODevice::WriteOnly));
        flag.close();
        QTRY_VERIFY_WITH_TIMEOUT(!f.service->hasProcess(), scaledMs(5000));
        FkLogger::setListener({});
        QVERIFY(!f.service->healthy());
        QVERIFY(!f.service->tunnelConnected());
        QVERIFY(f.service->instances().isEmpty());
        // No start is waiting that could fail with this text, so the service keeps it for later
        // reading.
        QCOMPARE(
            f.service->lastExitMessageText(),
            QString("Wendmark Remote-Entwicklung wurde beendet (CLI-Code 4). Bitte die CLI aktualisieren und "
                    "erneut starten."));
        // Nothing restarts it and the health timer is gone. A poll sent just before the end may
        // still reach the fake API; its own request limit bounds it.
        spinFor(RemoteChildFixture::fastLimits().healthRequest + 100ms);
        // Counted only after the wait above, so that a late poll is already included and the
        // number has to stand still for the next 300 ms.
        const int polls = f.api.count("GET", "/health");
        spinFor(300ms);
        QCOMPARE(f.api.count("GET", "/health"), polls);
        QCOMPARE(f.childCalls(1).size(), 1);
    }

    void noHealthyAnswerStopsTheChild() {
        RemoteDevCliService::Limits limits = RemoteChildFixture::fastLimits();
        // Each poll is answered at once by the wrong service, so the number of polls ends this
        // start and not the time. That is why exactly four requests are expected below.
        limits.startPolls = 4;
        RemoteChildFixture f(limits);
        f.health.insert("service", "other");
        QCOMPARE(
            RemoteChildFixture::failureOf(f.service->start(f.invocation())),
            QString(
                "Wendmark CLI konnte den Remote-Entwicklungsdienst nicht starten. Bitte CLI aktualisieren "
                "und Port 9400 prüfen."));
        QCOMPARE(f.api.count("GET", "/health"), 4);
        QVERIFY(!f.service->hasProcess());
        QVERIFY(f.readMarks().contains("stdin-closed"));
    }

    void healthWaitHasOneOverallLimit() {
        // Accepts connections (the kernel does that for a listening socket) but never answers.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        RemoteDevCliService::Limits limits = RemoteChildFixture::fastLimits();
        // Each poll runs into its own limit of 300 ms, so about two of them fit into the 600 ms
        // the whole start may take.
        limits.healthRequest = 300ms;
        limits.startWait = 600ms;
        RemoteChildFixture f;
        // Replaces the fixture's service by one that talks to the silent port instead of the fake
        // API.
        f.makeService(limits, QUrl(QString("http://127.0.0.1:%1").arg(silent.serverPort())));
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(
            RemoteChildFixture::failureOf(f.service->start(f.invocation())),
            QString(
                "Wendmark CLI konnte den Remote-Entwicklungsdienst nicht starten. Bitte CLI aktualisieren "
                "und Port 9400 prüfen."));
        // The lower bound of 550 ms leaves room for timers that fire early: 5 % less than 600 ms
        // is 570 ms.
        const qint64 elapsed = clock.elapsed();
        // 600 ms of waiting, then the child's stop (it ends once its input closes); without the
        // overall limit, 40 polls of 300 ms each.
        QVERIFY2(elapsed >= 550 && elapsed < scaledMs(2500), qPrintable(QString::number(elapsed)));
        QVERIFY(!f.service->hasProcess());
        QVERIFY(f.readMarks().contains("stdin-closed"));
    }

    void stopDuringStartCancelsTheStart() {
        RemoteChildFixture f;
        f.healthStatus = 404;
        QString failure;
        bool done = false;
        // The start must stay pending while the test goes on, so it runs in a coroutine of its
        // own. The captured references belong to the lambda object, which is why it is kept in a
        // variable that outlives the coroutine. The error is caught inside, so that done is set
        // after a failure as well.
        const auto body = [&]() -> QCoro::Task<> {
            try {
                co_await f.service->start(f.invocation());
            } catch (const RemoteDevelopmentStateError& error) {
                failure = error.message();
            }
            done = true;
        };
        auto starting = body();
        // The first health request proves that the start is past the launch and waiting for an
        // answer, which is the phase to be cancelled.
        QTRY_VERIFY_WITH_TIMEOUT(f.api.count("GET", "/health") >= 1, scaledMs(3000));
        awaitTask(f.service->stop());
        QTRY_VERIFY_WITH_TIMEOUT(done, scaledMs(3000));
        QVERIFY(starting.isReady());
        QCOMPARE(failure, QString("CLI-Start wurde abgebrochen."));
        QVERIFY(!f.service->hasProcess());
    }

    void stopClosesTheInputAndWaitsForTheChild() {
        RemoteChildFixture f;
        f.startHealthy(f.invocation());
        QElapsedTimer clock;
        clock.start();
        awaitTask(f.service->stop());
        // The child ended on its own once its input closed, before the wait that leads to SIGTERM.
        QVERIFY(clock.elapsed() < RemoteChildFixture::fastLimits().stopWait.count());
        // The child writes its pid as the first mark and the closed input as the second. A SIGTERM
        // is not needed for either.
        const QStringList marks = f.readMarks();
        QCOMPARE(marks.value(1), QString("stdin-closed"));
        QVERIFY(processGone(marks.value(0).toLongLong()));
        QVERIFY(!f.service->hasProcess());
    }

    void stubbornChildGetsSigtermThenSigkill() {
        RemoteChildFixture f;
        f.addChild(RemoteChildFixture::stubborn());
        f.startHealthy(f.invocation());
        // The fake API answers healthy before the child has run a line; stopped before its trap
        // is set, the child would end on SIGTERM and the grace time would go unmeasured.
        QVERIFY(waitFor([&] { return f.readMarks().contains("ready"); }));
        const auto limits = RemoteChildFixture::fastLimits();
        // Both waits have to run out in full: the child ignores the closed input and then survives
        // SIGTERM as well.
        const qint64 waits = (limits.stopWait + limits.terminateWait).count();
        QElapsedTimer clock;
        clock.start();
        awaitTask(f.service->stop());
        const qint64 elapsed = clock.elapsed();
        // The wait for the input, then the grace time after SIGTERM, and no further wait (Qt's
        // coarse timers may fire up to 5 % early).
        QVERIFY2(elapsed >= waits * 95 / 100 && elapsed < waits + scaledMs(1800),
                 qPrintable(QString::number(elapsed)));
        QTRY_VERIFY_WITH_TIMEOUT(f.readMarks().contains("term"), scaledMs(2000));
        QVERIFY(f.readMarks().contains("stdin-closed"));
        // The trap swallows SIGTERM, so a pid that is gone shows that SIGKILL followed.
        QVERIFY(processGone(f.readMarks().value(0).toLongLong()));
    }

    void lateHealthAnswerOfAnEarlierChildChangesNothing() {
        RemoteChildFixture f(heldBackLimits());
        f.startHealthy(f.invocation());
        const int before = f.api.count("GET", "/health");
        // A poll of the first child is still out when that child is replaced; its answer is an
        // error that would mark the service unavailable.
        f.api.setDelay(300ms);
        // The first answer is meant for the poll sent next, the second for the start of the new
        // child. With timer polls switched off, nothing else can use them up.
        f.api.onSequence("GET", "/health",
                         {HttpServerResponse::json(503, "{}"),
                          HttpServerResponse::json(
                              200, R"({"service":"wendmark-cli-remote-dev","tunnelConnected":true})")});
        // Not awaited, so the request stays out while the child is stopped and replaced.
        auto latePoll = f.service->poll();
        // The request has to reach the fake API before the delay is set back, or it would be
        // answered at once and would no longer be late.
        QTRY_VERIFY_WITH_TIMEOUT(f.api.count("GET", "/health") > before, scaledMs(2000));
        f.api.setDelay(0ms);
        awaitTask(f.service->stop());
        // Created after the explicit stop, whose own change would otherwise be counted too.
        QSignalSpy changes(f.service.get(), &RemoteDevCliService::changed);
        f.startHealthy(f.invocation("", "", false, "next"));
        // The stop inside start, the new child, its first good answer; none for the stale error.
        QCOMPARE(changes.count(), 3);
        // The task is moved because a QCoro task cannot be copied. The late poll reports false to
        // its caller, although the service is healthy by now with the new child.
        QVERIFY(!awaitTask(std::move(latePoll)));
        awaitTask(f.service->stop());
    }

    void projectActions() {
        RemoteChildFixture f;
        // Without a running child the action fails at once.
        QCOMPARE(RemoteChildFixture::failureOf(f.service->projectAction("demo", "p1", "start")),
                 QString("Remote-Entwicklung zuerst starten."));
        f.api.onJson("POST", "/projects/a b/start", 200, R"({"projectSlug":"a b","status":"running"})");
        f.api.onJson("POST", "/projects/demo/stop", 409, R"({"error":"busy"})");
        f.startHealthy(f.invocation());
        const int statusPolls = f.api.count("GET", "/status");

        // The slug goes into the path and the project id into the body. Both contain a blank,
        // which shows that they are encoded differently: "a b" becomes "a%20b" in the request
        // target, while "p 1" stays as it is in the JSON.
        const QJsonObject answer = awaitTask(f.service->projectAction("a b", "p 1", "start"));
        QCOMPARE(answer.value("status").toString(), QString("running"));
        const auto posts = f.api.requests("POST", "/projects/a b/start");
        QCOMPARE(posts.size(), 1);
        QCOMPARE(posts[0].target, QByteArray("/projects/a%20b/start"));
        QCOMPARE(posts[0].header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(QJsonDocument::fromJson(posts[0].body).object(), QJsonObject({{"projectId", "p 1"}}));
        // The instance list is refreshed right after the action.
        QVERIFY(f.api.count("GET", "/status") > statusPolls);

        // The body of the refusal is appended to the message unchanged, so the reason given by the
        // CLI reaches the user.
        QCOMPARE(RemoteChildFixture::failureOf(f.service->projectAction("demo", "p2", "stop")),
                 QString(R"(Projektaktion wurde vom Wendmark CLI abgelehnt: {"error":"busy"})"));
        awaitTask(f.service->stop());
    }

    void anActionWaitsOutThePollUnderWay() {
        RemoteChildFixture f(heldBackLimits());
        f.startHealthy(f.invocation());
        // The list changes only at the moment the action is answered. A status answer formed
        // earlier lacks the project, so its presence shows which poll the action waited for.
        f.api.on("POST", "/projects/demo/start", [&f](const HttpServerRequest&) {
            f.instances = QJsonArray{QJsonObject{{"projectSlug", "demo"}, {"status", "running"}}};
            return HttpServerResponse::json(200, R"({"projectSlug":"demo","status":"running"})");
        });
        // Every answer is held back alike, so the poll under way reads the list only after the
        // action was answered: an action that took that poll for its own returns too early.
        f.api.setDelay(300ms);
        QCoro::Task<bool> underWay = f.service->poll();
        awaitTask(f.service->projectAction("demo", "p1", "start"));
        // Checked before the first poll is awaited: the list must be current as soon as the action
        // returns, without help from the caller.
        QCOMPARE(f.service->instances().size(), 1);
        awaitTask(std::move(underWay));
        awaitTask(f.service->stop());
    }

    void codeServerAvailability_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("available");
        // clang-format off
        QTest::addRow("available") << R"(echo '{"codeServerAvailable":true}')" << true;
        QTest::addRow("not available") << R"(echo '{"codeServerAvailable":false}')" << false;
        // Only the JSON value true counts, so other values such as "yes" mean not available.
        QTest::addRow("not exactly true") << R"(echo '{"codeServerAvailable":"yes"}')" << false;
        QTest::addRow("not JSON") << "echo nope" << false;
        // The output alone would say available, but an exit code other than 0 outweighs it.
        QTest::addRow("exit code") << R"(echo '{"codeServerAvailable":true}'; exit 2)" << false;
        // clang-format on
    }
    void codeServerAvailability() {
        QFETCH(QString, body);
        RemoteChildFixture f;
        f.programs.add("wk", body);
        QFETCH(bool, available);
        QCOMPARE(awaitTask(f.service->codeServerAvailable()), available);
        QCOMPARE(f.programs.calls("wk").value(0).arguments, QStringList({"remote-dev", "tools", "--json"}));
    }

    void findsTheToolInItsFixedPlacesFirst() {
        RemoteChildFixture f;
        // Only on PATH: found through which.
        QCOMPARE(awaitTask(f.service->resolveExecutable()), f.executable());
        // The places are filled from the lowest rank to the highest, so each new program must
        // displace the one found before. Under .local/bin, wk comes before cv, and both come
        // before the Homebrew folder. It also shows that an earlier result is not remembered: each
        // call searches again.
        const QString system = f.programs.addAt(f.home.root() + "/opt/homebrew/bin/wk", "exit 0");
        QCOMPARE(awaitTask(f.service->resolveExecutable()), system);
        const QString cv = f.programs.addAt(f.home.home() + "/.local/bin/cv", "exit 0");
        QCOMPARE(awaitTask(f.service->resolveExecutable()), cv);
        const QString wk = f.programs.addAt(f.home.home() + "/.local/bin/wk", "exit 0");
        QCOMPARE(awaitTask(f.service->resolveExecutable()), wk);
    }

    void missingToolIsAClearError() {
        RemoteChildFixture f;
        // Removes the program that was found through PATH in the test above, which leaves none in
        // any of the places.
        QFile::remove(f.executable());
        QCOMPARE(RemoteChildFixture::failureOf(f.service->resolveExecutable()),
                 QString("Wendmark CLI fehlt. Bitte unter Devtools installieren oder aktualisieren."));
        // The same missing tool is no error here: the question whether the code server is
        // available is simply answered with no.
        QVERIFY(!awaitTask(f.service->codeServerAvailable()));
    }
};

// The core application is enough, as there are no widgets. Its event loop is needed, though, by
// the timers, the child processes and the network requests.
QTEST_GUILESS_MAIN(RemoteDevCliTest)
#include "test_remote_dev_cli.moc"
