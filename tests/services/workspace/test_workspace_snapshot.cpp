/*
 * Checks WorkspaceSnapshotBuilder against folders on disk: which root a project gets, which
 * folders count as repositories, how projects sort, where the tool list comes from and when git
 * runs. A typical test lays out a folder tree, runs loadSnapshot to its end through awaitTask and
 * compares the returned value. Tests of git details pass a project from such a snapshot on to
 * inspectProjectForDetails. Tests that need a workspace construct their own fixture, so folders,
 * preferences and clock start fresh; the log listener is global and is reset after each test.
 * mapConcurrent is tested by itself with timers instead of folders.
 */
#include "core/fk_logger.h"
#include "support/async_test.h"
#include "system/preferences.h"
#include "utils/map_concurrent.h"
#include "workspace_test_fixture.h"

#include <QCoroTimer>
#include <QtTest>

using namespace std::chrono_literals;

namespace {
// A failed QVERIFY returns from this helper only; the calling test is marked as failed but runs
// on.
void mkdirs(const QString& base, const QStringList& relative) {
    for (const auto& path : relative)
        QVERIFY(QDir().mkpath(base + "/" + path));
}

// QFile creates no folders, so the parent must exist already. The file is flushed and closed when
// `file` goes out of scope.
void writeText(const QString& path, const QByteArray& text) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

// Keeps the builder's order, so comparing the result also pins how repositories are sorted.
QStringList relativePaths(const WorkspaceProject& project) {
    QStringList paths;
    for (const auto& repository : project.repositories)
        paths.append(repository.relativePath);
    return paths;
}
} // namespace

class WorkspaceSnapshotTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this after each test function and data row. The preview test installs a
    // listener that captures a local list by reference; left in place, it would write to a list
    // that no longer exists.
    void cleanup() { FkLogger::setListener({}); }

    void projectFoldersInLocalAndWorkspaceMode() {
        WorkspaceFixture f;
        const QString local = f.home.home() + "/Documents/Wendmark";
        // An empty .git folder is enough for a checkout. It holds no branch to read, which gives
        // the "unknown branch" expected below.
        mkdirs(local, {"acme/alpha/app/.git"});
        // The padded slug must come back as "acme", both in the folder path and in
        // organizationSlug. Only alpha has a folder, so beta ends up as needsClone.
        auto snapshot = awaitTask(f.builder.loadSnapshot(
            organization(" acme "), {userProject("1", "Alpha", "alpha"), userProject("2", "Beta", "beta")}));
        QCOMPARE(snapshot.workspaceRoot, local);
        QCOMPARE(snapshot.projects.size(), 2);
        const auto& alpha = snapshot.projects[0];
        QCOMPARE(alpha.workspaceRoot, local + "/acme/alpha");
        QCOMPARE(alpha.organizationSlug, QString("acme"));
        QCOMPARE(alpha.health, WorkspaceHealth::ready);
        QCOMPARE(alpha.description, QString("about Alpha"));
        QCOMPARE(alpha.components.size(), 1);
        // The fixture sets the repository name to " alpha-app " and the plain name to "fallback",
        // so this shows that the repository name is preferred and trimmed.
        QCOMPARE(alpha.components[0].name, QString("alpha-app"));
        QCOMPARE(relativePaths(alpha), QStringList{"app"});
        QCOMPARE(alpha.repositories[0].branch, QString("unknown branch"));
        QCOMPARE(snapshot.projects[1].workspaceRoot, local + "/acme/beta");
        QCOMPARE(snapshot.projects[1].health, WorkspaceHealth::needsClone);

        f.workspaceRuntime = true;
        // The mode flag alone does not move a root that is already in use; this call, made after
        // the flag is set, settles the new default.
        awaitTask(f.root.ensureWorkspaceDefaults());
        const QString ws = f.home.home() + "/workspace";
        mkdirs(ws, {"alpha/app/.git"});
        snapshot =
            awaitTask(f.builder.loadSnapshot(organization("acme"), {userProject("1", "Alpha", "alpha")}));
        QCOMPARE(snapshot.workspaceRoot, ws);
        // Inside a workspace the organization is no part of the path: alpha lies directly under
        // the root, not under acme/alpha.
        QCOMPARE(snapshot.projects[0].workspaceRoot, ws + "/alpha");
        QCOMPARE(snapshot.projects[0].health, WorkspaceHealth::ready);
    }

    void noOrganizationMeansNoProjects_data() {
        QTest::addColumn<bool>("withOrganization");
        // clang-format off
        QTest::newRow("none") << false;
        QTest::newRow("blank slug") << true;
        // clang-format on
    }

    void noOrganizationMeansNoProjects() {
        QFETCH(bool, withOrganization);
        WorkspaceFixture f;
        bool previewed = false;
        WorkspaceSnapshotBuilder::Options options;
        options.onPreview = [&](const DeveloperWorkspaceSnapshot&) { previewed = true; };
        const auto org =
            withOrganization ? std::optional<UserOrganization>(organization("  ")) : std::nullopt;
        const auto snapshot = awaitTask(f.builder.loadSnapshot(org, {userProject("1", "A", "a")}, options));
        QVERIFY(snapshot.projects.isEmpty());
        // Tools do not depend on an organization: the two are the fixture's default checkedTools,
        // neither of which its filter drops.
        QCOMPARE(snapshot.tools.size(), 2);
        QVERIFY(!previewed);
        // The load must not create the default root as a side effect when there is nothing to
        // show.
        QVERIFY(!QDir(f.home.home() + "/Documents").exists());
    }

    void slugsThatAreNoFolderNameGetNoFolder() {
        WorkspaceFixture f;
        const QString local = f.home.home() + "/Documents/Wendmark";
        // This folder exists so that the second slug has something to hit: acme/../acme/x resolves
        // to it. Joined unchecked, the slug would find an existing folder and the health would not
        // be needsClone.
        mkdirs(local, {"acme/x"});
        const auto snapshot = awaitTask(f.builder.loadSnapshot(
            organization("acme"), {userProject("1", "Up", ".."), userProject("2", "Slash", "../acme/x")}));
        for (const auto& project : snapshot.projects) {
            QVERIFY(project.workspaceRoot.isEmpty());
            QCOMPARE(project.health, WorkspaceHealth::needsClone);
            QVERIFY(project.repositories.isEmpty());
        }
    }

    // A project is ready only if it has at least one repository and all of them are checkouts; no
    // repository, or one plain folder among them, gives needsBootstrap. The expected paths are
    // sorted, whatever order the folders were created in.
    void repositoryScanRules_data() {
        QTest::addColumn<QStringList>("folders");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("health");
        // clang-format off
        QTest::newRow("only .git and files")
            << QStringList{".git"} << QStringList{} << int(WorkspaceHealth::needsBootstrap);
        // A plain folder directly inside the project is listed too, though it has no .git, and it
        // alone turns the health from ready to needsBootstrap.
        QTest::newRow("checkout and plain folder")
            << QStringList{"web/.git", "docs"} << QStringList{"docs", "web"}
            << int(WorkspaceHealth::needsBootstrap);
        QTest::newRow("checkouts only") << QStringList{"web/.git", "api/.git"} << QStringList{"api", "web"}
                                        << int(WorkspaceHealth::ready);
        // The packages folder is searched, not listed. packages/tools has no .git, so the walk
        // goes on to cli below it; packages/tools/empty leads to no checkout and is dropped, which
        // is why the health stays ready.
        QTest::newRow("nested packages")
            << QStringList{"packages/ui/.git", "packages/tools/cli/.git", "packages/tools/empty", "app/.git"}
            << QStringList{"app", "packages/tools/cli", "packages/ui"} << int(WorkspaceHealth::ready);
        QTest::newRow("hidden skipped, local configuration taken")
            << QStringList{".idea", "local-configuration", "app/.git"}
            << QStringList{"app", "local-configuration"} << int(WorkspaceHealth::needsBootstrap);
        // clang-format on
    }

    void repositoryScanRules() {
        QFETCH(QStringList, folders);
        QFETCH(QStringList, expected);
        QFETCH(int, health);
        WorkspaceFixture f;
        const QString folder = f.projectFolder("acme", "p");
        QVERIFY(QDir().mkpath(folder));
        mkdirs(folder, folders);
        // A plain file beside the folders in every row; it must never show up among the
        // repositories.
        QFile plain(folder + "/README.md");
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        const auto snapshot =
            awaitTask(f.builder.loadSnapshot(organization("acme"), {userProject("1", "P", "p")}));
        const auto& project = snapshot.projects[0];
        QCOMPARE(relativePaths(project), expected);
        QCOMPARE(int(project.health), health);
        for (const auto& repository : project.repositories) {
            QVERIFY(repository.exists);
            QCOMPARE(repository.path, folder + "/" + repository.relativePath);
            QCOMPARE(repository.branch,
                     repository.isGitRepository ? QString("unknown branch") : QString("not a git repo"));
        }
    }

    void onlyFoldersBecomeRepositories() {
        WorkspaceFixture f;
        const QString folder = f.projectFolder("acme", "p");
        mkdirs(folder, {"app/.git", "packages/ui/.git"});
        QFile file(folder + "/notes.txt");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // A link to a folder counts; links to a file or to nothing do not, inside a package area
        // or outside it.
        QVERIFY(QFile::link(folder + "/app", folder + "/linked"));
        QVERIFY(QFile::link(folder + "/notes.txt", folder + "/file-link"));
        QVERIFY(QFile::link(folder + "/gone", folder + "/dangling"));
        QVERIFY(QFile::link(folder + "/gone", folder + "/packages/dangling"));
        const auto snapshot =
            awaitTask(f.builder.loadSnapshot(organization("acme"), {userProject("1", "P", "p")}));
        // The link is listed under its own name, not that of its target, so app and linked both
        // appear although they are one folder on disk.
        QCOMPARE(relativePaths(snapshot.projects[0]), (QStringList{"app", "linked", "packages/ui"}));
        // Ready means that the linked folder counts as a checkout as well, through the .git of its
        // target.
        QCOMPARE(snapshot.projects[0].health, WorkspaceHealth::ready);
    }

    void rootBelowPackagesTreatsEveryFolderAsPackageArea() {
        WorkspaceFixture f;
        // Has to come before projectFolder, which builds its path from the root set at that
        // moment.
        QVERIFY(awaitTask(f.root.setWorkspaceRoot(f.home.home() + "/packages/ws")));
        const QString folder = f.projectFolder("acme", "p");
        // Under an ordinary root, plain would be listed as a folder without .git. Here a parent of
        // the root is called packages, so it is only searched, and the checkout two levels down is
        // found.
        mkdirs(folder, {"plain/deeper/repo/.git", "direct/.git"});
        // A link cycle inside a package area must not make the walk endless.
        QVERIFY(QFile::link(folder + "/plain", folder + "/plain/deeper/loop"));
        const auto snapshot =
            awaitTask(f.builder.loadSnapshot(organization("acme"), {userProject("1", "P", "p")}));
        // The repository appears once. Following the link would also have given
        // plain/deeper/loop/deeper/repo.
        QCOMPARE(relativePaths(snapshot.projects[0]), (QStringList{"direct", "plain/deeper/repo"}));
    }

    void previewComesBeforeTheScanAndItsErrorIsOnlyLogged() {
        WorkspaceFixture f;
        mkdirs(f.projectFolder("acme", "a"), {"app/.git"});
        QStringList errors;
        FkLogger::setListener([&](const LogRecord& r) {
            if (r.level == LogLevel::error)
                errors.append(r.message);
        });
        QList<DeveloperWorkspaceSnapshot> previews;
        WorkspaceSnapshotBuilder::Options options;
        options.onPreview = [&](const DeveloperWorkspaceSnapshot& preview) {
            previews.append(preview);
            // Thrown after the preview has been stored, so the test can check both what the
            // callback received and that the load still finishes with its scan.
            throw std::runtime_error("view gone");
        };
        const auto snapshot =
            awaitTask(f.builder.loadSnapshot(organization("acme"), {userProject("1", "A", "a")}, options));
        QCOMPARE(previews.size(), 1);
        QCOMPARE(previews[0].projects.size(), 1);
        // The project folder exists, so the preview already says ready while its repository list
        // is still empty; repositories come only with the final snapshot.
        QCOMPARE(previews[0].projects[0].health, WorkspaceHealth::ready);
        QVERIFY(previews[0].projects[0].repositories.isEmpty());
        QCOMPARE(snapshot.projects[0].repositories.size(), 1);
        // Compares the whole list, so exactly one error may be logged, and its text is part of
        // what is checked.
        QCOMPARE(errors, QStringList{"[Workspace] Projektvorschau konnte nicht angezeigt werden"});
    }

    // Opened projects come first, the latest on top. The others follow by creation date, newest
    // first, and equal dates fall back to the name: n is from 2025, while a (Apple) and b (banana)
    // share a date in 2024.
    void projectsSortByLastOpenedThenCreatedThenName() {
        WorkspaceFixture f;
        const QDateTime old(QDate(2024, 5, 1), QTime(0, 0));
        const QDateTime newer(QDate(2025, 5, 1), QTime(0, 0));
        // markProjectOpened stamps the clock's current time, so the clock must be set before each
        // call.
        f.clock.set(QDateTime(QDate(2026, 1, 1), QTime(8, 0)));
        f.lastOpened.markProjectOpened("opened-early");
        f.clock.set(QDateTime(QDate(2026, 2, 1), QTime(8, 0)));
        f.lastOpened.markProjectOpened("opened-late");
        const auto snapshot = awaitTask(f.builder.loadSnapshot(
            organization("acme"),
            {userProject("b", "banana", "b", old), userProject("n", "New", "n", newer),
             userProject("a", "Apple", "a", old), userProject("opened-early", "E", "e", old),
             userProject("opened-late", "L", "l", old)}));
        QStringList order;
        for (const auto& project : snapshot.projects)
            order.append(project.id);
        QCOMPARE(order, (QStringList{"opened-late", "opened-early", "n", "a", "b"}));
        // Holds because the clock still stands where it was for the last mark; moving it in
        // between would break the comparison.
        QCOMPARE(snapshot.projects[0].lastOpenedAt, std::optional<QDateTime>(f.clock.now()));
    }

    // Twenty thousand projects, their last-opened times read from the settings file the app
    // really reads (how long that holds the GUI thread is bench/responsiveness's to judge).
    void aLargeOrganizationLoadsWithItsLastOpenedTimes() {
        WorkspaceFixture f;
        // The settings file the app really reads, where a read per project froze the window.
        SettingsPreferences settings(f.home.preferencesFile());
        ManualClock clock;
        // The fixture's own store works on in-memory preferences, so this test needs its own
        // store, clock and builder; root, cache and git still come from the fixture.
        ProjectLastOpenedStore lastOpened(settings, clock);
        constexpr int kProjects = 20000;
        QList<UserProject> projects;
        for (int i = 0; i < kProjects; ++i)
            projects.append(
                userProject(QString("id-%1").arg(i), QString("Project %1").arg(i), QString("p%1").arg(i)));
        const QDateTime base(QDate(2026, 1, 1), QTime(8, 0));
        // Marks 20 projects, ids 0 to 19000 in steps of 1000, each stamped `i` seconds after the
        // base. So id-19000 is the latest and must sort first.
        for (int i = 0; i < kProjects; i += 1000) {
            clock.set(base.addSecs(i));
            lastOpened.markProjectOpened(QString("id-%1").arg(i));
            mkdirs(f.projectFolder("acme", QString("p%1").arg(i)), {"app/.git"});
        }
        WorkspaceSnapshotBuilder builder(f.root, f.cache, lastOpened, f.git, f);

        const auto snapshot = awaitTask(builder.loadSnapshot(organization("acme"), projects), 120s);
        QCOMPARE(snapshot.projects.size(), kProjects);
        QCOMPARE(snapshot.projects[0].id, QString("id-19000"));
        QCOMPARE(snapshot.projects[0].lastOpenedAt, std::optional<QDateTime>(base.addSecs(19000)));
        QCOMPARE(relativePaths(snapshot.projects[0]), QStringList{"app"});
        // The 20 opened projects fill positions 0 to 19, so position 20 is the first that was
        // never opened. It also has no folder, hence needsClone.
        QCOMPARE(snapshot.projects[20].lastOpenedAt, std::nullopt);
        QCOMPARE(snapshot.projects[20].health, WorkspaceHealth::needsClone);
    }

    // The steps build on each other: the statuses stored in the second step stay for the rest. The
    // third therefore shows that reused tools beat stored ones, and the last that workspace mode
    // ignores the stored ones.
    void toolSources() {
        WorkspaceFixture f;
        f.checkedTools = {toolStatus("git"), toolStatus("cursor")};
        // Nothing stored: a full check.
        auto snapshot = awaitTask(f.builder.loadSnapshot(std::nullopt, {}));
        QCOMPARE(f.fullChecks, 1);
        QCOMPARE(snapshot.tools, f.checkedTools);

        // Stored statuses replace the check and pass the filter.
        awaitTask(f.cache.persistToolStatuses({toolStatus("brew"), toolStatus("hidden")}));
        snapshot = awaitTask(f.builder.loadSnapshot(std::nullopt, {}));
        QCOMPARE(f.fullChecks, 1);
        QCOMPARE(snapshot.tools, QList<DeveloperToolStatus>{toolStatus("brew")});

        // Reused tools win and pass the filter too.
        WorkspaceSnapshotBuilder::Options options;
        options.reuseToolsFrom =
            DeveloperWorkspaceSnapshot{"x", {toolStatus("hidden"), toolStatus("pod")}, {}};
        snapshot = awaitTask(f.builder.loadSnapshot(std::nullopt, {}, options));
        QCOMPARE(snapshot.tools, QList<DeveloperToolStatus>{toolStatus("pod")});
        QCOMPARE(f.fullChecks, 1);

        // Inside a workspace the tools are always checked.
        f.workspaceRuntime = true;
        snapshot = awaitTask(f.builder.loadSnapshot(std::nullopt, {}));
        QCOMPARE(f.fullChecks, 2);
    }

    void detailsReadRealGitMetadataFourAtATime() {
        WorkspaceFixture f;
        const QString folder = f.projectFolder("acme", "p");
        // The ssh origin names a different host than the browser address expected below: the
        // conversion changes the host and drops the .git ending.
        makeGitRepository(folder + "/app", "main", "git@gitlab.corvana.dev:acme/p/app.git", false);
        makeGitRepository(folder + "/api", "develop", "https://gitlab.wendmark.com/acme/p/api.git", true);
        makeGitRepository(folder + "/web", "feature/x", "", false);
        makeGitRepository(folder + "/packages/ui", "main", "", false);
        makeGitRepository(folder + "/ops", "main", "", false);
        QVERIFY(QDir().mkpath(folder + "/docs"));

        auto snapshot = awaitTask(f.builder.loadSnapshot(organization("acme"), {userProject("1", "P", "p")}));
        const WorkspaceProject scanned = snapshot.projects[0];
        QCOMPARE(relativePaths(scanned), (QStringList{"api", "app", "docs", "ops", "packages/ui", "web"}));

        const auto details = awaitTask(f.builder.inspectProjectForDetails(scanned));
        // docs is no checkout, and that is enough for needsBootstrap although the five others are.
        QCOMPARE(details.health, WorkspaceHealth::needsBootstrap);
        // Looked up by path, so these checks do not depend on the order in which the repositories
        // come back.
        QHash<QString, WorkspaceRepository> byPath;
        for (const auto& repository : details.repositories)
            byPath.insert(repository.relativePath, repository);
        QCOMPARE(byPath["app"].branch, QString("main"));
        QCOMPARE(byPath["app"].browserUrl, std::optional<QString>("https://gitlab.wendmark.com/acme/p/app"));
        QVERIFY(!byPath["app"].hasLocalChanges);
        QCOMPARE(byPath["api"].branch, QString("develop"));
        QVERIFY(byPath["api"].hasLocalChanges);
        QCOMPARE(byPath["web"].branch, QString("feature/x"));
        QCOMPARE(byPath["web"].browserUrl, std::nullopt);
        QCOMPARE(byPath["docs"].branch, QString("not a git repo"));

        // A later snapshot shows what was read, without running git again.
        QFile::remove(folder + "/api/new.txt");
        snapshot = awaitTask(f.builder.loadSnapshot(organization("acme"), {userProject("1", "P", "p")}));
        QCOMPARE(snapshot.projects[0].repositories, details.repositories);
    }

    void gitReadsAreBoundedAndFailuresAreRetried() {
        WorkspaceFixture f;
        const QString folder = f.projectFolder("acme", "p");
        for (int i = 0; i < 7; ++i) {
            const QString gitDir = folder + QString("/r%1/.git").arg(i);
            // Just enough of a git directory, written by hand: HEAD, config, objects and refs. No
            // git program runs in this test; the script below answers the commands.
            mkdirs(gitDir, {"objects", "refs/heads"});
            writeText(gitDir + "/HEAD", "ref: refs/heads/main\n");
            writeText(gitDir + "/config",
                      QString("[remote \"origin\"]\n\turl = https://gitlab.wendmark.com/acme/r%1.git\n")
                          .arg(i)
                          .toUtf8());
        }
        int running = 0;
        int maxRunning = 0;
        // Counted apart from `running`, because one repository can have two commands under way at
        // once.
        QSet<QString> activeRepos;
        int maxActiveRepos = 0;
        QStringList commands;
        bool fail = true;
        ScriptedToolCommands git([&](QStringList arguments) -> QCoro::Task<std::optional<QString>> {
            // The script takes argument 1 as the checkout path and argument 2 as the git
            // subcommand; both counts and the command list rely on that order.
            const QString path = arguments.at(1);
            commands.append(arguments.at(2));
            ++running;
            activeRepos.insert(path);
            maxRunning = std::max(maxRunning, running);
            maxActiveRepos = std::max<int>(maxActiveRepos, activeRepos.size());
            // Each command stays open for 20 ms, so that calls overlap and the two maxima show the
            // limit instead of a chance value.
            QTimer timer;
            timer.setSingleShot(true);
            timer.start(20);
            co_await qCoro(timer).waitForTimeout();
            --running;
            activeRepos.remove(path);
            if (fail)
                co_return std::nullopt;
            // Any command besides status gets a useless answer, which would surface in the branch
            // or address compared below.
            if (arguments.at(2) != "status")
                co_return std::optional<QString>("unexpected");
            // The NUL-separated form of git's porcelain v2 status: header entries only and no file
            // entries, so a clean checkout on main.
            co_return QString("# branch.oid 0123abcd") + QChar(0) + "# branch.head main" + QChar(0);
        });
        GitMetadataReader reader(git, gitlabBrowserUrlFromRemote, f.checkoutFiles());
        WorkspaceSnapshotBuilder builder(f.root, f.cache, f.lastOpened, reader, f);
        const auto snapshot =
            awaitTask(builder.loadSnapshot(organization("acme"), {userProject("1", "P", "p")}));
        QCOMPARE(maxRunning, 0); // a snapshot never runs git
        auto details = awaitTask(builder.inspectProjectForDetails(snapshot.projects[0]));
        // Seven repositories are waiting, but only four are read at a time.
        QCOMPARE(maxActiveRepos, 4);
        // A failed status leaves the branch and the origin to git's own commands.
        QCOMPARE(maxRunning, 8);
        for (const auto& repository : details.repositories)
            QCOMPARE(repository.branch, QString("unknown branch"));
        fail = false;
        commands.clear();
        // Takes the same scanned project again. Were failures remembered, no command would run;
        // instead there are seven status calls, and no fallback once status succeeds.
        details = awaitTask(builder.inspectProjectForDetails(snapshot.projects[0]));
        QCOMPARE(commands, QStringList(7, "status"));
        for (const auto& repository : details.repositories) {
            QCOMPARE(repository.branch, QString("main"));
            // Only status ran, so the address must come from the config files written above.
            QCOMPARE(repository.browserUrl,
                     std::optional<QString>("https://gitlab.wendmark.com/acme/" + repository.name));
        }
    }

    void mapConcurrentKeepsOrderAndFailsAsAWhole() {
        int running = 0;
        int maxRunning = 0;
        // A coroutine lambda's captures live in the closure, not in the coroutine frame. Keeping
        // it in a named variable lets it outlive all the tasks started from it.
        std::function<QCoro::Task<int>(int)> slowDouble = [&](int value) -> QCoro::Task<int> {
            ++running;
            maxRunning = std::max(maxRunning, running);
            QTimer timer;
            timer.setSingleShot(true);
            // Later values finish sooner: 1 waits 45 ms, 4 waits 30 and 6 waits 20. Results
            // collected in order of completion would therefore come out shuffled.
            timer.start(5 * (10 - value));
            co_await qCoro(timer).waitForTimeout();
            // Counted down before the throw, so a failing call does not leave the counter too
            // high.
            --running;
            if (value == 7)
                throw std::runtime_error("seven");
            co_return value * 2;
        };
        const auto doubled = awaitTask(mapConcurrent<int, int>({1, 2, 3, 4, 5, 6}, slowDouble));
        QCOMPARE(doubled, (QList<int>{2, 4, 6, 8, 10, 12}));
        QCOMPARE(maxRunning, 4);
        QVERIFY(awaitTask(mapConcurrent<int, int>({}, slowDouble)).isEmpty());
        // 7 fails after 15 ms, while 1, 3 and 4 still have 30, 20 and 15 ms to go. The zero below
        // shows that the exception arrives only after the started calls have ended.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 awaitTask(mapConcurrent<int, int>({1, 7, 3, 4, 5}, slowDouble)));
        QCOMPARE(running, 0);
    }

    void detailsOfADeletedFolderNeedCloneWithoutGit() {
        WorkspaceFixture f;
        const QString folder = f.projectFolder("acme", "p");
        QVERIFY(QDir().mkpath(folder));
        const auto snapshot =
            awaitTask(f.builder.loadSnapshot(organization("acme"), {userProject("1", "P", "p")}));
        QCOMPARE(snapshot.projects[0].health, WorkspaceHealth::needsBootstrap);
        // The snapshot still describes an existing folder, so the details must look at the disk
        // again instead of keeping the health they were given.
        QVERIFY(QDir(folder).removeRecursively());
        const auto details = awaitTask(f.builder.inspectProjectForDetails(snapshot.projects[0]));
        QCOMPARE(details.health, WorkspaceHealth::needsClone);
        QVERIFY(details.repositories.isEmpty());
    }
};

QTEST_GUILESS_MAIN(WorkspaceSnapshotTest)
#include "test_workspace_snapshot.moc"
