// The project clone end to end against real git and bash: refusals, the plan, one row per
// repository (cloned, updated, skipped, failed, refused), links, cancel and the final texts.
#include "clone_fixture.h"
#include "utils/compile_time_env.h"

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

    // Repository content is outside data as well: a link that one row checks out (or that the
    // pull of a later sync brings) must not carry a later row out of the project folder, here
    // into the autostart folder of the developer's desktop, and no entry lands in another's
    // working tree.
    void aLinkCheckedOutByAnEarlierRowLeadsNowhere_data() {
        QTest::addColumn<bool>("secondSync");
        QTest::newRow("first sync") << false;
        QTest::newRow("the pull of a second sync brings the link") << true;
    }
    void aLinkCheckedOutByAnEarlierRowLeadsNowhere() {
        QFETCH(bool, secondSync);
        const QString config = f->dir.filePath(QStringLiteral("home/.config"));
        QVERIFY(QDir().mkpath(config));
        // From <project>/packages/project up to the temporary folder, then into home/.config.
        const QMap<QString, QString> link{{"project/misc", "../../../../../home/.config"}};
        f->addRemote(QStringLiteral("customers/acme/shop/packages"), {{"README.md", "p\n"}},
                     QStringLiteral("main"), secondSync ? QMap<QString, QString>{} : link);
        f->addRemote(QStringLiteral("customers/acme/shop/autostart"),
                     {{"evil.desktop", "[Desktop Entry]\nExec=touch pwned\n"}});
        f->addRemote(QStringLiteral("customers/acme/shop/app"));
        f->plan.gitlabGroupPath = QString::fromLatin1(kGroup);
        const auto autostart = CloneFixture::entry("autostart", "package"); // packages/project/misc/autostart
        if (secondSync) {
            f->plan.repositories = {CloneFixture::entry("packages")};
            QCOMPARE(f->clone().outcome, State::success);
            f->pushChange(QStringLiteral("customers/acme/shop/packages"), QString(), {}, link);
        }
        f->plan.repositories = {CloneFixture::entry("packages"), autostart, CloneFixture::entry("app")};
        const auto result = f->clone();
        QCOMPARE(result.outcome, State::failure);
        QCOMPARE(result.last().message,
                 QStringLiteral("Projekt konnte nicht vollständig eingerichtet werden."));
        QCOMPARE(result.status("repo:packages"), Status::done);
        QVERIFY(QFileInfo(f->projectFolder() + QStringLiteral("/packages/project/misc")).isSymLink());
        QCOMPARE(result.status("repo:packages/project/misc/autostart"), Status::failed);
        QVERIFY(result.messages().contains(
            QStringLiteral("Klonen fehlgeschlagen: packages/project/misc/autostart (der Ordner liegt in der "
                           "Arbeitskopie eines anderen Repositorys)")));
        QCOMPARE(result.status("repo:app"), Status::done);
        QCOMPARE(result.status("extension"), Status::done);
        QVERIFY(QDir(config).isEmpty());
    }

    // Links already in the project folder are followed only as long as they stay inside it and
    // out of other working trees, for a new clone and for an update alike.
    void linksInTheProjectFolderAreFollowedOnlyInside_data() {
        QTest::addColumn<QString>("target");     // of the link "packages": "<outside>" or a folder inside
        QTest::addColumn<bool>("checkoutThere"); // a clone of ui-kit already where the link leads
        QTest::addColumn<QString>("reason");     // empty: the clone lands where the link leads
        const QString out =
            QStringLiteral("der Pfad führt über einen symbolischen Link aus dem Projektordner "
                           "hinaus");
        // clang-format off
        QTest::newRow("out of the folder") << "<outside>" << false << out;
        QTest::newRow("out, to an existing checkout") << "<outside>" << true << out;
        QTest::newRow("dangling") << "gone" << false
                                  << "der Pfad führt über einen symbolischen Link, der auf keinen Ordner zeigt";
        QTest::newRow("into another checkout") << "app" << false
                                               << "der Ordner liegt in der Arbeitskopie eines anderen Repositorys";
        QTest::newRow("to a plain folder inside") << "inner" << false << "";
        // clang-format on
    }
    void linksInTheProjectFolderAreFollowedOnlyInside() {
        QFETCH(QString, target);
        QFETCH(bool, checkoutThere);
        QFETCH(QString, reason);
        f->addRemote(QStringLiteral("customers/acme/shop/app"));
        f->addRemote(QStringLiteral("customers/acme/shop/ui-kit"), {{"package.json", "{}\n"}});
        const QString outside = f->dir.filePath(QStringLiteral("outside"));
        QVERIFY(QDir().mkpath(outside));
        QVERIFY(QDir().mkpath(f->projectFolder() + QStringLiteral("/inner")));
        QVERIFY(QFile::link(target == QLatin1String("<outside>") ? outside : target,
                            f->projectFolder() + QStringLiteral("/packages")));
        const QString there = outside + QStringLiteral("/project/npm/ui-kit");
        if (checkoutThere) {
            QCOMPARE(f->git({"clone", "-q",
                             QString::fromLatin1(kGitlabOrigin) + "/customers/acme/shop/ui-kit.git", there}),
                     0);
            f->pushChange(QStringLiteral("customers/acme/shop/ui-kit"), QStringLiteral("package.json"),
                          "{ }\n");
        }
        f->plan.gitlabGroupPath = QString::fromLatin1(kGroup);
        f->plan.repositories = {CloneFixture::entry("app"), CloneFixture::entry("ui-kit", "package", "npm")};
        const auto result = f->clone();
        const QString row = QStringLiteral("packages/project/npm/ui-kit");
        QCOMPARE(result.status("repo:app"), Status::done);
        if (reason.isEmpty()) {
            QCOMPARE(result.outcome, State::success);
            QVERIFY(QFileInfo::exists(f->projectFolder() +
                                      QStringLiteral("/inner/project/npm/ui-kit/package.json")));
            return;
        }
        QCOMPARE(result.outcome, State::failure);
        QCOMPARE(result.status("repo:" + row), Status::failed);
        QVERIFY2(result.messages().contains("Klonen fehlgeschlagen: " + row + " (" + reason + ")"),
                 qPrintable(result.messages().join(u'\n')));
        if (checkoutThere)
            QCOMPARE(readFile(there + QStringLiteral("/package.json")), QByteArray("{}\n"));
        else
            QCOMPARE(QDir(outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
        QVERIFY(!QFileInfo::exists(f->projectFolder() + QStringLiteral("/app/project")));
    }

    // A folder that already holds a clone of another repository under an entry's name keeps its
    // remote and its history; the platform's own forms of the same repository are re-pointed.
    void anExistingCheckoutIsUpdatedOnlyFromItsOwnRepository_data() {
        QTest::addColumn<QString>("origin");
        QTest::addColumn<bool>("same");
        // clang-format off
        QTest::newRow("another repository") << "https://gitlab.wendmark.test/customers/other/thing.git" << false;
        QTest::newRow("same path on another host") << "https://example.invalid/customers/acme/shop/app.git" << false;
        QTest::newRow("no origin") << "" << false;
        QTest::newRow("short form") << "git@gitlab.wendmark.test:customers/acme/shop/app.git" << true;
        QTest::newRow("token, no .git, upper-case host, port")
            << "https://oauth2:glpat-x@GITLAB.Wendmark.test:8443/customers/acme/shop/app/" << true;
        QTest::newRow("legacy host") << "https://gitlab.legacy.test/customers/acme/shop/app.git" << true;
        // clang-format on
    }
    void anExistingCheckoutIsUpdatedOnlyFromItsOwnRepository() {
        QFETCH(QString, origin);
        QFETCH(bool, same);
        const CompileTimeEnv::Override hosts(
            {{"PRODUCT_GITLAB_HOST", "gitlab.wendmark.test"}, {"LEGACY_GITLAB_HOSTS", "gitlab.legacy.test"}});
        f->addRemote(QStringLiteral("customers/acme/shop/app"), {{"README.md", "v1\n"}});
        f->addRemote(QStringLiteral("customers/other/thing"), {{"thing.txt", "other\n"}});
        const QString app = f->projectFolder() + QStringLiteral("/app");
        const QString cloned =
            same ? QStringLiteral("customers/acme/shop/app") : QStringLiteral("customers/other/thing");
        QCOMPARE(f->git({"clone", "-q", f->remotes() + u'/' + cloned + QStringLiteral(".git"), app}), 0);
        if (origin.isEmpty())
            QCOMPARE(f->git({"-C", app, "remote", "remove", "origin"}), 0);
        else
            QCOMPARE(f->git({"-C", app, "remote", "set-url", "origin", origin}), 0);
        const QByteArray config = readFile(app + QStringLiteral("/.git/config"));
        const QByteArray refs = f->gitOutput({"-C", app, "for-each-ref"});
        f->pushChange(QStringLiteral("customers/acme/shop/app"), QStringLiteral("README.md"), "v2\n");
        f->plan.gitlabGroupPath = QString::fromLatin1(kGroup);
        f->plan.repositories = {CloneFixture::entry("app")};
        const auto result = f->clone();
        QCOMPARE(result.outcome, State::success);
        if (same) {
            QCOMPARE(result.status("repo:app"), Status::done);
            QCOMPARE(f->gitOutput({"-C", app, "config", "remote.origin.url"}),
                     QByteArray("https://gitlab.wendmark.test/customers/acme/shop/app.git\n"));
            QCOMPARE(readFile(app + QStringLiteral("/README.md")), QByteArray("v2\n"));
            return;
        }
        QCOMPARE(result.status("repo:app"), Status::skipped);
        QVERIFY2(result.messages().contains(
                     origin.isEmpty()
                         ? QStringLiteral("Übersprungen (kein Remote origin): app")
                         : QStringLiteral("Übersprungen (origin verweist auf ein anderes Repository): app")),
                 qPrintable(result.messages().join(u'\n')));
        QCOMPARE(readFile(app + QStringLiteral("/.git/config")), config);
        QCOMPARE(f->gitOutput({"-C", app, "for-each-ref"}), refs);
        QCOMPARE(readFile(app + QStringLiteral("/thing.txt")), QByteArray("other\n"));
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
