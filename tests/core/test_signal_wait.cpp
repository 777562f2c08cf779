// Awaiting a signal: the value of the emission the waiter takes, none past the limit or once the
// sender is gone, and no stale delivery after the waiter has moved on (run under ASan).
#include "support/async_test.h"
#include "system/signal_wait.h"

#include <QPointer>
#include <QtTest>

using namespace std::chrono_literals;

namespace {

class Emitter : public QObject {
    Q_OBJECT
public:
    void emitTwice(int first, int second) {
        Q_EMIT valueChanged(first);
        Q_EMIT valueChanged(second);
    }
    void queueTwice(int first, int second) {
        QMetaObject::invokeMethod(
            this, [this, first] { Q_EMIT valueChanged(first); }, Qt::QueuedConnection);
        QMetaObject::invokeMethod(
            this, [this, second] { Q_EMIT valueChanged(second); }, Qt::QueuedConnection);
    }
Q_SIGNALS:
    void valueChanged(int value);
    void pinged();
    void pair(QString name, int count);
};

// Waits `rounds` times in a loop, as a status watcher does, recording what each wait answered.
QCoro::Task<> waitInALoop(Emitter* emitter, int rounds, QList<std::optional<int>>* seen) {
    for (int round = 0; round < rounds; ++round)
        seen->append(co_await awaitSignal(emitter, &Emitter::valueChanged, 2s));
}

} // namespace

class SignalWaitTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Two emissions before the waiter runs: the first wakes it, the second finds no waiter of
    // the past wait (no freed memory touched) and is not mistaken for the next one.
    void repeatedEmissionsReachNoFinishedWait_data() {
        QTest::addColumn<bool>("queued");
        // clang-format off
        QTest::newRow("in one call") << false;
        QTest::newRow("queued in one turn") << true;
        // clang-format on
    }
    void repeatedEmissionsReachNoFinishedWait() {
        QFETCH(bool, queued);
        Emitter emitter;
        QList<std::optional<int>> seen;
        auto waiting = waitInALoop(&emitter, 2, &seen);
        if (queued)
            emitter.queueTwice(1, 2);
        else
            emitter.emitTwice(1, 2);
        QTRY_COMPARE_WITH_TIMEOUT(seen.size(), 1, scaledMs(5000));
        QCOMPARE(seen.first(), std::optional<int>(1));
        spinFor(50ms);
        QCOMPARE(seen.size(), 1);
        emitter.emitTwice(3, 4);
        QTRY_COMPARE_WITH_TIMEOUT(seen.size(), 2, scaledMs(5000));
        QCOMPARE(seen.last(), std::optional<int>(3));
        QVERIFY(waiting.isReady());
        spinFor(50ms);
    }

    void resumesOnlyAfterTheEmittingCallReturned() {
        Emitter emitter;
        bool resumed = false;
        auto waiting = [](Emitter* emitter, bool* resumed) -> QCoro::Task<> {
            co_await awaitSignal(emitter, &Emitter::pinged, 2s);
            *resumed = true;
        }(&emitter, &resumed);
        Q_EMIT emitter.pinged();
        QVERIFY(!resumed);
        QTRY_VERIFY_WITH_TIMEOUT(resumed, scaledMs(5000));
        QVERIFY(waiting.isReady());
    }

    void acceptChoosesTheEmissionAndValuesAreCopied() {
        Emitter emitter;
        std::optional<std::tuple<QString, int>> answer;
        auto waiting = [](Emitter* emitter,
                          std::optional<std::tuple<QString, int>>* answer) -> QCoro::Task<> {
            auto onlyB = [](const QString& name, int) { return name == QLatin1String("b"); };
            *answer = co_await awaitSignal(emitter, &Emitter::pair, 2s, onlyB);
        }(&emitter, &answer);
        QString name = QStringLiteral("a");
        Q_EMIT emitter.pair(name, 1);
        name = QStringLiteral("b");
        Q_EMIT emitter.pair(name, 2);
        name = QStringLiteral("changed afterwards");
        Q_EMIT emitter.pair(QStringLiteral("b"), 3);
        QTRY_VERIFY_WITH_TIMEOUT(answer.has_value(), scaledMs(5000));
        QVERIFY(waiting.isReady());
        QCOMPARE(std::get<0>(*answer), QStringLiteral("b"));
        QCOMPARE(std::get<1>(*answer), 2);
    }

    // None when the limit passes or the sender goes away; an emission queued just before the
    // limit arrives after the waiter has gone and touches nothing.
    void limitAndSenderGoneAnswerNone() {
        Emitter emitter;
        QElapsedTimer clock;
        clock.start();
        const auto late = awaitTask(awaitSignal(&emitter, &Emitter::valueChanged, 30ms));
        QVERIFY(!late.has_value());
        QVERIFY(clock.elapsed() >= 25);

        auto* doomed = new Emitter;
        std::optional<int> answer = 7;
        bool done = false;
        auto waiting = [](Emitter* doomed, std::optional<int>* answer, bool* done) -> QCoro::Task<> {
            *answer = co_await awaitSignal(doomed, &Emitter::valueChanged, 5s);
            *done = true;
        }(doomed, &answer, &done);
        doomed->deleteLater();
        QTRY_VERIFY_WITH_TIMEOUT(done, scaledMs(5000));
        QVERIFY(waiting.isReady());
        QVERIFY(!answer.has_value());

        const auto none = awaitTask(awaitSignal(static_cast<Emitter*>(nullptr), &Emitter::valueChanged, 1s));
        QVERIFY(!none.has_value());

        auto raced = [](Emitter* emitter) -> QCoro::Task<std::optional<int>> {
            const auto value = co_await awaitSignal(emitter, &Emitter::valueChanged, 20ms);
            co_return value;
        }(&emitter);
        QTimer::singleShot(19ms, &emitter, [&emitter] { emitter.queueTwice(5, 6); });
        awaitTask(std::move(raced));
        spinFor(50ms);
    }
};

QTEST_MAIN(SignalWaitTest)
#include "test_signal_wait.moc"
