/*
 * Checks EventStream, which buffers events and delivers them on the event loop, and
 * InstallSessionRun, which runs a coroutine body and turns its reports, finish, cancellation and
 * errors into such a stream. The bodies suspend on short timers, so they advance only while a test
 * spins the event loop. Tests read a session either by listening to its progress or through
 * ToolInstallSession::outcome, which reduces the stream to one final state. A stream takes a
 * single listener, so a test uses one of the two ways per session.
 */
#include "models/tool_install_session.h"
#include "services/install/install_session_run.h"
#include "support/async_test.h"

#include <QCoroTimer>
#include <QTimer>
#include <QtTest>

using namespace std::chrono_literals;

namespace {
using State = DeveloperToolInstallState;

// Suspends the calling coroutine without blocking the event loop. The timer lives in the coroutine
// frame and so survives the suspension.
QCoro::Task<> sleep(std::chrono::milliseconds duration) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(duration);
    co_await timer;
}

// A run that reports `steps` lines one timer tick apart, then succeeds, unless cancelled.
InstallSessionRun::Body steppedRun(int steps, int* completedSteps = nullptr) {
    // `steps` and `completedSteps` live in the lambda object, not in the coroutine frame, so the
    // body must stay alive until its coroutine has ended. The run is a by-value parameter and is
    // held by the frame.
    return [steps, completedSteps](std::shared_ptr<InstallSessionRun> run) -> QCoro::Task<> {
        for (int i = 1; i <= steps; ++i) {
            run->report(QStringLiteral("Schritt %1").arg(i));
            co_await sleep(20ms);
            // Counted after the sleep. With three steps, a count of 3 means the last sleep is
            // over, and finish follows without another suspension.
            if (completedSteps)
                ++*completedSteps;
            // Closes without a final line of its own, because the cancelled event comes from the
            // text given to start. A cancel is noticed at the end of the current 20 ms sleep.
            if (run->isCancelled()) {
                run->close();
                co_return;
            }
        }
        run->finish(State::success, QStringLiteral("Fertig."));
    };
}

struct Recorded {
    QList<ToolInstallProgress> events;
    bool ended = false;
};

// The callbacks keep a reference to `into`, so it has to live until the stream has ended. The end
// callback ignores its exception pointer: `ended` tells that the stream is over, not whether it
// failed.
void record(const ToolInstallSession& session, Recorded& into) {
    session.progress().listen([&into](const ToolInstallProgress& event) { into.events.append(event); },
                              [&into](std::exception_ptr) { into.ended = true; });
}

QStringList messages(const QList<ToolInstallProgress>& events) {
    QStringList result;
    for (const auto& event : events)
        result.append(event.message);
    return result;
}
} // namespace

class InstallSessionTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void workRunsBeforeAnyoneListensAndEventsAreKept() {
        int completed = 0;
        const auto session =
            InstallSessionRun::start(steppedRun(3, &completed), QStringLiteral("Abgebrochen."));
        // Nobody listens yet, so reaching 3 proves that the body advances on its own.
        QTRY_COMPARE_WITH_TIMEOUT(completed, 3, scaledMs(5000));
        Recorded recorded;
        record(session, recorded);
        QTRY_VERIFY_WITH_TIMEOUT(recorded.ended, scaledMs(5000));
        // The late listener gets all four events in their original order.
        QCOMPARE(messages(recorded.events), (QStringList{"Schritt 1", "Schritt 2", "Schritt 3", "Fertig."}));
        QCOMPARE(recorded.events.last().state, State::success);
        // A run that never sets steps or a tag leaves those fields empty in its events.
        for (const auto& event : recorded.events) {
            QVERIFY(event.steps.isEmpty());
            QVERIFY(!event.actionTag);
            QVERIFY(!event.needsDockerDesktopConfirmation());
        }
    }

    void deliveryIsNeverInsideTheProducingCall() {
        EventStream<int>::Controller controller;
        QList<int> received;
        controller.stream().listen([&received](int value) { received.append(value); });
        controller.add(1);
        controller.add(2);
        // The loop has not turned since the two adds, so nothing may have arrived yet.
        QVERIFY(received.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(received, (QList<int>{1, 2}), scaledMs(2000));
        controller.close();
        // Adding to a closed controller is silently ignored. The short spin below gives a stray 3
        // the chance to arrive.
        controller.add(3);
        spinFor(20ms);
        QCOMPARE(received, (QList<int>{1, 2}));
    }

    void listenerNeedNotKeepTheStream() {
        // The listener keeps only its callbacks; the producer has finished and dropped its side
        // before anything was delivered.
        QList<int> received;
        bool ended = false;
        {
            // Destroyed at the end of the block, before the event loop turns. The pending events
            // must therefore be kept alive by something other than the controller and the
            // temporary stream.
            EventStream<int>::Controller controller;
            controller.stream().listen([&received](int value) { received.append(value); },
                                       [&ended](std::exception_ptr) { ended = true; });
            controller.add(1);
            controller.add(2);
            controller.close();
        }
        QTRY_VERIFY_WITH_TIMEOUT(ended, scaledMs(2000));
        QCOMPARE(received, (QList<int>{1, 2}));

        // The same with a session whose handle is a temporary: the final event still arrives.
        Recorded recorded;
        // The temporary session is gone after this statement, while the body still has two sleeps
        // of 20 ms ahead of it.
        record(InstallSessionRun::start(steppedRun(2), QStringLiteral("Abgebrochen.")), recorded);
        QTRY_VERIFY_WITH_TIMEOUT(recorded.ended, scaledMs(5000));
        QCOMPARE(messages(recorded.events), (QStringList{"Schritt 1", "Schritt 2", "Fertig."}));
    }

    void oneListenerOnly() {
        EventStream<int>::Controller controller;
        const auto stream = controller.stream();
        stream.listen([](int) {});
        // A copy refers to the same stream, so it is already taken and listening to it throws.
        const auto copy = stream;
        QVERIFY_THROWS_EXCEPTION(EventStream<int>::AlreadyListened, copy.listen([](int) {}));
    }

    void cancelIsReportedOnceAndStopsTheRun() {
        bool stopped = false;
        int stopCalls = 0;
        const auto session = InstallSessionRun::start(
            [&](std::shared_ptr<InstallSessionRun> run) -> QCoro::Task<> {
                // Called by the cancel request. It only sets a flag; the body itself has to see it
                // and leave its loop.
                run->setStopHandler([&] {
                    stopped = true;
                    ++stopCalls;
                });
                run->report("läuft");
                while (!stopped)
                    co_await sleep(10ms);
                // Cleared once there is nothing left to stop.
                run->setStopHandler({});
                // Comes after the cancel has been reported, so it must not replace that result or
                // add another event.
                run->finish(State::failure, "Schritt fehlgeschlagen");
            },
            QStringLiteral("Installation abgebrochen."));
        QVERIFY(session.canCancel());
        Recorded recorded;
        record(session, recorded);
        // Waits for the first line, so that the cancel lands in the middle of the run.
        QTRY_COMPARE_WITH_TIMEOUT(recorded.events.size(), 1, scaledMs(5000));
        session.requestCancel();
        // The repeat must neither call the stop handler nor report the cancellation a second time.
        session.requestCancel();
        QTRY_VERIFY_WITH_TIMEOUT(recorded.ended, scaledMs(5000));
        QCOMPARE(stopCalls, 1);
        QCOMPARE(messages(recorded.events), (QStringList{"läuft", "Installation abgebrochen."}));
        QCOMPARE(recorded.events.last().state, State::cancelled);
        session.requestCancel();
        // Longer than the body's 10 ms sleep, so it has left its loop and called finish by now;
        // that failure must not show up as a third event.
        spinFor(30ms);
        QCOMPARE(recorded.events.size(), 2);
    }

    void cancelAfterTheEndIsIgnored() {
        const auto session = InstallSessionRun::start(steppedRun(1), QStringLiteral("Abgebrochen."));
        // Here outcome is the stream's one listener, and awaitTask returns when the stream has
        // ended.
        QCOMPARE(awaitTask(ToolInstallSession::outcome(session)), State::success);
        session.requestCancel();
        // Nothing left to deliver, and no second listener was needed to prove it: the stream
        // is closed and the run gone.
        QVERIFY(session.progress().isClosed());
    }

    void sessionWithoutCancelHasNoCancel() {
        // The cancel text decides whether the session can be cancelled at all. With none, the
        // request below is ignored and the run goes on to success.
        const auto session = InstallSessionRun::start(steppedRun(1), std::nullopt);
        QVERIFY(!session.canCancel());
        session.requestCancel();
        QCOMPARE(awaitTask(ToolInstallSession::outcome(session)), State::success);
    }

    void outcomeFollowsTheLastFinalEvent() {
        EventStream<ToolInstallProgress>::Controller lateLine;
        lateLine.add({"ok", State::success, {}, {}});
        // Not a final state, so it leaves the success before it standing.
        lateLine.add({"late output", State::running, {}, {}});
        lateLine.close();
        QCOMPARE(awaitTask(ToolInstallSession::outcome({lateLine.stream(), {}})), State::success);

        // No final event at all: a normal close then still means failure.
        EventStream<ToolInstallProgress>::Controller runningOnly;
        runningOnly.add({"a", State::running, {}, {}});
        runningOnly.close();
        QCOMPARE(awaitTask(ToolInstallSession::outcome({runningOnly.stream(), {}})), State::failure);

        EventStream<ToolInstallProgress>::Controller withError;
        withError.add({"ok", State::success, {}, {}});
        // Ending with an error overrides the success already sent.
        withError.close(std::make_exception_ptr(std::runtime_error("broken")));
        QCOMPARE(awaitTask(ToolInstallSession::outcome({withError.stream(), {}})), State::failure);
    }

    void anEscapingErrorEndsTheStreamWithoutFinalEvent() {
        QList<ToolInstallProgress> seen;
        const auto session = InstallSessionRun::start(
            [](std::shared_ptr<InstallSessionRun> run) -> QCoro::Task<> {
                run->report("vorher");
                // Suspends first, so that the exception escapes from a resumed coroutine and not
                // from within the call to start.
                co_await sleep(5ms);
                throw std::runtime_error("unexpected");
            },
            QStringLiteral("Abgebrochen."));
        // The second argument sees each event on its way through, since a separate listener is not
        // possible beside outcome.
        const auto outcome = awaitTask(ToolInstallSession::outcome(
            session, [&seen](const ToolInstallProgress& event) { seen.append(event); }));
        QCOMPARE(outcome, State::failure);
        // The exception is not turned into an event: the caller sees "vorher" and the failure
        // outcome, but no line with the error text.
        QCOMPARE(messages(seen), QStringList{"vorher"});
    }

    void stepsTravelWithEveryEventIncludingCancel() {
        const auto session = InstallSessionRun::start(
            [](std::shared_ptr<InstallSessionRun> run) -> QCoro::Task<> {
                run->setSteps({{"load-repos", "Repositories laden", InstallProgressStepStatus::pending},
                               {"repo:g/a", "g/a", InstallProgressStepStatus::pending}});
                // Finds the step by its id and sends nothing by itself. The two reports make two
                // events, and the cancel below makes the third.
                run->setStepStatus("load-repos", InstallProgressStepStatus::running);
                run->report("Lade");
                run->setStepStatus("load-repos", InstallProgressStepStatus::done);
                run->report("Geladen");
                // Polls the run's own flag, the alternative to installing a stop handler.
                while (!run->isCancelled())
                    co_await sleep(10ms);
                run->finish(State::failure, "ignored after cancel");
            },
            QStringLiteral("Klonen abgebrochen."));
        QList<ToolInstallProgress> seen;
        // The cancel is requested from inside a delivery, with the second event. Its cancelled
        // event must still arrive as a separate third one.
        session.progress().listen([&](const ToolInstallProgress& event) {
            seen.append(event);
            if (seen.size() == 2)
                session.requestCancel();
        });
        QTRY_COMPARE_WITH_TIMEOUT(seen.size(), 3, scaledMs(5000));
        // Gives the body time to wake up and call finish, whose failure must be dropped after the
        // cancel.
        spinFor(50ms);
        QCOMPARE(seen.size(), 3);
        // Each event carries a copy of the steps as they were when it was reported. The body
        // marked the step done before this event was delivered, and it still says running.
        QCOMPARE(seen[0].steps[0].status, InstallProgressStepStatus::running);
        QCOMPARE(seen[1].steps[0].status, InstallProgressStepStatus::done);
        QCOMPARE(seen[2].state, State::cancelled);
        // The cancelled event repeats the last known list, including the second step that never
        // began.
        QCOMPARE(seen[2].steps.size(), 2);
        QCOMPARE(seen[2].steps[1].id, QString("repo:g/a"));
    }
};

// Runs the tests on a core application, whose event loop drives the timers and the queued
// deliveries.
QTEST_GUILESS_MAIN(InstallSessionTest)
#include "test_install_session.moc"
