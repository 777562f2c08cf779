// The queue, details, link and git dialogs drawn by the real dialog layer over the root view,
// in both themes and at both widths: what shows, where and in which colours.
#include "../screens_fixture.h"
#include "generated/localizations/localization_scope.h"
#include "main_window_flow_fakes.h"
#include "screens/common/install_progress_dialog_controller.h"
#include "screens/git/git_setup_dialog_controller.h"
#include "screens/git/gitlab_token_dialog_controller.h"
#include "screens/main_window/deep_link_confirm_dialog_controller.h"
#include "screens/main_window/main_window_deep_links.h"
#include "screens/projects/missing_dev_tools_dialog_controller.h"
#include "screens/queue/install_queue_dialog_controller.h"
#include "screens/queue/install_task_detail_dialog_controller.h"
#include "shell/dialog_presenter.h"
#include "system/background_task.h"

#include "screens/common/dev_setup_rules.h"
#include "screens/dev_setup/brew_install_confirm_dialog_controller.h"
#include "screens/projects/missing_dev_tools_dialog_controller.h"
#include "screens/settings/rdp_settings_controller.h"
#include "shell/browser_page_confirm_dialog_controller.h"

#include <QAccessible>
#include <QtTest>
#include <algorithm>
#include <functional>

using State = DeveloperToolInstallState;
using TaskPtr = std::shared_ptr<ToolInstallTask>;

namespace {

// Fills in just the name and the executable; every other field keeps its default. The tests look
// pictures up by the executable, so that field has to be one the asset lookup knows.
DeveloperToolStatus tool(const QString& executable) {
    DeveloperToolStatus status;
    // "node" becomes "Node.js"; other executables are upper-cased, so "docker" gives "DOCKER". The
    // jobs' own titles are passed to enqueue() separately.
    status.name = executable == "node" ? QStringLiteral("Node.js") : executable.toUpper();
    status.executable = executable;
    return status;
}

// Walks the visual tree below an item depth first and reports whether a text in it was cut. The
// item must not be null, so callers establish that it exists first.
bool anyTruncated(const QQuickItem* item) {
    // An item without a "truncated" property yields an invalid variant, which converts to false,
    // so rectangles and layouts can be asked like texts.
    if (item->property("truncated").toBool())
        return true;
    const QList<QQuickItem*> children = item->childItems();
    return std::any_of(children.begin(), children.end(),
                       [](const QQuickItem* child) { return anyTruncated(child); });
}

// A missing item reads as an empty string, so a QCOMPARE against the expected text fails with both
// values printed instead of dereferencing null. It cannot tell a missing item from an empty text.
QString textOf(const QQuickItem* item) { return item ? item->property("text").toString() : QString(); }

// The colours of a log's state marks, top to bottom.
QList<QColor> logMarkColours(QQuickItem* log) {
    QList<QQuickItem*> marks;
    // A std::function held by name, because the lambda has to call itself; it captures itself by
    // reference and so must not outlive this call.
    std::function<void(QQuickItem*)> collect = [&](QQuickItem* item) {
        // isVisible() also takes hidden ancestors into account, so a mark inside a collapsed part
        // is left out although its own flag may be set.
        if (item->objectName() == QLatin1String("install_log_state_icon") && item->isVisible())
            marks.append(item);
        for (QQuickItem* child : item->childItems())
            collect(child);
    };
    // Without a log the list stays empty, and the caller's size check fails rather than the walk
    // crashing.
    if (log)
        collect(log);
    // The order of child items need not be the order on screen, so the marks are sorted by
    // position; the last colour is then that of the lowest entry.
    std::sort(marks.begin(), marks.end(), [log](QQuickItem* a, QQuickItem* b) {
        // Each mark's y is relative to its own parent, where marks of different rows could all
        // have the same value. Mapping both to the log makes them comparable.
        return a->mapToItem(log, QPointF()).y() < b->mapToItem(log, QPointF()).y();
    });
    QList<QColor> colours;
    for (QQuickItem* mark : marks)
        colours.append(mark->property("color").value<QColor>());
    return colours;
}

// What a screen reader can read in the window: every name and description on the tree.
QStringList heardIn(QQuickWindow& window) {
    // The walk starts at the window's own interface, so dialogs stacked over the root view are
    // covered as long as they are on the tree.
    QList<QAccessibleInterface*> all;
    collectAccessible(QAccessible::queryAccessibleInterface(&window), all);
    QStringList heard;
    for (QAccessibleInterface* iface : all)
        for (const QString& text : {iface->text(QAccessible::Name), iface->text(QAccessible::Description)})
            if (!text.isEmpty())
                heard.append(text);
    // Duplicates are kept on purpose: the progress test counts how often one message is heard,
    // once as the message and once as a log line.
    return heard;
}

// The interfaces on the tree whose item lies inside `container`.
QList<QAccessibleInterface*> onTreeInside(QQuickWindow& window, const QQuickItem* container) {
    // Same walk as heardIn(), but it returns the interfaces, so that a test can ask whether a
    // whole dialog has left the tree or come back to it.
    QList<QAccessibleInterface*> all, inside;
    collectAccessible(QAccessible::queryAccessibleInterface(&window), all);
    for (QAccessibleInterface* iface : all) {
        // Interfaces that do not stand for a quick item, such as the window's own, give null here
        // and are skipped.
        auto* item = qobject_cast<QQuickItem*>(iface->object());
        // isAncestorOf() is false for the item itself, so the container is compared separately;
        // otherwise a dialog whose root alone is exposed would count as absent.
        if (item && (item == container || container->isAncestorOf(item)))
            inside.append(iface);
    }
    return inside;
}

// Presents `controller` in `view` and lets the dialog layer draw it; the answer is not needed.
void present(ScreensFixture& f, const QString& view, QObject* controller) {
    // present() answers when the dialog is closed, which in these tests happens later in the same
    // function. Waiting for it here would never end, so it is handed to the background runner.
    runInBackground(QStringLiteral("[test] Presenting a dialog"),
                    f.harness.shell().dialogs().present(DialogRequest{view, controller, true}));
    // Callers look items up right after this returns, so one frame is drawn first. State that
    // arrives later still needs a waitFor() in the test.
    f.harness.runFrame();
}

} // namespace

// Qt Test runs each private slot as a test, once per row if a slot of the same name with "_data"
// exists. Every test builds its own fixture and dismisses its dialogs before returning: services
// and jobs are declared after the fixture and are therefore destroyed before it, while the dialog
// layer could still hold controllers that use them.
class MainWindowFlowViewsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row is one appearance. appearanceRowOptions() turns the current row into fixture
    // options, and the row's tag keeps the screenshots of different rows apart.
    void queueDialogShowsEmptyTextThenJobsWithTheirPills_data() { addAppearanceRows(); }
    // Takes one open dialog through three states: an empty queue, three jobs of which one failed,
    // and the two left after the failed one is removed. The dialog is never reopened, so each
    // change has to reach it live.
    void queueDialogShowsEmptyTextThenJobsWithTheirPills() {
        ScreensFixture f(appearanceRowOptions());
        QVERIFY(f.harness.show(QStringLiteral("/")));
        FakeFlowServices services;
        // The last two arguments stay empty, as this test clicks no row to open a job's details.
        auto* dialog = new InstallQueueDialogController(services.installQueue, {}, {});
        present(f, QString(InstallQueueDialogController::view), dialog);
        // Checked before its first child is read, since find() gives null for an item that is not
        // there.
        QVERIFY(f.harness.find("install_queue_empty"));
        QCOMPARE(textOf(f.harness.find("install_queue_empty")->childItems().value(0)),
                 QStringLiteral("Nothing is being downloaded or installed right now."));
        // With no finished job there is nothing to clear, so the button must not exist at all.
        QVERIFY(!f.harness.find("install_queue_clear_finished"));
        f.harness.saveScreenshot(QStringLiteral("queue-empty-%1").arg(QTest::currentDataTag()));

        // Three hand-driven jobs: each reports just what the test feeds it, so a job stays
        // unfinished until finish() is called on it.
        ScriptedProgress done, running, waiting;
        services.installQueue.enqueue(QStringLiteral("Node.js"), done.factory(), tool("node"));
        done.finish(State::failure, QStringLiteral("Node.js konnte nicht installiert werden."));
        // The failure reaches the queue asynchronously. Waiting for it before the next jobs are
        // added makes sure the first row is a finished one when the others arrive.
        QVERIFY(f.harness.waitFor([&] { return services.installQueue.hasFailedTasks(); }));
        services.installQueue.enqueue(QStringLiteral("Docker"), running.factory(), tool("docker"));
        services.installQueue.enqueue(QStringLiteral("Python"), waiting.factory(), tool("python"));
        // Docker alone reports progress; Python's job stays silent until the end, so the queue
        // holds a failed, a reporting and a silent job at once.
        running.add(State::running, QStringLiteral("Lade Docker Desktop herunter…"));
        // Rows are numbered from 0 in the order of queueing: Node.js 0, Docker 1, Python 2. Row 2
        // is the last one, so its arrival means the list has caught up.
        QVERIFY(f.harness.waitFor([&] { return f.harness.find("install_queue_row_2") != nullptr; }));
        f.harness.runFrame();
        f.harness.saveScreenshot(QStringLiteral("queue-jobs-%1").arg(QTest::currentDataTag()));

        // The same dialog showed this text a moment ago, so this proves that the view follows the
        // queue.
        QVERIFY(!f.harness.find("install_queue_empty"));
        // A screen reader reads the jobs: each row is on the accessibility tree.
        {
            QStringList names;
            QList<QAccessibleInterface*> nodes;
            collectAccessible(QAccessible::queryAccessibleInterface(&f.harness.view()), nodes);
            for (QAccessibleInterface* node : nodes)
                names << node->text(QAccessible::Name);
            // The row's accessible name has to begin with the job's name and a comma, then more
            // text. On failure all names on the tree are printed.
            QVERIFY2(!names.filter(QRegularExpression(QStringLiteral("^Docker, "))).isEmpty(),
                     qPrintable(names.join(QStringLiteral(" | "))));
        }
        // Each row shows its tool's own picture.
        QVERIFY(f.harness.find("install_queue_picture_1"));
        // If the lookup found nothing, both sides would be empty and still compare equal; the
        // check for a non-empty source below rules that out.
        QCOMPARE(f.harness.find("install_queue_picture_1")->property("source").toString(),
                 dev_setup::toolAssetPathForExecutable(QStringLiteral("docker")).value_or(QString()));
        QVERIFY(!f.harness.find("install_queue_picture_1")->property("source").toString().isEmpty());
        QQuickItem* clear = f.harness.find("install_queue_clear_finished");
        QVERIFY(clear);
        // The whole label shows, not cut with an ellipsis.
        QVERIFY(!anyTruncated(clear));
        // A finished job offers removal, an unfinished one cancelling. Job 2 has reported nothing
        // yet and can be cancelled like job 1.
        QVERIFY(f.harness.find("install_queue_remove_0"));
        QVERIFY(f.harness.find("install_queue_cancel_1"));
        QVERIFY(f.harness.find("install_queue_cancel_2"));
        // The failed job's pill: its label in the warning colour.
        QQuickItem* pill = f.harness.find("install_queue_pill_0");
        QVERIFY(pill);
        // The label is the pill's first child. value(0) gives null for a pill without children,
        // which textOf() turns into an empty string and so into a failed comparison.
        QCOMPARE(textOf(pill->childItems().value(0)), QStringLiteral("Failed"));
        QCOMPARE(pill->childItems().value(0)->property("color").value<QColor>(), f.palette().warning);
        // A radius of half the height makes the ends full half circles: a pill 20 px high needs a
        // radius of 10.
        QCOMPARE(pill->property("radius").toReal(), pill->height() / 2);
        // The dialog keeps within 540 px and within the window.
        QQuickItem* card = f.harness.find("install_queue_dialog");
        QVERIFY(card);
        QVERIFY(card->width() <= 540);
        // The width limit alone would let a card hang over the edge, so its right side is also
        // compared with the window's width in scene coordinates. This matters most in the narrow
        // rows.
        QVERIFY(f.harness.sceneRect(card).right() <= f.options.size.width());

        // The remove button takes the finished job off; "Clear finished" goes with it.
        f.harness.click(f.harness.find("install_queue_remove_0"));
        // Three jobs were queued and one is taken off, which leaves Docker and Python.
        QVERIFY(f.harness.waitFor([&] { return services.installQueue.tasks().size() == 2; }));
        f.harness.runFrame();
        // Neither of the two remaining jobs is finished, so the button has lost its reason to
        // show.
        QVERIFY(!f.harness.find("install_queue_clear_finished"));
        // The dialog goes first and the jobs end afterwards, so their last events no longer have a
        // view to update.
        f.harness.shell().dialogs().dismissAll();
        f.harness.runFrame();
        running.finish(State::success, QStringLiteral("Fertig."));
        waiting.finish(State::success, QStringLiteral("Fertig."));
        // Both jobs must have ended before the function returns, because the queue and the
        // scripted jobs are locals that are destroyed here.
        QVERIFY(f.harness.waitFor([&] { return services.installQueue.activeCount() == 0; }));
    }

    // While the job runs, the details offer Cancel in the danger colour.
    // Each row of the queue opens its task's details from the keyboard as by a click: Tab
    // reaches it and its own button, and both show a ring.
    void queueRowsAreTabStopsWithARing() {
        // Default options suffice: reaching a row by Tab does not depend on the theme, so this
        // test has no data rows.
        ScreensFixture f({});
        QVERIFY(f.harness.show(QStringLiteral("/")));
        FakeFlowServices services;
        ScriptedProgress done;
        services.installQueue.enqueue(QStringLiteral("Node.js"), done.factory(), tool("node"));
        done.finish(State::failure, QStringLiteral("Node.js konnte nicht installiert werden."));
        // The job is finished before the dialog opens, so its row is drawn with its own button,
        // the second tab stop to be checked.
        QVERIFY(f.harness.waitFor([&] { return services.installQueue.hasFailedTasks(); }));
        present(f, QString(InstallQueueDialogController::view),
                new InstallQueueDialogController(services.installQueue, {}, {}));
        QVERIFY(f.harness.waitFor([&] { return f.harness.find("install_queue_row_0") != nullptr; }));
        f.harness.runFrame();
        QQuickItem* card = f.harness.find("install_queue_dialog");
        // Gives one line per fault found within the card, and an empty list means success. Joining
        // them shows all faults in one test run.
        const QStringList faults = keyboardFaults(f.harness, card);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("\n"))));
        f.harness.shell().dialogs().dismissAll();
        f.harness.runFrame();
    }

    void detailsCancelIsInTheDangerColour_data() { addAppearanceRows(); }
    // The job is deliberately left running while the dialog is open, because a finished task has
    // no Cancel button, as the test of the failed job checks.
    void detailsCancelIsInTheDangerColour() {
        ScreensFixture f(appearanceRowOptions());
        QVERIFY(f.harness.show(QStringLiteral("/")));
        FakeFlowServices services;
        ScriptedProgress job;
        // The queue hands back the shared task, and the details dialog is built on that same
        // object, so what the job reports shows there.
        TaskPtr task = services.installQueue.enqueue(QStringLiteral("Docker"), job.factory(), tool("docker"));
        job.add(State::running, QStringLiteral("Lade Docker Desktop herunter…"));
        auto* details = new InstallTaskDetailDialogController(task, services.installQueue, services,
                                                              f.harness.shell(), {});
        present(f, QString(InstallTaskDetailDialogController::view), details);
        QVERIFY(f.harness.waitFor([&] { return f.harness.find("install_task_detail_cancel") != nullptr; }));
        QCOMPARE(f.harness.find("install_task_detail_cancel")->property("foreground").value<QColor>(),
                 f.palette().danger);
        f.harness.shell().dialogs().dismissAll();
        f.harness.runFrame();
        // Ends the job once the dialog is gone, then waits for the queue to notice, so that no
        // active job is left when the locals are destroyed.
        job.finish(State::success, QStringLiteral("Fertig."));
        QVERIFY(f.harness.waitFor([&] { return services.installQueue.activeCount() == 0; }));
    }

    void detailsShowHelpAndLogAfterAFailure_data() { addAppearanceRows(); }
    // Builds the dialog for a task that has already failed, so everything expected here must come
    // from the task's stored state and not from events seen while the dialog was open.
    void detailsShowHelpAndLogAfterAFailure() {
        ScreensFixture f(appearanceRowOptions());
        QVERIFY(f.harness.show(QStringLiteral("/")));
        FakeFlowServices services;
        ScriptedProgress job;
        TaskPtr task = services.installQueue.enqueue(QStringLiteral("Node.js"), job.factory(), tool("node"));
        // This report and the failure below are the two entries the log must hold later: two
        // marks, and "(2)" in the toggle's label.
        job.add(State::running, QStringLiteral("Lade Node.js herunter…"));
        job.finish(State::failure, QStringLiteral("Node.js konnte nicht installiert werden."));
        // The report is attached and the dialog built only after the task has taken in its end;
        // otherwise the dialog could start out in the running state.
        QVERIFY(f.harness.waitFor([&] { return task->isFinished(); }));
        // The test itself neither writes nor opens this path; it goes no further than checking
        // that the reveal button is there.
        task->attachDebugReport(QStringLiteral("/tmp/debug-node.txt"));
        auto* details = new InstallTaskDetailDialogController(task, services.installQueue, services,
                                                              f.harness.shell(), {});
        present(f, QString(InstallTaskDetailDialogController::view), details);
        f.harness.saveScreenshot(QStringLiteral("task-failed-%1").arg(QTest::currentDataTag()));

        QVERIFY(f.harness.find("install_task_detail_help"));
        QVERIFY(f.harness.find("install_task_detail_picture"));
        QCOMPARE(f.harness.find("install_task_detail_picture")->property("source").toString(),
                 dev_setup::toolAssetPathForExecutable(task->executable()).value_or(QString()));
        QVERIFY(f.harness.find("install_task_detail_reveal"));
        QVERIFY(f.harness.find("install_task_detail_log"));
        // Progress and Cancel belong to a task that still runs, so both have to be missing here.
        QVERIFY(!f.harness.find("install_task_detail_progress"));
        QVERIFY(!f.harness.find("install_task_detail_cancel"));
        QCOMPARE(textOf(f.harness.find("install_task_detail_message")),
                 QStringLiteral("Node.js konnte nicht installiert werden."));
        // "Hide" before any click shows that a failure opens the log by itself.
        QCOMPARE(textOf(f.harness.find("install_task_detail_log_toggle")),
                 QStringLiteral("Hide installation log"));
        QVERIFY(!anyTruncated(f.harness.find("install_task_detail_log_toggle")));
        // The failed entry is marked as the progress dialog marks it, in the soft danger red and
        // not in the warning colour of a tool that merely needs a look.
        const QList<QColor> marks = logMarkColours(f.harness.find("install_task_detail_log"));
        // One mark for the running report and one for the failure. The size is checked first
        // because last() on an empty list is not allowed.
        QCOMPARE(marks.size(), 2);
        // The marks are sorted top to bottom, so the last one belongs to the failure, the newer of
        // the two reports.
        QCOMPARE(marks.last(), f.palette().dangerSoft);
        // The log a failure opens closes when asked, and opens again.
        f.harness.click(f.harness.find("install_task_detail_log_toggle"));
        QVERIFY(f.harness.waitFor([&] { return !f.harness.find("install_task_detail_log"); }));
        // The closed toggle names the number of entries, here 2; the open one carried no number.
        QCOMPARE(textOf(f.harness.find("install_task_detail_log_toggle")),
                 QStringLiteral("Show installation log (2)"));
        f.harness.click(f.harness.find("install_task_detail_log_toggle"));
        QVERIFY(f.harness.waitFor([&] { return f.harness.find("install_task_detail_log") != nullptr; }));
        QQuickItem* card = f.harness.find("install_task_detail_dialog");
        QVERIFY(card->width() <= 620);
        // At least 48 px of the window's height must stay free: in a window 800 px high the card
        // may take up to 752.
        QVERIFY(card->height() <= f.options.size.height() - 48);
        f.harness.shell().dialogs().dismissAll();
        f.harness.runFrame();
    }

    // A cancel question still open when its operation ends closes with it: nothing is left to
    // cancel. So it does for the progress dialog's Cancel and for a queued job's.
    void aCancelQuestionClosesWhenItsOperationEnds() {
        // Covers two owners of the question in turn: first the progress dialog with a job ending
        // in failure, then the details of a queued job ending in success.
        ScreensFixture f({});
        QVERIFY(f.harness.show(QStringLiteral("/")));
        // Draws a frame before looking, so that it can serve directly as a waitFor() condition and
        // sees a dialog that has just opened or closed.
        const auto questionShown = [&] {
            f.harness.runFrame();
            return f.harness.find("install_cancel_confirm_dialog") != nullptr;
        };
        ScriptedProgress job;
        auto* progress =
            new InstallProgressDialogController(f.harness.shell(), nullptr, QStringLiteral("Git"),
                                                ToolInstallSession(job.controller.stream(), [] {}));
        present(f, QString(InstallProgressDialogController::view), progress);
        job.add(State::running, QStringLiteral("Lade Git herunter…"));
        // The event has to arrive first, so that the operation is known to be running when the
        // cancel is requested.
        QVERIFY(f.harness.waitFor([&] { return progress->eventCount() == 1; }));
        progress->requestCancel();
        QVERIFY(f.harness.waitFor(questionShown));
        job.finish(State::failure, QStringLiteral("Git konnte nicht installiert werden."));
        QVERIFY(f.harness.waitFor([&] { return !questionShown(); }));
        // The question alone has closed; the progress dialog beneath stays open to show the
        // failure.
        QCOMPARE(f.harness.shell().dialogs().openCount(), 1);
        // A question closed by the operation's end must not count as a yes.
        QVERIFY(!progress->cancelRequested());
        f.harness.shell().dialogs().dismissAll();
        f.harness.runFrame();

        FakeFlowServices services;
        ScriptedProgress queued;
        TaskPtr task =
            services.installQueue.enqueue(QStringLiteral("Docker"), queued.factory(), tool("docker"));
        queued.add(State::running, QStringLiteral("Lade Docker Desktop herunter…"));
        // A plain reference to the shell, so that the callback below captures just this and not
        // the whole fixture.
        UiShell& shell = f.harness.shell();
        auto* details = new InstallTaskDetailDialogController(
            task, services.installQueue, services, shell,
            [&shell](QString name, CancelledOperation operation) {
                // The same question as the progress dialog asks, which is why questionShown()
                // works for both halves. The callback owns its arguments and moves them on.
                return InstallProgressDialogController::confirmInstallCancel(shell, std::move(name),
                                                                             std::move(operation));
            });
        present(f, QString(InstallTaskDetailDialogController::view), details);
        // Goes through the dialog's own cancel path, which asks by way of the callback before
        // anything is cancelled.
        details->cancel();
        QVERIFY(f.harness.waitFor(questionShown));
        queued.finish(State::success, QStringLiteral("Fertig."));
        QVERIFY(f.harness.waitFor([&] { return !questionShown(); }));
        // The job ended while the question was still unanswered, so it must be recorded as a
        // success and not as cancelled.
        QCOMPARE(task->status(), ToolInstallTaskStatus::success);
        f.harness.shell().dialogs().dismissAll();
        f.harness.runFrame();
    }

    // A screen reader hears an operation's progress: the bar with its name and value, each step
    // with its state, the message and the log's lines. With a question stacked over it, only the
    // question is on the tree, and it says it is modal.
    void progressIsHeardAndOnlyTheTopDialogIsOnTheTree() {
        ScreensFixture f({});
        QVERIFY(f.harness.show(QStringLiteral("/")));
        ScriptedProgress job;
        auto* progress =
            new InstallProgressDialogController(f.harness.shell(), nullptr, QStringLiteral("Git"),
                                                ToolInstallSession(job.controller.stream(), [] {}));
        present(f, QString(InstallProgressDialogController::view), progress);
        // One step done and one running is the smallest set that shows both state texts and a
        // value that is neither 0 nor full.
        const QList<InstallProgressStep> steps{
            {QStringLiteral("download"), QStringLiteral("Download"), InstallProgressStepStatus::done},
            {QStringLiteral("unpack"), QStringLiteral("Unpack"), InstallProgressStepStatus::running}};
        // Goes to the stream's controller directly, because the event has to carry steps, which
        // the shorter add() used elsewhere is not given.
        job.controller.add({QStringLiteral("Entpacke Git…"), State::running, steps, std::nullopt});
        QVERIFY(f.harness.waitFor([&] { return progress->eventCount() == 1; }));
        // Opens the log, so that the message is on the tree a second time as a log line.
        progress->toggleLog();
        f.harness.runFrame();
        QQuickWindow& window = f.harness.view();

        QAccessibleInterface* bar =
            QAccessible::queryAccessibleInterface(f.harness.find("install_progress_bar"));
        QVERIFY(bar);
        QCOMPARE(bar->role(), QAccessible::ProgressBar);
        QCOMPARE(bar->text(QAccessible::Name), QStringLiteral("Git"));
        // Checked before use, as valueInterface() is null for an element that exposes no value.
        QVERIFY(bar->valueInterface());
        // Finished steps over all steps: 1 of 2 gives 0.5 of a maximum of 1.0, read out as "50%".
        // The running step adds nothing.
        QCOMPARE(bar->valueInterface()->currentValue().toDouble(), 0.5);
        QCOMPARE(bar->valueInterface()->maximumValue().toDouble(), 1.0);
        QCOMPARE(bar->text(QAccessible::Description), QStringLiteral("50%"));
        QStringList heard;
        QVERIFY(f.harness.waitFor([&] {
            f.harness.runFrame();
            heard = heardIn(window);
            // Two hits are needed: the message itself and its line in the log. A single one would
            // mean that one of the places is silent.
            return heard.count(QStringLiteral("Entpacke Git…")) >= 2;
        }));
        for (const char* text : {"Download", "Unpack", "Completed", "In progress…"})
            QVERIFY2(heard.contains(QString::fromUtf8(text)),
                     qPrintable(QString::fromUtf8(text) + ": " + heard.join(" | ")));

        QQuickItem* card = f.harness.find("install_progress_dialog");
        QVERIFY(card);
        // Already modal while it is the top dialog; the question that follows has to be modal as
        // well.
        QVERIFY(QAccessible::queryAccessibleInterface(card)->state().modal);
        progress->requestCancel();
        QVERIFY(f.harness.waitFor([&] {
            f.harness.runFrame();
            return f.harness.find("install_cancel_confirm_dialog") != nullptr;
        }));
        QQuickItem* question = f.harness.find("install_cancel_confirm_dialog");
        // The covered card is still drawn and the pointer to it stays valid; what has to vanish
        // are its accessible nodes, which may take a few frames.
        QVERIFY(f.harness.waitFor([&] {
            f.harness.runFrame();
            return onTreeInside(window, card).isEmpty();
        }));
        QAccessibleInterface* top = QAccessible::queryAccessibleInterface(question);
        QVERIFY(top->state().modal);
        QCOMPARE(top->role(), QAccessible::Dialog);
        // The expected text comes from the catalogue, so a change of wording there does not break
        // this test.
        QVERIFY(heardIn(window).contains(
            LocalizationScope::instance()->catalogue().local_install_cancel_confirm_body()));
        // Without this, a tree that had lost both dialogs would pass the check on the covered
        // card.
        QVERIFY(!onTreeInside(window, question).isEmpty());

        // The question answered, the progress is back on the tree.
        f.harness.click(f.harness.find("install_cancel_confirm_back"));
        // Going back closes the question without cancelling, so the card beneath must become
        // readable again.
        QVERIFY(f.harness.waitFor([&] {
            f.harness.runFrame();
            return !onTreeInside(window, card).isEmpty();
        }));
        // This job is never given a final state, so its stream is closed by hand before the dialog
        // goes.
        job.controller.close();
        f.harness.shell().dialogs().dismissAll();
        f.harness.runFrame();
    }

    // What a dialog says is on the accessibility tree, not only its title and buttons: the
    // Homebrew consent's text and command, the closed RDP port's text, each missing tool.
    void dialogBodiesAreOnTheTree_data() {
        // The view's name also selects the controller in the test. What "texts" holds depends on
        // the view, but all of its entries have to be heard.
        QTest::addColumn<QString>("view");
        QTest::addColumn<QStringList>("texts");
        // clang-format off
        QTest::newRow("homebrew consent")
            << QString(BrewInstallConfirmDialogController::view)
            << QStringList{LocalizationScope::instance()->catalogue().local_brew_install_confirm_body(),
                           QStringLiteral("/bin/bash -c install")};
        QTest::newRow("no rdp server")
            << QString(RdpSettingsController::portClosedDialogView)
            << QStringList{QStringLiteral("No RDP server"), QStringLiteral("Nothing listens on port 3389.")};
        QTest::newRow("missing tools")
            << QString(MissingDevToolsDialogController::view)
            << QStringList{QStringLiteral("Shop needs these tools."), QStringLiteral("Node.js"),
                           QStringLiteral("Install it first.")};
        // clang-format on
    }
    void dialogBodiesAreOnTheTree() {
        QFETCH(QString, view);
        QFETCH(QStringList, texts);
        ScreensFixture f({});
        QVERIFY(f.harness.show(QStringLiteral("/")));
        QObject* controller = nullptr;
        if (view == QLatin1String(BrewInstallConfirmDialogController::view)) {
            // Just the command is passed in. The first text, the consent's body, has to come from
            // the dialog itself.
            controller = new BrewInstallConfirmDialogController(texts.at(1));
        } else if (view == QLatin1String(RdpSettingsController::portClosedDialogView)) {
            // The closed-port view is drawn from the general browser page controller, which takes
            // the title first and the text second.
            controller = new BrowserPageConfirmDialogController(texts.at(0), texts.at(1));
        } else {
            // This branch takes every view not matched above, so a new data row with another view
            // needs a branch of its own.
            auto* missing = new MissingDevToolsDialogController();
            missing->body = texts.at(0);
            // One row made of the tool's name and its note; both have to be heard as well as the
            // body.
            missing->setRows({{texts.at(1), texts.at(2)}});
            controller = missing;
        }
        present(f, view, controller);
        QStringList heard;
        QVERIFY(f.harness.waitFor([&] {
            f.harness.runFrame();
            heard = heardIn(f.harness.view());
            // contains() on a string list compares whole strings, so each text must be a complete
            // name or description and not just part of a longer one.
            return std::all_of(texts.begin(), texts.end(),
                               [&](const QString& text) { return heard.contains(text); });
        }));
        f.harness.shell().dialogs().dismissAll();
        f.harness.runFrame();
    }

    void linkConfirmationAndTokenDialogLookRight_data() { addAppearanceRows(); }
    // Two dialogs in one fixture, one after the other: the first is dismissed and a frame drawn
    // before the second is presented, so they never stack.
    void linkConfirmationAndTokenDialogLookRight() {
        ScreensFixture f(appearanceRowOptions());
        QVERIFY(f.harness.show(QStringLiteral("/")));
        auto* confirm = new DeepLinkConfirmDialogController(
            QStringLiteral("Install tools for Shop?"),
            QStringLiteral("A link wants to install these tools for Shop: Node.js, "
                           "pnpm. Only continue if you opened the link yourself."),
            QStringLiteral("Install"));
        present(f, QString(DeepLinkConfirmDialogController::view), confirm);
        f.harness.saveScreenshot(QStringLiteral("link-confirm-%1").arg(QTest::currentDataTag()));
        QVERIFY(f.harness.find("deep_link_confirm_accept"));
        // Reads the drawn pixel and not a property, so it also catches a fill that something else
        // covers. The point lies near a corner to keep clear of the label.
        QVERIFY(sameColor(f.harness.pixelAt(f.harness.find("deep_link_confirm_accept"), QPointF(8, 6)),
                          f.palette().primary));
        f.harness.shell().dialogs().dismissAll();
        f.harness.runFrame();

        FakeFlowServices services;
        // The expiry is set relative to now, so the token stays valid whenever the test runs.
        services.cliStatus = GitlabCliConnectionStatus{true, true, true, QStringLiteral("Token ist gültig."),
                                                       QDateTime::currentDateTimeUtc().addDays(30)};
        auto* token = new GitlabTokenDialogController(services);
        // Loading starts before the dialog is shown. The returned task is kept so that its
        // completion can be checked below.
        auto loading = token->loadStatus();
        present(f, QString(GitlabTokenDialogController::view), token);
        QVERIFY(f.harness.waitFor([&] { return f.harness.find("gitlab_token_close") != nullptr; }));
        f.harness.runFrame();
        f.harness.saveScreenshot(QStringLiteral("gitlab-token-%1").arg(QTest::currentDataTag()));
        QCOMPARE(textOf(f.harness.find("token_status_message")), QStringLiteral("Token ist gültig."));
        // The message is shown by now, so the load that supplied it must have completed too.
        QVERIFY(loading.isReady());
        QCOMPARE(f.harness.find("token_status_dot")->property("color").value<QColor>(), f.palette().success);
        // Just the start is compared, since the rest depends on the day of the run.
        QVERIFY(textOf(f.harness.find("token_status_validity")).startsWith("Valid for: "));
        f.harness.shell().dialogs().dismissAll();
        f.harness.runFrame();
    }

    // The git set-up shows the stored identity and, once checked, the token's state; a token
    // that does not work is marked in the warning colour.
    void gitSetupShowsIdentityAndTokenState_data() {
        // Own rows instead of the shared appearance rows, because the token's validity varies as
        // well. An invalid token is tried in the light theme alone.
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("tokenValid");
        // clang-format off
        QTest::newRow("light-valid") << false << true;
        QTest::newRow("dark-valid") << true << true;
        QTest::newRow("light-invalid") << false << false;
        // clang-format on
    }
    void gitSetupShowsIdentityAndTokenState() {
        QFETCH(bool, dark);
        QFETCH(bool, tokenValid);
        ScreenHarness::Options options;
        options.dark = dark;
        ScreensFixture f(options);
        QVERIFY(f.harness.show(QStringLiteral("/")));
        FakeFlowServices services;
        // Identity, token and status are set before the controller exists, since both loads below
        // read them from the fake services.
        services.storedIdentity =
            GitIdentity{QStringLiteral("Ada Lovelace"), QStringLiteral("ada@example.com")};
        services.storedToken = QStringLiteral("glpat-stored");
        // Validity and message change together, so that the text and the dot's colour can be
        // checked against the same flag.
        services.gitStatus = GitConnectionStatus{
            QStringLiteral("https://gitlab.example.com"), true, tokenValid,
            tokenValid ? QStringLiteral("Token ist gültig.") : QStringLiteral("Token abgelaufen."),
            QDateTime::currentDateTimeUtc().addDays(30)};
        auto* dialog = new GitSetupDialogController(services, f.harness.shell());
        // Both loads are started without waiting for either, and their tasks are kept to be
        // checked for completion at the end.
        auto identity = dialog->loadIdentity();
        auto tokenStatus = dialog->loadTokenStatus();
        present(f, QString(GitSetupDialogController::view), dialog);
        // The dot belongs to the token's state, so its appearance shows that the check has
        // delivered its result.
        QVERIFY(f.harness.waitFor([&] { return f.harness.find("token_status_dot") != nullptr; }));
        f.harness.runFrame();
        f.harness.saveScreenshot(QStringLiteral("git-setup-%1").arg(QTest::currentDataTag()));
        QCOMPARE(textOf(f.harness.find("git_setup_name")), QStringLiteral("Ada Lovelace"));
        QCOMPARE(textOf(f.harness.find("git_setup_email")), QStringLiteral("ada@example.com"));
        // Comparing the whole list proves two things: the stored token was the one checked, and it
        // was checked exactly once.
        QCOMPARE(services.inspectedTokens, QStringList{QStringLiteral("glpat-stored")});
        QCOMPARE(textOf(f.harness.find("token_status_message")),
                 tokenValid ? QStringLiteral("Token ist gültig.") : QStringLiteral("Token abgelaufen."));
        // A token that does not work gets the warning colour here, not the danger colour.
        QCOMPARE(f.harness.find("token_status_dot")->property("color").value<QColor>(),
                 tokenValid ? f.palette().success : f.palette().warning);
        QVERIFY(f.harness.find("git_setup_check"));
        QVERIFY(identity.isReady() && tokenStatus.isReady());
        f.harness.shell().dialogs().dismissAll();
        f.harness.runFrame();
    }

    // An operation that waits for Docker Desktop opens the waiting dialog over its progress; once
    // the user closes it, the progress dialog keeps saying what it waits for.
    void dockerDesktopWaitOverTheProgress_data() { addAppearanceRows(); }
    // Follows one operation through three states: waiting dialog open, waiting dialog closed by
    // the user, Docker ready. The test opens just the progress dialog; the waiting one has to
    // follow from the tagged event.
    void dockerDesktopWaitOverTheProgress() {
        ScreensFixture f(appearanceRowOptions());
        QVERIFY(f.harness.show(QStringLiteral("/")));
        ScriptedProgress job;
        auto* progress =
            new InstallProgressDialogController(f.harness.shell(), nullptr, QStringLiteral("Docker"),
                                                ToolInstallSession(job.controller.stream(), [] {}));
        present(f, QString(InstallProgressDialogController::view), progress);
        const QList<InstallProgressStep> steps{
            {QStringLiteral("download"), QStringLiteral("Download"), InstallProgressStepStatus::done},
            {QStringLiteral("start"), QStringLiteral("Start Docker Desktop"),
             InstallProgressStepStatus::running}};
        // The tag, not the message text, is what marks the event as a wait for Docker Desktop.
        job.controller.add({QStringLiteral("Warte auf Docker Desktop…"), State::running, steps,
                            ToolInstallProgress::kDockerDesktopConfirmTag});
        QVERIFY(f.harness.waitFor([&] {
            f.harness.runFrame();
            return f.harness.find("docker_desktop_confirm_dialog") != nullptr;
        }));
        f.harness.runFrame();
        f.harness.saveScreenshot(QStringLiteral("docker-desktop-confirm-%1").arg(QTest::currentDataTag()));
        // The progress dialog and the waiting dialog over it make two.
        QCOMPARE(f.harness.shell().dialogs().openCount(), 2);

        // Escape has to close the top dialog alone; the checks that follow need the progress
        // dialog still open.
        QTest::keyClick(&f.harness.view(), Qt::Key_Escape);
        QVERIFY(f.harness.waitFor([&] {
            f.harness.runFrame();
            return f.harness.find("docker_desktop_confirm_dialog") == nullptr;
        }));
        // The last event still carries the tag, so the wait goes on and the banner takes over from
        // the closed dialog.
        QVERIFY(f.harness.find("docker_desktop_waiting_banner"));
        f.harness.saveScreenshot(QStringLiteral("install-progress-docker-%1").arg(QTest::currentDataTag()));

        // Docker is ready: the banner goes, and no second waiting dialog opens.
        job.controller.add({QStringLiteral("Docker Desktop läuft."), State::running, steps, std::nullopt});
        // The event just added has no tag, which is what ends the wait.
        QVERIFY(f.harness.waitFor([&] {
            f.harness.runFrame();
            return f.harness.find("docker_desktop_waiting_banner") == nullptr;
        }));
        // Just the progress dialog is left; a waiting dialog opened again would make this 2.
        QCOMPARE(f.harness.shell().dialogs().openCount(), 1);
        job.controller.close();
        f.harness.shell().dialogs().dismissAll();
        f.harness.runFrame();
    }

    void missingToolsDialogIsReadAloud() {
        // What the user decides on (why, and which tools) is on the accessibility tree, not only
        // drawn: a screen reader reads the body as the dialog's description and each tool.
        ScreensFixture f(ScreenHarness::Options{});
        QVERIFY(f.harness.show(QStringLiteral("/")));
        auto* missing = new MissingDevToolsDialogController;
        missing->body = QStringLiteral("Polarstern needs these tools.");
        missing->installLabel = QStringLiteral("Open dev setup");
        // Both tools share one note, so the names alone tell the rows apart in the comparison
        // below.
        missing->setRows({{QStringLiteral("Flutter"), QStringLiteral("Plugin fehlt")},
                          {QStringLiteral("Java"), QStringLiteral("Plugin fehlt")}});
        present(f, QString(MissingDevToolsDialogController::view), missing);
        QVERIFY(f.harness.find("missing_dev_tools_dialog"));
        QAccessibleInterface* dialog =
            QAccessible::queryAccessibleInterface(f.harness.find("missing_dev_tools_dialog"));
        QVERIFY(dialog);
        QCOMPARE(dialog->role(), QAccessible::Dialog);
        // The body is expected as the description of the dialog itself, not merely somewhere on
        // the tree.
        QCOMPARE(dialog->text(QAccessible::Description), missing->body);
        QList<QAccessibleInterface*> nodes;
        // Collecting starts at the dialog and not at the window, so list items of the view beneath
        // cannot get in.
        collectAccessible(dialog, nodes);
        QStringList tools;
        // Buttons and plain texts are passed over. Name and description are joined, so "Flutter"
        // with "Plugin fehlt" becomes "Flutter: Plugin fehlt" and a note on the wrong tool would
        // show.
        for (QAccessibleInterface* node : nodes)
            if (node->role() == QAccessible::ListItem)
                tools << node->text(QAccessible::Name) + QStringLiteral(": ") +
                             node->text(QAccessible::Description);
        // Compares the whole list, so a missing, doubled or reordered tool fails. The extra
        // parentheses keep the macro from splitting the braces at their comma.
        QCOMPARE(tools, (QStringList{QStringLiteral("Flutter: Plugin fehlt"),
                                     QStringLiteral("Java: Plugin fehlt")}));
        f.harness.shell().dialogs().dismissAll();
        f.harness.runFrame();
    }
};

// Supplies main() with the application object and runs the class's slots. The moc file is included
// after it because a class with Q_OBJECT defined in a .cpp file needs its generated code in the
// same unit.
QTEST_MAIN(MainWindowFlowViewsTest)
#include "test_main_window_flow_views.moc"
