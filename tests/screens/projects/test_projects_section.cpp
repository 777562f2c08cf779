// The projects section: its rules as tables, then its flows against a fake main window and
// fake services, with dialogs answered by the test.
#include "core/service_locator.h"
#include "generated/localizations/localization_scope.h"
#include "models/auth_models.h"
#include "projects_fakes.h"
#include "screens/common/docker_desktop_confirm_dialog_controller.h"
#include "screens/common/install_cancel_confirm_dialog_controller.h"
#include "screens/common/install_progress_dialog_controller.h"
#include "screens/projects/missing_dev_tools_dialog_controller.h"
#include "screens/projects/project_details_dialog_controller.h"
#include "screens/projects/project_grid_layout.h"
#include "screens/projects/project_membership_required_dialog_controller.h"
#include "screens/projects/project_overview.h"
#include "screens/projects/projects_section_controller.h"
#include "services/tools/tool_platform_availability.h"
#include "services/workspace/developer_workspace_service.h"
#include "shell/ui_shell.h"
#include "support/async_test.h"
#include "support/fake_programs.h"
#include "support/manual_frame_scheduler.h"
#include "support/recording_url_opener.h"
#include "support/scripted_dialog_presenter.h"
#include "support/workspace_fixture.h"
#include "system/process_runner.h"

#include <QAbstractItemModelTester>
#include <QTimer>
#include <QtTest>
#include <cmath>
#include <ctime>
#include <limits>

using namespace std::chrono_literals;
using project_overview::gridMetrics;
using project_overview::projectInitials;

namespace {

// Health follows from the folder argument alone: an empty folder means needsClone, a given one
// means ready, and nothing here looks at the disk. A caller that passes a folder must create it if
// the flow under test needs it. The id is the slug with a prefix, so "shop" becomes "id-shop",
// which the edit page test later expects in the address.
WorkspaceProject projectNamed(const QString& name, const QString& slug, const QString& folder = {}) {
    WorkspaceProject project;
    project.id = QStringLiteral("id-") + slug;
    project.name = name;
    project.slug = slug;
    project.workspaceRoot = folder;
    project.health = folder.isEmpty() ? WorkspaceHealth::needsClone : WorkspaceHealth::ready;
    project.accessLevel = QStringLiteral("developer");
    return project;
}

// The session's entry for a project, tied to the snapshot's copy by the same id. An access level
// of nullopt stands for a user who is not a member, which is how the membership test sets up its
// refusal.
UserProject member(const WorkspaceProject& project, std::optional<QString> accessLevel) {
    UserProject entry;
    entry.id = project.id;
    entry.name = project.name;
    entry.slug = project.slug;
    entry.accessLevel = std::move(accessLevel);
    return entry;
}

// Builds one event of a clone's stream. Leaving the steps out is meaningful: the progress dialog
// then keeps the steps of an earlier event, as progressKeepsStepsAndNeverHangs checks.
ToolInstallProgress progressEvent(DeveloperToolInstallState state, QString message = {},
                                  QList<InstallProgressStep> steps = {}) {
    ToolInstallProgress progress;
    progress.state = state;
    progress.message = std::move(message);
    progress.steps = std::move(steps);
    return progress;
}

// The section with a fake main window and services; the dialogs are the test's to answer.
struct Fixture {
    // Declaration order matters here, because members are destroyed in reverse. The section is
    // built on the shell and the host, so it is declared after both and goes away before them.
    RecordingUrlOpener opener;
    // Borrowed: the shell receives the scheduler and the presenter in the constructor, so both
    // pointers are good only while the shell lives.
    ManualFrameScheduler* frames = nullptr;
    ScriptedDialogPresenter* dialogs = nullptr;
    std::unique_ptr<UiShell> shell;
    // Borrowed as well, from the section, which takes over the fake. Tests change its fields
    // through this pointer while the section is using it.
    FakeProjectsServices* services = nullptr;
    FakeProjectsHost host;
    std::unique_ptr<ProjectsSectionController> section;
    QTemporaryDir workspace;

    // The raw pointers are taken before each std::move, since the unique_ptr is null afterwards.
    // The section is built while the host's snapshot is not yet filled in here.
    Fixture() {
        auto scheduler = std::make_unique<ManualFrameScheduler>();
        auto presenter = std::make_unique<ScriptedDialogPresenter>();
        frames = scheduler.get();
        dialogs = presenter.get();
        shell = std::make_unique<UiShell>(std::move(scheduler), std::move(presenter), opener, di());
        auto fake = std::make_unique<FakeProjectsServices>();
        services = fake.get();
        section = std::make_unique<ProjectsSectionController>(std::move(fake), *shell, host);
        // An empty snapshot is put in place without a signal, so that tests can append to its
        // lists straight away. A test that fills them by hand emits snapshotChanged itself when it
        // needs the cards to follow.
        host.snapshot = DeveloperWorkspaceSnapshot{workspace.path(), {}, {}};
    }
    // A project whose folder exists, listed in the snapshot and the session.
    WorkspaceProject addClonedProject(const QString& name, const QString& slug) {
        // The folder is made for real, because the project is about to be marked ready and given
        // this path as its root.
        QDir(workspace.path()).mkpath(slug);
        WorkspaceProject project = projectNamed(name, slug, workspace.filePath(slug));
        host.snapshot->projects.append(project);
        services->projects.append(member(project, QStringLiteral("developer")));
        // Emitted only after both lists hold the project: the card takes its name from the
        // snapshot and its icon from the session's entry, so an earlier signal would show half of
        // the pair.
        Q_EMIT host.snapshotChanged();
        return project;
    }
    // Null when no dialog was shown yet. The pointer leads into the presenter's list, so read what
    // you need from it before another dialog is added.
    const ScriptedDialogPresenter::Shown* lastDialog() const {
        return dialogs->shown.isEmpty() ? nullptr : &dialogs->shown.last();
    }
    // The count is the total shown since the fixture was built, answered dialogs included. After
    // two dialogs, one of them already answered, the next one is awaited with 3, not 2.
    bool waitForDialog(int count) {
        return waitFor([&] { return dialogs->shown.size() >= count; }, 2000);
    }
    // The clone behind the first dialog's progress ends well; the dialog is answered when it
    // asks to close, as the dialog layer does.
    bool cloneSucceeds(InstallProgressDialogController* progress) {
        // The answer goes to dialog 1, so this helper works only where the progress dialog is the
        // first one shown. Using the presenter as the connection's context ends the connection
        // when the presenter is destroyed.
        QObject::connect(progress, &InstallProgressDialogController::closeRequested, dialogs,
                         [this](bool result) { dialogs->answer(1, result); });
        // The success event comes first and the end of the stream second, as a clone that ends
        // well does. The helper returns once the controller is finished, but the close request
        // waits for a frame, so callers still have to run one before the dialog is answered.
        services->cloneEvents.add(progressEvent(DeveloperToolInstallState::success, QStringLiteral("Done")));
        services->cloneEvents.close();
        return waitFor([&] { return progress->finished(); }, 2000);
    }
};

} // namespace

// Each slot runs on its own and the flows build a fresh Fixture, so no projects, dialogs or
// counters carry over. What they share is the process: the time zone and the language set in
// initTestCase. A slot ending in _data supplies the rows for the slot of the same name, which runs
// once per row.
class ProjectsSectionTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this once, ahead of the other slots.
    void initTestCase() {
        // A zone with daylight saving, so the day count can be checked across its night.
        qputenv("TZ", "Europe/Berlin");
        // Changing the variable alone is not enough: tzset makes the C library read it again.
        tzset();
        // Headings, messages and button labels are compared as English text below, so the language
        // is fixed and does not depend on the machine's locale.
        LocalizationScope::instance()->setLanguage("en");
    }

    // Tables -------------------------------------------------------------------------------------

    void recencyGroupsCountCalendarDays_data() {
        // The current time is a column like the others, so the result never depends on the day the
        // test runs.
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QDateTime>("opened");
        QTest::addColumn<QString>("heading");
        const QDateTime noon(QDate(2026, 5, 14), QTime(12, 0));
        // clang-format off
        QTest::newRow("same day") << noon << noon.addSecs(-3600) << "Today";
        // An opening time ahead of now, as a clock set back can leave behind, gives a negative day
        // count and still belongs to Today.
        QTest::newRow("in the future") << noon << noon.addDays(2) << "Today";
        // Only two minutes lie between the two times, but midnight falls between them, so this is
        // one day ago.
        QTest::newRow("yesterday 23:59 seen at 00:01")
            << QDateTime(QDate(2026, 5, 14), QTime(0, 1)) << QDateTime(QDate(2026, 5, 13), QTime(23, 59))
            << "Last 7 days";
        // The counterpart of the row above: 23 hours and 58 minutes apart, yet on the same date,
        // so zero days.
        QTest::newRow("00:01 seen at 23:59") << QDateTime(QDate(2026, 5, 14), QTime(23, 59))
                                             << QDateTime(QDate(2026, 5, 14), QTime(0, 1)) << "Today";
        // The upper bounds belong to their group: day 7 is still in the last 7 days and day 8
        // starts the next group.
        QTest::newRow("7 days") << noon << noon.addDays(-7) << "Last 7 days";
        QTest::newRow("8 days") << noon << noon.addDays(-8) << "Last 30 days";
        // The same inclusive bound one group further: 30 days stays, 31 falls into Older.
        QTest::newRow("30 days") << noon << noon.addDays(-30) << "Last 30 days";
        QTest::newRow("31 days") << noon << noon.addDays(-31) << "Older";
        // The night of 29 March 2026 has 23 hours in Berlin: yesterday is still yesterday.
        QTest::newRow("across the spring-forward night")
            << QDateTime(QDate(2026, 3, 30), QTime(0, 30)) << QDateTime(QDate(2026, 3, 29), QTime(0, 30))
            << "Last 7 days";
        QTest::newRow("across the fall-back night")
            << QDateTime(QDate(2026, 10, 26), QTime(23, 30)) << QDateTime(QDate(2026, 10, 25), QTime(23, 30))
            << "Last 7 days";
        // An invalid QDateTime is this table's sign for a project without an opening time; the
        // test then leaves lastOpenedAt unset.
        QTest::newRow("never opened") << noon << QDateTime() << "Not opened yet";
        // clang-format on
    }
    // Puts one project through the grouping and reads the heading it lands under. Days must be
    // counted from dates, not from elapsed hours: from 00:30 on 29 March to 00:30 on 30 March only
    // 23 hours pass, and whole days of 24 hours would give 0 and the heading Today.
    void recencyGroupsCountCalendarDays() {
        QFETCH(QDateTime, now);
        QFETCH(QDateTime, opened);
        QFETCH(QString, heading);
        WorkspaceProject project = projectNamed("Shop", "shop");
        if (opened.isValid())
            project.lastOpenedAt = opened;
        const auto groups =
            project_overview::groupProjectsByDate(LocalizationScope::instance()->catalogue(), {project}, now);
        // One project gives exactly one group, since groups without projects are left out.
        QCOMPARE(groups.size(), 1);
        QCOMPARE(groups.first().heading, heading);
    }

    // The groups come in a fixed order of recency, whatever the input order: b is listed second,
    // but its group Today comes first. Within Older, a stays before c as given. The groups between
    // the two have no projects and do not appear.
    void groupsKeepSnapshotOrderAndSkipEmptyOnes() {
        const QDateTime now(QDate(2026, 5, 14), QTime(12, 0));
        WorkspaceProject a = projectNamed("A", "a"), b = projectNamed("B", "b"), c = projectNamed("C", "c");
        a.lastOpenedAt = now.addDays(-40);
        b.lastOpenedAt = now;
        c.lastOpenedAt = now.addDays(-90);
        const auto groups =
            project_overview::groupProjectsByDate(LocalizationScope::instance()->catalogue(), {a, b, c}, now);
        QCOMPARE(groups.size(), 2);
        QCOMPARE(groups.at(0).heading, QStringLiteral("Today"));
        QCOMPARE(groups.at(1).heading, QStringLiteral("Older"));
        QCOMPARE(groups.at(1).projects.at(0).slug, QStringLiteral("a"));
        QCOMPARE(groups.at(1).projects.at(1).slug, QStringLiteral("c"));
    }

    // A column needs at least 280 pixels and there are 12 between columns. Two columns therefore
    // need 2 * 280 + 12 = 572, so 571 still gives a single tile across the full width. Three need
    // 864 and four need 1156.
    void gridColumnsFollowTheWidth_data() {
        QTest::addColumn<double>("width");
        QTest::addColumn<int>("columns");
        QTest::addColumn<double>("tileWidth");
        // clang-format off
        QTest::newRow("280") << 280.0 << 1 << 280.0;
        QTest::newRow("571") << 571.0 << 1 << 571.0;
        QTest::newRow("572") << 572.0 << 2 << 280.0;
        QTest::newRow("864") << 864.0 << 3 << 280.0;
        QTest::newRow("1156") << 1156.0 << 4 << 280.0;
        // Four columns is the limit: further width goes into the tiles, here (2000 - 36) / 4 = 491
        // pixels each, where 36 is the three gaps.
        QTest::newRow("2000") << 2000.0 << 4 << (2000.0 - 36) / 4;
        // A width that cannot be divided up, be it zero, infinite or not a number, falls back to
        // one column of the minimum width, so a layout asked before its size is known still gets
        // usable numbers.
        QTest::newRow("zero") << 0.0 << 1 << 280.0;
        QTest::newRow("unbounded") << std::numeric_limits<double>::infinity() << 1 << 280.0;
        QTest::newRow("not a number") << std::nan("") << 1 << 280.0;
        // clang-format on
    }
    void gridColumnsFollowTheWidth() {
        QFETCH(double, width);
        QFETCH(int, columns);
        QFETCH(double, tileWidth);
        const auto metrics = gridMetrics(width);
        QCOMPARE(metrics.columns, columns);
        QCOMPARE(metrics.spacing, 12.0);
        QCOMPARE(metrics.tileWidth, tileWidth);
    }

    // The initials are the first characters of the first two words, in capitals; a single word
    // gives its first two letters, and a single letter stands alone.
    void initials_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("slug");
        QTest::addColumn<QString>("initials");
        // clang-format off
        QTest::newRow("two words") << "Backend API" << "backend" << "BA";
        QTest::newRow("one letter") << "x" << "x" << "X";
        QTest::newRow("one word") << "shop" << "shop" << "SH";
        // A name of nothing but spaces counts as no name, so the slug is split instead: my-app
        // gives M and A.
        QTest::newRow("blank name takes the slug") << "  " << "my-app" << "MA";
        QTest::newRow("empty name takes the slug") << "" << "my-app" << "MA";
        // With no letter or digit in the name and an empty slug there is nothing to take initials
        // from, and a fixed pair is used.
        QTest::newRow("only punctuation") << "!!" << "" << "CV";
        QTest::newRow("digits count") << "3d-viewer" << "v" << "3V";
        // Only A to Z and digits make up words. The Ü acts as a separator, leaving "ber" and
        // "Projekt", hence B and P.
        QTest::newRow("letters outside A-Z separate") << "Über Projekt" << "p" << "BP";
        // clang-format on
    }
    void initials() {
        QFETCH(QString, name);
        QFETCH(QString, slug);
        QFETCH(QString, initials);
        QCOMPARE(projectInitials(name, slug), initials);
    }

    // 1/8 is 12.5 percent and must become 13; rounding halves to the even number would give 12.
    // 3/8 is 37.5 and becomes 38.
    void percentRoundsHalvesAwayFromZero_data() {
        QTest::addColumn<int>("finished");
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("percent");
        // clang-format off
        QTest::newRow("1/3") << 1 << 3 << 33;
        QTest::newRow("2/3") << 2 << 3 << 67;
        QTest::newRow("1/8") << 1 << 8 << 13;
        QTest::newRow("3/8") << 3 << 8 << 38;
        // A total of zero is an ordinary case, a clone that has not announced its steps yet, and
        // must give 0 instead of a division by zero.
        QTest::newRow("no steps") << 0 << 0 << 0;
        QTest::newRow("all") << 4 << 4 << 100;
        // clang-format on
    }
    void percentRoundsHalvesAwayFromZero() {
        QFETCH(int, finished);
        QFETCH(int, total);
        QFETCH(int, percent);
        QCOMPARE(project_overview::roundedPercent(finished, total), percent);
    }

    // Three of the eight steps are over (done, failed, skipped), while the running one does not
    // count yet: 3/8 is 37.5 percent, rounded to 38. Without failed and skipped the bar would stop
    // at 13.
    void failedAndSkippedStepsCountAsFinished() {
        const QList<InstallProgressStep> steps = {
            {"a", "A", InstallProgressStepStatus::done},    {"b", "B", InstallProgressStepStatus::failed},
            {"c", "C", InstallProgressStepStatus::skipped}, {"d", "D", InstallProgressStepStatus::running},
            {"e", "E", InstallProgressStepStatus::pending}, {"f", "F", InstallProgressStepStatus::pending},
            {"g", "G", InstallProgressStepStatus::pending}, {"h", "H", InstallProgressStepStatus::pending}};
        QCOMPARE(project_overview::stepPercent(steps), 38);
    }

    // Two conditions decide: the scheme must be http or https, and there must be a host. The last
    // row has the right scheme but an empty host and is refused; the ssh and scp forms are
    // addresses for git, not pages.
    void onlyWebPagesGoToTheBrowser_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("allowed");
        // clang-format off
        QTest::newRow("https") << "https://gitlab.example.test/group/repo" << true;
        QTest::newRow("http") << "http://127.0.0.1:8080/group" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("ssh") << "ssh://git@gitlab.example.test/group/repo.git" << false;
        QTest::newRow("scp form") << "git@gitlab.example.test:group/repo.git" << false;
        QTest::newRow("no host") << "https:///path" << false;
        // clang-format on
    }
    void onlyWebPagesGoToTheBrowser() {
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        QCOMPARE(project_overview::isBrowserUrl(QUrl(url)), allowed);
    }

    // The project asks for nodejs, git and python, and the snapshot adds the extension and
    // code-server. Git moves to the front with the extension behind it, nodejs and python keep the
    // order they were asked in, and code-server goes last.
    void installOrderPutsTheBaseToolsFirst() {
        auto status = [](QString executable, QString name) {
            DeveloperToolStatus tool;
            tool.executable = std::move(executable);
            tool.name = std::move(name);
            return tool;
        };
        DeveloperWorkspaceSnapshot snapshot;
        snapshot.tools = {status("code-server", "code-server"),
                          status("corvana-extension", "Wendmark extension")};
        const auto ordered = project_overview::orderedProjectTools(
            {status("nodejs", "asdf nodejs"), status("git", "Git"), status("python", "asdf python")},
            snapshot, true);
        QStringList order;
        for (const auto& tool : ordered)
            order << tool.executable;
        QCOMPARE(order, QStringList({"git", "corvana-extension", "nodejs", "python", "code-server"}));
    }

    // Reads the static list, which knows nothing of the computer it runs on, so all eight tools
    // appear on each platform. The list narrowed down to this computer is checked in the next
    // test.
    void openWithListsTheEightToolsIdesFirst() {
        QStringList labels;
        for (const ProjectLaunchToolRow& tool : ProjectDetailsDialogController::launchTools())
            labels << tool.label;
        QCOMPARE(labels,
                 QStringList({"IntelliJ IDEA Ultimate Edition", "VS Code", "Claude Code Desktop",
                              "ChatGPT Desktop", "Cursor", "Antigravity", "Claude Code CLI", "Codex CLI"}));
    }

    // Flows --------------------------------------------------------------------------------------

    // Tools the check found this computer cannot run are not offered to open the project with:
    // choosing one would lead through a clone to "could not be opened".
    void openWithOffersOnlyToolsThatRunHere() {
        // All three statuses are marked for Linux, and the two desktop apps drop out while cursor
        // stays. Tools without a status, such as idea and code, are still offered: not having been
        // checked is not the same as being unavailable. Eight tools less two leaves six.
        Fixture f;
        const WorkspaceProject shop = f.addClonedProject("Shop", "shop");
        for (const char* executable : {"claude-desktop", "codex-desktop", "cursor"}) {
            DeveloperToolStatus status;
            status.executable = QString::fromLatin1(executable);
            f.host.snapshot->tools.append(markIfUnavailableOnPlatform(status, HostPlatform::linux));
        }
        ProjectDetailsDialogController dialog(f.section->actions(), shop, {}, {});
        QStringList offered;
        // The rows are counted through the model the dialog hands to its view, to show that the
        // dialog and launchToolsOfferedHere agree on the number.
        for (int row = 0; row < dialog.tools()->rowCount(); ++row)
            offered << dialog.tools()->data(dialog.tools()->index(row), Qt::UserRole + 1).toString();
        QStringList executables;
        for (const ProjectLaunchToolRow& tool : f.section->actions().launchToolsOfferedHere())
            executables << tool.executable;
        QCOMPARE(executables, QStringList({"idea", "code", "cursor", "antigravity", "claude", "codex"}));
        QCOMPARE(offered.size(), executables.size());

        // A tool that is not offered may still be asked for by name. The request has to be ignored
        // entirely: the details stay open and no further dialog appears.
        QSignalSpy closes(&dialog, &ProjectDetailsDialogController::closeRequested);
        dialog.openWithTool(QStringLiteral("claude-desktop"));
        QCOMPARE(closes.size(), 0);
        QVERIFY(f.dialogs->shown.isEmpty());
    }

    // The dialog starts from the project it was given, which lists no repositories, and fetches a
    // fresh copy by itself; the test never asks for it. That is why the refreshed project is set
    // on the fake before the dialog is built.
    void detailsRepositoriesFollowTheRefreshedProject() {
        Fixture f;
        const WorkspaceProject shop = projectNamed("Shop", "shop");
        WorkspaceProject refreshed = shop;
        WorkspaceRepository api;
        api.name = QStringLiteral("api");
        api.relativePath = QStringLiteral("backend/api");
        api.isGitRepository = true;
        api.branch = QStringLiteral("main");
        WorkspaceRepository web;
        web.name = QStringLiteral("web");
        web.isGitRepository = true;
        web.branch = WorkspaceRepository::kUnknownBranch;
        refreshed.repositories = {api, web};
        refreshed.gitlabGroupPath = QStringLiteral("acme/shop");
        f.services->inspected = refreshed;
        ProjectDetailsDialogController dialog(f.section->actions(), shop, {}, {});
        // The tester watches the model while the rows arrive and fails the test if the model
        // breaks the rules for its signals or indexes.
        QAbstractItemModelTester tester(dialog.repositories(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Still empty, because the inspection's result is taken in later, through the event loop.
        QCOMPARE(dialog.repositoryList().size(), 0);
        QCOMPARE(dialog.repositoriesRead(), 0);
        QVERIFY(waitFor([&] { return dialog.repositories()->rowCount() == 2; }, 2000));
        // Only a repository whose branch git told counts as read.
        QCOMPARE(dialog.repositoriesRead(), 1);
        QCOMPARE(dialog.repositoryList().at(0).label, QStringLiteral("backend/api"));
        // The web repository has no relative path, so its name serves as the label; api has both
        // and shows the path.
        QCOMPARE(dialog.repositoryList().at(1).label, QStringLiteral("web"));
        QVERIFY(dialog.repositoryList().at(0).canOpen);
    }

    // Follows one press of Open to its end: the tool is launched on the project's folder, the
    // project is marked as opened, and a restart of the workspace read brings the new time to the
    // card.
    void openingInTheDefaultToolMovesTheCardToToday() {
        Fixture f;
        const WorkspaceProject shop = f.addClonedProject("Shop", "shop");
        // Stands in for reading the workspace again: the restart stamps the time on projects that
        // were marked as opened. If the section skipped the marking, the card would stay under Not
        // opened yet.
        f.host.onRestart = [&f](DeveloperWorkspaceSnapshot& snapshot) {
            for (WorkspaceProject& project : snapshot.projects)
                if (f.services->markedOpened.contains(project.id))
                    project.lastOpenedAt = f.services->clock;
        };
        // The default tool must be listed as installed, otherwise the missing tools dialog comes
        // up first and nothing launches.
        DeveloperToolStatus code;
        code.executable = QStringLiteral("code");
        code.installed = true;
        f.host.snapshot->tools.append(code);
        QCOMPARE(f.section->tileModel()->tiles().first().heading, QStringLiteral("Not opened yet"));

        f.section->openProject(shop.id);
        QVERIFY(waitFor([&] { return !f.host.restarts.isEmpty(); }, 2000));
        QCOMPARE(f.services->launches.size(), 1);
        QCOMPARE(f.services->launches.first().first, QStringLiteral("code"));
        QCOMPARE(f.services->launches.first().second, shop.workspaceRoot);
        QCOMPARE(f.services->markedOpened, QStringList({shop.id}));
        // Opening a project changes no tools and needs no visible loading, so the read is quiet
        // and reuses the tool results. After a clone both flags are false.
        QVERIFY(f.host.restarts.first().quiet && f.host.restarts.first().reuseTools);
        QCOMPARE(f.section->tileModel()->tiles().first().heading, QStringLiteral("Today"));
        QCOMPARE(f.dialogs->shown.size(), 0);
    }

    // A project's icon reaches its card and its details dialog only through the media gate: a
    // local file, another scheme or plain http from elsewhere shows the initials instead.
    void projectIconsPassTheMediaGate_data() {
        // The backend's address is a column because the outcome depends on it: a bare path is
        // completed with it.
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("shown");
        // clang-format off
        QTest::newRow("https") << "https://cdn.example.test/app.png" << "https://api.example.test"
                               << "https://cdn.example.test/app.png";
        QTest::newRow("path on the backend") << "/media/app.png" << "https://api.example.test"
                                             << "https://api.example.test/media/app.png";
        QTest::newRow("file") << "file:///etc/passwd" << "http://127.0.0.1:9" << "";
        // The text is not followed as a resource of the program but ends up as a path on the
        // backend, so an icon value cannot reach files built into the application.
        QTest::newRow("qrc") << "qrc:/Zevurar/Main.qml" << "https://api.example.test"
                             << "https://api.example.test/qrc:/Zevurar/Main.qml";
        // Plain http is refused for another host even though the backend itself is reached over
        // http here.
        QTest::newRow("http from another host") << "http://cdn.example.test/app.png" << "http://127.0.0.1:9"
                                                << "";
        // clang-format on
    }
    void projectIconsPassTheMediaGate() {
        QFETCH(QString, icon);
        QFETCH(QString, backend);
        QFETCH(QString, shown);
        Fixture f;
        f.services->backend = backend;
        const WorkspaceProject app = f.addClonedProject("App", "app");
        // The icon belongs to the session's entry, not to the snapshot's project. addClonedProject
        // has already notified by now, so the change needs a signal of its own to reach the card.
        f.services->projects.last().iconUrl = icon;
        Q_EMIT f.host.snapshotChanged();
        QCOMPARE(f.section->tileModel()->tiles().at(0).iconUrl, shown);

        // The details dialog has to arrive at the same address as the card, which shows that it
        // does not hand the raw icon value on.
        f.section->showDetails(app.id);
        QVERIFY(f.waitForDialog(1));
        auto* details = qobject_cast<ProjectDetailsDialogController*>(f.lastDialog()->controller.data());
        QVERIFY(details);
        QCOMPARE(details->property("iconUrl").toString(), shown);
    }

    // The grid's cards follow the snapshot: a changed card changes its row alone, a new order
    // changes the rows it moves, a shorter list loses its tail; the icon is the first listed
    // entry's.
    void cardsFollowTheSnapshotRowByRow() {
        Fixture f;
        ProjectTilesModel* model = f.section->tileModel();
        QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        f.addClonedProject("Shop", "shop");
        const WorkspaceProject app = f.addClonedProject("App", "app");
        // A second session entry with the same id but another icon. The card must keep the icon of
        // the first.
        UserProject duplicate = member(app, QStringLiteral("developer"));
        f.services->projects.last().iconUrl = QStringLiteral("https://cdn.example.test/app.png");
        duplicate.iconUrl = QStringLiteral("https://cdn.example.test/other.png");
        f.services->projects.append(duplicate);
        Q_EMIT f.host.snapshotChanged();
        QCOMPARE(model->count(), 2);
        QCOMPARE(model->tiles().at(1).iconUrl, QStringLiteral("https://cdn.example.test/app.png"));
        // A heading is carried only by the first tile of its group, so the second tile of the same
        // group has an empty one.
        QCOMPARE(model->tiles().at(0).heading, QStringLiteral("Not opened yet"));
        QCOMPARE(model->tiles().at(1).heading, QString());

        // The spies are attached after the list is filled, so their counts cover just the updates
        // below.
        QSignalSpy resets(model, &QAbstractItemModel::modelReset);
        QSignalSpy changes(model, &QAbstractItemModel::dataChanged);
        // The spaces around the text are trimmed on the way to the card, as the role's value shows
        // further down.
        f.host.snapshot->projects[1].description = QStringLiteral("  The app  ");
        Q_EMIT f.host.snapshotChanged();
        QCOMPARE(resets.size(), 0);
        QCOMPARE(changes.size(), 1);
        QCOMPARE(changes.first().at(0).toModelIndex().row(), 1);
        QCOMPARE(model->data(model->index(1), ProjectTilesModel::DescriptionRole).toString(),
                 QStringLiteral("The app"));
        // The same snapshot announced again must not touch a row; the count stays at 1.
        Q_EMIT f.host.snapshotChanged();
        QCOMPARE(changes.size(), 1);

        // App moves from row 1 to row 0 under Today, and shop moves down and takes on the heading
        // Not opened yet. Both rows differ, which arrives as a single signal spanning rows 0 to 1.
        f.host.snapshot->projects[1].lastOpenedAt = f.services->clock;
        Q_EMIT f.host.snapshotChanged();
        QCOMPARE(changes.size(), 2);
        QCOMPARE(changes.last().at(0).toModelIndex().row(), 0);
        QCOMPARE(changes.last().at(1).toModelIndex().row(), 1);
        QCOMPARE(model->tiles().at(0).slug, QStringLiteral("app"));
        QCOMPARE(model->tiles().at(0).heading, QStringLiteral("Today"));
        QCOMPARE(model->tiles().at(1).heading, QStringLiteral("Not opened yet"));

        QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
        // The snapshot's last project is app, which is the first card. Shop is therefore written
        // into row 0 and the surplus row at the end is removed, instead of row 0 being taken out.
        f.host.snapshot->projects.removeLast();
        Q_EMIT f.host.snapshotChanged();
        QCOMPARE(model->count(), 1);
        QCOMPARE(removed.size(), 1);
        QCOMPARE(model->tiles().at(0).slug, QStringLiteral("shop"));

        // No snapshot at all empties the grid, and even that goes through row removal: a reset
        // would make the view build its cards anew.
        f.host.snapshot.reset();
        Q_EMIT f.host.snapshotChanged();
        QCOMPARE(model->count(), 0);
        QCOMPARE(resets.size(), 0);
    }

    // A list too long to work out at once gets its cards from a worker. The window notifies
    // far more often than the list changes (progress flags, the session's other fields): such a
    // notification neither starts the cards anew nor drops the ones on their way, so they arrive
    // however often it comes.
    void cardsOfALongListArriveWhileTheWindowKeepsNotifying() {
        // The lists are filled directly and without a signal, so the section first hears of the
        // projects from the timer below, all 5000 at once.
        Fixture f;
        for (int i = 0; i < 5000; ++i) {
            const WorkspaceProject project =
                projectNamed(QStringLiteral("Project %1").arg(i), QStringLiteral("project-%1").arg(i));
            f.host.snapshot->projects.append(project);
            f.services->projects.append(member(project, QStringLiteral("developer")));
        }
        QTimer notifier;
        QObject::connect(&notifier, &QTimer::timeout, &f.host, &FakeProjectsHost::snapshotChanged);
        // An interval of zero fires on each turn of the event loop, the densest stream of
        // notifications possible. If one of them restarted the work or discarded its result, the
        // count would not reach 5000 before the wait runs out.
        notifier.start(0);
        QVERIFY(waitFor([&] { return f.section->tileModel()->count() == 5000; }, 10000));
        notifier.stop();
        QCOMPARE(f.section->tileModel()->tiles().first().heading, QStringLiteral("Not opened yet"));
    }

    // The grid hands the view the cards of the rows in view; when many come into view at once,
    // a few rows per turn of the event loop, those already there staying as they are.
    void cardsComingIntoViewAtOnceArriveAFewRowsPerTurn() {
        // Works on the model and the layout alone, without a section, so that the number of cards
        // depends only on the width and on the lower edge of the view.
        ProjectTilesModel tiles;
        QList<ProjectTile> list;
        // Only tile 0 has a heading, so the hundred tiles form one group and just the first row
        // needs room for a heading.
        for (int i = 0; i < 100; ++i)
            list.append({QStringLiteral("id-%1").arg(i),
                         QStringLiteral("Project %1").arg(i),
                         QStringLiteral("project-%1").arg(i),
                         {},
                         i == 0 ? QStringLiteral("Today") : QString(),
                         {},
                         QStringLiteral("P%1").arg(i)});
        tiles.setTiles(list);
        ProjectGridLayout layout;
        // 1200 pixels give four columns, each (1200 - 36) / 4 = 291 wide.
        layout.setAvailableWidth(1200);
        layout.setTiles(&tiles);
        // Attached before the view grows, so that a reset in place of inserted rows would be
        // counted.
        QSignalSpy resets(layout.cards(), &QAbstractItemModel::modelReset);
        layout.setViewBottom(2000);
        // Read before the event loop has turned again: only the first portion of cards is there.
        QCOMPARE(layout.cardRows().size(), ProjectGridLayout::newCardsPerTurn);
        // Rows of 148 pixels and a gap of 12, the first with 28 for its heading: 13 rows reach
        // into the first 2000 pixels.
        QVERIFY(waitFor([&] { return layout.cardRows().size() == 13 * 4; }));
        QCOMPARE(resets.size(), 0);
        // Card 51 is the last of 52. It sits in row 51 / 4 = 12 and column 51 % 4 = 3, counted
        // from zero, so its top is at 28 + 12 * 160 = 1948 and its left edge at 3 * (291 + 12) =
        // 909. The next row would start at 2108, beyond the view.
        const ProjectGridCard& last = layout.cardRows().last();
        QCOMPARE(last.projectId, QStringLiteral("id-51"));
        QCOMPARE(last.tileY, 28.0 + 12 * (148 + 12));
        QCOMPARE(last.tileX, 3 * (layout.tileWidth() + layout.spacing()));
    }

    // The tool counts as installed, so no question comes first and the task can be awaited
    // directly. When the launch then reports failure, the project is neither marked as opened nor
    // is the workspace read again, and the card stays in its group.
    void aFailedLaunchNamesTheToolAndKeepsTheLastOpenedTime() {
        Fixture f;
        const WorkspaceProject shop = f.addClonedProject("Shop", "shop");
        DeveloperToolStatus code;
        code.executable = QStringLiteral("code");
        code.installed = true;
        f.host.snapshot->tools.append(code);
        f.services->launchResult = false;
        awaitTask(f.section->actions().openProjectWithDefaultTool(shop));
        QCOMPARE(f.shell->messageBars().text(), QStringLiteral("VS Code could not be opened"));
        QVERIFY(f.services->markedOpened.isEmpty());
        QVERIFY(f.host.restarts.isEmpty());
    }

    void aMissingToolAsksFirstAndOpenAnywayLaunches() {
        Fixture f;
        const WorkspaceProject shop = f.addClonedProject("Shop", "shop");
        bool done = false;
        // The flow stops at a dialog that the test itself must answer, so it is started as a task
        // and left hanging instead of being awaited. The lambda takes parameters and captures
        // nothing: the lambda object is gone after this statement, while parameters live in the
        // coroutine's frame until it ends. The flows below use the same pattern.
        auto opening = [](Fixture& f, WorkspaceProject shop, bool& done) -> QCoro::Task<> {
            co_await f.section->actions().openProjectTool(QStringLiteral("Cursor"), QStringLiteral("cursor"),
                                                          shop);
            done = true;
        }(f, shop, done);
        QVERIFY(f.waitForDialog(1));
        auto* model = qobject_cast<MissingDevToolsDialogController*>(f.lastDialog()->controller.data());
        QVERIFY(model);
        // The snapshot has no status for Cursor, and that is enough for it to be treated as
        // missing.
        QCOMPARE(model->rowList().size(), 1);
        QCOMPARE(model->rowList().first().title, QStringLiteral("Cursor"));
        QCOMPARE(model->proceedLabel, QStringLiteral("Open anyway"));
        f.dialogs->answer(1, QVariant::fromValue(MissingDevToolsDialogController::Answer::ProceedAnyway));
        QVERIFY(waitFor([&] { return done; }, 2000));
        // The task must have run to its end before the locals it refers to go out of scope.
        QVERIFY(opening.isReady());
        QCOMPARE(f.services->launches.size(), 1);
    }

    // The fake's terminal function is replaced by one that reports failure. The action turns that
    // into a message and ends normally, so the task can simply be awaited.
    void theTerminalActionReportsItsFailure() {
        Fixture f;
        f.services->terminal = [](QString) -> QCoro::Task<bool> { co_return false; };
        awaitTask(f.section->actions().openInTerminal(QStringLiteral("/nowhere")));
        QCOMPARE(f.shell->messageBars().text(), QStringLiteral("Terminal could not be opened"));
    }

    // The platform is a column instead of being taken from the computer, so both branches run
    // wherever the test does. On Linux the terminal may return at once with code 0 and still count
    // as opened; a code other than 0 does not.
    void terminalOpenerRunsThePlatformsProgram_data() {
        QTest::addColumn<bool>("macOs");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<bool>("opened");
        // clang-format off
        QTest::newRow("macOS open -a Terminal") << true << 0 << true;
        QTest::newRow("macOS failure") << true << 1 << false;
        QTest::newRow("Linux terminal that ends at once") << false << 0 << true;
        QTest::newRow("Linux terminal that fails") << false << 3 << false;
        // clang-format on
    }
    void terminalOpenerRunsThePlatformsProgram() {
        QFETCH(bool, macOs);
        QFETCH(int, exitCode);
        QFETCH(bool, opened);
        FakePrograms programs;
        QTemporaryDir root;
        QTemporaryDir project;
        HostInfo host;
        host.platform = macOs ? HostPlatform::macos : HostPlatform::linux;
        host.environment = programs.environment();
        // The system paths are rooted in a temporary folder, so /usr/bin/open leads to the fake
        // placed there and not to the computer's own program.
        SystemPaths paths(root.path(), root.path());
        const QString body = QStringLiteral("exit %1").arg(exitCode);
        if (macOs)
            programs.addAt(paths.system(QStringLiteral("/usr/bin/open")), body);
        else
            programs.add(QStringLiteral("x-terminal-emulator"), body);
        ProcessRunner runner(host.environment);
        TerminalFolderOpener opener(runner, host, paths, scaled(2s));
        QCOMPARE(awaitTask(opener.open(project.path())), opened);
        const auto calls =
            programs.calls(macOs ? QStringLiteral("open") : QStringLiteral("x-terminal-emulator"));
        QCOMPARE(calls.size(), 1);
        // The two platforms hand over the folder differently: macOS gets it as an argument, Linux
        // as the working directory of the process. The latter is compared in canonical form
        // because a temporary folder may be reached through a symbolic link.
        if (macOs)
            QCOMPARE(calls.first().arguments, QStringList({"-a", "Terminal", project.path()}));
        else
            QCOMPARE(QDir(calls.first().workingDirectory).canonicalPath(),
                     QDir(project.path()).canonicalPath());
    }

    // The production seam reads the default tool from the facade and hears of a change from it,
    // through which the settings section makes it; without a workspace the section still builds
    // and offers Cursor.
    void productionServicesFollowTheDefaultToolChangedThroughTheFacade() {
        // Nothing is registered in the locator yet, which is the case without a workspace: the
        // services are still built, and they fall back to cursor.
        ServiceLocator locator;
        QCOMPARE(makeProjectsSectionServices(locator)->defaultProjectToolOption().executable,
                 QString("cursor"));
        QTemporaryDir root;
        FakePrograms programs;
        programs.add(QStringLiteral("code"), QStringLiteral("echo 1.90.0"));
        HostInfo host;
        host.environment = programs.environment();
        auto owned = std::make_unique<DeveloperWorkspaceService>(
            workspaceTestDependencies(SystemPaths(root.path(), root.path()), host));
        // The reference is taken before the service moves into the locator, which owns it from
        // then on.
        DeveloperWorkspaceService& workspace = *owned;
        locator.registerSingleton(std::move(owned));
        const std::unique_ptr<ProjectsSectionServices> services = makeProjectsSectionServices(locator);
        QObject context;
        QStringList shown;
        // The callback asks for the tool again instead of being handed it, so the new value must
        // already be readable when the notice goes out.
        services->watchDefaultProjectTool(
            &context, [&] { shown.append(services->defaultProjectToolOption().executable); });
        awaitTask(workspace.setDefaultProjectToolExecutable(QStringLiteral("code")));
        // Exactly one entry: registering the watcher does not call it, and one change calls it
        // once.
        QCOMPARE(shown, QStringList{"code"});
    }

    // The access level is missing both in the snapshot and in the session. The clone refreshes
    // once before it refuses, so a membership granted in the meantime would count, and then the
    // dialog offers the project's page.
    void aNonMemberIsSentToTheProjectsEditPage() {
        Fixture f;
        WorkspaceProject shop = projectNamed("Shop", "shop");
        shop.accessLevel.reset();
        f.host.snapshot->projects.append(shop);
        f.services->projects.append(member(shop, std::nullopt));
        // Empty as long as the flow runs, so the test can tell a clone still waiting for an answer
        // from one that ended with false.
        std::optional<bool> cloned;
        auto cloning = [](Fixture& f, WorkspaceProject shop, std::optional<bool>& cloned) -> QCoro::Task<> {
            cloned = co_await f.section->clones().cloneProject(shop);
        }(f, shop, cloned);
        QVERIFY(f.waitForDialog(1));
        QCOMPARE(f.services->refreshes, 1);
        QCOMPARE(f.lastDialog()->view, QString(ProjectMembershipRequiredDialogController::view));
        auto* model =
            qobject_cast<ProjectMembershipRequiredDialogController*>(f.lastDialog()->controller.data());
        QVERIFY(model && model->body.contains(QStringLiteral("\"Shop\"")));
        f.dialogs->answer(1, true);
        QVERIFY(waitFor([&] { return cloned.has_value(); }, 2000));
        QVERIFY(cloning.isReady());
        QCOMPARE(*cloned, false);
        QCOMPARE(f.host.opened.size(), 1);
        // Only the end of the address is compared, which keeps the test apart from the address of
        // the web front end.
        QVERIFY(f.host.opened.first().first.toString().endsWith(QStringLiteral("/projects/id-shop/edit")));
        QCOMPARE(f.host.opened.first().second, QStringLiteral("Open project in the web"));
        QCOMPARE(f.services->clonesStarted, 0);
    }

    // The same dialog class as for opening with a missing tool, here with the labels for a clone.
    // Going to the setup page ends the clone with false, and the project's id is passed on so that
    // the page can show just what this project needs.
    void missingToolsLeadToTheDevSetupFilteredToTheProject() {
        Fixture f;
        const WorkspaceProject shop = f.addClonedProject("Shop", "shop");
        DeveloperToolStatus node;
        node.executable = QStringLiteral("nodejs");
        node.name = QStringLiteral("Node.js");
        f.services->missingTools = {node};
        std::optional<bool> cloned;
        auto cloning = [](Fixture& f, WorkspaceProject shop, std::optional<bool>& cloned) -> QCoro::Task<> {
            cloned = co_await f.section->clones().cloneProject(shop);
        }(f, shop, cloned);
        QVERIFY(f.waitForDialog(1));
        auto* model = qobject_cast<MissingDevToolsDialogController*>(f.lastDialog()->controller.data());
        QVERIFY(model);
        QCOMPARE(model->body, QStringLiteral("The following tools are recommended for \"Shop\":"));
        QCOMPARE(model->installLabel, QStringLiteral("Install tools"));
        QCOMPARE(model->proceedLabel, QStringLiteral("Clone anyway"));
        f.dialogs->answer(1, QVariant::fromValue(MissingDevToolsDialogController::Answer::OpenDevSetup));
        QVERIFY(waitFor([&] { return cloned.has_value(); }, 2000));
        QVERIFY(cloning.isReady());
        QCOMPARE(*cloned, false);
        QCOMPARE(f.host.devSetupFilters, QStringList({shop.id}));
        QCOMPARE(f.services->clonesStarted, 0);
    }

    // The choice in the dialog decides only whether the settings open. With either answer the
    // clone ends with false before a session is started.
    void anICloudWorkspaceNeverStartsGit_data() {
        QTest::addColumn<bool>("openSettings");
        // clang-format off
        QTest::newRow("open settings") << true;
        QTest::newRow("cancel") << false;
        // clang-format on
    }
    void anICloudWorkspaceNeverStartsGit() {
        QFETCH(bool, openSettings);
        Fixture f;
        const WorkspaceProject shop = f.addClonedProject("Shop", "shop");
        f.services->iCloud = true;
        std::optional<bool> cloned;
        auto cloning = [](Fixture& f, WorkspaceProject shop, std::optional<bool>& cloned) -> QCoro::Task<> {
            cloned = co_await f.section->clones().cloneProject(shop);
        }(f, shop, cloned);
        QVERIFY(f.waitForDialog(1));
        QCOMPARE(f.lastDialog()->view, QString(ProjectsSectionController::iCloudWorkspaceBlockedDialogView));
        f.dialogs->answer(1, openSettings);
        QVERIFY(waitFor([&] { return cloned.has_value(); }, 2000));
        QVERIFY(cloning.isReady());
        QCOMPARE(*cloned, false);
        QCOMPARE(f.host.settingsShown, openSettings ? 1 : 0);
        QCOMPARE(f.services->clonesStarted, 0);
    }

    // The exception must be caught inside the flow: awaitTask gets an ordinary false, and the user
    // reads the exception's text in the message bar. The token is asked for before a dialog
    // appears, so there is none to close.
    void aFailedTokenRequestIsToldAndOpensNothing() {
        Fixture f;
        const WorkspaceProject shop = f.addClonedProject("Shop", "shop");
        // The return type has to be written out, since a lambda that only throws would be deduced
        // to return void.
        f.services->token = []() -> std::optional<QString> {
            throw std::runtime_error("The backend is unreachable");
        };
        QCOMPARE(awaitTask(f.section->clones().cloneProject(shop)), false);
        QCOMPARE(f.shell->messageBars().text(), QStringLiteral("The backend is unreachable"));
        QCOMPARE(f.services->clonesStarted, 0);
        QCOMPARE(f.dialogs->shown.size(), 0);
    }

    // Walks through the cancel question twice, first declined and then confirmed, and counts
    // dialogs and cancels to show that extra presses add neither.
    void cancellingAsksOnceAndCancelsTheSessionOnce() {
        Fixture f;
        const WorkspaceProject shop = f.addClonedProject("Shop", "shop");
        std::optional<bool> cloned;
        auto cloning = [](Fixture& f, WorkspaceProject shop, std::optional<bool>& cloned) -> QCoro::Task<> {
            cloned = co_await f.section->clones().cloneProject(shop);
        }(f, shop, cloned);
        QVERIFY(f.waitForDialog(1));
        QCOMPARE(f.lastDialog()->view, QString(InstallProgressDialogController::view));
        auto* progress = qobject_cast<InstallProgressDialogController*>(f.lastDialog()->controller.data());
        QVERIFY(progress);
        QCOMPARE(progress->title(), QStringLiteral("Clone Shop"));
        QVERIFY(progress->canCancel());

        // Back keeps it running and Cancel enabled.
        progress->requestCancel();
        QVERIFY(f.waitForDialog(2));
        auto* confirm =
            qobject_cast<InstallCancelConfirmDialogController*>(f.lastDialog()->controller.data());
        QVERIFY(confirm);
        QCOMPARE(confirm->title, QStringLiteral("Cancel installation of Clone Shop?"));
        f.dialogs->answer(2, false);
        // There is no change to wait for after a refusal, so the pending events are run instead; a
        // cancel sent by mistake would show up in the count.
        drainEvents();
        QCOMPARE(f.services->cancels, 0);
        QVERIFY(!progress->cancelRequested());

        progress->requestCancel();
        QVERIFY(f.waitForDialog(3));
        progress->requestCancel(); // a second press while the question is open asks nothing more
        f.dialogs->answer(3, true);
        QVERIFY(waitFor([&] { return progress->cancelRequested(); }, 2000));
        // Pressed once more after the cancel was confirmed: neither a question nor a second cancel
        // may follow, as the two counts show. The three dialogs are the progress and the two
        // questions.
        progress->requestCancel();
        drainEvents();
        QCOMPARE(f.dialogs->shown.size(), 3);
        QCOMPARE(f.services->cancels, 1);

        // Confirming only asks the session to stop. The dialog is finished when the stream itself
        // reports the cancelled state.
        f.services->cloneEvents.add(
            progressEvent(DeveloperToolInstallState::cancelled, QStringLiteral("Cancelled")));
        f.services->cloneEvents.close();
        QVERIFY(waitFor([&] { return progress->finished(); }, 2000));
        QVERIFY(!progress->succeeded());
        // Nothing connects the close request to the presenter in this test, so the dialog is
        // answered by hand with its own result; without the answer the clone would wait on.
        f.dialogs->answer(1, progress->succeeded());
        QVERIFY(waitFor([&] { return cloned.has_value(); }, 2000));
        QVERIFY(cloning.isReady());
        QCOMPARE(*cloned, false);
        // A cancelled clone does not have the workspace read again.
        QVERIFY(f.host.restarts.isEmpty());
    }

    void aSuccessfulCloneClosesItselfAndRestartsVisibly() {
        Fixture f;
        const WorkspaceProject shop = f.addClonedProject("Shop", "shop");
        std::optional<bool> cloned;
        auto cloning = [](Fixture& f, WorkspaceProject shop, std::optional<bool>& cloned) -> QCoro::Task<> {
            cloned = co_await f.section->clones().cloneProject(shop);
        }(f, shop, cloned);
        QVERIFY(f.waitForDialog(1));
        auto* progress = qobject_cast<InstallProgressDialogController*>(f.lastDialog()->controller.data());
        QVERIFY(progress);
        // The spy is in place before the clone ends, so a request to close that came too early
        // would be caught.
        QSignalSpy closing(progress, &InstallProgressDialogController::closeRequested);
        QVERIFY(f.cloneSucceeds(progress));
        QCOMPARE(closing.size(), 0); // only after the next frame
        // The manual scheduler runs a frame only when told to. This one lets the dialog ask to
        // close, which the connection made in cloneSucceeds turns into its answer.
        f.frames->runFrame();
        QVERIFY(waitFor([&] { return cloned.has_value(); }, 2000));
        QVERIFY(cloning.isReady());
        QCOMPARE(*cloned, true);
        QCOMPARE(f.host.restarts.size(), 1);
        // New files are on disk after a clone, so the read shows itself and checks the tools
        // again, unlike the quiet one after opening a project.
        QVERIFY(!f.host.restarts.first().quiet && !f.host.restarts.first().reuseTools);
    }

    // The progress dialog closes before the disk is read again, so the card still looks
    // uncloned for a while: an Open pressed then opens the new clone instead of cloning again.
    void anOpenWhileTheCloneIsReadAgainJoinsIt() {
        // The project is listed without a folder, so it counts as not cloned and Open has to clone
        // it first.
        Fixture f;
        const WorkspaceProject shop = projectNamed("Shop", "shop");
        f.host.snapshot->projects.append(shop);
        f.services->projects.append(member(shop, QStringLiteral("developer")));
        DeveloperToolStatus code;
        code.executable = QStringLiteral("code");
        code.installed = true;
        f.host.snapshot->tools.append(code);
        Q_EMIT f.host.snapshotChanged();
        const QString folder = f.workspace.filePath(QStringLiteral("shop"));
        // What the reading after the clone finds: the folder exists, and the project is ready and
        // knows its path.
        f.host.onRestart = [folder](DeveloperWorkspaceSnapshot& snapshot) {
            QDir().mkpath(folder);
            snapshot.projects.first().workspaceRoot = folder;
            snapshot.projects.first().health = WorkspaceHealth::ready;
        };
        // Holds the reading back, which keeps open the gap between the closed dialog and the
        // updated card for as long as the test needs it.
        f.host.holdRestarts = true;

        f.section->openProject(shop.id);
        QVERIFY(f.waitForDialog(1));
        auto* progress = qobject_cast<InstallProgressDialogController*>(f.lastDialog()->controller.data());
        QVERIFY(progress);
        QVERIFY(f.cloneSucceeds(progress));
        f.frames->runFrame();
        QVERIFY(waitFor([&] { return f.host.restarts.size() == 1; }, 2000));

        // The snapshot still says needsClone at this point. Without joining the running flow, this
        // press would open a second progress dialog.
        f.section->openProject(shop.id);
        drainEvents();
        QCOMPARE(f.dialogs->shown.size(), 1);
        f.host.releaseRestarts();
        // Each press ends in a launch of its own, although there was just one clone. Both must use
        // the folder that the reading found, since the project had an empty path when Open was
        // pressed.
        QVERIFY(waitFor([&] { return f.services->launches.size() == 2; }, 2000));
        QCOMPARE(f.services->clonesStarted, 1);
        QCOMPARE(f.dialogs->shown.size(), 1);
        for (const auto& launch : f.services->launches)
            QCOMPARE(launch.second, folder);
    }

    // Drives the progress dialog directly with a stream of its own. The session has no cancel
    // function, which is why the dialog cannot be cancelled.
    void progressKeepsStepsAndNeverHangs() {
        RecordingUrlOpener opener;
        auto scheduler = std::make_unique<ManualFrameScheduler>();
        UiShell shell(std::move(scheduler), std::make_unique<ScriptedDialogPresenter>(), opener, di());
        EventStream<ToolInstallProgress>::Controller events;
        InstallProgressDialogController progress(shell, nullptr, QStringLiteral("Clone Shop"),
                                                 ToolInstallSession(events.stream(), {}));
        QCOMPARE(progress.message(), QStringLiteral("Preparing installation…"));
        QVERIFY(!progress.canCancel());
        const QList<InstallProgressStep> steps = {{"load-repos", "Load", InstallProgressStepStatus::done},
                                                  {"repo:api", "api", InstallProgressStepStatus::running},
                                                  {"repo:web", "web", InstallProgressStepStatus::pending}};
        events.add(progressEvent(DeveloperToolInstallState::running, QStringLiteral("Cloning api"), steps));
        // An event without steps replaces the message but leaves the three steps alone. One of
        // them is done, so the percentage stays at 33. The log counts both events.
        events.add(progressEvent(DeveloperToolInstallState::running, QStringLiteral("Still cloning")));
        QVERIFY(waitFor([&] { return progress.eventCount() == 2; }, 2000));
        QCOMPARE(progress.stepList().size(), 3);
        QCOMPARE(progress.percentText(), QStringLiteral("33%"));
        QCOMPARE(progress.message(), QStringLiteral("Still cloning"));
        QCOMPARE(progress.logToggleText(), QStringLiteral("Show installation log (2)"));

        // The stream ends with an error and no final event: over, and not a success.
        events.close(std::make_exception_ptr(std::runtime_error("The clone stopped unexpectedly")));
        // The broken stream must finish the dialog too, otherwise a clone that died without a
        // final event would leave it open with its Close button disabled.
        QVERIFY(waitFor([&] { return progress.finished(); }, 2000));
        QVERIFY(!progress.succeeded());
        QCOMPARE(progress.message(), QStringLiteral("The clone stopped unexpectedly"));
    }

    // An end that is no success leaves no step "In progress…": the running step failed, the
    // finished ones stay done and those not reached stay pending.
    void anEndWithoutSuccessStopsTheRunningStep_data() {
        QTest::addColumn<int>("end"); // 0 cancelled, 1 failure, 2 stream ends with an error
        // clang-format off
        QTest::newRow("cancelled") << 0;
        QTest::newRow("failed") << 1;
        QTest::newRow("stream broke off") << 2;
        // clang-format on
    }
    // The final events carry no steps, and the broken stream has no final event at all. The dialog
    // must therefore settle the steps it already holds: the running one becomes failed, even after
    // a cancel.
    void anEndWithoutSuccessStopsTheRunningStep() {
        QFETCH(int, end);
        RecordingUrlOpener opener;
        UiShell shell(std::make_unique<ManualFrameScheduler>(), std::make_unique<ScriptedDialogPresenter>(),
                      opener, di());
        EventStream<ToolInstallProgress>::Controller events;
        InstallProgressDialogController progress(shell, nullptr, QStringLiteral("Clone Shop"),
                                                 ToolInstallSession(events.stream(), {}));
        events.add(progressEvent(DeveloperToolInstallState::running, QStringLiteral("Cloning api"),
                                 {{"load-repos", "Load", InstallProgressStepStatus::done},
                                  {"repo:api", "api", InstallProgressStepStatus::running},
                                  {"repo:web", "web", InstallProgressStepStatus::pending}}));
        if (end == 2) {
            events.close(std::make_exception_ptr(std::runtime_error("stopped")));
        } else {
            events.add(progressEvent(end == 0 ? DeveloperToolInstallState::cancelled
                                              : DeveloperToolInstallState::failure,
                                     QStringLiteral("Over")));
            events.close();
        }
        QVERIFY(waitFor([&] { return progress.finished(); }, 2000));
        QList<InstallStepState::Status> statuses;
        for (const InstallStepRow& step : progress.stepList())
            statuses.append(step.status);
        // Done, running and pending went in; only the middle one may have changed.
        QCOMPARE(statuses, (QList<InstallStepState::Status>{InstallStepState::Status::Done,
                                                            InstallStepState::Status::Failed,
                                                            InstallStepState::Status::Pending}));
    }

    // The clone's Docker Desktop dialog opens and closes once, and brings Docker Desktop forward
    // through the section's services, from its own button and from the progress dialog's.
    void dockerDesktopDialogOpensOnceAndClosesOnce() {
        // The tag on a progress event is what opens the Docker Desktop dialog, and an event
        // without it closes the dialog again. The test sends the tag three times in all and
        // expects a single dialog.
        Fixture f;
        const WorkspaceProject shop = f.addClonedProject("Shop", "shop");
        auto cloning = [](Fixture& f, WorkspaceProject shop) -> QCoro::Task<> {
            co_await f.section->clones().cloneProject(shop);
        }(f, shop);
        QVERIFY(f.waitForDialog(1));
        auto* progress = qobject_cast<InstallProgressDialogController*>(f.lastDialog()->controller.data());
        QVERIFY(progress);
        auto& events = f.services->cloneEvents;
        auto tagged = progressEvent(DeveloperToolInstallState::running, QStringLiteral("Waiting"));
        tagged.actionTag = ToolInstallProgress::kDockerDesktopConfirmTag;
        events.add(tagged);
        // The same request twice in a row, as a clone that keeps waiting may send it. Together
        // with the progress dialog that makes two dialogs, not three.
        events.add(tagged);
        QVERIFY(waitFor([&] { return progress->eventCount() == 2; }, 2000));
        QVERIFY(progress->waitingForDockerDesktop());
        // The dialog is shown on a frame, so one has to be run before it can be counted.
        f.frames->runFrame();
        QCOMPARE(f.dialogs->shown.size(), 2);
        auto* docker = qobject_cast<DockerDesktopConfirmDialogController*>(f.lastDialog()->controller.data());
        QVERIFY(docker);
        docker->revealDockerDesktop();
        // Both buttons lead to the same service, hence two reveals in the fake.
        progress->revealDockerDesktop();
        QVERIFY(waitFor([&] { return f.services->docker->reveals == 2; }, 2000));
        QSignalSpy closing(docker, &DockerDesktopConfirmDialogController::closeRequested);
        // The event without the tag makes the dialog ask to close. The tagged one right behind it
        // must not open it again, so after four events there is one close request and still two
        // dialogs.
        events.add(progressEvent(DeveloperToolInstallState::running, QStringLiteral("Docker is up")));
        events.add(tagged);
        QVERIFY(waitFor([&] { return progress->eventCount() == 4; }, 2000));
        f.frames->runFrame();
        QCOMPARE(closing.size(), 1);
        QCOMPARE(f.dialogs->shown.size(), 2);
        // The dialog layer closes what asks to close; the flows that showed the dialogs then end
        // instead of waiting on past the test.
        f.dialogs->dismiss(f.lastDialog()->id);
        f.dialogs->dismiss(f.dialogs->shown.first().id);
        drainEvents();
        QVERIFY(cloning.isReady());
    }
};

// The generated main runs the slots of the class. The class is declared in a .cpp file, so its moc
// output has to be included after it.
QTEST_MAIN(ProjectsSectionTest)
#include "test_projects_section.moc"
