#include "services/remote/remote_dev_cli_service.h"
#include "support/async_test.h"
#include "support/loopback_port.h"
#include "support/temp_home.h"
#include "system/http_client.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QtTest>
#include <cmath>

using namespace std::chrono_literals;

// The app's real child service against the demo's `wk` stand-in, started the way the app starts
// the real tool.
class DemoRemoteDevCliTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void servesRemoteDevelopmentUntilItsInputCloses() {
        TempHome home;
        const QString projects = home.writeFile(
            "projects.json", R"({"projects":[{"projectId":"p1","projectSlug":"shop","projectName":"Shop",)"
                             R"("workspaceRoot":"/w/shop"}]})");
        const quint16 port = unusedLoopbackPort();
        HttpClient http;
        RemoteDevCliService::Dependencies dependencies;
        dependencies.http = &http;
        const QString demoBin = QFileInfo(QStringLiteral(DEMO_WK_EXECUTABLE)).absolutePath();
        dependencies.runner = ProcessRunner(home.environment("/usr/bin:/bin:" + demoBin));
        dependencies.paths = home.paths();
        dependencies.apiBaseUrl = QUrl(QString("http://127.0.0.1:%1").arg(port));
        // The stand-in is a program of this build (with its sanitizers): on a busy machine its
        // start and its answers take longer than the real tool's, so every limit is stretched.
        RemoteDevCliService::Limits limits;
        limits.healthRequest = scaled(limits.healthRequest);
        limits.projectActionRequest = scaled(limits.projectActionRequest);
        limits.startWait = scaled(limits.startWait);
        limits.startPolls = static_cast<int>(std::ceil(limits.startPolls * testTimeFactor()));
        limits.stopWait = scaled(5s);
        limits.terminateWait = scaled(limits.terminateWait);
        limits.toolQuery = scaled(limits.toolQuery);
        RemoteDevCliService service(std::move(dependencies), limits);

        // Not installed in HOME: the stand-in is found last, on PATH.
        const QString executable = awaitTask(service.resolveExecutable());
        QCOMPARE(executable, QFileInfo(QStringLiteral(DEMO_WK_EXECUTABLE)).absoluteFilePath());
        QVERIFY(awaitTask(service.codeServerAvailable()));

        RemoteDevUpParameters parameters;
        parameters.agentToken = "agent-secret";
        parameters.backendUrl = "http://127.0.0.1:1";
        parameters.computerId = "pc-1";
        parameters.executable = executable;
        parameters.listenAddress = QString("127.0.0.1:%1").arg(port);
        parameters.projectsFile = projects;
        awaitTask(service.start(remoteDevUpInvocation(parameters)));
        QVERIFY(service.isConnected());

        const QJsonObject started = awaitTask(service.projectAction("shop", "p1", "start"));
        QCOMPARE(started.value("status").toString(), QString("running"));
        QCOMPARE(started.value("workspacePath").toString(), QString("/w/shop"));
        QCOMPARE(service.instances().size(), 1);

        QElapsedTimer clock;
        clock.start();
        awaitTask(service.stop());
        QVERIFY2(clock.elapsed() < scaledMs(4000), "the stand-in must end when its input closes");
        QVERIFY(!service.hasProcess());
    }
};

QTEST_GUILESS_MAIN(DemoRemoteDevCliTest)
#include "test_demo_remote_dev_cli.moc"
