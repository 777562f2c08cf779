/*
 * Drives a ToolInstallQueueService with hand-scripted sessions and checks the task states, logs,
 * notifications and failure reports that follow. A test enqueues the factory of a ScriptedJob; the
 * queue calls it when the job's turn comes, and the test then pushes events through the job's
 * controller and closes it. Stream events and published notifications arrive on the event loop, so
 * what follows from them is polled with the QTRY macros or read after `settle`. Time comes from a
 * ManualClock that a test advances itself.
 */
#include "services/install/install_session_run.h"
#include "services/install/tool_install_queue_service.h"
#include "support/async_test.h"
#include "support/manual_clock.h"

#include <QCoroTimer>
#include <QSignalSpy>
#include <QtTest>

using namespace std::chrono_literals;

namespace {
using State = DeveloperToolInstallState;
using Status = ToolInstallTaskStatus;
using TaskPtr = ToolInstallQueueService::TaskPtr;

// The executable is the key the queue dedupes by. The name is upper-cased, so tool("git") is named
// "GIT" and stays distinct from the title "Git" that a test hands to enqueue.
DeveloperToolStatus tool(const QString& executable) {
    DeveloperToolStatus status;
    status.name = executable.toUpper();
    status.executable = executable;
    return status;
}

// A job whose session the test drives by hand: events go in through `add`, `end` closes it.
struct ScriptedJob {
    EventStream<ToolInstallProgress>::Controller controller;
    // Counts factory calls, so 0 shows that the queue skipped or deduplicated the job instead of
    // starting it.
    int created = 0;
    int cancelRequests = 0;
    // Read when the factory runs, not when it is made, so it has to be set before the job starts.
    bool cancellable = true;

    // Both lambdas work on this object, not on a copy, which is how the test sees the counters
    // change. The factory hands out the same controller's stream on each call, so one ScriptedJob
    // can back one started session.
    ToolInstallTask::SessionFactory factory() {
        return [this] {
            ++created;
            ToolInstallSession::CancelRequest cancel;
            // A cancel request left empty is what makes the session report that it cannot be
            // cancelled.
            if (cancellable)
                cancel = [this] {
                    // The session contract: repeats and requests after the end are ignored.
                    if (controller.isClosed())
                        return;
                    // Counts the requests that got past the closed check. The cancelled event has
                    // to be added before the close, because a closed controller drops further
                    // events.
                    ++cancelRequests;
                    add(State::cancelled, "Installation abgebrochen.");
                    controller.close();
                };
            return ToolInstallSession(controller.stream(), cancel);
        };
    }
    // The braces fill message, state, steps and action tag in that order; the step list stays
    // empty here.
    void add(State state, const QString& message, std::optional<QString> tag = std::nullopt) {
        controller.add({message, state, {}, tag});
    }
    void end() { controller.close(); }
};

// Records the jobs the queue reports as failed.
class RecordingReporter final : public InstallFailureReporter {
public:
    QList<TaskPtr> reported;
    // Finishes without suspending, so reporting adds no delay of its own to the queue's loop.
    QCoro::Task<> reportInstallFailure(TaskPtr task) override {
        reported.append(task);
        co_return;
    }
};

// Drops state and time, so that a whole log can be compared in one go.
QStringList messages(const ToolInstallTask& task) {
    QStringList result;
    for (const auto& entry : task.log())
        result.append(entry.message);
    return result;
}

// Lets the queue's loop and the streams' queued deliveries run.
void settle() { drainEvents(); }
} // namespace

class InstallQueueTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this after each test function and each data row.
    void cleanup() {
        // What a test's sessions still deliver after its queue is gone.
        drainEvents();
    }

    void anIdleQueueStartsTheJobInsideEnqueue() {
        ManualClock clock;
        ToolInstallQueueService queue(clock);
        ScriptedJob job;
        QSignalSpy changes(&queue, &ToolInstallQueueService::changed);
        // Nothing turns the event loop between this call and the checks below, so status, start
        // time and the factory call must all be settled inside enqueue.
        const auto task = queue.enqueue("Git", job.factory(), tool("git"));
        QCOMPARE(task->status(), Status::running);
        QCOMPARE(task->startedAt(), clock.now());
        QCOMPARE(job.created, 1);
        QVERIFY(!task->lastMessage());
        // A lower bound: the exact number of notifications is left open.
        QVERIFY(changes.count() >= 2);
        QCOMPARE(queue.activeCount(), 1);

        // Moved on after the start, so the log entry and finishedAt must carry a time 1500 later
        // than startedAt.
        clock.advance(1500);
        job.add(State::running, "Starte: Git installieren");
        job.add(State::success, "Installation abgeschlossen.");
        job.end();
        QTRY_COMPARE_WITH_TIMEOUT(task->status(), Status::success, scaledMs(2000));
        QCOMPARE(messages(*task), (QStringList{"Starte: Git installieren", "Installation abgeschlossen."}));
        QCOMPARE(task->log().last().state, State::success);
        QCOMPARE(task->log().last().time, clock.now());
        QCOMPARE(task->finishedAt(), clock.now());
        QCOMPARE(task->lastMessage(), QString("Installation abgeschlossen."));
        // A finished task refuses the request and says so with false.
        QVERIFY(!task->cancel());
        QCOMPARE(queue.activeCount(), 0);
    }

    void jobsRunOneAtATimeInOrderAndDedupeByTool() {
        ManualClock clock;
        RecordingReporter reporter;
        // The reporter is passed as a pointer and declared before the queue, so it is destroyed
        // after it. Leaving the argument out gives a queue without a reporter.
        ToolInstallQueueService queue(clock, &reporter);
        ScriptedJob first, second, third, duplicate;
        const auto a = queue.enqueue("A", first.factory(), tool("a"));
        const auto b = queue.enqueue("B", second.factory(), tool("b"));
        const auto c = queue.enqueue("C", third.factory(), tool("c"));
        // Same tool while queued or running: the existing job, whatever the request.
        QCOMPARE(queue.enqueue("B again", duplicate.factory(), tool("b"), true), b);
        QCOMPARE(queue.enqueue("A removal", duplicate.factory(), tool("a"), true), a);
        // The repeated request asked for a removal through its last argument, yet the existing job
        // keeps its own kind.
        QVERIFY(!a->uninstall());
        QCOMPARE(queue.tasks().size(), 3);
        // Both repeated requests brought this job's factory, and neither ran it.
        QCOMPARE(duplicate.created, 0);
        QCOMPARE(queue.activeTaskFor("b"), b);

        // Cancelled while queued: skipped, published at once, never started, no failure report.
        QList<TaskPtr> finished;
        // Connected before the cancel, because a listener hears only what is published after it
        // connected.
        queue.onTaskFinished(this, [&finished](TaskPtr task) { finished.append(task); });
        queue.cancel(b);
        QCOMPARE(b->status(), Status::cancelled);
        QVERIFY(b->finishedAt());
        QVERIFY(!b->startedAt());
        QVERIFY(finished.isEmpty()); // delivered on the event loop, not inside the call
        QTRY_COMPARE_WITH_TIMEOUT(finished, QList<TaskPtr>{b}, scaledMs(2000));

        // Cancelling a queued job frees no slot: the first job still runs and the third still
        // waits.
        QCOMPARE(a->status(), Status::running);
        QCOMPARE(c->status(), Status::queued);
        first.add(State::success, "ok");
        first.end();
        QTRY_COMPARE_WITH_TIMEOUT(c->status(), Status::running, scaledMs(2000));
        // Checked once the third job runs: the queue has stepped over the second one without
        // creating its session.
        QCOMPARE(second.created, 0);
        QCOMPARE(a->status(), Status::success);
        third.add(State::failure, "kaputt");
        third.end();
        QTRY_COMPARE_WITH_TIMEOUT(c->status(), Status::failure, scaledMs(2000));
        // The order is that of finishing, not of enqueuing: b was cancelled while a was still
        // running.
        QTRY_COMPARE_WITH_TIMEOUT(finished, (QList<TaskPtr>{b, a, c}), scaledMs(2000));
        // Of the three endings, cancelled, success and failure, only the failure reaches the
        // reporter.
        QCOMPARE(reporter.reported, QList<TaskPtr>{c});
        QVERIFY(queue.hasFailedTasks());

        // A finished tool gets a new job.
        ScriptedJob again;
        // Deduplication looks at unfinished jobs. The first job for "a" is done, so this is a
        // separate task, and it starts inside the call because the queue is idle again.
        const auto newA = queue.enqueue("A", again.factory(), tool("a"));
        QVERIFY(newA != a);
        QCOMPARE(newA->status(), Status::running);
    }

    void outcomesFollowTheLastFinalEvent_data() {
        QTest::addColumn<QList<ToolInstallProgress>>("events");
        QTest::addColumn<bool>("streamError");
        QTest::addColumn<int>("expected");
        QTest::addColumn<bool>("hookCalled");
        // The one state here that does not settle an outcome. The last final event counts, so
        // success followed by this line still ends as success.
        const ToolInstallProgress running{"Zeile", State::running, {}, {}};
        const ToolInstallProgress success{"fertig", State::success, {}, {}};
        const ToolInstallProgress failure{"kaputt", State::failure, {}, {}};
        const ToolInstallProgress cancelled{"abgebrochen", State::cancelled, {}, {}};
        // clang-format off
        QTest::newRow("success then a late line")
            << QList{success, running} << false << int(Status::success) << false;
        // A stream that closes normally without a final event counts as a failure and is reported
        // as one.
        QTest::newRow("running lines only")
            << QList{running, running} << false << int(Status::failure) << true;
        QTest::newRow("failure") << QList{running, failure} << false << int(Status::failure) << true;
        QTest::newRow("cancelled") << QList{running, cancelled} << false << int(Status::cancelled) << false;
        // An error at the end of the stream outweighs a success that was already delivered.
        QTest::newRow("error after success") << QList{success} << true << int(Status::failure) << true;
        // clang-format on
    }

    void outcomesFollowTheLastFinalEvent() {
        QFETCH(QList<ToolInstallProgress>, events);
        QFETCH(bool, streamError);
        QFETCH(int, expected);
        QFETCH(bool, hookCalled);
        ManualClock clock;
        RecordingReporter reporter;
        ToolInstallQueueService queue(clock, &reporter);
        ScriptedJob job;
        const auto task = queue.enqueue("X", job.factory(), tool("x"));
        // The events and the close are produced before the event loop turns, so the queue has to
        // work through a buffered sequence.
        for (const auto& event : events)
            job.controller.add(event);
        // A null exception pointer is a normal end. The error text carries a token so that the
        // check below can see it masked: "Bearer abc123" must reach the task as "Bearer
        // [redacted]".
        job.controller.close(streamError
                                 ? std::make_exception_ptr(std::runtime_error("Leitung weg: Bearer abc123"))
                                 : nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(task->isFinished(), scaledMs(2000));
        QCOMPARE(int(task->status()), expected);
        // Read without further waiting once the task is finished, so the reporter must have been
        // called by then.
        QCOMPARE(reporter.reported.size(), hookCalled ? 1 : 0);
        // Only the stream error makes the queue write a line of its own, after the session's
        // "fertig". In the other rows the log holds just the session's events, even where the
        // queue decides on failure itself.
        if (streamError)
            QCOMPARE(task->lastMessage(),
                     QString("Installation fehlgeschlagen: Leitung weg: Bearer [redacted]"));
        else
            QCOMPARE(task->log().size(), events.size());
    }

    void aThrowingFactoryFailsTheJobAndTheQueueGoesOn() {
        ManualClock clock;
        ToolInstallQueueService queue(clock);
        const auto broken = queue.enqueue(
            "Kaputt", []() -> ToolInstallSession { throw std::runtime_error("keine Sitzung"); },
            tool("broken"));
        ScriptedJob next;
        const auto task = queue.enqueue("Next", next.factory(), tool("next"));
        // No event loop turn has passed since enqueue, so the exception was caught and turned into
        // a failure inside that call.
        QCOMPARE(broken->status(), Status::failure);
        QCOMPARE(messages(*broken), QStringList{"Installation fehlgeschlagen: keine Sitzung"});
        QCOMPARE(broken->log().first().state, State::failure);
        // Waited for, since the queue may need a turn of the loop to move on from the broken job.
        QTRY_COMPARE_WITH_TIMEOUT(task->status(), Status::running, scaledMs(2000));
        // Ends without a final event, which makes this job a failure as well.
        next.end();
        QTRY_COMPARE_WITH_TIMEOUT(task->status(), Status::failure, scaledMs(2000));
    }

    void cancelRemoveAndClear() {
        ManualClock clock;
        ToolInstallQueueService queue(clock);
        ScriptedJob running, locked, waiting;
        // Has to happen before the job starts, when the factory reads the flag.
        locked.cancellable = false;
        const auto task = queue.enqueue("R", running.factory(), tool("r"));
        const auto queued = queue.enqueue("W", waiting.factory(), tool("w"));
        QVERIFY(task->canCancel());

        // Neither remove nor clearFinished touches an unfinished task, whether running or queued,
        // so both stay in the list.
        queue.remove(task);
        QCOMPARE(queue.tasks().size(), 2);
        queue.clearFinished();
        QCOMPARE(queue.tasks(), (QList<TaskPtr>{task, queued}));

        queue.cancel(task);
        // Comes before the event loop has delivered the session's cancelled event. The count of 1
        // below shows that the repeat changes nothing.
        queue.cancel(task);
        QTRY_COMPARE_WITH_TIMEOUT(task->status(), Status::cancelled, scaledMs(2000));
        QCOMPARE(running.cancelRequests, 1);
        QCOMPARE(task->lastMessage(), QString("Installation abgebrochen."));
        queue.cancel(task); // finished: nothing
        QCOMPARE(running.cancelRequests, 1);

        // A running session without a cancel cannot be stopped.
        QTRY_COMPARE_WITH_TIMEOUT(queued->status(), Status::running, scaledMs(2000));
        // Queued behind the "W" job, which is why that one is brought to success next.
        const auto extension = queue.enqueue("E", locked.factory(), tool("e"));
        waiting.add(State::success, "ok");
        waiting.end();
        QTRY_COMPARE_WITH_TIMEOUT(extension->status(), Status::running, scaledMs(2000));
        QVERIFY(!extension->canCancel());
        queue.cancel(extension);
        // Gives a cancel that was wrongly accepted the time to show up before the status is
        // checked.
        settle();
        QCOMPARE(extension->status(), Status::running);

        // Drops the cancelled and the successful task and keeps the one still running.
        queue.clearFinished();
        QCOMPARE(queue.tasks(), QList<TaskPtr>{extension});
        locked.add(State::success, "ok");
        locked.end();
        QTRY_VERIFY_WITH_TIMEOUT(extension->isFinished(), scaledMs(2000));
        queue.remove(extension);
        QVERIFY(queue.tasks().isEmpty());
    }

    // The queue lets its running job go in its destructor, without another turn of the event
    // loop (at shutdown there is none): a job whose session never ends is let go too.
    void aQueueThatGoesCancelsItsRunningJobAndLetsItGo_data() {
        QTest::addColumn<bool>("cancellable");
        // clang-format off
        QTest::addRow("cancellable") << true;
        QTest::addRow("not cancellable") << false;
        // clang-format on
    }
    void aQueueThatGoesCancelsItsRunningJobAndLetsItGo() {
        QFETCH(bool, cancellable);
        ManualClock clock;
        // Declared outside the inner block so that it outlives the queue, whose destructor calls
        // back into the job's cancel request.
        ScriptedJob job;
        job.cancellable = cancellable;
        // Owns nothing, so expired() shows that the queue, its coroutine and the stream callbacks
        // have all let the task go. For the same reason the result of enqueue is not kept in a
        // local TaskPtr.
        std::weak_ptr<ToolInstallTask> watched;
        QList<TaskPtr> published;
        {
            ToolInstallQueueService queue(clock);
            // Direct, so that it would also hear what the destructor published.
            QObject::connect(&queue, &ToolInstallQueueService::taskFinished,
                             [&published](TaskPtr task) { published.append(task); });
            watched = queue.enqueue("Git", job.factory(), tool("git"));
            // Shares the first job's ScriptedJob, so a start of this one would raise `created` to
            // 2.
            queue.enqueue("Node", job.factory(), tool("node"));
            job.add(State::running, "Lade…");
            // Delivers the line, so that the queue is destroyed in the middle of a running stream.
            settle();
        }
        // Checked before the event loop turns again: the request was made by the destructor
        // itself.
        QCOMPARE(job.cancelRequests, cancellable ? 1 : 0);
        QVERIFY(watched.expired());
        // The job queued behind it never starts.
        QCOMPARE(job.created, 1);
        // What is still pending after the queue is gone must neither publish a task nor start the
        // second job.
        settle();
        QVERIFY(published.isEmpty());
        QCOMPARE(job.created, 1);
    }

    void actionTagsReachTheUserActionChannel() {
        ManualClock clock;
        ToolInstallQueueService queue(clock);
        ScriptedJob job;
        QList<TaskPtr> published;
        queue.onUserActionRequired(this, [&published](TaskPtr task) { published.append(task); });
        const auto task = queue.enqueue("Docker", job.factory(), tool("docker"));
        job.add(State::running, "Zeile");
        // The tag is what triggers the notification. The untagged line before it publishes
        // nothing, so the list holds the task exactly once.
        job.add(State::running, "Bitte bestätigen", ToolInstallProgress::kDockerDesktopConfirmTag);
        QTRY_COMPARE_WITH_TIMEOUT(published, QList<TaskPtr>{task}, scaledMs(2000));
        QCOMPARE(task->actionTag(), ToolInstallProgress::kDockerDesktopConfirmTag);
        job.add(State::success, "fertig");
        job.end();
        QTRY_VERIFY_WITH_TIMEOUT(task->isFinished(), scaledMs(2000));
        // The tag stands while the action is pending and is cleared when the task finishes.
        QVERIFY(!task->actionTag());
        QCOMPARE(published.size(), 1);
    }

    void aListenerGetsOnlyWhatIsPublishedAfterItConnected() {
        ManualClock clock;
        ToolInstallQueueService queue(clock);
        ScriptedJob job;
        const auto task = queue.enqueue("A", job.factory(), tool("a"));
        job.add(State::success, "ok");
        job.end();
        QTRY_VERIFY_WITH_TIMEOUT(task->isFinished(), scaledMs(2000));
        // The finished status can be seen before its notification has been delivered; this lets
        // that notification pass before the listener connects.
        settle();
        int late = 0;
        queue.onTaskFinished(this, [&late](TaskPtr) { ++late; });
        settle();
        QCOMPARE(late, 0);
    }

    void debugReportPathIsAttachedOnce() {
        // Built without a queue and with an empty session factory, which is enough because the
        // task is never started.
        ToolInstallTask task(tool("git"), "Git", {}, false);
        QSignalSpy changed(&task, &ToolInstallTask::changed);
        task.attachDebugReport("/tmp/a.txt");
        // The same path again changes nothing and so emits no second signal.
        task.attachDebugReport("/tmp/a.txt");
        QCOMPARE(changed.count(), 1);
        QCOMPARE(task.debugReportPath(), QString("/tmp/a.txt"));
        QCOMPARE(textForm(Status::cancelled), QString("ToolInstallTaskStatus.cancelled"));
    }
};

// Provides a core application without a GUI, and with it the event loop these tests need. The moc
// include below is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(InstallQueueTest)
#include "test_install_queue.moc"
