// Work started from the UI with startGuarded: it runs at once, a failure it leaves unhandled is
// logged and told in the message bar, and an owner that goes away mid-work ends what follows.
#include "core/fk_logger.h"
#include "core/service_locator.h"
#include "models/backend_request_exception.h"
#include "shell/guarded_task.h"
#include "support/manual_frame_scheduler.h"
#include "support/recording_url_opener.h"
#include "support/scripted_dialog_presenter.h"
#include "support/test_time.h"
#include "system/signal_wait.h"

#include <QtTest>
#include <memory>

using namespace std::chrono_literals;

namespace {

// What the work waits for; the test opens it.
class Gate : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void opened();
};

enum class Failure { none, plain, backend, withCredentials };
enum class Moment { beforeWait, afterWait };

struct Shell {
    RecordingUrlOpener opener;
    std::unique_ptr<UiShell> shell = std::make_unique<UiShell>(
        std::make_unique<ManualFrameScheduler>(), std::make_unique<ScriptedDialogPresenter>(), opener, di());
    MessageBarHost& bar() { return shell->messageBars(); }
};

struct Log {
    QList<LogRecord> errors;
    Log() {
        FkLogger::setListener([this](const LogRecord& record) {
            if (record.level == LogLevel::error)
                errors.append(record);
        });
    }
    ~Log() { FkLogger::setListener({}); }
};

[[noreturn]] void fail(Failure failure) {
    switch (failure) {
    case Failure::backend:
        throw BackendRequestException(QStringLiteral("The organization is archived"), 409);
    case Failure::withCredentials:
        throw std::runtime_error("clone of https://dev:s3cret-pass@gitlab.example.test/a.git refused");
    default:
        throw std::runtime_error("disk full");
    }
}

} // namespace

Q_DECLARE_METATYPE(Failure)
Q_DECLARE_METATYPE(Moment)

class GuardedTaskTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void outcomeOfTheWork_data() {
        QTest::addColumn<Failure>("failure");
        QTest::addColumn<Moment>("moment");
        QTest::addColumn<bool>("ownerLeaves");
        QTest::addColumn<QString>("shown");

        // clang-format off
        QTest::newRow("completes") << Failure::none << Moment::afterWait << false << QString();
        QTest::newRow("throws at once") << Failure::plain << Moment::beforeWait << false << "disk full";
        QTest::newRow("throws after a wait") << Failure::plain << Moment::afterWait << false << "disk full";
        QTest::newRow("backend's message")
            << Failure::backend << Moment::afterWait << false << "The organization is archived";
        QTest::newRow("credentials masked")
            << Failure::withCredentials << Moment::afterWait << false
            << "clone of https://dev:[redacted]@gitlab.example.test/a.git refused";
        QTest::newRow("owner leaves, then it throws")
            << Failure::plain << Moment::afterWait << true << QString();
        // clang-format on
    }
    void outcomeOfTheWork() {
        QFETCH(Failure, failure);
        QFETCH(Moment, moment);
        QFETCH(bool, ownerLeaves);
        QFETCH(QString, shown);

        Shell shell;
        Log log;
        Gate gate;
        auto owner = std::make_unique<QObject>();
        auto progress = std::make_shared<QStringList>();
        // The captures are used after the wait: the helper must keep the lambda alive that long.
        const QString label = QStringLiteral("step");
        startGuarded(owner.get(), *shell.shell, QStringLiteral("Saving the settings"),
                     [progress, label, failure, moment, &gate](QPointer<QObject> self) -> QCoro::Task<> {
                         progress->append(label + " started");
                         if (failure != Failure::none && moment == Moment::beforeWait)
                             fail(failure);
                         co_await awaitSignal(&gate, &Gate::opened, 5s);
                         if (!self)
                             co_return;
                         progress->append(label + " finished");
                         if (failure != Failure::none)
                             fail(failure);
                     });
        // Started at once, before the event loop turns.
        QVERIFY(progress->contains("step started"));

        if (ownerLeaves)
            owner.reset();
        if (moment == Moment::afterWait) {
            QVERIFY(!shell.bar().isShowing());
            Q_EMIT gate.opened();
            if (!ownerLeaves)
                QVERIFY(waitFor([&] { return progress->contains("step finished"); }));
        }
        drainEvents();

        QCOMPARE(progress->contains("step finished"), !ownerLeaves && moment == Moment::afterWait);
        QCOMPARE(shell.bar().isShowing(), !shown.isEmpty());
        QCOMPARE(shell.bar().text(), shown);
        // The owner left: the work stopped at its check, and nothing failed.
        const bool logged = failure != Failure::none && !ownerLeaves;
        QCOMPARE(log.errors.size(), logged ? 1 : 0);
        if (logged) {
            QCOMPARE(log.errors.first().message, QStringLiteral("Saving the settings failed"));
            QCOMPARE(log.errors.first().errorText, shown);
            QVERIFY(!log.errors.first().errorText.contains("s3cret"));
        }
    }

    void anOwnerAlreadyGoneStartsNothing() {
        Shell shell;
        bool called = false;
        QPointer<QObject> gone;
        startGuarded(static_cast<QObject*>(gone.data()), *shell.shell, QStringLiteral("Reloading"),
                     [&called]() -> QCoro::Task<> {
                         called = true;
                         co_return;
                     });
        QVERIFY(!called);
    }

    void aFailureAfterTheOwnerLeftIsLoggedButNotShown() {
        Shell shell;
        Log log;
        Gate gate;
        auto owner = std::make_unique<QObject>();
        // Work that does not check its owner: the helper still keeps the bar out of it.
        startGuarded(owner.get(), *shell.shell, QStringLiteral("Signing out"), [&gate]() -> QCoro::Task<> {
            co_await awaitSignal(&gate, &Gate::opened, 5s);
            throw std::runtime_error("gone");
        });
        owner.reset();
        Q_EMIT gate.opened();
        QVERIFY(waitFor([&] { return !log.errors.isEmpty(); }));
        QCOMPARE(log.errors.first().message, QStringLiteral("Signing out failed"));
        drainEvents();
        QVERIFY(!shell.bar().isShowing());
    }

    // Work nobody waits for, without a message bar: it runs past its start to its end, and what
    // escapes it is logged with secrets masked.
    void workWithoutABarRunsOnAndLogsItsFailure_data() {
        QTest::addColumn<bool>("withOwner");
        // clang-format off
        QTest::newRow("startGuarded, owner only") << true;
        QTest::newRow("runInBackground") << false;
        // clang-format on
    }
    void workWithoutABarRunsOnAndLogsItsFailure() {
        QFETCH(bool, withOwner);
        Log log;
        Gate gate;
        QObject owner;
        auto reached = std::make_shared<bool>(false);
        auto work = [&gate, reached]() -> QCoro::Task<> {
            co_await awaitSignal(&gate, &Gate::opened, 5s);
            *reached = true;
            fail(Failure::withCredentials);
        };
        if (withOwner)
            startGuarded(&owner, QStringLiteral("[Clone] Cloning"), work);
        else
            runInBackground(QStringLiteral("[Clone] Cloning"), work());
        QVERIFY(!*reached);
        Q_EMIT gate.opened();
        QVERIFY(waitFor([&] { return !log.errors.isEmpty(); }));
        QVERIFY(*reached);
        QCOMPARE(log.errors.first().message, QStringLiteral("[Clone] Cloning failed"));
        QCOMPARE(log.errors.first().errorText,
                 QStringLiteral("clone of https://dev:[redacted]@gitlab.example.test/a.git refused"));
    }
};

QTEST_MAIN(GuardedTaskTest)
#include "test_guarded_task.moc"
