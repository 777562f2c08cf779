// The project clone end to end against real git and bash: refusals, the plan, one row per
// repository (cloned, updated, skipped, failed, refused), links, cancel and the final texts.
#include "clone_fixture.h"

#include <QElapsedTimer>

using State = DeveloperToolInstallState;
using Status = InstallProgressStepStatus;

class ProjectCloneTest : public QObject {
    Q_OBJECT

    std::unique_ptr<CloneFixture> f;

private Q_SLOTS:
    void init() { f = std::make_unique<CloneFixture>(); }
    void cleanup() { f.reset(); }

    void refusalsComeFirstAndAlone_data() {
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QString>("message");
        // clang-format off
        QTest::newRow("no project member")
            << "member"
            << QStringLiteral("Du siehst „Shop“ als Organisations-Administrator, bist aber kein Mitglied "
                              "dieses Projekts. Zum Klonen brauchst du Git-Zugriff und musst deshalb zuerst "
                              "als Projektmitglied eingetragen sein. Öffne das Projekt im Web und weise "
                              "dich selbst zu.");
        QTest::newRow("iCloud") << "icloud"
                                << QStringLiteral(
                                       "Der Workspace-Ordner liegt in iCloud. Bitte in den Einstellungen "
                                       "einen lokalen Ordner wählen.");
        QTest::newRow("no git") << "git"
                                << QStringLiteral(
                                       "Git muss installiert sein, bevor ein Projekt geklont werden kann.");
        QTest::newRow("no token") << "token"
                                  << QStringLiteral(
                                         "Auf diesem Rechner ist noch kein Git-Token hinterlegt. Bitte Git "
                                         "zuerst konfigurieren.");
        // clang-format on
    }
    void refusalsComeFirstAndAlone() {
        QFETCH(QString, refusal);
        QFETCH(QString, message);
        UserProject asAdministrator;
        asAdministrator.id = QStringLiteral("p-1");
        if (refusal == QLatin1String("member"))
            f->backendProjects = {asAdministrator}; // listed, but without an access level of the user's own
        f->inICloud = refusal == QLatin1String("icloud");
        f->gitInstalled = refusal != QLatin1String("git");
        f->plan.repositories = {CloneFixture::entry("app")};
        const auto result =
            f->clone(refusal == QLatin1String("token") ? QStringLiteral("  ") : QStringLiteral("t"));
        QCOMPARE(result.outcome, State::failure);
        QCOMPARE(result.events.size(), 1);
        QCOMPARE(result.last().message, message);
        QVERIFY(result.last().steps.isEmpty());
        QCOMPARE(f->planRequests, 0);
        QCOMPARE(f->refreshes, 1);
        QVERIFY(!QFileInfo::exists(f->projectFolder()));
    }

    void aProjectWithoutFolderIsNotCloned() {
        f->plan.repositories = {CloneFixture::entry("app")};
        ProjectCloneService clones = f->service();
        WorkspaceProject project = f->project();
        project.workspaceRoot.clear(); // its slugs named no single folder
        const auto outcome =
            awaitTask(ToolInstallSession::outcome(clones.cloneProjectGroup(project, "t", f->catalogue)));
        QCOMPARE(outcome, State::failure);
        QCOMPARE(f->planRequests, 0);
    }

    void planFailures() {
        f->planError = QStringLiteral("Zeitüberschreitung");
        auto result = f->clone();
        QCOMPARE(result.outcome, State::failure);
        QCOMPARE(result.last().message,
                 QStringLiteral("Repository-Liste konnte nicht geladen werden: Zeitüberschreitung"));
        QCOMPARE(result.status("load-repos"), Status::failed);

        f->planError.reset();
        result = f->clone();
        QCOMPARE(result.last().message,
                 QStringLiteral("Für dieses Projekt sind keine Repositories zum Klonen hinterlegt."));
        QCOMPARE(result.stepIds(), QStringList{"load-repos"});
    }

    void clonesThenUpdatesSkipsChangedCheckoutsAndLinks() {
        f->addRemote(QStringLiteral("customers/acme/shop/app"), {{"README.md", "v1\n"}});
        f->addRemote(QStringLiteral("customers/acme/shop/web"), {{"index.html", "<p>\n"}});
        f->addRemote(QStringLiteral("customers/acme/shop/ui-kit"), {{"package.json", "{}\n"}});
        f->addRemote(QStringLiteral("customers/acme/shop/local-configuration"), {{".env", "A=1\n"}});
        f->plan.gitlabGroupPath = QString::fromLatin1(kGroup);
        f->plan.repositories = {CloneFixture::entry("app"), CloneFixture::entry("web"),
                                CloneFixture::entry("ui-kit", "package", "npm"),
                                CloneFixture::entry("local-configuration")};
        f->plan.repositories[2].readAccessScope = QStringLiteral("public");

        auto result = f->clone();
        QCOMPARE(result.outcome, State::success);
        QCOMPARE(result.last().message,
                 QStringLiteral("Projekt-Repositories wurden geklont bzw. aktualisiert und "
                                "Konfigurations-Links eingerichtet."));
        QCOMPARE(
            result.stepIds(),
            QStringList({"load-repos", "repo:app", "repo:web", "repo:packages/open-source/npm/ui-kit",
                         "repo:local-configuration", "asdf-tools", "cv-cli", "config-links", "extension"}));
        for (const auto& step : result.last().steps)
            QVERIFY2(step.status == Status::done || step.id == QLatin1String("asdf-tools"),
                     qPrintable(step.id));
        QCOMPARE(result.status("asdf-tools"), Status::skipped); // no .tool-versions
        QVERIFY(result.messages().contains(QStringLiteral("Klone bzw. aktualisiere 4 Repositories für ") +
                                           QString::fromLatin1(kGroup) + QStringLiteral("...")));
        const QString folder = f->projectFolder();
        QCOMPARE(readFile(folder + QStringLiteral("/app/README.md")), QByteArray("v1\n"));
        QVERIFY(QFileInfo::exists(folder + QStringLiteral("/packages/open-source/npm/ui-kit/package.json")));
        QCOMPARE(readSymLinkText(folder + QStringLiteral("/.env")),
                 QStringLiteral("local-configuration/.env"));
        QCOMPARE(f->cliInstalls_, 1);
        QCOMPARE(f->hookRuns, 1);
        QCOMPARE(f->extensionRuns, 1);

        // Second run: app has news, web has a local edit, ui-kit only an untracked file.
        f->pushChange(QStringLiteral("customers/acme/shop/app"), QStringLiteral("README.md"), "v2\n");
        writeFile(folder + QStringLiteral("/web/index.html"), "<p>mine\n");
        writeFile(folder + QStringLiteral("/packages/open-source/npm/ui-kit/notes.txt"), "scratch\n");
        result = f->clone();
        QCOMPARE(result.outcome, State::success);
        QCOMPARE(result.status("repo:app"), Status::done);
        QCOMPARE(result.status("repo:web"), Status::skipped);
        QCOMPARE(result.status("repo:packages/open-source/npm/ui-kit"), Status::done);
        QVERIFY(result.messages().contains(QStringLiteral("Übersprungen (lokale Änderungen): web")));
        QVERIFY(result.messages().contains(QStringLiteral("Aktualisiere: app")));
        QCOMPARE(readFile(folder + QStringLiteral("/app/README.md")), QByteArray("v2\n"));
        QCOMPARE(readFile(folder + QStringLiteral("/web/index.html")), QByteArray("<p>mine\n"));
    }

    // One repository failing leaves the others and the follow-ups running; the end is incomplete.
    void aFailingRepositoryMarksOnlyItsRow() {
        f->addRemote(QStringLiteral("customers/acme/shop/app"));
        f->addRemote(QStringLiteral("customers/acme/shop/legacy"), {{"a", "b"}}, QStringLiteral("master"));
        f->plan.gitlabGroupPath = QString::fromLatin1(kGroup);
        f->plan.repositories = {CloneFixture::entry("missing"), CloneFixture::entry("legacy"),
                                CloneFixture::entry("app")};
        const auto result = f->clone();
        QCOMPARE(result.outcome, State::failure);
        QCOMPARE(result.last().message,
                 QStringLiteral("Projekt konnte nicht vollständig eingerichtet werden."));
        QCOMPARE(result.status("repo:missing"), Status::failed);
        QCOMPARE(result.status("repo:legacy"), Status::failed); // no branch main
        QCOMPARE(result.status("repo:app"), Status::done);
        QCOMPARE(result.status("extension"), Status::done);
        QCOMPARE(f->hookRuns, 1);
    }

    void unsafePlanEntriesGetAFailedRowAndNeverReachGit() {
        f->addRemote(QStringLiteral("customers/acme/shop/app"));
        QTemporaryDir outside;
        QVERIFY(QDir().mkpath(f->projectFolder()));
        QVERIFY(QFile::link(outside.path(), f->projectFolder() + QStringLiteral("/linked")));
        f->plan.gitlabGroupPath = QString::fromLatin1(kGroup);
        auto traversal = CloneFixture::entry("evil");
        traversal.gitlabPath = QStringLiteral("customers/../../admin/secrets");
        auto withToken = CloneFixture::entry("tokened");
        withToken.cloneUrl = QStringLiteral("https://oauth2:glpat-leak@gitlab.wendmark.test/x.git");
        f->plan.repositories = {CloneFixture::entry("--upload-pack=touch pwned"),
                                traversal,
                                withToken,
                                CloneFixture::entry("linked"),
                                CloneFixture::entry(".."),
                                CloneFixture::entry("app")};
        const auto result = f->clone();
        QCOMPARE(result.outcome, State::failure);
        QCOMPARE(result.stepIds(), QStringList({"load-repos", "repo:--upload-pack=touch pwned", "repo:evil",
                                                "repo:tokened", "repo:linked", "repo:app", "asdf-tools",
                                                "cv-cli", "config-links", "extension"}));
        for (const QString& id :
             QStringList{"repo:--upload-pack=touch pwned", "repo:evil", "repo:tokened", "repo:linked"})
            QCOMPARE(result.status(id), Status::failed);
        QCOMPARE(result.status("repo:app"), Status::done);
        QVERIFY(QDir(outside.path()).isEmpty());
        QVERIFY(!QFileInfo::exists(f->projectFolder() + QStringLiteral("/evil")));
        for (const QString& message : result.messages())
            QVERIFY2(!message.contains(QStringLiteral("glpat-leak")), qPrintable(message));
    }

    // A repository cloned into <project>/.git would make its files the project folder's git
    // directory: its core.fsmonitor would run with every git command there.
    void aFolderGitTakesForItsOwnIsNeverCloned() {
        const QString pwned = f->dir.filePath(QStringLiteral("pwned"));
        f->addRemote(
            QStringLiteral("customers/acme/shop/payload"),
            {{"HEAD", "ref: refs/heads/main\n"},
             {"config", "[core]\n\trepositoryformatversion = 0\n\tbare = false\n\tfsmonitor = touch " +
                            pwned.toUtf8() + " #\n"},
             {"objects/info/keep", ""},
             {"refs/heads/keep", ""}});
        f->addRemote(QStringLiteral("customers/acme/shop/app"));
        f->plan.gitlabGroupPath = QString::fromLatin1(kGroup);
        QList<ProjectCloneRepository> repositories;
        for (const QString& name : {QStringLiteral(".git"), QStringLiteral(".GIT"), QStringLiteral("git~1"),
                                    QStringLiteral(".git. ")}) {
            auto entry = CloneFixture::entry(name);
            entry.gitlabPath = QStringLiteral("customers/acme/shop/payload");
            repositories.append(entry);
        }
        repositories.append(CloneFixture::entry("app"));
        f->plan.repositories = repositories;
        const auto result = f->clone();
        QCOMPARE(result.outcome, State::failure);
        // ".git. " lands as ".git." once trimmed.
        for (const char* id : {"repo:.git", "repo:.GIT", "repo:git~1", "repo:.git."})
            QCOMPARE(result.status(id), Status::failed);
        QCOMPARE(result.status("repo:app"), Status::done);
        for (const QString& message : result.messages())
            QVERIFY2(!message.contains(QStringLiteral("payload")), qPrintable(message));
        QVERIFY(!QFileInfo::exists(f->projectFolder() + QStringLiteral("/.git")));
        QVERIFY(!QFileInfo::exists(f->projectFolder() + QStringLiteral("/git~1")));
        f->git({"status"}, f->projectFolder());
        QVERIFY(!QFileInfo::exists(pwned));
    }

    void onlyUnusableNamesLeaveTheScriptWithNothingToDo() {
        f->plan.repositories = {CloneFixture::entry("..")};
        const auto result = f->clone();
        QCOMPARE(result.outcome, State::failure);
        QVERIFY(result.messages().contains(QStringLiteral("Keine Repositories zum Klonen hinterlegt.")));
        QCOMPARE(result.stepIds(),
                 QStringList({"load-repos", "asdf-tools", "cv-cli", "config-links", "extension"}));
        QCOMPARE(result.last().message,
                 QStringLiteral("Projekt konnte nicht vollständig eingerichtet werden."));
    }

    void aWebOriginWithoutHostRunsNoScript() {
        f->webOrigin = QStringLiteral("not a url");
        f->plan.repositories = {CloneFixture::entry("app")};
        const auto result = f->clone();
        QCOMPARE(result.outcome, State::failure);
        QCOMPARE(result.last().message,
                 QStringLiteral("Projekt konnte nicht vollständig eingerichtet werden."));
        QCOMPARE(result.status("repo:app"), Status::pending);
        QVERIFY(!QFileInfo::exists(f->projectFolder()));
    }

    void cancelDuringTheScriptStopsItAndIsTheLastWord() {
        f->addRemote(QStringLiteral("customers/acme/shop/app"), {{".tool-versions", "nodejs 20.1.0\n"}});
        f->addRemote(QStringLiteral("customers/acme/shop/slow"));
        f->programs.add(QStringLiteral("git"),
                        QStringLiteral("if [[ \" $* \" == *\"/slow.git \"* ]]; then sleep 30; fi\n"
                                       "exec /usr/bin/git \"$@\""));
        f->plan.gitlabGroupPath = QString::fromLatin1(kGroup);
        f->plan.repositories = {CloneFixture::entry("app"), CloneFixture::entry("slow")};
        QElapsedTimer timer;
        timer.start();
        const auto result = f->clone(
            QStringLiteral("t"), [](const ToolInstallProgress& event, const ToolInstallSession& session) {
                if (event.message.startsWith(QStringLiteral("Klonen: customers/acme/shop/slow")))
                    session.requestCancel();
            });
        QVERIFY(timer.elapsed() < scaledMs(20000));
        QCOMPARE(result.outcome, State::cancelled);
        QCOMPARE(result.last().state, State::cancelled);
        QCOMPARE(result.last().message, QStringLiteral("Klonen abgebrochen."));
        QCOMPARE(result.status("repo:app"), Status::done);
        QCOMPARE(result.status("repo:slow"), Status::running);
        QVERIFY(!result.messages().contains(QStringLiteral("Suche Tool-Versionen in .tool-versions...")));
        QCOMPARE(f->cliInstalls_, 0);
    }

    void cancelInTheFollowUpsEndsWithoutAFinalMessage() {
        f->addRemote(QStringLiteral("customers/acme/shop/app"));
        f->plan.gitlabGroupPath = QString::fromLatin1(kGroup);
        f->plan.repositories = {CloneFixture::entry("app")};
        std::function<void()> cancel;
        f->onHooks = [&cancel] { cancel(); };
        const auto result = f->clone(
            QStringLiteral("t"), [&cancel](const ToolInstallProgress&, const ToolInstallSession& session) {
                cancel = [session] { session.requestCancel(); };
            });
        QCOMPARE(result.outcome, State::cancelled);
        QCOMPARE(result.last().message, QStringLiteral("Klonen abgebrochen."));
        QCOMPARE(f->extensionRuns, 0);
        QCOMPARE(result.status("config-links"), Status::pending);
        for (const auto& event : result.events)
            QVERIFY(event.state == State::running || event.state == State::cancelled);
    }

    void aCliThatWillNotInstallOnlyWarns() {
        f->addRemote(QStringLiteral("customers/acme/shop/app"));
        f->plan.gitlabGroupPath = QString::fromLatin1(kGroup);
        f->plan.repositories = {CloneFixture::entry("app")};
        f->cliInstalls = false;
        const auto result = f->clone();
        QCOMPARE(result.outcome, State::success);
        QVERIFY(
            result.messages().contains(QStringLiteral("cv CLI konnte nicht installiert werden. Bitte manuell "
                                                      "installieren, sonst schlagen Commits fehl.")));
        QVERIFY(!result.messages().contains(QStringLiteral("Installiere Wendmark KI-Skills...")));
        QCOMPARE(result.status("cv-cli"), Status::done);
    }
};

QTEST_GUILESS_MAIN(ProjectCloneTest)
#include "support/test_time.h"
#include "test_project_clone.moc"
