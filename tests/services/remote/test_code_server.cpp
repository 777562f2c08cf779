/*
 * Checks how code-server is run in Docker and how its per-project instances are steered through
 * the remote child's HTTP API. The Docker half puts bash scripts named docker into a temporary
 * home, runs the service against them and compares exit codes, output and recorded arguments. The
 * controller half prepares the answers of a fake API, starts the child through the shared fixture,
 * and then looks at both the parsed instances and the requests that arrived. Order matters there:
 * instances and routes are set up before the child starts, and the child is stopped before the
 * fixture goes.
 */
#include "core/fk_logger.h"
#include "remote_child_fixture.h"
#include "services/remote/code_server_controller_service.h"
#include "services/remote/code_server_docker_service.h"
#include "services/remote/remote_development_config_service.h"
#include "support/in_memory_preferences.h"
#include "utils/compile_time_env.h"

#include <QtTest>

namespace {
// Both the image handed to the service and the default expected from the build settings, so a
// change of the default has to be made here too.
const QString kImage = QStringLiteral("codercom/code-server:latest");

// The members depend on their order: `service` is initialised from `home` and `programs`, so those
// two have to be declared before it.
struct DockerFixture {
    TempHome home;
    FakePrograms programs;
    CodeServerDockerService service{
        CodeServerDockerService::Dependencies{
            ProcessRunner(home.environment(programs.binDir() + ":/usr/bin:/bin")), home.paths(), kImage},
        // The fake docker is a bash script: a busy machine starts it slowly.
        CodeServerDockerService::Limits{scaled(2s), scaled(5s)}};

    // docker at a fixed place; `info` answers as told, `run` runs `runBody`.
    QString addDocker(const QString& runBody, int infoExit = 0) {
        // `info` exits before `runBody` is reached, so the body only answers other subcommands
        // such as `run`. The number is filled in first and the body last, so a percent sign inside
        // the body is not taken for a placeholder.
        return programs.addAt(
            home.root() + "/usr/local/bin/docker",
            QString("if [ \"$1\" = info ]; then echo 27.0.1; exit %1; fi\n%2").arg(infoExit).arg(runBody));
    }
};

// The base class is built first, so its `service` and `home` exist when the members here use them.
// `config` takes the address of `preferences` and `controller` is made from `config`, so the three
// must keep this order.
struct ControllerFixture : RemoteChildFixture {
    InMemoryPreferences preferences;
    RemoteDevelopmentConfigService config{
        RemoteDevelopmentConfigService::Dependencies{&preferences, "dev-mac", {}},
        RemoteDevelopmentConfigService::Config{}};
    CodeServerControllerService controller{*service, config, home.paths()};

    ControllerFixture() {
        // Stored before `initialize()` runs, so the configuration finds the setting in place when
        // it loads.
        preferences.setString(RemoteDevelopmentConfigService::kNetworkAccessKey, "localhost");
        awaitTask(config.initialize());
    }
};
} // namespace

class CodeServerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // `files` lists the paths that count as existing files in a row, and `expected` is the whole
    // docker command line: mounts before the image, the rewritten code-server arguments after it.
    // Rows with an empty `files` still mount their .vsix folders, so those do not depend on the
    // file check.
    void containerArguments_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("expected");
        const QString shared = "/home/u/.config/corvana/code-server-extensions";
        // clang-format off
        QTest::addRow("install into the shared folder")
            << QStringList{"--extensions-dir", shared, "--install-extension", "/tmp/x/ext.vsix", "--force"}
            << QStringList{}
            << QStringList{"run",
                           "--rm",
                           "-v",
                           shared + ":/extensions",
                           "-v",
                           "/tmp/x:/vsix",
                           kImage,
                           "--extensions-dir",
                           "/extensions",
                           "--install-extension",
                           "/vsix/ext.vsix",
                           "--force"};
        // Packages from one folder share one mount: /tmp/x appears once, and both paths are
        // rewritten to /vsix plus the file name.
        QTest::addRow("two packages of one folder")
            << QStringList{"--install-extension", "/tmp/x/a.vsix", "--install-extension", "/tmp/x/b.vsix"}
            << QStringList{} << QStringList{"run",          "--rm",
                                            "-v",           "/tmp/x:/vsix",
                                            kImage,         "--install-extension",
                                            "/vsix/a.vsix", "--install-extension",
                                            "/vsix/b.vsix"};
        // The project folder is not listed in `files`, so it gets no mount and keeps its host
        // path.
        QTest::addRow("user data and a project folder")
            << QStringList{"--user-data-dir", "/d", "--extensions-dir", "/d", "/home/u/project"}
            << QStringList{} << QStringList{"run",         "--rm",
                                            "-v",          "/d:/userdata",
                                            kImage,        "--user-data-dir",
                                            "/userdata",   "--extensions-dir",
                                            "/extensions", "/home/u/project"};
        // An option at the very end has no value to mount or rewrite. It is passed on as it
        // stands, and nothing is read past the end of the list.
        QTest::addRow("option without a value")
            << QStringList{"--list-extensions", "--extensions-dir"} << QStringList{}
            << QStringList{"run", "--rm", kImage, "--list-extensions", "--extensions-dir"};
        // The workspace file is recognised whatever the case of its extension and gets
        // /workspace-root; the two share files have one mount at /workspace-files. Backslashes
        // turn into slashes on the host side of a mount. D:\gone.txt is not in `files` and stays
        // unchanged, and -C:/flag stays unchanged although it is listed, because a leading dash
        // makes it an option.
        QTest::addRow("windows files") << QStringList{"C:\\work\\app.Code-Workspace", "\\\\srv\\share\\a.txt",
                                                      "\\\\srv\\share\\b.txt", "D:\\gone.txt", "-C:/flag"}
                                       << QStringList{"C:\\work\\app.Code-Workspace", "\\\\srv\\share\\a.txt",
                                                      "\\\\srv\\share\\b.txt", "-C:/flag"}
                                       << QStringList{"run",
                                                      "--rm",
                                                      "-v",
                                                      "C:/work:/workspace-root",
                                                      "-v",
                                                      "//srv/share:/workspace-files",
                                                      kImage,
                                                      "/workspace-root/app.Code-Workspace",
                                                      "/workspace-files/a.txt",
                                                      "/workspace-files/b.txt",
                                                      "D:\\gone.txt",
                                                      "-C:/flag"};
        // clang-format on
    }
    void containerArguments() {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, files);
        // Answers from the row instead of the disk, so Windows paths can be checked on any
        // platform and without Docker.
        const auto isFile = [&files](const QString& path) { return files.contains(path); };
        const auto command = CodeServerDockerService::containerCommand(arguments, isFile);
        QTEST(CodeServerDockerService::dockerArguments(command, kImage), "expected");
    }

    void runsTheCommandInAThrowAwayContainer() {
        DockerFixture f;
        // A non-zero exit code and text on both streams show that the three come back separately
        // and that a failing command is still an ordinary result.
        f.addDocker("echo installed; echo warning >&2; exit 3");
        const QStringList arguments{"--install-extension", f.home.home() + "/pkg/ext.vsix"};
        const auto result = awaitTask(f.service.runEphemeral(arguments, 5s));
        QCOMPARE(result.exitCode, 3);
        QCOMPARE(result.standardOutput, QString("installed\n"));
        QCOMPARE(result.standardError, QString("warning\n"));
        // The daemon is asked first and the container runs second. The package folder is mounted
        // although the test never creates the file.
        const auto calls = f.programs.calls("docker");
        QCOMPARE(calls.size(), 2);
        QCOMPARE(calls[0].arguments, QStringList({"info", "--format", "{{.ServerVersion}}"}));
        QCOMPARE(calls[1].arguments, QStringList({"run", "--rm", "-v", f.home.home() + "/pkg:/vsix", kImage,
                                                  "--install-extension", "/vsix/ext.vsix"}));
    }

    // A missing program and a stopped daemon come back as exit code and message, not as an
    // exception, unlike the time-out further down.
    void missingDockerOrDaemonIsAResult() {
        DockerFixture f;
        auto result = awaitTask(f.service.runEphemeral({"--list-extensions"}, 5s));
        // 127 is the shell's usual code for a command that was not found.
        QCOMPARE(result.exitCode, 127);
        QCOMPARE(result.standardError, QString("Docker CLI nicht gefunden"));
        QVERIFY(!awaitTask(f.service.isDockerDaemonReachable()));

        // The same service object now finds docker, so the failed lookup before was not
        // remembered. The run body would exit with 0, so the 1 below can only come from the daemon
        // check.
        f.addDocker("exit 0", 1);
        result = awaitTask(f.service.runEphemeral({"--list-extensions"}, 5s));
        QCOMPARE(result.exitCode, 1);
        QCOMPARE(result.standardError, QString("Docker Desktop läuft nicht. Bitte Docker Desktop starten."));
        // Only the daemon check ran.
        QCOMPARE(f.programs.calls("docker").size(), 1);
    }

    // Adds docker in places of rising priority: the search path, then the application bundle, then
    // the home folder. Each new one wins over the last, which also shows that an earlier answer is
    // not kept once a better place has a program.
    void dockerIsLookedUpInItsPlaces() {
        DockerFixture f;
        QVERIFY(!awaitTask(f.service.resolveDockerExecutable()));
        const QString onPath = f.programs.add("docker", "exit 0");
        QCOMPARE(awaitTask(f.service.resolveDockerExecutable()), onPath);
        const QString app = f.programs.addAt(
            f.home.root() + "/Applications/Docker.app/Contents/Resources/bin/docker", "exit 0");
        QCOMPARE(awaitTask(f.service.resolveDockerExecutable()), app);
        const QString inHome = f.programs.addAt(f.home.home() + "/.docker/bin/docker", "exit 0");
        QCOMPARE(awaitTask(f.service.resolveDockerExecutable()), inHome);
        QCOMPARE(awaitTask(f.service.resolveDockerExecutable()), inHome);
        // This script exits with 0 whatever its arguments are, so the daemon counts as reachable.
        QVERIFY(awaitTask(f.service.isDockerDaemonReachable()));
    }

    // `info` answers at once, so it is the `run` call, sleeping for 30 s, that meets the limit of
    // 1 s.
    void commandThatOverrunsItsLimitIsStopped() {
        DockerFixture f;
        f.addDocker("sleep 30");
        // Caught by hand because the message is checked as well: it has to name the limit the
        // caller gave.
        try {
            awaitTask(f.service.runEphemeral({"--list-extensions"}, 1s));
            QFAIL("expected a time-out");
        } catch (const CodeServerDockerTimeout& error) {
            QCOMPARE(error.message(),
                     QString("Code-Server-Docker-Kommando hat das Zeitlimit von 1s überschritten."));
        }
    }

    // An override lasts as long as its object, so the inner braces end one before the next is
    // made.
    void imageIsPinnedByTheBuildSettings() {
        {
            const CompileTimeEnv::Override build({});
            QCOMPARE(CodeServerDockerService::imageFromBuildSettings(), kImage);
        }
        // A SHA-256 digest has 32 bytes, written as 64 hex digits; this one has the right length
        // and is appended to the image after an @.
        const QString digest = "sha256:" + QString(64, 'a');
        {
            const CompileTimeEnv::Override build({{"CODE_SERVER_IMAGE_DIGEST", digest}});
            QCOMPARE(CodeServerDockerService::imageFromBuildSettings(), kImage + "@" + digest);
        }
        const CompileTimeEnv::Override build(
            {{"CODE_SERVER_IMAGE", "registry.example/cs:4"}, {"CODE_SERVER_IMAGE_DIGEST", "sha256:short"}});
        // A malformed digest throws even though the image name is given. Dropping it quietly would
        // leave the image unpinned.
        QVERIFY_THROWS_EXCEPTION(ConfigurationError, CodeServerDockerService::imageFromBuildSettings());
    }

    void instancesAreReadFromTheChild() {
        ControllerFixture f;
        // The first entry has no projectId, the second has its port as a string, and the third
        // lacks port and status. Only the second is left out: missing fields have defaults, a
        // field of the wrong type does not.
        f.instances = {QJsonObject{{"projectSlug", "my app"},
                                   {"upstreamPort", 8443},
                                   {"status", "running"},
                                   {"workspacePath", "/w/my app"},
                                   {"containerName", "cs-1"}},
                       QJsonObject{{"projectSlug", "bad"}, {"upstreamPort", "8443"}},
                       QJsonObject{{"projectId", "p2"}, {"projectSlug", "b"}, {"lastError", "boom"}}};
        QList<LogRecord> log;
        // The listener holds a reference to the local `log`, so it has to be removed before this
        // function returns.
        FkLogger::setListener([&log](const LogRecord& record) { log.append(record); });
        f.startHealthy(f.invocation());
        const QList<CodeServerInstance> instances = f.controller.listInstances();
        FkLogger::setListener({});
        QCOMPARE(instances.size(), 2);
        // Without a projectId the slug serves as the id. In the address the slug is
        // percent-encoded, so "my app" becomes my%20app.
        QCOMPARE(instances[0].projectId, QString("my app"));
        QCOMPARE(instances[0].upstreamPort, 8443);
        QVERIFY(instances[0].isRunning());
        QCOMPARE(instances[0].url, QString("http://127.0.0.1:9400/project/my%20app/"));
        QCOMPARE(instances[0].containerName, QString("cs-1"));
        QCOMPARE(instances[1].projectId, QString("p2"));
        QCOMPARE(instances[1].status, QString("stopped"));
        QCOMPARE(instances[1].upstreamPort, 0);
        QCOMPARE(instances[1].lastError, QString("boom"));
        // Searches the whole log, since starting the child may write other records too.
        QVERIFY(std::any_of(log.cbegin(), log.cend(), [](const LogRecord& record) {
            return record.message.startsWith("[CodeServer] skipped an instance");
        }));

        const QJsonObject json = instances[1].toJson();
        // QJsonObject returns its keys sorted, hence the alphabetical list. An unknown processId
        // or containerName stays in as null, while workspacePath is left out when there is none.
        QCOMPARE(json.keys(), QStringList({"containerName", "lastError", "processId", "projectId",
                                           "projectSlug", "status", "upstreamPort", "url"}));
        QVERIFY(json.value("processId").isNull());
        QVERIFY(json.value("containerName").isNull());
        QVERIFY(instances[0].toJson().contains("workspacePath"));
        awaitTask(f.service->stop());
    }

    void startAndStopGoThroughTheChild() {
        ControllerFixture f;
        // Connected before the child starts, so the changes that the start itself brings are
        // counted.
        QSignalSpy changes(&f.controller, &CodeServerControllerService::changed);
        f.api.onJson("POST", "/projects/demo/start", 200,
                     R"({"projectId":"p1","projectSlug":"demo","upstreamPort":9001,"status":"running"})");
        f.startHealthy(f.invocation());
        QVERIFY(changes.count() > 0);
        const CodeServerInstance started = awaitTask(f.controller.startLocal("p1", "demo"));
        QCOMPARE(started.upstreamPort, 9001);
        QCOMPARE(started.url, QString("http://127.0.0.1:9400/project/demo/"));
        // The slug travels in the path and the body carries only the projectId.
        QCOMPARE(QJsonDocument::fromJson(f.api.requests("POST", "/projects/demo/start")[0].body).object(),
                 QJsonObject({{"projectId", "p1"}}));
        awaitTask(f.service->stop());
        // With the child down, stopping one project is an error for the caller, whereas stopping
        // all of them does nothing.
        QCOMPARE(RemoteChildFixture::failureOf(f.controller.stopLocal("p1", "demo")),
                 QString("Remote-Entwicklung zuerst starten."));
    }

    void stopAllStopsTheRunningOnesInOrder() {
        ControllerFixture f;
        // While the child is down nothing is sent.
        awaitTask(f.controller.stopAllLocal());
        QVERIFY(f.api.requests().isEmpty());

        // Only "a" and "c" are running, so "b" must get no request; it has no route here either.
        f.instances = {QJsonObject{{"projectId", "1"}, {"projectSlug", "a"}, {"status", "running"}},
                       QJsonObject{{"projectId", "2"}, {"projectSlug", "b"}, {"status", "stopped"}},
                       QJsonObject{{"projectId", "3"}, {"projectSlug", "c"}, {"status", "running"}}};
        f.api.onJson("POST", "/projects/a/stop", 200, "{}");
        f.api.onJson("POST", "/projects/c/stop", 200, "{}");
        f.startHealthy(f.invocation());
        // Drops the requests made during start-up, so only those of the stop loop are looked at.
        f.api.clearRequests();
        awaitTask(f.controller.stopAllLocal());
        QStringList posts;
        for (const auto& request : f.api.requests()) {
            // Other requests, such as reading the list again, may come in between; only the order
            // of the POSTs counts.
            if (request.method == "POST")
                posts << request.path();
        }
        QCOMPARE(posts, QStringList({"/projects/a/stop", "/projects/c/stop"}));

        // A refusal ends the loop and reaches the caller.
        f.api.onJson("POST", "/projects/a/stop", 500, "nope");
        // The first round did post to "c", so without this the count of 0 below would fail.
        f.api.clearRequests();
        // The message carries the child's own answer text after the colon.
        QCOMPARE(RemoteChildFixture::failureOf(f.controller.stopAllLocal()),
                 QString("Projektaktion wurde vom Wendmark CLI abgelehnt: nope"));
        QCOMPARE(f.api.count("POST", "/projects/c/stop"), 0);
        awaitTask(f.service->stop());
    }

    void toolQueryAndSharedFolder() {
        ControllerFixture f;
        f.programs.add("wk", R"(echo '{"codeServerAvailable":true}')");
        QVERIFY(awaitTask(f.controller.isCodeServerInstalled()));
        QCOMPARE(awaitTask(f.controller.sharedExtensionsDirectoryPath()),
                 f.home.home() + "/.config/corvana/code-server-extensions");
        // Asking for the path must not create the folder.
        QVERIFY(!QFileInfo::exists(f.home.home() + "/.config/corvana/code-server-extensions"));
        // Start-up's one poll returns at once while no child runs.
        awaitTask(f.controller.restorePersistedState());
        QCOMPARE(f.api.count("GET", "/health"), 0);
    }
};

// The tests need an event loop but no windows, so a core application is enough and no display is
// required.
QTEST_GUILESS_MAIN(CodeServerTest)
#include "test_code_server.moc"
