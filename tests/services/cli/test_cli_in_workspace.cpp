/*
 * Checks the command line tool and the editor extension through the whole workspace service
 * instead of their own classes. The fixture points the service at a loopback homepage for its
 * version checks, while the install scripts run a fake curl that reads from a folder; both get the
 * same manifest. The tests then go from the catalogue's answers through the resolved install steps
 * to a real run of the scripts in a temporary home.
 */
#include "core/app_version_info.h"
#include "fake_web.h"
#include "services/cli/cv_cli_tool.h"
#include "services/install/install_step_resolver.h"
#include "services/tools/tool_catalogue.h"
#include "services/tools/tool_checks.h"
#include "services/workspace/developer_workspace_service.h"
#include "support/async_test.h"
#include "support/fake_http_server.h"
#include "support/fake_programs.h"
#include "support/temp_home.h"
#include "support/workspace_fixture.h"

#include <QtTest>

using namespace std::chrono_literals;

namespace {
// The served tool is itself a script: it reports the version the manifest promises and logs each
// `agent` call under HOME, so a test can count how often the agent was set up.
const QByteArray kServedTool = "#!/bin/bash\n"
                               "case \"$1\" in\n"
                               "  --version) echo 'wk 2.4.0-17' ;;\n"
                               "  agent) echo \"agent $2\" >> \"$HOME/agent.log\" ;;\n"
                               "esac\n";

// The workspace service on Linux over a temporary HOME, with the fakes first on PATH, the
// homepage on loopback and the downloads from a fake web.
struct WorkspaceFixture {
    TempHome home;
    FakePrograms programs;
    FakeHttpServer homepage;
    std::unique_ptr<FakeWeb> web;
    std::unique_ptr<DeveloperWorkspaceService> service;

    WorkspaceFixture() {
        QFile::link(QStringLiteral("/usr/bin/which"),
                    QDir(programs.binDir()).filePath(QStringLiteral("which")));
        web = std::make_unique<FakeWeb>(programs, QDir(home.root()).filePath(QStringLiteral("web")));
        // The fakes come first so that their curl and uname win over the real ones; the system
        // folders after them supply the other commands the scripts use.
        QProcessEnvironment env = home.environment(programs.binDir() + QStringLiteral(":/usr/bin:/bin"));
        // Fixes the default shell, whatever the computer running the tests uses. The tests
        // therefore look for the shell setup in .zshrc.
        env.insert(QStringLiteral("SHELL"), QStringLiteral("/bin/zsh"));
        HostInfo host;
        host.platform = HostPlatform::linux;
        host.environment = env;
        auto deps = workspaceTestDependencies(home.paths(), host);
        // These lambdas keep a pointer to the fixture, so it must not be copied or moved once the
        // service exists.
        deps.downloadAddresses.homepage = [this] { return homepage.url(QStringLiteral("/")); };
        deps.downloadAddresses.cvCliManifest = [this] {
            return homepage.url(QStringLiteral("/cv-cli-version.json"));
        };
        deps.downloadAddresses.extensionManifest = [this] {
            return homepage.url(QStringLiteral("/vscode-plugin-version.json"));
        };
        service = std::make_unique<DeveloperWorkspaceService>(std::move(deps));

        // The same manifest for the check (from the homepage) and the script (through curl).
        const QByteArray manifest = "{\"version\":\"2.4.0\",\"build\":17,\"downloads\":{\"linux_amd64\":\"" +
                                    homepage.url(QStringLiteral("/dl/latest/wk")).toString().toUtf8() +
                                    "\"}}";
        homepage.onJson("GET", "/cv-cli-version.json", 200, manifest);
        web->serve(QStringLiteral("/cv-cli-version.json"), manifest);
        // The manifest names /dl/latest/wk, yet the file lies under version and build: 2.4.0 and
        // 17 give /dl/2.4.0-17/wk. The fake web answers 404 for the "latest" address, so an
        // install succeeds only if the script asks for the versioned one.
        web->serve(QStringLiteral("/dl/2.4.0-17/wk"), kServedTool);
    }

    QStringList titles(const QList<InstallStep>& steps) const {
        QStringList list;
        for (const auto& step : steps)
            list.append(step.title);
        return list;
    }

    // Runs the check of the first row with this executable. An unknown name gives a default
    // status, which then fails the comparisons in the test.
    DeveloperToolStatus check(const QString& executable) {
        for (const auto& entry : service->toolChecks().entries(std::nullopt))
            if (entry.executable == executable)
                return awaitTask(entry.check());
        return {};
    }
};
} // namespace

class CliInWorkspaceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this before each test function, so every test starts from the same app
    // version.
    void init() { AppVersionInfo::setCurrent(AppVersion({"1.2.0", "7"})); }

    void theCatalogueRowsAnswerWithTheirOwnChecks() {
        WorkspaceFixture fx;
        const DeveloperToolStatus cli = fx.check(QStringLiteral("cv"));
        QCOMPARE(cli.name, QStringLiteral("Wendmark CLI"));
        QCOMPARE(cli.versionLabel, QStringLiteral("Nicht gefunden"));
        // While the tool is missing, the info text is the install hint itself.
        QCOMPARE(cli.infoText, std::optional<QString>(cli.installHint));
        const DeveloperToolStatus extension = fx.check(QStringLiteral("corvana-extension"));
        QCOMPARE(extension.versionLabel, QStringLiteral("Keine Editoren gefunden"));
        QVERIFY(!extension.installEnabled);
        QVERIFY(extension.metadata.value(QStringLiteral("extension_editors"))
                    .startsWith(QStringLiteral("code=unavailable;")));
    }

    void theStepsOfTheCommandLineToolFollowItsState() {
        WorkspaceFixture fx;
        auto& resolver = fx.service->installStepResolver();
        // Nothing is installed yet, so both the install and the shell setup are due.
        QCOMPARE(fx.titles(awaitTask(resolver.resolveInstallationSteps(QStringLiteral("cv")))),
                 (QStringList{QStringLiteral("cv CLI installieren"),
                              QStringLiteral("cv CLI in der Standard-Shell einrichten")}));
        // This copy reports the manifest's own version, so installing drops out and the shell
        // setup remains.
        fx.programs.addAt(QDir(fx.home.home()).filePath(QStringLiteral(".local/bin/wk")),
                          QStringLiteral("echo 'wk 2.4.0-17'"));
        QCOMPARE(fx.titles(awaitTask(resolver.resolveInstallationSteps(QStringLiteral("cv")))),
                 QStringList{QStringLiteral("cv CLI in der Standard-Shell einrichten")});
        // The marker line counts as a finished shell setup. With nothing left to do, the resolver
        // offers both steps again, the first now worded as an update.
        fx.home.writeFile(QStringLiteral(".zshrc"), "# cv CLI (Corvana)\n");
        QCOMPARE(fx.titles(awaitTask(resolver.resolveInstallationSteps(QStringLiteral("cv")))),
                 (QStringList{QStringLiteral("cv CLI aktualisieren"),
                              QStringLiteral("cv CLI in der Standard-Shell einrichten")}));
        // code-server's install script shares the PATH functions.
        const auto codeServer = awaitTask(resolver.resolveInstallationSteps(QStringLiteral("code-server")));
        QVERIFY(codeServer.value(0).script.contains(QStringLiteral("_cv_cli_ensure_shell_path()")));
    }

    void automaticInstallRunsTheRealStepsEndToEnd() {
        WorkspaceFixture fx;
        DeveloperToolStatus missing;
        missing.executable = QStringLiteral("cv");
        // The steps run as real shell processes, hence the long limit of 60 seconds.
        const auto tools = awaitTask(fx.service->autoInstallCvCliIfNeeded({missing}), 60s);
        QCOMPARE(tools.size(), 1);
        QVERIFY(tools[0].installed);
        QCOMPARE(tools[0].versionLabel, QStringLiteral("wk 2.4.0-17"));
        // `cv` is a link to the downloaded `wk`, not a second copy.
        QCOMPARE(QFile::symLinkTarget(QDir(fx.home.home()).filePath(QStringLiteral(".local/bin/cv"))),
                 QDir(fx.home.home()).filePath(QStringLiteral(".local/bin/wk")));
        QFile zshrc(QDir(fx.home.home()).filePath(QStringLiteral(".zshrc")));
        QVERIFY(zshrc.open(QIODevice::ReadOnly) && zshrc.readAll().contains("# cv CLI (Corvana)"));
        // Once by the script, once by the automatic install afterwards.
        QFile agentLog(QDir(fx.home.home()).filePath(QStringLiteral("agent.log")));
        QVERIFY(agentLog.open(QIODevice::ReadOnly));
        QCOMPARE(agentLog.readAll(), QByteArray("agent install\nagent install\n"));
        // The automatic install also has to store the new status, so that it can be loaded without
        // another check.
        const auto stored = awaitTask(fx.service->loadPersistedToolStatuses());
        QVERIFY(stored && stored->value(0).installed);
    }

    void removingTheExtensionIsItsOwnSession() {
        WorkspaceFixture fx;
        QVERIFY(fx.service->supportsToolUninstall(QStringLiteral("corvana-extension")));
        // With no editor present the session still announces its work first and then ends as a
        // failure, with the reason as its last message.
        const ToolInstallSession session = fx.service->uninstallTool(QStringLiteral("corvana-extension"));
        QVERIFY(!session.canCancel());
        QStringList messages;
        // The callback writes to a local list, which is fine because awaitTask returns only when
        // the outcome is there.
        const auto outcome = awaitTask(ToolInstallSession::outcome(
            session, [&](const ToolInstallProgress& event) { messages.append(event.message); }));
        QCOMPARE(outcome, DeveloperToolInstallState::failure);
        QCOMPARE(
            messages.value(0),
            QStringLiteral("Entferne Corvana-Extension aus VS Code, Cursor, Antigravity und Code-Server..."));
        QCOMPARE(messages.last(),
                 QStringLiteral(
                     "Kein unterstützter Editor (VS Code, Cursor, Antigravity, Code-Server) gefunden."));
    }
};

QTEST_GUILESS_MAIN(CliInWorkspaceTest)
#include "test_cli_in_workspace.moc"
