/*
 * Runs two test classes in one process: one drives WorkspaceContextService, mostly inside a
 * temporary home, the other drives AppVersion and the process-wide AppVersionInfo. Workspace cases
 * put the launch arguments and the JSON context file in place before the first load(), because
 * that load settles the mode for the service. Table-driven cases pair a _data method, which fills
 * the rows, with the method of the same name, which runs once per row. main merges both results
 * into one exit status.
 */
#include "core/app_version_info.h"
#include "services/desktop/workspace_context_service.h"
#include "support/async_test.h"
#include "support/temp_home.h"
#include "system/platform_services.h"
#include "utils/compile_time_env.h"

#include <QFile>
#include <QtTest>
#include <unistd.h>

namespace {
// Relative to the home folder and closed with a slash, so a file name can be appended directly and
// a home prefix needs its own slash.
const QString kFolder = QStringLiteral("Library/Application Support/corvana/");
}

// Each case builds its own service, so a context cached in one case cannot reach the next.
class WorkspaceContextTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void launchFlag_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("flag");
        // clang-format off
        QTest::newRow("none") << QStringList{} << false;
        QTest::newRow("bare flag") << QStringList{"--workspace-mode"} << true;
        // Neither a repeated flag nor an unknown argument between the two changes the result.
        QTest::newRow("twice") << QStringList{"--workspace-mode", "x", "--workspace-mode"} << true;
        // Only the exact text counts: a form with a value, or a longer argument that starts the
        // same way, leaves the mode off.
        QTest::newRow("with value") << QStringList{"--workspace-mode=1"} << false;
        QTest::newRow("prefix") << QStringList{"--workspace-modes"} << false;
        // clang-format on
    }
    void launchFlag() {
        QFETCH(QStringList, arguments);
        QFETCH(bool, flag);
        TempHome home;
        WorkspaceContextService service(home.paths());
        service.parseLaunchArguments(arguments);
        QCOMPARE(service.launchFlag(), flag);
        const auto context = awaitTask(service.load());
        QCOMPARE(context.isWorkspace(), flag);
        QCOMPARE(context.agentTokenPath.has_value(), flag);
        // No context file exists in this home, so the flag alone gives the mode and the token path
        // but neither an id nor a backend.
        QVERIFY(!context.workspacePlatformId && !context.backendUrl);
    }

    void contextFile_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("flag");
        QTest::addColumn<bool>("workspace");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("backend");
        // clang-format off
        QTest::newRow("object")
            << QByteArray("{\"workspacePlatformId\":\"ws-1\",\"backendUrl\":\"https://api.x\",\"other\":1}")
            << false << true << "ws-1"
            << "https://api.x";
        // That the file holds a JSON object is what turns workspace mode on; its members are
        // optional.
        QTest::newRow("empty object") << QByteArray("{}") << false << true << "" << "";
        // Valid JSON is not enough: a top level that is no object counts like a broken file and
        // leaves the context local.
        QTest::newRow("array") << QByteArray("[1]") << false << false << "" << "";
        QTest::newRow("invalid json") << QByteArray("{nope") << false << false << "" << "";
        // A broken file does not cancel the flag; the mode stays on, with no id and no backend.
        QTest::newRow("invalid json with flag") << QByteArray("{nope") << true << true << "" << "";
        // A member of the wrong type is dropped by itself: the number 7 gives no id, while "b" is
        // still taken as the backend, unchecked at this stage.
        QTest::newRow("non-text member ignored")
            << QByteArray(R"({"workspacePlatformId":7,"backendUrl":"b"})") << false << true << ""
            << "b";
        // clang-format on
    }
    void contextFile() {
        QFETCH(QByteArray, content);
        QFETCH(bool, flag);
        QFETCH(bool, workspace);
        QFETCH(QString, id);
        QFETCH(QString, backend);
        TempHome home;
        home.writeFile(kFolder + "workspace-context.json", content);
        WorkspaceContextService service(home.paths());
        if (flag)
            service.parseLaunchArguments({"--workspace-mode"});
        const auto context = awaitTask(service.load());
        QCOMPARE(context.isWorkspace(), workspace);
        // value_or folds an absent text into an empty one, which is why the rows write "" for a
        // member that is not there.
        QCOMPARE(context.workspacePlatformId.value_or(QString()), id);
        QCOMPARE(context.backendUrl.value_or(QString()), backend);
        if (workspace) {
            // The case writes neither token file: the paths are derived from the home folder
            // alone.
            QCOMPARE(*context.agentTokenPath, home.home() + "/" + kFolder + "workspace-agent.token");
            QCOMPARE(*context.bootstrapTokenPath, home.home() + "/" + kFolder + "workspace-bootstrap.token");
        } else {
            QCOMPARE(context, WorkspaceContext::local());
        }
        // Every later call hands out the same cached context, texts included.
        QCOMPARE(awaitTask(service.load()), context);
        QCOMPARE(awaitTask(service.load()), context);
    }

    void unreadableContextFileCountsAsAbsent() {
        if (::geteuid() == 0)
            QSKIP("root reads every file");
        TempHome home;
        const QString path = home.writeFile(kFolder + "workspace-context.json", "{}");
        // Taking the read permission away leaves a file that exists but cannot be opened. Its "{}"
        // would otherwise switch workspace mode on, so a local result shows that the content was
        // not used.
        QFile::setPermissions(path, QFileDevice::WriteOwner);
        WorkspaceContextService service(home.paths());
        QCOMPARE(awaitTask(service.load()), WorkspaceContext::local());
    }

    void modeIsDecidedOnce() {
        TempHome home;
        WorkspaceContextService service(home.paths());
        QVERIFY(!awaitTask(service.load()).isWorkspace());
        // The same file written before the first load would give workspace mode; after it, the
        // cached decision stands.
        home.writeFile(kFolder + "workspace-context.json", "{}");
        QVERIFY(!awaitTask(service.load()).isWorkspace());
    }

    void folderWithoutHome() {
        // With an empty home the path starts at the root, as "" + "/" + folder + name.
        WorkspaceContextService service{SystemPaths(QString())};
        QCOMPARE(service.platformConfigPath("workspace-agent.token"),
                 QString("/Library/Application Support/corvana/workspace-agent.token"));
    }

    void apiBackendUrl() {
        // Declared outside the blocks so that the refused host list covers all three services.
        CompileTimeEnv::Override table({{"REFUSED_BACKEND_HOSTS", "old.example"}});
        {
            TempHome home;
            WorkspaceContextService service(home.paths());
            service.parseLaunchArguments({"--workspace-mode"});
            QCOMPARE(awaitTask(service.apiBackendUrl(" http://localhost:8080/api ")),
                     QString("http://127.0.0.1:8080/api"));
            // The first answer is kept: a different compiled address passed later no longer
            // matters.
            QCOMPARE(awaitTask(service.apiBackendUrl("https://other")), QString("http://127.0.0.1:8080/api"));
            QCOMPARE(awaitTask(service.apiBackendUrl("https://other")), QString("http://127.0.0.1:8080/api"));
        }
        {
            TempHome home;
            home.writeFile(kFolder + "workspace-context.json", "{\"backendUrl\":\"https://ws.example/\"}");
            WorkspaceContextService service(home.paths());
            // An address from the context file wins over the compiled one, and its trailing slash
            // is kept.
            QCOMPARE(awaitTask(service.apiBackendUrl("https://compiled")), QString("https://ws.example/"));
        }
        {
            TempHome home;
            home.writeFile(kFolder + "workspace-context.json", "{\"backendUrl\":\"https://old.example/\"}");
            WorkspaceContextService service(home.paths());
            // old.example is on the refused list, so the file's address is passed over and the
            // argument is used instead.
            QCOMPARE(awaitTask(service.apiBackendUrl("https://compiled")), QString("https://compiled"));
        }
    }
};

class AppVersionInfoTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fromHost_data() {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("build");
        QTest::addColumn<QString>("label");
        // clang-format off
        QTest::newRow("both") << "1.4.2" << "57" << "1.4.2-57";
        // A build of "0" adds no suffix, just like an empty one.
        QTest::newRow("build zero") << "1.4.2" << "0" << "1.4.2";
        // A version of nothing but spaces counts as missing and becomes 0.0.0.
        QTest::newRow("blank values") << "  " << "" << "0.0.0";
        // Spaces matter only for deciding whether a value is blank; otherwise the text goes into
        // the label as it is, leading space included.
        QTest::newRow("untrimmed") << " 2.0" << "3" << " 2.0-3";
        // clang-format on
    }
    void fromHost() {
        QFETCH(QString, version);
        QFETCH(QString, build);
        QFETCH(QString, label);
        PlatformServices platform;
        // Captures by copy, so the callback holds its own version and build.
        platform.applicationVersion = [=] { return ApplicationVersion{version, build}; };
        AppVersion read;
        awaitTask(read.initialize(platform));
        QCOMPARE(read.versionLabel(), label);
    }

    void readsOnceThenCompiledFallback() {
        PlatformServices platform;
        AppVersion read;
        // No applicationVersion callback is set yet, so the compiled values are taken.
        awaitTask(read.initialize(platform));
        QCOMPARE(read.version(), CompileTimeEnv::compiledVersion());
        QCOMPARE(read.buildNumber(), CompileTimeEnv::compiledBuildNumber());
        // The second initialize must ignore this callback, since the first one already settled the
        // version, even though it only found the fallback.
        platform.applicationVersion = [] { return ApplicationVersion{"9", "9"}; };
        awaitTask(read.initialize(platform));
        QCOMPARE(read.version(), CompileTimeEnv::compiledVersion());
    }

    // What start-up read is what the app shows and sends.
    void theCurrentVersionIsTheOneMadeCurrent() {
        QVERIFY(!AppVersion().isInitialized());
        // Building AppVersion from values makes it initialized without a call to initialize; a
        // default-built one is not.
        AppVersionInfo::setCurrent(AppVersion({"3.1.0", "12"}));
        QVERIFY(AppVersionInfo::isInitialized());
        QCOMPARE(AppVersionInfo::versionLabel(), QString("3.1.0-12"));
        // The other cases of this process see no version, as before start-up.
        AppVersionInfo::setCurrent(AppVersion());
    }
};

int main(int argc, char** argv) {
    // The application object must exist before the tests, since awaiting tasks relies on Qt's
    // event loop.
    QCoreApplication app(argc, argv);
    int status = 0;
    {
        WorkspaceContextTest test;
        // qExec returns nonzero when a test fails. Or-ing keeps a failure of the first class
        // visible when the second passes: 2 | 0 is still 2.
        status |= QTest::qExec(&test, argc, argv);
    }
    {
        AppVersionInfoTest test;
        status |= QTest::qExec(&test, argc, argv);
    }
    return status;
}
#include "test_workspace_context.moc"
