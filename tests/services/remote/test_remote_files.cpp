/*
 * Checks what the files service puts on disk for the remote development agent: the project
 * manifest and the user context file. A test signs a fixture in, picks a network access or a
 * launch mode, scripts the backend's answers, awaits one of the write calls and then reads the
 * file back. The access has to be settled before the write, since it decides where the content
 * comes from: clone plans of the user's projects, the computer's configuration or the workspace's
 * configuration. The service remembers what it wrote last, so several tests call it twice on one
 * instance, or build a second instance to start without that memory.
 */
#include "models/backend_request_exception.h"
#include "remote_agent_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <QtTest>

namespace {

// The two repositories cover both ways to a clone URL. "api" has no cloneUrl and an empty
// gitlabPath, so its URL is expected to be built from the group path and the name: grp and api
// give grp/api.git. "web" brings its own URL, whose last part, web-app, differs from its name.
// Keys left out here, such as readAccessScope for "api", are expected in the manifest as explicit
// nulls.
const QByteArray kShopPlan = "{\"gitlabGroupPath\":\"grp\",\"repositories\":[\n"
                             "    "
                             "{\"name\":\"api\",\"source\":\"gitlab\",\"gitlabPath\":\"\",\"componentType\":"
                             "\"backend\",\"techStack\":\"node\"},\n"
                             "    "
                             "{\"name\":\"web\",\"source\":\"gitlab\",\"cloneUrl\":\"https://"
                             "gitlab.wendmark.com/grp/web-app.git\",\"gitlabPath\":\"grp/web-app\",\n"
                             "     \"readAccessScope\":\"team\"}]}";

// Turns a failed write into text that one QCOMPARE can check. The "backend: " prefix records which
// exception type arrived, so the right message from the wrong type still fails the test. A task
// that succeeds gives a null string and its path is dropped; an exception of another type passes
// through to the caller.
QString failureText(QCoro::Task<QString>&& task) {
    try {
        awaitTask(std::move(task));
    } catch (const RemoteDevelopmentStateError& error) {
        return error.message();
    } catch (const BackendRequestException& error) {
        return "backend: " + error.message();
    }
    return {};
}

} // namespace

// Each test builds its own fixture, so neither files nor remembered content pass from one test to
// the next.
class RemoteFilesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void localManifestHoldsCloneableProjectsInOrder() {
        RemoteAgentFixture f;
        f.signIn();
        f.setAccess(RemoteDevelopmentNetworkAccess::localhost);
        // p1 is passed below without an access level of its own and is still expected in the
        // manifest, so its level has to come from elsewhere than the argument.
        f.clonePlan("p1", kShopPlan);
        // An empty plan is not a reason to leave a project out: p3 is expected with an empty
        // repositories array.
        f.clonePlan("p3", "{\"repositories\":[]}");
        WorkspaceRepository web;
        web.name = "web";
        web.relativePath = "apps/web";
        WorkspaceRepository api;
        api.name = "api"; // a checkout without a relative path gives none
        const QList<WorkspaceProject> projects{
            localProject("p1", "shop", std::nullopt, {api, web}),
            localProject("p2", "admin", QStringLiteral("developer")), // the session's entry has no access
            localProject("p3", "side", QStringLiteral("maintainer")), // not listed: its own level counts
        };
        auto files = f.makeFiles();
        const QString path = awaitTask(files->writeManifest(projects));
        QCOMPARE(path, f.manifestPath());
        // The bytes are compared, not the parsed JSON, so key order and the explicit nulls are
        // part of what is checked. Only "web" ends with a relativePath, because only its checkout
        // has one, and the projects stand in the order of the argument with p2 left out.
        QCOMPARE(
            readFile(path),
            QByteArray(
                "{\"projects\":[{\"projectId\":\"p1\",\"projectSlug\":\"shop\",\"projectName\":\"SHOP\","
                "\"workspaceRoot\":\"/work/shop\",\"repositories\":[{\"name\":\"api\",\"source\":\"gitlab\","
                "\"cloneUrl\":\"https://gitlab.wendmark.com/grp/api.git\",\"gitlabPath\":\"\","
                "\"componentType\":\"backend\",\"techStack\":\"node\",\"readAccessScope\":null},"
                "{\"name\":\"web\",\"source\":\"gitlab\",\"cloneUrl\":\"https://gitlab.wendmark.com/grp/"
                "web-app.git\","
                "\"gitlabPath\":\"grp/"
                "web-app\",\"componentType\":null,\"techStack\":null,\"readAccessScope\":\"team\","
                "\"relativePath\":\"apps/"
                "web\"}]},{\"projectId\":\"p3\",\"projectSlug\":\"side\",\"projectName\":\"SIDE\","
                "\"workspaceRoot\":\"/work/side\",\"repositories\":[]}],"
                "\"extensionVSIX\":\"https://www.wendmark.com/releases/packages/cv-vscode/latest/"
                "cv-vscode.vsix\","
                "\"gitlabBaseUrl\":\"https://gitlab.wendmark.com\",\"organizationName\":\"Org\","
                "\"organizationSlug\":\"org\",\"userName\":\"Dana\",\"publicHostname\":\"\"}"));
        // p2 has to be dropped before its clone plan is requested, not after the answer.
        QCOMPARE(f.backend.count("GET", "/my/local-app/projects/p2/clone-repositories"), 0);
    }

    // How long the filter holds the GUI thread is bench/responsiveness's to judge.
    void aLargeOrganizationIsFilteredToTheProjectsTheUserMayClone() {
        RemoteAgentFixture f;
        // Listed without an access level of the user's own: none of them may be cloned, so
        // no clone plan is asked for and only the filter costs.
        constexpr int kProjects = 20000;
        QJsonArray listed;
        QList<WorkspaceProject> projects;
        // The same ids go into both lists, so every local project finds its listed entry. The
        // local level "developer" would admit a project that is not listed; here the listed entry,
        // which has no level, has to win.
        for (int i = 0; i < kProjects; ++i) {
            const QString id = QString("p%1").arg(i);
            listed.append(QJsonObject{{"id", id}, {"name", id}, {"slug", id}});
            projects.append(localProject(id, id, QStringLiteral("developer")));
        }
        // The list has to be scripted before signing in, because the session is expected to hold
        // it as soon as signIn returns.
        f.backend.onJson("GET", "/my/organizations/o1/projects", 200, QJsonDocument(listed).toJson());
        f.signIn();
        QCOMPARE(f.session.projects().size(), kProjects);
        f.setAccess(RemoteDevelopmentNetworkAccess::localhost);
        auto files = f.makeFiles();

        // The longer limit keeps a slow machine from failing the test; it is not a measure of the
        // filter's speed.
        awaitTask(files->writeManifest(projects), std::chrono::seconds(60));
        // The array closes right after it opens, so not one of the 20000 projects got through. The
        // rest of the manifest is left to the test that compares it in full.
        QVERIFY(readFile(f.manifestPath()).startsWith("{\"projects\":[],"));
    }

    void manifestIsWrittenOnlyWhenItChangedAndLeavesNoTemporaryFile() {
        RemoteAgentFixture f;
        f.signIn();
        f.setAccess(RemoteDevelopmentNetworkAccess::localhost);
        f.clonePlan("p1", kShopPlan);
        const QList<WorkspaceProject> projects{localProject("p1", "shop")};
        auto files = f.makeFiles();
        awaitTask(files->writeManifest(projects));
        const QByteArray first = readFile(f.manifestPath());
        // Deleting the file makes a second write visible: if the service wrote again, the file
        // would be back. It also shows that the comparison is with the remembered text, not with
        // what is on disk.
        QVERIFY(QFile::remove(f.manifestPath()));
        // Same text: not written again, and the clone plan comes from the cache.
        awaitTask(files->writeManifest(projects));
        QVERIFY(!QFile::exists(f.manifestPath()));
        // One request after two writes: the second one took the plan from the cache.
        QCOMPARE(f.backend.count("GET", "/my/local-app/projects/p1/clone-repositories"), 1);
        // A new process remembers nothing and writes once.
        auto restarted = f.makeFiles();
        // The second instance finds no file and has no remembered text, so it has to produce the
        // same bytes from the start.
        awaitTask(restarted->writeManifest(projects));
        QCOMPARE(readFile(f.manifestPath()), first);
        QVERIFY(f.leftovers().isEmpty());
    }

    // Order has to come from the argument, not from the moment an answer arrives. The expected ids
    // q1 to q5 are checked by position.
    void fiveProjectsKeepTheirOrderAcrossBatches() {
        RemoteAgentFixture f;
        f.signIn();
        f.setAccess(RemoteDevelopmentNetworkAccess::localhost);
        QList<WorkspaceProject> projects;
        for (int i = 1; i <= 5; ++i) {
            const QString id = QStringLiteral("q%1").arg(i);
            f.clonePlan(id, "{\"repositories\":[]}");
            projects.append(localProject(id, "s" + QString::number(i), QStringLiteral("developer")));
        }
        // Set only now, so that it slows the clone plan requests and not the sign-in above.
        f.backend.setDelay(std::chrono::milliseconds(30));
        auto files = f.makeFiles();
        awaitTask(files->writeManifest(projects));
        const QJsonArray written =
            QJsonDocument::fromJson(readFile(f.manifestPath())).object().value("projects").toArray();
        // Checked before the loop, since a failed QCOMPARE leaves the test and the indexing below
        // needs five entries.
        QCOMPARE(written.size(), 5);
        for (int i = 0; i < 5; ++i)
            QCOMPARE(written[i].toObject().value("projectId").toString(), QStringLiteral("q%1").arg(i + 1));
    }

    // Each row is a backend answer for the clone plan and the text failureText should return. In
    // the first row the request succeeds and the content is refused, because the URL carries a
    // user and a password before the host; that is a state error and has no prefix.
    void refusalsLeaveThePreviousManifest_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("plan");
        QTest::addColumn<QString>("failure");
        // clang-format off
        QTest::newRow("credentials in a clone URL")
            << 200
            << QByteArray("{\"repositories\":[{\"name\":\"api\",\"cloneUrl\":\"https://"
                          "oauth2:tok@gitlab.example/a.git\"}]}")
            << "Clone-URLs dürfen keine Zugangsdaten enthalten.";
        // The message in the JSON body has to reach the caller: "kaputt" with status 500 becomes
        // "backend: kaputt".
        QTest::newRow("clone plan refused")
            << 500 << QByteArray("{\"message\":\"kaputt\"}") << "backend: kaputt";
        // clang-format on
    }
    void refusalsLeaveThePreviousManifest() {
        QFETCH(int, status);
        QFETCH(QByteArray, plan);
        QFETCH(QString, failure);
        RemoteAgentFixture f;
        f.signIn();
        f.setAccess(RemoteDevelopmentNetworkAccess::localhost);
        auto files = f.makeFiles();
        // Writing an empty project list needs no clone plan and gives a valid file to compare
        // with. The refusal is scripted only after it, so it hits the second write alone.
        awaitTask(files->writeManifest({}));
        const QByteArray previous = readFile(f.manifestPath());
        f.backend.onJson("GET", "/my/local-app/projects/p1/clone-repositories", status, plan);
        QCOMPARE(failureText(files->writeManifest({localProject("p1", "shop")})), failure);
        // A refused write must leave the old file byte for byte, so the agent never reads a
        // half-built manifest.
        QCOMPARE(readFile(f.manifestPath()), previous);
        QVERIFY(f.leftovers().isEmpty());
    }

    // The test sets no network access of its own and relies on the mode the fixture starts in.
    void cloudManifestTakesTheComputersAgentConfiguration() {
        RemoteAgentFixture f;
        f.signIn();
        // The space in the id is there for the request path: "c 1" has to be sent as c%201, as the
        // raw target below shows.
        f.register_("c 1", "computer-secret");
        awaitTask(f.network.setCloudOverviewUrl(QStringLiteral("https://kept.example/")));
        f.backend.onJson("GET", "/computer-agent/c 1/config", 200,
                         "{\"workspaceStartUrl\":\"\",\"overviewUrl\":\"https://ignored.example/"
                         "\",\"publicHostname\":\"dana.gw.example\"}");
        auto files = f.makeFiles();
        awaitTask(files->writeManifest({}));
        const auto requests = f.backend.requests("GET", "/computer-agent/c 1/config");
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].target, QByteArray("/computer-agent/c%201/config"));
        QCOMPARE(requests[0].header("X-Computer-Agent-Token"), QByteArray("computer-secret"));
        // A user is signed in, yet the request identifies the computer with its own token and
        // carries no user authorization.
        QVERIFY(requests[0].header("Authorization").isEmpty());
        // The hostname from the configuration is expected in two places: at the end of the
        // manifest and in the network settings.
        QVERIFY(readFile(f.manifestPath()).endsWith("\"publicHostname\":\"dana.gw.example\"}"));
        QCOMPARE(f.network.publicHostname(), std::optional<QString>("dana.gw.example"));
        // Present but empty, the first key decides: the overview URL stays.
        QCOMPARE(f.network.cloudOverviewUrl(), std::optional<QString>("https://kept.example/"));

        f.backend.onJson("GET", "/computer-agent/c 1/config", 503, "{}");
        // A hostname already held does not replace the missing answer: the write still fails. The
        // text has no "backend: " prefix, so the 503 reaches the caller as a state error that
        // names the status.
        awaitTask(f.network.setCloudPublicHostname(QStringLiteral("other.example")));
        QCOMPARE(
            failureText(files->writeManifest({})),
            QStringLiteral("Wendmark Agent-Konfiguration ist vorübergehend nicht verfügbar (HTTP 503)."));
    }

    void workspaceManifestIsTheBackendsConfigurationWithFolders() {
        RemoteAgentFixture f;
        // The id has spaces around it and the token file below has leading spaces and a newline.
        // The request is expected under ws-1 with the header ws-secret, so both have to be
        // trimmed.
        f.home.writeFile("Library/Application Support/corvana/workspace-context.json",
                         "{\"workspacePlatformId\":\" ws-1 \",\"backendUrl\":\"http://127.0.0.1:1\"}");
        f.home.writeFile("Library/Application Support/corvana/workspace-agent.token", "  ws-secret\n");
        f.context.parseLaunchArguments({"--workspace-mode"});
        f.signIn();
        // Each entry is one case for the folder. p1 takes the root of the local project, p9 has
        // none and gets workspace/demo under the home folder, and p8 brings a root whose "~" is
        // expanded. p7 is dropped because its slug would lead out of the folder, and the plain
        // string "note" passes through untouched.
        f.backend.onJson("GET", "/workspace-agent/ws-1/config", 200,
                         "{\"version\":2,\"projects\":[{\"projectId\":\"p1\",\"projectSlug\":\"shop\"},"
                         "{\"projectId\":\"p9\",\"projectSlug\":\"demo\",\"extra\":1.50},"
                         "{\"projectId\":\"p8\",\"projectSlug\":\"x\",\"workspaceRoot\":\"~/elsewhere/x\"},"
                         "{\"projectId\":\"p7\",\"projectSlug\":\"../"
                         "etc\"},\"note\"],\"overviewUrl\":\"https://ws.example/\"}");
        auto files = f.makeFiles();
        awaitTask(files->writeManifest({localProject("p1", "shop")}));
        const QString home = f.home.home();
        // The backend's text has to survive as it came: 1.50 keeps its final zero, which it would
        // lose if the number were parsed and printed again.
        QCOMPARE(
            QString::fromUtf8(readFile(f.manifestPath())),
            QStringLiteral(
                "{\"version\":2,\"projects\":[{\"projectId\":\"p1\",\"projectSlug\":\"shop\","
                "\"workspaceRoot\":\"/work/shop\"},"
                "{\"projectId\":\"p9\",\"projectSlug\":\"demo\",\"extra\":1.50,\"workspaceRoot\":\"%1/"
                "workspace/demo\"},"
                "{\"projectId\":\"p8\",\"projectSlug\":\"x\",\"workspaceRoot\":\"%1/elsewhere/x\"},\"note\"],"
                "\"overviewUrl\":\"https://ws.example/\"}")
                .arg(home));
        QCOMPARE(
            f.backend.requests("GET", "/workspace-agent/ws-1/config")[0].header("X-Workspace-Agent-Token"),
            QByteArray("ws-secret"));
        QCOMPARE(RemoteAgentFixture::mode(f.manifestPath()), 0600);
        // This configuration has no workspaceStartUrl key, so overviewUrl is used and stored,
        // unlike the cloud case where the empty key decides.
        QCOMPARE(f.network.cloudOverviewUrl(), std::optional<QString>("https://ws.example/"));
        // No user context in workspace mode.
        QCOMPARE(awaitTask(files->writeLocalUserContext()), std::optional<QString>());
        QVERIFY(!QFile::exists(f.userContextPath()));
    }

    void userContextIsPrivateAndWrittenOnlyOnChange() {
        RemoteAgentFixture f;
        // The spaces around the token must not reach the file, which is compared as a whole below.
        f.signIn(" user-token ");
        f.setAccess(RemoteDevelopmentNetworkAccess::allInterfaces);
        auto files = f.makeFiles();
        const auto path = awaitTask(files->writeLocalUserContext());
        QCOMPARE(path, std::optional<QString>(f.userContextPath()));
        QCOMPARE(
            readFile(f.userContextPath()),
            ("{\"backendUrl\":\"" + f.session.backendUrl() + "\",\"accessToken\":\"user-token\"}").toUtf8());
        QCOMPARE(RemoteAgentFixture::mode(f.userContextPath()), 0600);
        // The folder is closed to others as well: 0700 lets only the owner enter it, 0600 lets
        // only the owner read and write the file.
        QCOMPARE(RemoteAgentFixture::mode(f.configFolder + "/remote-development-auth"), 0700);
        QVERIFY(QFile::remove(f.userContextPath()));
        awaitTask(files->writeLocalUserContext());
        QVERIFY(!QFile::exists(f.userContextPath())); // unchanged: not rewritten
        // The file is already gone here, so the call has to cope with that; what counts is that it
        // also clears the remembered text.
        files->removeUserContext();
        awaitTask(files->writeLocalUserContext());
        QVERIFY(QFile::exists(f.userContextPath())); // forgotten on removal: written again
        QVERIFY(f.leftovers().isEmpty());

        // Cloud access uses no user context, so the call returns no path even though the user is
        // signed in.
        f.setAccess(RemoteDevelopmentNetworkAccess::cloud);
        QCOMPARE(awaitTask(files->writeLocalUserContext()), std::optional<QString>());
    }

    void userContextNeedsASignedInUser() {
        RemoteAgentFixture f;
        // Localhost access is chosen because it is a mode that writes the context; in cloud mode
        // the call would return without needing a user.
        f.setAccess(RemoteDevelopmentNetworkAccess::localhost);
        auto files = f.makeFiles();
        QString failure;
        // The exception is caught here because failureText takes a task that yields a QString,
        // while this one yields an optional.
        try {
            awaitTask(files->writeLocalUserContext());
        } catch (const RemoteDevelopmentStateError& error) {
            failure = error.message();
        }
        QCOMPARE(failure, QStringLiteral("Bitte zuerst in Wendmark anmelden."));
        QVERIFY(!QFile::exists(f.userContextPath()));
    }
};

// Runs the tests with a QCoreApplication, which gives the awaited tasks an event loop without
// needing a display. The moc file is included below because the Q_OBJECT class is defined in a
// source file.
QTEST_GUILESS_MAIN(RemoteFilesTest)
#include "test_remote_files.moc"
