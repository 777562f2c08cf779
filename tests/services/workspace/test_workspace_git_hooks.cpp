// Where the workspace service hands over to git: start-up, a new workspace root, the snapshot
// and the catalogue's git entry.
#include "services/tools/tool_catalogue.h"
#include "services/tools/tool_checks.h"
#include "services/workspace/developer_workspace_service.h"
#include "support/async_test.h"
#include "support/fake_http_server.h"
#include "support/temp_home.h"
#include "support/test_files.h"
#include "support/workspace_fixture.h"
#include "utils/compile_time_env.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace {
// A real workspace service over a temporary home and a fake backend. The service is declared last
// and so destroyed first, while the settings override, the home and the backend it uses still
// exist.
struct HookFixture {
    CompileTimeEnv::Override settings{{{"GIT_API_BASE_URL", "https://gitlab.wendmark.test/api/v4"},
                                       {"PRODUCT_GITLAB_HOST", "gitlab.wendmark.test"}}};
    TempHome home;
    FakeHttpServer backend;
    std::unique_ptr<DeveloperWorkspaceService> service;

    // Registers the backend's answer before the service exists, so that start-up can already ask
    // for it. In the JSON text \/ is just an escaped slash.
    DeveloperWorkspaceService& make() {
        backend.onJson(
            "GET", "/auth/gitlab/config", 200,
            R"({"webOrigin":"https:\/\/git.acme.test","apiBaseUrl":"https:\/\/git.acme.test\/api\/v4"})");
        QProcessEnvironment env = home.environment("/usr/bin:/bin");
        // Keeps the machine's system-wide git configuration out of the result; the temporary home
        // covers the per-user file.
        env.insert("GIT_CONFIG_NOSYSTEM", "1");
        HostInfo host;
        host.platform = HostPlatform::linux;
        host.environment = env;
        auto deps = workspaceTestDependencies(home.paths(), host);
        // Captures the fixture by pointer and asks for the URL on each call, so the fixture must
        // stay where it is as long as the service lives.
        deps.gitlabSession.backendUrl = [this] { return backend.url().toString(); };
        deps.gitCredentialHelperPath = "/opt/wendmark/wendmark-zevurar-git-credential";
        service = std::make_unique<DeveloperWorkspaceService>(std::move(deps));
        return *service;
    }
    // Reads the file afresh on each call, so a test can compare its state before and after a step.
    QString globalConfig() const { return QString::fromUtf8(readFile(home.home() + "/.gitconfig")); }
};
} // namespace

class WorkspaceGitHooksTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Uses two separate homes. In the first nothing was set up, and start-up must leave no trace;
    // in the second the workspace-git.config file is the sign that git was set up, and start-up
    // adds the hook and the credential section.
    void startUpTouchesGitOnlyOnceItWasSetUp() {
        HookFixture f;
        awaitTask(f.make().initialize());
        QVERIFY(!QFileInfo::exists(f.home.home() + "/.gitconfig"));
        QVERIFY(!QFileInfo::exists(f.home.home() + "/.config/wendmark"));

        HookFixture configured;
        configured.home.writeFile(".config/wendmark/workspace-git.config", "[user]\n\tname = D\n");
        awaitTask(configured.make().initialize());
        QVERIFY(QFileInfo(configured.home.home() + "/.config/wendmark/git-hooks/pre-commit").isExecutable());
        // The host is the one from the backend's answer, not the built-in gitlab.wendmark.test, so
        // start-up has to fetch the configuration before it writes this section.
        QVERIFY(configured.globalConfig().contains("[credential \"https://git.acme.test\"]\n"));
    }

    // A ~/.gitconfig the sync must leave alone (its markers broken by hand) does not keep the
    // app from starting: the hooks are set up, the file keeps its bytes.
    void startUpGoesOnWhenTheScopeCannotBeSynced() {
        HookFixture f;
        f.home.writeFile(".config/wendmark/workspace-git.config", "[user]\n\tname = D\n");
        // The BEGIN marker has no closing marker after it, so nothing says where the app's part
        // stops and the user's own text starts.
        const QByteArray text = "# BEGIN corvana workspace git scope\n[user]\n\tname = Own\n";
        const QString global = f.home.writeFile(".gitconfig", text);
        awaitTask(f.make().initialize());
        QVERIFY(QFileInfo(f.home.home() + "/.config/wendmark/git-hooks/pre-commit").isExecutable());
        QCOMPARE(readFile(global), text);
    }

    void theScopeFollowsANewWorkspaceRoot() {
        HookFixture f;
        auto& service = f.make();
        const QString root = f.home.home() + "/Projekte";
        QVERIFY(awaitTask(service.setWorkspaceRoot(root)));
        // Git reads a gitdir pattern with a trailing slash as everything below that folder. The
        // slash also keeps Projekte from matching its neighbour Projekte2.
        QVERIFY(f.globalConfig().contains("[includeIf \"gitdir:" + root + "/\"]\n"));
        QVERIFY(awaitTask(service.setWorkspaceRoot(root + "2")));
        QVERIFY(f.globalConfig().contains("[includeIf \"gitdir:" + root + "2/\"]\n"));
        // The second root has to replace the first block. Appending another one would leave the
        // old folder in scope.
        QCOMPARE(f.globalConfig().count("# BEGIN corvana workspace git scope"), 1);
    }

    void theSnapshotStartsLoadingTheGitlabConfiguration() {
        HookFixture f;
        auto& service = f.make();
        // Before anything is loaded, the origin is built from the compile-time host.
        QCOMPARE(service.gitlabPublicConfig().webOrigin, QString("https://gitlab.wendmark.test"));
        awaitTask(service.loadSnapshot(std::nullopt, {}));
        // The snapshot only starts the request and does not promise its result, so the new origin
        // is polled for instead of being compared at once.
        QTRY_COMPARE_WITH_TIMEOUT(service.gitlabPublicConfig().webOrigin, QString("https://git.acme.test"),
                                  scaledMs(10000));
        awaitTask(service.ensureGitlabPublicConfigLoaded());
        // The explicit call after loading must reuse the result: the backend has seen a single
        // request in total.
        QCOMPARE(f.backend.count("GET", "/auth/gitlab/config"), 1);
    }

    // An identity is handed to the catalogue, yet the git entry still reports name and e-mail as
    // missing. Its status comes from running the check in this fresh home, not from the values
    // passed in.
    void theCatalogueAsksTheGitCheck() {
        HookFixture f;
        auto& service = f.make();
        const auto entries = service.toolChecks().entries(GitIdentity{"Dana", "d@x.de"});
        QCOMPARE(entries.first().executable, QString("git"));
        const DeveloperToolStatus status = awaitTask(entries.first().check());
        QCOMPARE(status.versionLabel, QString("Name und E-Mail fehlen"));
        QVERIFY(status.needsAttention);
        QCOMPARE(status.installLabel, QString("Konfigurieren"));
    }
};

QTEST_GUILESS_MAIN(WorkspaceGitHooksTest)
#include "test_workspace_git_hooks.moc"
