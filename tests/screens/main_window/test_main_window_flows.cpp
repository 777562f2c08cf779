// The main window's install queue dialogs, install completion, link handling and git dialogs,
// against a fake main window and fake services, with the dialogs answered by the test.
#include "core/service_locator.h"
#include "generated/localizations/localization_scope.h"
#include "main_window_flow_fakes.h"
#include "screens/git/git_setup_dialog_controller.h"
#include "screens/git/git_token_checks.h"
#include "screens/git/gitlab_token_dialog_controller.h"
#include "screens/git/main_window_git_flows.h"
#include "screens/main_window/main_window_deep_links.h"
#include "screens/queue/install_completion.h"
#include "screens/queue/install_queue_dialog_controller.h"
#include "screens/queue/install_queue_rules.h"
#include "screens/queue/install_task_detail_dialog_controller.h"
#include "shell/ui_shell.h"
#include "support/async_test.h"
#include "support/manual_frame_scheduler.h"
#include "support/recording_url_opener.h"
#include "support/scripted_dialog_presenter.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

using namespace std::chrono_literals;
using State = DeveloperToolInstallState;
using TaskPtr = std::shared_ptr<ToolInstallTask>;

namespace {

// The display name is the executable in upper case, so "node" becomes "NODE". Confirmations and
// notifications are expected to carry the upper-case form, install requests and re-checks the
// lower-case one, which lets a test see which of the two a flow used.
DeveloperToolStatus tool(const QString& executable, bool installed = false) {
    DeveloperToolStatus status;
    status.name = executable.toUpper();
    status.executable = executable;
    status.installed = installed;
    return status;
}

// A job the test drives: events go in through `add`, `end` closes its stream.
struct ScriptedJob {
    // Events reach the task through this stream, and closing it tells the task that nothing more
    // will come.
    EventStream<ToolInstallProgress>::Controller controller;
    int cancelRequests = 0;

    // The session is built when the queue calls the returned function, not when the job is added.
    // Both lambdas hold a plain pointer to this job, so the job must keep its address while they
    // can still be called.
    ToolInstallTask::SessionFactory factory() {
        return [this] {
            return ToolInstallSession(controller.stream(), [this] {
                // A cancel that arrives after the job has ended is ignored, so no event is added
                // behind the close and the count stays as it was.
                if (controller.isClosed())
                    return;
                ++cancelRequests;
                // The cancelled state has to go in before the stream closes, because it is this
                // job's last event.
                add(State::cancelled, QStringLiteral("Installation abgebrochen."));
                controller.close();
            });
        };
    }
    // Leaving out the tag is itself a message: an event without one takes back the action that an
    // earlier tagged event asked the user for.
    void add(State state, const QString& message, std::optional<QString> tag = std::nullopt) {
        controller.add({message, state, {}, tag});
    }
    // Ends the job with one last state. It closes the stream, so it can be used once per job.
    void finish(State state, const QString& message) {
        add(state, message);
        controller.close();
    }
};

// Everything one test needs, wired together as fakes around the real flows. The three flows are
// built from the services, the host and the shell, which are declared before them and are
// therefore destroyed after them; keep that order when adding members.
struct Fixture {
    ServiceLocator locator;
    RecordingUrlOpener opener;
    // This pointer and the next are borrowed: the shell owns both objects, so they are valid as
    // long as the shell lives.
    ManualFrameScheduler* frames = nullptr;
    ScriptedDialogPresenter* dialogs = nullptr;
    std::unique_ptr<UiShell> shell;
    FakeFlowServices services;
    FakeFlowHost host;
    std::unique_ptr<InstallCompletion> installs;
    std::unique_ptr<MainWindowDeepLinks> links;
    std::unique_ptr<MainWindowGitFlows> git;

    // The limits matter to the link flows alone; the other tests take the defaults.
    explicit Fixture(DeepLinkLimits limits = {}) {
        auto scheduler = std::make_unique<ManualFrameScheduler>();
        auto presenter = std::make_unique<ScriptedDialogPresenter>();
        // The raw pointers have to be taken before the moves below, which leave both local
        // pointers empty.
        frames = scheduler.get();
        dialogs = presenter.get();
        shell = std::make_unique<UiShell>(std::move(scheduler), std::move(presenter), opener, locator);
        installs = std::make_unique<InstallCompletion>(services, host, *shell);
        links = std::make_unique<MainWindowDeepLinks>(services, host, *shell, limits);
        git = std::make_unique<MainWindowGitFlows>(services, host, *shell);
    }
    // Adds a job under its upper-case display name, for a tool that counts as not installed yet,
    // even when the job is an uninstall.
    TaskPtr enqueue(ScriptedJob& job, const QString& executable, bool uninstall = false) {
        return services.installQueue.enqueue(executable.toUpper(), job.factory(), tool(executable),
                                             uninstall);
    }
    // Counts dialogs ever shown, not those open now: a closed dialog keeps its place in the list.
    // A test that has dismissed its first dialog therefore waits for two to see the next one.
    bool waitForDialogs(int count) {
        return waitFor([&] { return dialogs->shown.size() >= count; }, 2000);
    }
    // The text is empty while no message has been shown, which tests use to prove that a flow
    // stayed silent.
    QString messageBar() const { return shell->messageBars().text(); }
};

// For checks that something did not happen: there is no condition to wait for, so the events
// already due are delivered and the state is looked at afterwards.
void settle() { drainEvents(); }

// Reads a row by property name, the way a view would. A row out of range gives a default row and
// an unknown key gives an empty string, so a mistake shows up as a failed comparison and not as a
// crash.
QString rowValue(const InstallQueueDialogController& dialog, int row, const char* key) {
    const InstallQueueRow shown = dialog.rowList().value(row);
    const QMetaObject& meta = InstallQueueRow::staticMetaObject;
    return meta.property(meta.indexOfProperty(key)).readOnGadget(&shown).toString();
}

} // namespace

// Tests that need the window build their own Fixture, so queue, dialogs and recorded calls do not
// carry over from one to the next. A slot ending in _data supplies the rows for the slot of the
// same name without that ending.
class MainWindowFlowsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The expected labels are the English ones. The jobs send German messages, so a comparison
    // also shows whether a text came from the catalogue or straight from the job.
    void initTestCase() { LocalizationScope::instance()->setLanguage("en"); }

    // Queue dialog ----------------------------------------------------------------------------------

    void queueDialogListsJobsAndOffersOnlyWhatTheirStatusAllows() {
        Fixture f;
        int opened = 0;
        TaskPtr openedTask;
        // The confirmation is passed on to the fake host, which records the name and gives the
        // answer set by the test. The second callback stands for opening the details of a job.
        InstallQueueDialogController dialog(
            f.services.installQueue,
            [&f](QString name, CancelledOperation operation) {
                return f.host.confirmInstallCancel(std::move(name), std::move(operation));
            },
            [&](TaskPtr task) {
                ++opened;
                openedTask = std::move(task);
            });
        // Watches the model for as long as it lives and fails the test when a change is announced
        // wrongly, for example a row count that does not fit the signals. It is created on the
        // empty model so that it sees the first insert too.
        QAbstractItemModelTester tester(dialog.rows(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(dialog.rowList().isEmpty());
        QVERIFY(!dialog.hasFinished());

        // Two jobs are needed because the queue runs one at a time: node starts and python has to
        // wait, which gives a running and a queued row side by side.
        ScriptedJob running, waiting;
        TaskPtr first = f.enqueue(running, QStringLiteral("node"));
        TaskPtr second = f.enqueue(waiting, QStringLiteral("python"));
        settle();
        QCOMPARE(dialog.rowList().size(), 2);
        QCOMPARE(rowValue(dialog, 0, "statusLabel"), QStringLiteral("Installing…"));
        QCOMPARE(dialog.rowList().value(0).statusColor, StatusTint::Tint::Primary);
        QCOMPARE(rowValue(dialog, 1, "statusLabel"), QStringLiteral("Queued"));
        QCOMPARE(dialog.rowList().value(1).statusColor, StatusTint::Tint::Secondary);
        QVERIFY(!dialog.hasFinished());

        // A declined confirmation cancels nothing.
        f.host.confirmCancelAnswer = false;
        // This call can be awaited, so once it returns the declined answer has been dealt with and
        // the unchanged status is final.
        awaitTask(dialog.cancelWithConfirmation(second));
        QCOMPARE(second->status(), ToolInstallTaskStatus::queued);

        f.host.confirmCancelAnswer = true;
        QSignalSpy changed(&dialog, &InstallQueueDialogController::changed);
        // Row 1 is python. The slot hands back nothing to await, so the result has to be polled
        // for.
        dialog.cancelTask(1);
        QVERIFY(waitFor([&] { return second->status() == ToolInstallTaskStatus::cancelled; }, 2000));
        // The name appears twice because the declined attempt asked as well; both times it is the
        // display name.
        QCOMPARE(f.host.cancelConfirmations, QStringList({"PYTHON", "PYTHON"}));
        QCOMPARE(rowValue(dialog, 1, "statusLabel"), QStringLiteral("Cancelled"));
        QCOMPARE(dialog.rowList().at(1).active, false);
        // One finished job is enough, and a cancelled one counts: node is still running here.
        QVERIFY(dialog.hasFinished());
        QVERIFY(!changed.isEmpty());

        // A log line of the running job alone reaches the dialog, as a change of its row alone.
        changed.clear();
        // Both spies start after the cancel, so its row change is not counted with the log line
        // that follows.
        QSignalSpy rowChanges(dialog.rows(), &QAbstractItemModel::dataChanged);
        QSignalSpy resets(dialog.rows(), &QAbstractItemModel::modelReset);
        running.add(State::running, QStringLiteral("Lade Node herunter…"));
        QVERIFY(waitFor([&] { return rowValue(dialog, 0, "message") == "Lade Node herunter…"; }, 2000));
        // The first two arguments of dataChanged are the top left and bottom right cells. Row 0 in
        // both means the announced range is one row high and python's row is left alone.
        QCOMPARE(rowChanges.size(), 1);
        QCOMPARE(rowChanges.first().at(0).toModelIndex().row(), 0);
        QCOMPARE(rowChanges.first().at(1).toModelIndex().row(), 0);
        // A reset would also bring the new text to the view, so the text check above would not
        // notice it; but it would make the view rebuild every row.
        QCOMPARE(resets.size(), 0);

        // The removed job's row goes; the one before it stays as it was.
        QSignalSpy removed(dialog.rows(), &QAbstractItemModel::rowsRemoved);
        rowChanges.clear();
        dialog.removeTask(1);
        QCOMPARE(dialog.rowList().size(), 1);
        QCOMPARE(removed.size(), 1);
        // The arguments of rowsRemoved are parent, first and last, so index 1 is the first removed
        // row.
        QCOMPARE(removed.first().at(1).toInt(), 1);
        QCOMPARE(rowChanges.size(), 0);
        QCOMPARE(resets.size(), 0);
        // Remove does nothing for a job that still runs.
        dialog.removeTask(0);
        QCOMPARE(dialog.rowList().size(), 1);

        // Opening a job does two things, each exactly once: it asks the queue dialog to close and
        // hands the task to the callback.
        QSignalSpy closing(&dialog, &InstallQueueDialogController::closeRequested);
        dialog.openTask(0);
        QCOMPARE(closing.size(), 1);
        QCOMPARE(opened, 1);
        // The very same task object is passed on, not a copy made for the row.
        QCOMPARE(openedTask, first);

        // Python's row is gone by now, so the wait below is for node's own end.
        running.finish(State::success, QStringLiteral("Fertig."));
        QVERIFY(waitFor([&] { return dialog.hasFinished(); }, 2000));
        dialog.clearFinished();
        QVERIFY(dialog.rowList().isEmpty());
    }

    void statusPillFollowsTheJob_data() {
        QTest::addColumn<bool>("uninstall");
        // A value of -1 leaves the job running; any other value is cast back to the state the job
        // ends with.
        QTest::addColumn<int>("end");
        QTest::addColumn<QString>("label");
        QTest::addColumn<StatusTint::Tint>("color");
        // clang-format off
        QTest::newRow("install running") << false << -1 << "Installing…" << StatusTint::Tint::Primary;
        // An uninstall has the same running status as an install, so the label must also take the
        // direction of the job into account, while the colour stays the same.
        QTest::newRow("uninstall running") << true << -1 << "Uninstalling…" << StatusTint::Tint::Primary;
        QTest::newRow("success") << false << int(State::success) << "Completed" << StatusTint::Tint::Success;
        QTest::newRow("failure") << false << int(State::failure) << "Failed" << StatusTint::Tint::Warning;
        // clang-format on
    }
    void statusPillFollowsTheJob() {
        QFETCH(bool, uninstall);
        QFETCH(int, end);
        QFETCH(QString, label);
        QFETCH(StatusTint::Tint, color);
        Fixture f;
        ScriptedJob job;
        TaskPtr task = f.enqueue(job, QStringLiteral("node"), uninstall);
        // The end is sent right after the job is added, without waiting for it to run, so the test
        // relies on early events still reaching the task.
        if (end >= 0)
            job.finish(State(end), QStringLiteral("Ende."));
        // The condition depends on the row: a job that gets no end would never be finished, so for
        // it the running status is awaited instead.
        QVERIFY(waitFor(
            [&] { return end < 0 ? task->status() == ToolInstallTaskStatus::running : task->isFinished(); },
            2000));
        QCOMPARE(installTaskStatusLabel(LocalizationScope::instance()->catalogue(), *task), label);
        QCOMPARE(installTaskStatusColorRole(*task), color);
    }

    // Task details ----------------------------------------------------------------------------------

    void detailsShowHelpTheLogAndTheDebugReportAfterAFailure() {
        Fixture f;
        ScriptedJob job;
        TaskPtr task = f.enqueue(job, QStringLiteral("node"));
        // The confirmation would agree at once, but nothing is cancelled in this test.
        InstallTaskDetailDialogController details(
            task, f.services.installQueue, f.services, *f.shell,
            [](QString, CancelledOperation) -> QCoro::Task<bool> { co_return true; });
        QVERIFY(waitFor([&] { return details.running(); }, 2000));
        // The job has sent nothing yet, so this text comes from the catalogue.
        QCOMPARE(details.message(), QStringLiteral("Preparing installation…"));
        QVERIFY(details.active());
        QVERIFY(!details.logShown());

        // This one event has two effects: its tag turns on the Docker Desktop hint, and its
        // message becomes the first log line, which is the 1 in the toggle's text.
        job.add(State::running, QStringLiteral("Warte auf Docker Desktop…"),
                ToolInstallProgress::kDockerDesktopConfirmTag);
        QVERIFY(waitFor([&] { return details.waitingForDockerDesktop(); }, 2000));
        QCOMPARE(details.logToggleText(), QStringLiteral("Show installation log (1)"));
        details.toggleLog();
        QVERIFY(details.logShown());
        // The log is closed again on purpose. Left open, it would hide whether the failure below
        // opens it by itself.
        details.toggleLog();
        QVERIFY(!details.logShown());

        job.finish(State::failure, QStringLiteral("brew ist fehlgeschlagen."));
        QVERIFY(waitFor([&] { return details.failed(); }, 2000));
        QVERIFY(!details.running());
        QVERIFY(!details.active());
        // The failure event carries no tag, so the hint goes away with it.
        QVERIFY(!details.waitingForDockerDesktop());
        // After a failure the log shows without the toggle.
        QVERIFY(details.logShown());
        // One row for the Docker message and one for the failure; the newest is last, so row 1 is
        // the failure and carries that state itself.
        QCOMPARE(details.log()->rowCount(), 2);
        QCOMPARE(details.log()->index(1, 0).data(GadgetListModel<InstallLogRow>::roleOf("installState")),
                 QVariant::fromValue(InstallState::State::Failure));
        // The report button only with a report.
        QVERIFY(!details.hasDebugReport());
        // The report is attached after the job has ended, so the open details must still follow
        // changes of a finished task.
        task->attachDebugReport(QStringLiteral("/tmp/debug-node.txt"));
        QVERIFY(details.hasDebugReport());

        // The fake refuses to show the file. The path is still recorded as asked for, and the user
        // is told through the message bar.
        f.services.revealAnswer = false;
        awaitTask(details.handleRevealDebugFile(QStringLiteral("/tmp/debug-node.txt")));
        QCOMPARE(f.services.revealed, QStringList({"/tmp/debug-node.txt"}));
        QCOMPARE(f.messageBar(), QStringLiteral("The debug file could not be shown in the file manager."));
    }

    void detailsCancelAsksFirst() {
        Fixture f;
        // Node keeps the queue busy so that python stays queued. A declined cancel can then be
        // told from an accepted one by the status alone.
        ScriptedJob running, waiting;
        f.enqueue(running, QStringLiteral("node"));
        TaskPtr task = f.enqueue(waiting, QStringLiteral("python"));
        bool answer = false;
        // The answer is captured by reference, so the same dialog is declined first and agreed to
        // later, which also shows that a refusal does not block a second attempt.
        InstallTaskDetailDialogController details(
            task, f.services.installQueue, f.services, *f.shell,
            [&answer](QString, CancelledOperation) -> QCoro::Task<bool> { co_return answer; });
        awaitTask(details.handleCancel());
        QCOMPARE(task->status(), ToolInstallTaskStatus::queued);
        answer = true;
        awaitTask(details.handleCancel());
        QCOMPARE(task->status(), ToolInstallTaskStatus::cancelled);
        QCOMPARE(details.statusLabel(), QStringLiteral("Cancelled"));
    }

    // Completion ------------------------------------------------------------------------------------

    void aJobReportedTwiceIsAnnouncedOnceAndLeavesWithItsNotification() {
        Fixture f;
        // Node is listed as not installed, so finding it installed in the applied snapshot further
        // down proves that the result of the re-check was used.
        f.host.snapshot = DeveloperWorkspaceSnapshot{QStringLiteral("/w"), {tool("node")}, {}};
        ScriptedJob job;
        TaskPtr task = f.enqueue(job, QStringLiteral("node"));
        job.finish(State::success, QStringLiteral("Fertig."));
        QVERIFY(waitFor([&] { return task->isFinished(); }, 2000));

        // The completion is not subscribed here; the end is reported by hand because the test
        // needs the same job twice.
        f.installs->handleInstallTaskFinished(task);
        f.installs->handleInstallTaskFinished(task);
        // No event has been processed since the calls, so the notification has to go out within
        // the call itself. The second report must not add another.
        QCOMPARE(f.services.notifications.size(), 1);
        QCOMPARE(f.services.notifications[0].title, QStringLiteral("Installed:"));
        QCOMPARE(f.services.notifications[0].message, QStringLiteral("NODE"));
        QVERIFY(waitFor([&] { return !f.host.applied.isEmpty(); }, 2000));
        // A single entry also shows that the duplicate report did not start a second re-check.
        QCOMPARE(f.services.refreshed, QStringList({"related:node"}));
        QVERIFY(f.host.applied.last().toolByExecutable("node")->installed);
        // The mark on the tool must be gone once the new snapshot is in place, or node would go on
        // being shown as under check.
        QVERIFY(f.installs->verifyingExecutables().isEmpty());
        // Git is configured only after git.
        QVERIFY(f.services.gitAutoConfigured.isEmpty());

        // The tap opens the details; the notification's end takes the job off the list.
        f.services.notifications[0].onOpen();
        QVERIFY(f.waitForDialogs(1));
        QCOMPARE(f.dialogs->shown[0].view, QString(InstallTaskDetailDialogController::view));
        f.services.notifications[0].onClosed();
        QVERIFY(f.services.installQueue.tasks().isEmpty());
    }

    void aCancelledJobIsNeitherCheckedNorAnnouncedAndStaysListed() {
        Fixture f;
        f.host.snapshot = DeveloperWorkspaceSnapshot{QStringLiteral("/w"), {tool("node")}, {}};
        ScriptedJob running, waiting;
        // Node is never ended. It keeps python waiting, and it is the other of the two jobs still
        // listed at the end.
        f.enqueue(running, QStringLiteral("node"));
        TaskPtr task = f.enqueue(waiting, QStringLiteral("python"));
        f.services.installQueue.cancel(task);
        f.installs->handleInstallTaskFinished(task);
        // Gives a notification or re-check that was wrongly put off the chance to appear before
        // the lists are found empty.
        settle();
        QVERIFY(f.services.notifications.isEmpty());
        QVERIFY(f.services.refreshed.isEmpty());
        QCOMPARE(f.services.installQueue.tasks().size(), 2);
    }

    void gitIsConfiguredAfterAGitInstallAndAFailureIsCheckedAlone_data() {
        QTest::addColumn<QString>("executable");
        QTest::addColumn<int>("end");
        QTest::addColumn<bool>("uninstall");
        // The prefix tells the kind of re-check: "related:" after a success, "single:" after a
        // failure.
        QTest::addColumn<QString>("refresh");
        QTest::addColumn<int>("gitConfigurations");
        QTest::addColumn<QString>("title");
        // clang-format off
        QTest::newRow("git installed")
            << "git" << int(State::success) << false << "related:git" << 1 << "Installed:";
        // A failed git install is followed by one configuration too, so the trigger is a finished
        // git install, not a successful one.
        QTest::newRow("git failed") << "git" << int(State::failure) << false << "single:git" << 1
                                    << "Install failed:";
        QTest::newRow("node failed") << "node" << int(State::failure) << false << "single:node" << 0
                                     << "Install failed:";
        QTest::newRow("node uninstalled")
            << "node" << int(State::success) << true << "related:node" << 0 << "Uninstalled:";
        // clang-format on
    }
    void gitIsConfiguredAfterAGitInstallAndAFailureIsCheckedAlone() {
        QFETCH(QString, executable);
        QFETCH(int, end);
        QFETCH(bool, uninstall);
        QFETCH(QString, refresh);
        QFETCH(int, gitConfigurations);
        QFETCH(QString, title);
        Fixture f;
        f.host.snapshot = DeveloperWorkspaceSnapshot{QStringLiteral("/w"), {tool("git"), tool("node")}, {}};
        // Here the end reaches the completion through the queue and not by a direct call, so the
        // subscription has to exist before the job is added.
        f.installs->subscribe();
        ScriptedJob job;
        f.enqueue(job, executable, uninstall);
        job.finish(State(end), QStringLiteral("Ende."));
        // Nothing below waits again, so the re-check, the git configuration and the notification
        // must all have happened by the time the snapshot is applied.
        QVERIFY(waitFor([&] { return !f.host.applied.isEmpty(); }, 2000));
        QCOMPARE(f.services.refreshed, QStringList({refresh}));
        QCOMPARE(f.services.gitAutoConfigured.size(), gitConfigurations);
        // Rows that expect no configuration have an empty list, where index 0 does not exist.
        if (gitConfigurations)
            QCOMPARE(f.services.gitAutoConfigured[0],
                     QStringList({"ada@example.org", "ada@example.org", "Ada Lovelace"}));
        QCOMPARE(f.services.notifications.size(), 1);
        QCOMPARE(f.services.notifications[0].title, title);
    }

    // Checks are counted per tool. After the two starts node stands at 2 and npm at 1; the first
    // end brings node to 1 and npm to 0, so node alone stays marked. A plain set would have
    // dropped both.
    void overlappingReChecksKeepAToolMarkedUntilTheLastEnds() {
        Fixture f;
        f.installs->beginToolVerification({"node", "npm"});
        f.installs->beginToolVerification({"node"});
        f.installs->endToolVerification({"node", "npm"});
        QCOMPARE(f.installs->verifyingExecutables(), QSet<QString>({"node"}));
        f.installs->endToolVerification({"node"});
        QVERIFY(f.installs->verifyingExecutables().isEmpty());
    }

    void dockerDesktopConfirmationOpensOnceAndClosesWhenTheTagGoes() {
        Fixture f;
        ScriptedJob job;
        TaskPtr task = f.enqueue(job, QStringLiteral("docker"));
        job.add(State::running, QStringLiteral("Warte auf Docker…"),
                ToolInstallProgress::kDockerDesktopConfirmTag);
        // The handler is called by hand below and looks at the task's tag, so the tag must have
        // arrived first.
        QVERIFY(waitFor([&] { return task->actionTag().has_value(); }, 2000));
        f.installs->handleInstallUserAction(task);
        // Both calls come before the next frame, and together they may open one dialog.
        f.installs->handleInstallUserAction(task);
        // Frames run only when the test says so, which makes it certain that both requests were
        // pending when the dialog was due.
        f.frames->runFrame();
        QCOMPARE(f.host.dockerShown, 1);
        // A further event with the same tag means the user is still being asked, so the dialog
        // must stay.
        job.add(State::running, QStringLiteral("Noch immer…"), ToolInstallProgress::kDockerDesktopConfirmTag);
        settle();
        // A wrong close would need both an event and a frame to show, so each gets its chance
        // before the count is checked.
        f.frames->runFrame();
        QCOMPARE(f.host.dockerClosed, 0);
        // This event has no tag, which means that the confirmation is no longer needed although
        // the job runs on.
        job.add(State::running, QStringLiteral("Docker läuft."));
        // The close is put off to a frame as well. Running one before it has been requested would
        // do nothing, so the request is awaited first.
        QVERIFY(waitFor([&] { return f.frames->pending() > 0; }, 2000));
        f.frames->runFrame();
        QCOMPARE(f.host.dockerClosed, 1);
        // The flag may fall a little after the close was asked for, hence another wait.
        QVERIFY(waitFor([&] { return !f.installs->dockerDesktopDialogOpen(); }, 2000));
    }

    // A job's changes can come several in one event-loop turn (its end, then its debug report);
    // the waiter must survive every one of them, also those after it stopped waiting.
    void waitingForAJobSurvivesSeveralChangesInOneTurn() {
        Fixture f;
        ScriptedJob job;
        TaskPtr task = f.enqueue(job, QStringLiteral("node"));
        bool done = false;
        // The lambda captures nothing and takes its values as parameters. Parameters are copied
        // into the coroutine, while captures would belong to a temporary lambda that is gone by
        // the time the coroutine resumes.
        auto waiting = [](TaskPtr task, bool* done) -> QCoro::Task<> {
            co_await waitForInstall(std::move(task));
            *done = true;
        }(task, &done);
        // Two changes in one turn while the job is unfinished: neither may end the wait.
        Q_EMIT task->changed();
        Q_EMIT task->changed();
        settle();
        QVERIFY(!done);
        job.finish(State::failure, QStringLiteral("Fehlgeschlagen."));
        QTRY_VERIFY_WITH_TIMEOUT(done, scaledMs(5000));
        QVERIFY(waiting.isReady());
        // The waiter has already returned. If it were still connected, these changes would resume
        // a finished coroutine.
        task->attachDebugReport(QStringLiteral("/tmp/debug-report.txt"));
        Q_EMIT task->changed();
        settle();
    }

    // Links -----------------------------------------------------------------------------------------

    void openWithForAProjectOrToolNotInTheSnapshotTellsSo_data() {
        QTest::addColumn<QString>("projectId");
        QTest::addColumn<QString>("tool");
        // clang-format off
        QTest::newRow("unknown project") << "p-unknown" << "cursor";
        // The project exists in this row, so the spelling of the tool is what gets refused. The
        // next test opens "cursor" with the same project and an equally empty tool list.
        QTest::newRow("tool in upper case") << "p1" << "Cursor";
        // clang-format on
    }
    void openWithForAProjectOrToolNotInTheSnapshotTellsSo() {
        QFETCH(QString, projectId);
        QFETCH(QString, tool);
        Fixture f;
        WorkspaceProject project;
        project.id = QStringLiteral("p1");
        project.name = QStringLiteral("Shop");
        f.host.snapshot = DeveloperWorkspaceSnapshot{QStringLiteral("/w"), {}, {project}};
        OstrovaDeepLink link{PlatformDeepLinkKind::openWith, projectId, std::nullopt, tool, false};
        awaitTask(f.links->handleAppDeepLink(link));
        // Both rows lead to the same message, whether the project or the tool was the part that
        // did not match.
        QCOMPARE(f.messageBar(), QStringLiteral("This project is not in the Zevurar yet."));
        QVERIFY(f.dialogs->shown.isEmpty());
        QVERIFY(f.host.openedTools.isEmpty());
        // The window comes forward even for a link that is refused, so that the message can be
        // seen.
        QCOMPARE(f.services.mainWindowShown, 1);
    }

    void openWithRunsOnlyAfterTheUserAgreed() {
        Fixture f;
        WorkspaceProject project;
        project.id = QStringLiteral("p1");
        project.name = QStringLiteral("Shop");
        f.host.snapshot = DeveloperWorkspaceSnapshot{QStringLiteral("/w"), {}, {project}};
        // The blanks around the tool name are trimmed: the host gets "cursor" and the question
        // shows "Cursor". Upper case, by contrast, is not evened out.
        OstrovaDeepLink link{PlatformDeepLinkKind::openWith, QStringLiteral("p1"), std::nullopt,
                             QStringLiteral(" cursor "), false};
        // The coroutine starts at once and stops at the dialog. It is kept and not awaited yet,
        // because the answer it waits for has to come from this test.
        QCoro::Task<> dismissed = f.links->handleAppDeepLink(link);
        QVERIFY(f.waitForDialogs(1));
        auto* confirm = qobject_cast<DeepLinkConfirmDialogController*>(f.dialogs->shown[0].controller.data());
        // The cast gives null for any other kind of dialog, so this check must come before the
        // body is read.
        QVERIFY(confirm);
        QCOMPARE(confirm->body,
                 QStringLiteral("A link wants to open Shop in Cursor. Only continue if you opened the "
                                "link yourself."));
        // Dialogs are numbered from 1 here, while the list of shown ones starts at 0: dialog 1 is
        // shown[0]. Closing without an answer counts as a refusal.
        f.dialogs->dismiss(1);
        awaitTask(std::move(dismissed));
        QVERIFY(f.host.openedTools.isEmpty());

        QCoro::Task<> agreed = f.links->handleAppDeepLink(link);
        QVERIFY(f.waitForDialogs(2));
        f.dialogs->answer(2, true);
        awaitTask(std::move(agreed));
        QCOMPARE(f.host.openedTools, QStringList({"cursor:p1"}));
    }

    // A burst of links keeps one confirmation, which asks for the newest; nothing of an earlier
    // link runs, whatever the answer.
    void aBurstOfLinksKeepsOneConfirmationForTheNewest_data() {
        QTest::addColumn<bool>("agree");
        // clang-format off
        QTest::newRow("agreed") << true;
        QTest::newRow("declined") << false;
        // clang-format on
    }
    void aBurstOfLinksKeepsOneConfirmationForTheNewest() {
        QFETCH(bool, agree);
        // The rest must outlast handling the burst and showing the dialog on a busy machine, or
        // the button is ready again before the test can see it rest.
        Fixture f(DeepLinkLimits{25000ms, scaled(1500ms)});
        // The ids run from p0 to p99, so the newest link is the one for p99 and its project is
        // "Shop 99".
        constexpr int kLinks = 100;
        QList<WorkspaceProject> projects;
        for (int index = 0; index < kLinks; ++index) {
            WorkspaceProject project;
            project.id = QStringLiteral("p%1").arg(index);
            project.name = QStringLiteral("Shop %1").arg(index);
            projects.append(project);
        }
        f.host.snapshot = DeveloperWorkspaceSnapshot{QStringLiteral("/w"), {tool("node")}, projects};
        ScriptedJob nodeJob;
        // The job is ended as soon as it is queued, so the plan does not have to wait for it.
        // Since a job can end once, this also relies on one link of the burst being carried out at
        // most.
        f.host.install = [&](const DeveloperToolStatus& status) -> TaskPtr {
            TaskPtr task = f.enqueue(nodeJob, status.executable);
            nodeJob.finish(State::success, QStringLiteral("Fertig."));
            return task;
        };
        // Every link has a coroutine of its own, and all are kept so that the test can check that
        // the replaced ones end as well.
        std::vector<QCoro::Task<>> handled;
        // No events are processed between the links, so the whole burst is in before any timer or
        // dialog gets a turn.
        for (int index = 0; index < kLinks; ++index) {
            OstrovaDeepLink link{PlatformDeepLinkKind::installTools, QStringLiteral("p%1").arg(index),
                                 std::nullopt, std::nullopt, false};
            handled.push_back(f.links->handleAppDeepLink(link));
        }
        QVERIFY(f.waitForDialogs(1));
        // A second dialog that was merely late would appear now, before the counts are taken.
        settle();
        QCOMPARE(f.dialogs->shown.size(), 1);
        // The line above counts dialogs ever shown, this one those still open; together they rule
        // out that one was closed and replaced.
        QCOMPARE(f.dialogs->openCount(), 1);
        auto* confirm = qobject_cast<DeepLinkConfirmDialogController*>(f.dialogs->shown[0].controller.data());
        QVERIFY(confirm);
        QVERIFY2(confirm->title.contains(QStringLiteral("Shop 99")), qPrintable(confirm->title));
        // The question changed under the user's eyes: the button rests before it takes a click.
        QVERIFY(!confirm->confirmReady());
        // The button becomes ready by itself. The rest of 1500 ms fits well within the 5000 ms
        // allowed, and both values go through the scaling helpers for slow machines.
        QTRY_VERIFY_WITH_TIMEOUT(confirm->confirmReady(), scaledMs(5000));
        // A ready button is not yet an answer: nothing may have been installed so far.
        QVERIFY(f.host.installs.isEmpty());

        if (agree)
            f.dialogs->answer(1, true);
        else
            f.dialogs->dismiss(1);
        // The 99 replaced links must end too; one that kept waiting would be caught here.
        for (QCoro::Task<>& task : handled)
            awaitTask(std::move(task));
        QCOMPARE(f.dialogs->shown.size(), 1);
        QCOMPARE(f.host.installs, agree ? QStringList({"node"}) : QStringList());
        // When the user declined there are no reports and this loop checks nothing, which is why
        // the next check looks at whether there are any.
        for (const FakeFlowServices::Report& report : std::as_const(f.services.reports))
            QCOMPARE(report.projectId, QStringLiteral("p99"));
        QCOMPARE(f.services.reports.isEmpty(), !agree);

        // Once it has closed, the next link asks in a dialog of its own.
        OstrovaDeepLink later{PlatformDeepLinkKind::installTools, QStringLiteral("p3"), std::nullopt,
                              std::nullopt, false};
        QCoro::Task<> next = f.links->handleAppDeepLink(later);
        QVERIFY(f.waitForDialogs(2));
        // This dialog's question has not changed since it opened, so its button needs no rest and
        // is ready at once.
        QVERIFY(qobject_cast<DeepLinkConfirmDialogController*>(f.dialogs->shown[1].controller.data())
                    ->confirmReady());
        f.dialogs->dismiss(2);
        awaitTask(std::move(next));
    }

    void aLinkWaitsForTheFirstSnapshotWithinItsLimit() {
        // The first limit is how long a link waits for a snapshot; it is short here because the
        // first half of the test has to sit it out.
        Fixture f(DeepLinkLimits{200ms});
        OstrovaDeepLink link{PlatformDeepLinkKind::openWith, QStringLiteral("p1"), std::nullopt,
                             QStringLiteral("cursor"), false};
        // Nothing arrives: the link ends without a word.
        awaitTask(f.links->handleAppDeepLink(link));
        QVERIFY(f.messageBar().isEmpty());
        QVERIFY(f.dialogs->shown.isEmpty());

        // A snapshot that arrives while it waits lets it go on at once.
        QCoro::Task<> waiting = f.links->handleAppDeepLink(link);
        WorkspaceProject project;
        project.id = QStringLiteral("p1");
        // No events are processed between starting the link and publishing, so the 200 ms cannot
        // run out first.
        f.host.publish(DeveloperWorkspaceSnapshot{QStringLiteral("/w"), {}, {project}});
        QVERIFY(f.waitForDialogs(1));
        f.dialogs->dismiss(1);
        awaitTask(std::move(waiting));
    }

    void aSignedOutLinkOnlyBringsTheWindowForward() {
        Fixture f;
        f.services.signedIn = false;
        UserOrganization other;
        other.id = QStringLiteral("o2");
        // The link names the organization by its slug, "acme", while the host is expected to get
        // the id "o2"; the list of organizations is what connects the two.
        other.slug = QStringLiteral("acme");
        f.services.organizationList = {other};
        OstrovaDeepLink link{PlatformDeepLinkKind::openProject, QStringLiteral("p1"), QStringLiteral("acme"),
                             std::nullopt, false};
        awaitTask(f.links->handleAppDeepLink(link));
        QCOMPARE(f.services.mainWindowShown, 1);
        // The project is not kept for later either: the signed-in half of the test has to send the
        // link again.
        QVERIFY(f.host.devSetupProjects.isEmpty());

        // Signed in, the link switches to its organization and opens the dev setup section.
        f.services.signedIn = true;
        // The current organization has to differ from the link's, or there would be nothing to
        // switch.
        f.services.selectedOrganization = QStringLiteral("o1");
        awaitTask(f.links->handleAppDeepLink(link));
        QCOMPARE(f.host.selectedOrganizations, QStringList({"o2"}));
        QCOMPARE(f.host.devSetupProjects, QStringList({"p1"}));
    }

    void installPlanReportsEachStepOnlyAfterTheUserAgreed() {
        Fixture f;
        WorkspaceProject project;
        project.id = QStringLiteral("p1");
        project.name = QStringLiteral("Shop");
        f.host.snapshot = DeveloperWorkspaceSnapshot{
            QStringLiteral("/w"), {tool("git", true), tool("node"), tool("pnpm")}, {project}};
        ScriptedJob nodeJob;
        // Pnpm gets no task at all, which stands for an install that could not be queued; node's
        // job ends as soon as it is added.
        f.host.install = [&](const DeveloperToolStatus& status) -> TaskPtr {
            if (status.executable != "node")
                return {};
            TaskPtr task = f.enqueue(nodeJob, status.executable);
            nodeJob.finish(State::success, QStringLiteral("Fertig."));
            return task;
        };
        OstrovaDeepLink link{PlatformDeepLinkKind::installTools, QStringLiteral("p1"), std::nullopt,
                             std::nullopt, false};

        // A dismissed confirmation runs nothing and reports nothing.
        QCoro::Task<> dismissed = f.links->handleAppDeepLink(link);
        QVERIFY(f.waitForDialogs(1));
        auto* confirm = qobject_cast<DeepLinkConfirmDialogController*>(f.dialogs->shown[0].controller.data());
        // The question lists just the tools that are missing, by display name and in the order of
        // the snapshot; git is installed and left out.
        QVERIFY(confirm && confirm->body.contains("NODE, PNPM"));
        f.dialogs->dismiss(1);
        awaitTask(std::move(dismissed));
        QVERIFY(f.services.reports.isEmpty());
        QVERIFY(f.host.installs.isEmpty());

        QCoro::Task<> agreed = f.links->handleAppDeepLink(link);
        QVERIFY(f.waitForDialogs(2));
        f.dialogs->answer(2, true);
        awaitTask(std::move(agreed));
        // Pnpm was asked for as well, so the plan goes through the tools one after the other and
        // does not skip any that is missing.
        QCOMPARE(f.host.installs, QStringList({"node", "pnpm"}));
        // Reduces a report to its statuses in the order git, node, pnpm.
        auto statuses = [](const FakeFlowServices::Report& report) {
            QStringList result;
            for (const QJsonValue& entry : report.tools)
                result.append(entry.toObject().value("status").toString());
            return result;
        };
        // The number fits one report at the start, two for each missing tool and one at the end: 1
        // + 2 * 2 + 1 = 6. With nothing to install, as in the next test, 2 remain.
        QCOMPARE(f.services.reports.size(), 6);
        QCOMPARE(statuses(f.services.reports.first()), QStringList({"installed", "pending", "pending"}));
        QVERIFY(!f.services.reports.first().ready);
        // Installs run one at a time: pnpm is still pending while node is being installed.
        QCOMPARE(statuses(f.services.reports[1]), QStringList({"installed", "installing", "pending"}));
        // pnpm queued nothing: it stays missing and the project is not ready.
        QCOMPARE(statuses(f.services.reports.last()), QStringList({"installed", "installed", "missing"}));
        QVERIFY(!f.services.reports.last().ready);
        QCOMPARE(f.services.reports.last().projectId, QStringLiteral("p1"));
    }

    void installPlanWithEveryToolInstalledSendsTwoReadyReports() {
        Fixture f;
        WorkspaceProject project;
        project.id = QStringLiteral("p1");
        project.name = QStringLiteral("Shop");
        f.host.snapshot = DeveloperWorkspaceSnapshot{QStringLiteral("/w"), {tool("git", true)}, {project}};
        OstrovaDeepLink link{PlatformDeepLinkKind::installTools, QStringLiteral("p1"), std::nullopt,
                             std::nullopt, false};
        QCoro::Task<> plan = f.links->handleAppDeepLink(link);
        QVERIFY(f.waitForDialogs(1));
        // Even a plan with nothing to install sends no report before the user has agreed.
        QVERIFY(f.services.reports.isEmpty());
        f.dialogs->answer(1, true);
        awaitTask(std::move(plan));
        QCOMPARE(f.services.reports.size(), 2);
        // With git the only tool and already installed, the project is ready from the first report
        // on.
        QVERIFY(f.services.reports[0].ready && f.services.reports[1].ready);
        QVERIFY(f.host.installs.isEmpty());
    }

    void installPlanForAnUnknownProjectReportsNothing() {
        Fixture f;
        f.host.snapshot = DeveloperWorkspaceSnapshot{QStringLiteral("/w"), {tool("git", true)}, {}};
        OstrovaDeepLink link{PlatformDeepLinkKind::installTools, QStringLiteral("p9"), std::nullopt,
                             std::nullopt, false};
        // The call can be awaited directly, because a project missing from the snapshot is refused
        // before any question is asked.
        awaitTask(f.links->handleAppDeepLink(link));
        QCOMPARE(f.messageBar(), QStringLiteral("This project is not in the Zevurar yet."));
        QVERIFY(f.services.reports.isEmpty());
        QVERIFY(f.dialogs->shown.isEmpty());
    }

    // Git ---------------------------------------------------------------------------------------------

    void aUserWithoutEmailGetsTheMessageAndNoGitRuns() {
        Fixture f;
        // An e-mail of blanks counts as missing, and it is enough to stop the flow even though a
        // name is given.
        f.services.signedInUser =
            AuthenticatedUser{QStringLiteral("  "), QStringLiteral("Ada"), std::nullopt};
        awaitTask(f.git->configureGit());
        QCOMPARE(f.messageBar(),
                 QStringLiteral("Name and email are missing on your account. Git could not be configured."));
        // The check comes before any work: no identity session is opened and no progress is shown.
        QCOMPARE(f.services.identitySessions, 0);
        QVERIFY(f.host.progressTitles.isEmpty());
        QVERIFY(f.dialogs->shown.isEmpty());
    }

    void gitSetupShowsProgressThenTheDialogThenPatchesGit() {
        Fixture f;
        // Git has to be in the snapshot, as the flow updates that entry at the end.
        f.host.snapshot = DeveloperWorkspaceSnapshot{QStringLiteral("/w"), {tool("git", true)}, {}};
        f.services.storedIdentity =
            GitIdentity{QStringLiteral("Ada Lovelace"), QStringLiteral("ada@example.org")};
        f.services.storedToken = QStringLiteral("glpat-1");
        // The last field, the expiry, is left out, and this is what leads to "Expiry not
        // available" below although the token is fine.
        f.services.gitStatus =
            GitConnectionStatus{QString(), true, true, QStringLiteral("Token gültig."), std::nullopt};
        QCoro::Task<> flow = f.git->configureGit();
        QVERIFY(f.waitForDialogs(1));
        QCOMPARE(f.host.progressTitles, QStringList({"Configure Git"}));
        auto* dialog = qobject_cast<GitSetupDialogController*>(f.dialogs->shown[0].controller.data());
        QVERIFY(dialog);
        // Identity and token load separately and may finish in either order, so both are awaited.
        QVERIFY(waitFor([&] { return dialog->identityLoaded() && !dialog->tokenChecking(); }, 2000));
        QCOMPARE(dialog->name(), QStringLiteral("Ada Lovelace"));
        QVERIFY(dialog->body().startsWith("Git is configured for projects under /home/ada/Wendmark"));
        QVERIFY(dialog->tokenOk());
        QCOMPARE(dialog->validityText(), QStringLiteral("Valid for: Expiry not available"));
        // The stored token is checked without asking the backend.
        QCOMPARE(f.services.inspectedTokens, QStringList({"glpat-1"}));
        f.dialogs->dismiss(1);
        awaitTask(std::move(flow));
        // Dismissing the dialog is enough: git is checked again and the snapshot applied once,
        // whatever way the dialog was closed.
        QCOMPARE(f.services.gitToolRefreshes, 1);
        QCOMPARE(f.host.applied.size(), 1);
    }

    void theBackendsTokenIsStoredOnlyForAUserWithEmail_data() {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QStringList>("stored");
        // clang-format off
        QTest::newRow("with e-mail") << "ada@example.org" << QStringList({"glpat-new"});
        QTest::newRow("without e-mail") << "" << QStringList();
        // clang-format on
    }
    void theBackendsTokenIsStoredOnlyForAUserWithEmail() {
        QFETCH(QString, email);
        QFETCH(QStringList, stored);
        Fixture f;
        f.services.signedInUser = AuthenticatedUser{email, QStringLiteral("Ada"), std::nullopt};
        // The answer is a function, so a test can also make the request fail by throwing. The
        // blanks around the token must be gone when it is stored.
        f.services.tokenAnswer = [] {
            NativeAppGitTokenResult result;
            result.token = QStringLiteral(" glpat-new ");
            return result;
        };
        GitSetupDialogController dialog(f.services, *f.shell);
        awaitTask(dialog.refreshTokenStatus());
        QCOMPARE(f.services.storedTokens, stored);
        // The token is checked in both rows; a missing e-mail prevents the storing, not the check.
        QCOMPARE(f.services.inspectedTokens.size(), 1);
    }

    void aRefusedCheckShowsTheLoadFailure() {
        Fixture f;
        // The exception has to be caught inside the dialogs, or it would come out of the awaited
        // call and fail the test.
        f.services.tokenAnswer = []() -> NativeAppGitTokenResult { throw std::runtime_error("403"); };
        GitlabTokenDialogController dialog(f.services);
        awaitTask(dialog.refresh());
        // The checking state must end on failure too, or the dialog would look busy forever.
        QVERIFY(!dialog.checking());
        QVERIFY(!dialog.statusOk());
        QCOMPARE(dialog.message(), QStringLiteral("Could not load status."));
        QVERIFY(dialog.validityText().isEmpty());
        // The dialog's first check falls back to "no token" instead.
        GitSetupDialogController setup(f.services, *f.shell);
        f.services.gitStatus =
            GitConnectionStatus{QString(), false, false, QStringLiteral("Kein Token."), std::nullopt};
        // Unlike the refresh above, this first load treats the refused request as having no token
        // and shows the message of the status check that follows.
        awaitTask(setup.loadTokenStatus());
        QCOMPARE(setup.tokenMessage(), QStringLiteral("Kein Token."));
        QCOMPARE(f.services.inspectedTokens.last(), QString());
    }

    void tokenDialogValidityLabels_data() {
        QTest::addColumn<bool>("stored");
        QTest::addColumn<bool>("valid");
        // A value of -1 stands for a status without an expiry.
        QTest::addColumn<int>("hours");
        QTest::addColumn<QString>("label");
        // clang-format off
        QTest::newRow("no token") << false << false << -1 << "Valid for: No token stored locally";
        // The expiry is still 48 hours away, so this row shows that a rejected token is reported
        // as such before the remaining time is considered.
        QTest::newRow("rejected") << true << false << 48 << "Valid for: Token is invalid or expired";
        QTest::newRow("no expiry") << true << true << -1 << "Valid for: Expiry not available";
        QTest::newRow("three days") << true << true << 72 << "Valid for: 3 days left";
        // clang-format on
    }
    void tokenDialogValidityLabels() {
        QFETCH(bool, stored);
        QFETCH(bool, valid);
        QFETCH(int, hours);
        QFETCH(QString, label);
        // The current time is passed in and fixed, so the labels do not depend on the clock of the
        // machine.
        const QDateTime now(QDate(2026, 5, 1), QTime(12, 0), Qt::UTC);
        // The extra minute shows the rounding: 72 hours and 60 seconds are a little over three
        // days, and the label says 3 and not 4.
        GitlabCliConnectionStatus status{stored, valid, valid, QString(),
                                         hours < 0 ? std::nullopt
                                                   : std::optional(now.addSecs(hours * 3600 + 60))};
        QCOMPARE(gitlabTokenValidityLabel(LocalizationScope::instance()->catalogue(), status, now), label);
    }

    void closingTheTokenDialogRestartsTheSnapshotATapOutsideDoesNot() {
        Fixture f;
        QCoro::Task<> closed = f.git->showGitlabTokenInfo();
        QVERIFY(f.waitForDialogs(1));
        QCOMPARE(f.dialogs->shown[0].view, QString(GitlabTokenDialogController::view));
        // Answering stands for the dialog's own close button, dismissing further down for a tap
        // outside.
        f.dialogs->answer(1, true);
        awaitTask(std::move(closed));
        QCOMPARE(f.host.restarts, 1);

        QCoro::Task<> dismissed = f.git->showGitlabTokenInfo();
        QVERIFY(f.waitForDialogs(2));
        f.dialogs->dismiss(2);
        awaitTask(std::move(dismissed));
        // The count is still the one from the first dialog, so the dismissed one added no restart.
        QCOMPARE(f.host.restarts, 1);
    }
};

// Creates the application and runs the test slots. The include after it is needed because the
// Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(MainWindowFlowsTest)
#include "test_main_window_flows.moc"
