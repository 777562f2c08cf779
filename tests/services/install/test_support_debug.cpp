#include "services/install/support_debug_service.h"
#include "services/install/tool_install_queue_service.h"
#include "support/async_test.h"
#include "support/manual_clock.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QtTest>

namespace {
using State = DeveloperToolInstallState;

class Captured final : public SupportDebugService::ErrorReporting {
public:
    QStringList exceptionMessages;
    QList<QStringList> installFailures; // message, report, executable

    QCoro::Task<> captureException(std::exception_ptr, QString message) override {
        exceptionMessages.append(message);
        co_return;
    }
    QCoro::Task<> captureInstallFailure(QString message, QString report, QString executable) override {
        installFailures.append({message, report, executable});
        co_return;
    }
};

SupportDebugService::Dependencies dependencies(const SystemPaths& paths, const Clock& clock,
                                               Captured& captured) {
    SupportDebugService::Dependencies deps;
    deps.paths = paths;
    deps.host.platform = HostPlatform::macos;
    deps.clock = &clock;
    deps.versionLabel = [] { return QStringLiteral("2.3.4-56"); };
    deps.osVersion = QStringLiteral("15.1");
    deps.localeName = QStringLiteral("de_DE");
    deps.errorReporting = &captured;
    return deps;
}

// Runs a job through the real queue: each line is logged at the clock's time, then `advanceMs`
// passes; the job fails at the end.
std::shared_ptr<ToolInstallTask> failedTask(ManualClock& clock, const QString& executable,
                                            const QList<QPair<QString, State>>& lines, qint64 advanceMs = 0) {
    auto queue = std::make_shared<ToolInstallQueueService>(clock);
    EventStream<ToolInstallProgress>::Controller controller;
    DeveloperToolStatus tool;
    tool.executable = executable;
    auto task = queue->enqueue(
        QStringLiteral("Git"), [controller] { return ToolInstallSession(controller.stream(), {}); }, tool);
    for (const auto& [message, state] : lines) {
        const auto before = task->log().size();
        controller.add({message, state, {}, std::nullopt});
        if (!waitFor([&] { return task->log().size() > before; }, 2000))
            QTest::qFail("the queue did not log the line", __FILE__, __LINE__);
        clock.advance(advanceMs);
    }
    controller.close();
    if (!waitFor([&] { return task->isFinished(); }, 2000))
        QTest::qFail("the queued task did not finish", __FILE__, __LINE__);
    return task;
}
} // namespace

class SupportDebugTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theReportReadsLetterForLetter() {
        TempHome home;
        ManualClock clock(QDateTime(QDate(2026, 3, 14), QTime(9, 30, 5, 120)));
        Captured captured;
        SupportDebugService service(dependencies(home.paths(), clock, captured));
        ManualClock jobClock(QDateTime(QDate(2026, 3, 14), QTime(9, 29, 0, 10)));
        const auto task =
            failedTask(jobClock, "git",
                       {{"Starte: Git installieren", State::running},
                        {"curl -H 'Authorization: token glpat-abcdefghijklmnop' x", State::running},
                        {"echo glpat-abcdefghijklmnop", State::running},
                        {"Fehlgeschlagen bei: Git installieren (Exit-Code 1)", State::failure}},
                       1490);
        QCOMPARE(service.buildDebugReport(*task),
                 QString("Wendmark – Zevurar Debug-Report\n" + QString(50, '=') +
                         "\n"
                         "Erstellt am: 2026-03-14T09:30:05.120\n"
                         "App-Version: 2.3.4-56\n"
                         "Betriebssystem: macos\n"
                         "OS-Version: 15.1\n"
                         "Locale: de_DE\n"
                         "\n"
                         "Tool: Git (git)\n"
                         "Status: failure\n"
                         "Gestartet: 2026-03-14T09:29:00.010\n"
                         "Beendet: 2026-03-14T09:29:05.970\n"
                         "\n"
                         "Installationsprotokoll:\n" +
                         QString(50, '-') +
                         "\n"
                         "[09:29:00.010] [running] Starte: Git installieren\n"
                         "[09:29:01.500] [running] curl -H 'Authorization: [redacted]' x\n"
                         "[09:29:02.990] [running] echo [redacted]\n"
                         "[09:29:04.480] [failure] Fehlgeschlagen bei: Git installieren (Exit-Code 1)\n"));

        // A job cancelled while queued never started and has no log.
        ToolInstallQueueService queue(jobClock);
        EventStream<ToolInstallProgress>::Controller running;
        DeveloperToolStatus busy, waiting;
        busy.executable = "busy";
        waiting.executable = "git";
        queue.enqueue(
            "Busy", [running] { return ToolInstallSession(running.stream(), {}); }, busy);
        const auto queued = queue.enqueue(
            "Git", [running] { return ToolInstallSession(running.stream(), {}); }, waiting);
        queue.cancel(queued);
        QVERIFY(service.buildDebugReport(*queued).endsWith(
            "Status: cancelled\nGestartet: -\nBeendet: 2026-03-14T09:29:05.970\n\nInstallationsprotokoll:\n" +
            QString(50, '-') + "\n"));
        running.close();
    }

    void aFailureIsWrittenAttachedAndReported() {
        TempHome home;
        ManualClock clock(QDateTime(QDate(2026, 3, 14), QTime(9, 30, 5, 120)));
        Captured captured;
        SupportDebugService service(dependencies(home.paths(), clock, captured));
        const QString longLine(30000, 'x');
        ManualClock jobClock;
        const auto first = failedTask(jobClock, "asdf plugin/java", {{longLine, State::failure}});
        const auto second = failedTask(jobClock, "asdf plugin/java", {});
        awaitTask(service.reportInstallFailure(first));
        awaitTask(service.reportInstallFailure(second));
        const QString folder = home.home() + "/.config/corvana/support/";
        QCOMPARE(first->debugReportPath(), folder + "debug-asdf_plugin_java-2026-03-14T09-30-05.txt");
        // Same tool, same second: a name of its own, the first report untouched.
        QCOMPARE(second->debugReportPath(), folder + "debug-asdf_plugin_java-2026-03-14T09-30-05-2.txt");
        QFile file(*first->debugReportPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString written = QString::fromUtf8(file.readAll());
        QCOMPARE(written, service.buildDebugReport(*first));
        QVERIFY(written.size() > 30000); // the file keeps the whole report
        QCOMPARE(captured.installFailures.size(), 2);
        QCOMPARE(captured.installFailures[0][0], QString("Git"));
        QCOMPARE(captured.installFailures[0][1], written);
        QCOMPARE(captured.installFailures[0][2], QString("asdf plugin/java"));
        QVERIFY(captured.exceptionMessages.isEmpty());
    }

    void anUnwritableFolderIsReportedAndTheFailureStillSent() {
        TempHome home;
        ManualClock clock;
        Captured captured;
        // A file where the support folder should be.
        home.writeFile(".config/corvana", "kein Ordner");
        SupportDebugService service(dependencies(home.paths(), clock, captured));
        const auto task = failedTask(clock, "git", {});
        awaitTask(service.reportInstallFailure(task));
        QVERIFY(!task->debugReportPath());
        QCOMPARE(captured.exceptionMessages,
                 QStringList{"Debug-Report für Git konnte nicht geschrieben werden"});
        QCOMPARE(captured.installFailures.size(), 1);
    }

    void withoutHomeTheFolderIsRelative() {
        ManualClock clock;
        Captured captured;
        SupportDebugService service(dependencies(SystemPaths(QString()), clock, captured));
        QCOMPARE(service._supportDirectoryPath(), QString("./.config/corvana/support"));
    }

    void revealingAMissingFileFails() {
        TempHome home;
        ManualClock clock;
        Captured captured;
        SupportDebugService service(dependencies(home.paths(), clock, captured));
        QVERIFY(!awaitTask(service.revealInFileManager(home.home() + "/weg.txt")));
    }
};

QTEST_GUILESS_MAIN(SupportDebugTest)
#include "test_support_debug.moc"
