#include "services/install/install_session_run.h"
#include "services/install/shell_script_runner.h"
#include "support/async_test.h"
#include "support/fake_programs.h"
#include "support/process_probe.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/types.h>

using namespace std::chrono_literals;

namespace {
ShellScriptRunner makeRunner(const QProcessEnvironment& environment, ShellScriptRunner::Limits limits = {}) {
    return ShellScriptRunner(ProcessRunner(environment), QStringLiteral("/bin/bash"), limits);
}

} // namespace

class ShellScriptRunnerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void linesOfBothStreamsArriveAndTheExitCodeIsTheScripts() {
        FakePrograms programs;
        programs.add(QStringLiteral("brewish"),
                     QStringLiteral("echo \"argv: $*\"; printf 'a\\rb\\r\\n'; exit 0"));
        const auto runner = makeRunner(programs.environment());
        QStringList lines;
        int processes = 0;
        const int code = awaitTask(runner.run(
            QStringLiteral("echo eins\nbrewish x y\necho zwei >&2\n"
                           "printf 'ohne Zeilenende'\necho letzte >&2\nexit 7"),
            [&lines](const QString& line) { lines.append(line); },
            [&processes](RunningProcess&) { ++processes; }));
        QCOMPARE(code, 7);
        QCOMPARE(processes, 1);
        // Streams are read side by side, so only each stream's own order is fixed.
        QVERIFY(lines.contains(QStringLiteral("eins")));
        QVERIFY(lines.contains(QStringLiteral("argv: x y")));
        QVERIFY(lines.indexOf(QStringLiteral("a")) >= 0);
        QCOMPARE(lines.indexOf(QStringLiteral("b")), lines.indexOf(QStringLiteral("a")) + 1);
        QVERIFY(lines.indexOf(QStringLiteral("zwei")) < lines.indexOf(QStringLiteral("letzte")));
        QVERIFY(lines.contains(QStringLiteral("ohne Zeilenende")));
        QCOMPARE(programs.calls(QStringLiteral("brewish")).size(), 1);
    }

    void theHomebrewEnvironmentLineGoesFirst() {
        const QString text = ShellScriptRunner::commandText(QStringLiteral("brew --version"));
        QCOMPARE(text, ShellScriptRunner::homebrewEnvironmentLine() + QStringLiteral("\n\nbrew --version"));
        QVERIFY(text.startsWith(QStringLiteral("eval \"$(/opt/homebrew/bin/brew shellenv 2>/dev/null || "
                                               "/usr/local/bin/brew shellenv 2>/dev/null || "
                                               "/home/linuxbrew/.linuxbrew/bin/brew shellenv 2>/dev/null || "
                                               "$HOME/.linuxbrew/bin/brew shellenv 2>/dev/null)\"")));
        // Without any Homebrew the line changes nothing and the script still runs.
        FakePrograms programs;
        QStringList lines;
        const int code = awaitTask(makeRunner(programs.environment())
                                       .run(QStringLiteral("echo \"$PATH\""),
                                            [&lines](const QString& line) { lines.append(line); }, {}));
        QCOMPARE(code, 0);
        QCOMPARE(lines, QStringList{programs.environment().value(QStringLiteral("PATH"))});
    }

    void aStopReachesTheWholeProcessGroup() {
        // A child that ignores SIGTERM (as a stuck installer might) is killed after the grace.
        QTemporaryDir dir;
        const QString pidFile = dir.filePath(QStringLiteral("child.pid"));
        FakePrograms programs;
        const auto runner = makeRunner(programs.environment(), {std::chrono::minutes(1), 300ms});
        QPointer<RunningProcess> running;
        qint64 group = 0;
        auto task = runner.run(
            QStringLiteral("bash -c 'trap \"\" TERM; echo $$ > %1; sleep 30' &\n"
                           "echo gestartet\nwait")
                .arg(pidFile),
            [](const QString&) {},
            [&](RunningProcess& process) {
                running = &process;
                group = process.pid();
            });
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(pidFile) && QFile(pidFile).size() > 0, scaledMs(5000));
        QFile file(pidFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const qint64 child = file.readAll().trimmed().toLongLong();
        QVERIFY(processAlive(child));
        QVERIFY(running);
        runner.stopProcessTree(*running);
        const int code = awaitTask(std::move(task));
        QVERIFY(code != 0);
        QTRY_VERIFY_WITH_TIMEOUT(!processAlive(child), scaledMs(3000));
        QVERIFY(!processAlive(group));
    }

    void aStoppedScriptNeverReadsAsSuccess() {
        ProcessResult result;
        result.started = true;
        result.exitCode = 0;
        result.cancelled = true;
        QCOMPARE(ShellScriptRunner::stepExitCode(result), ShellScriptRunner::kStoppedExitCode);
        result.cancelled = false;
        result.timedOut = true;
        QCOMPARE(ShellScriptRunner::stepExitCode(result), ShellScriptRunner::kTimedOutExitCode);
        result.timedOut = false;
        result.crashed = true;
        QVERIFY(ShellScriptRunner::stepExitCode(result) != 0);
    }

    void aMissingBashIsThrown() {
        const ShellScriptRunner runner(ProcessRunner(QProcessEnvironment()),
                                       QStringLiteral("/nonexistent/bash"));
        QVERIFY_THROWS_EXCEPTION(ShellScriptStartError,
                                 awaitTask(runner.run(QStringLiteral("true"), {}, {})));
    }

    void sessionCallbacksTrimDropBlankAndStopOnCancel() {
        FakePrograms programs;
        const auto runner = makeRunner(programs.environment(), {std::chrono::minutes(1), 300ms});
        const auto session = InstallSessionRun::start(
            [&runner](std::shared_ptr<InstallSessionRun> run) -> QCoro::Task<> {
                auto onLine = ShellScriptRunner::lineReporter(run);
                auto onProcess = runner.processTracker(run);
                const QString script =
                    QStringLiteral("echo '  eins  '\necho '   '\necho\necho bereit\nsleep 30\necho nie");
                co_await runner.run(script, std::move(onLine), std::move(onProcess));
                run->setStopHandler({});
                run->finish(DeveloperToolInstallState::failure, QStringLiteral("nicht erwartet"));
            },
            QStringLiteral("Installation abgebrochen."));
        QStringList messages;
        bool ended = false;
        session.progress().listen(
            [&](const ToolInstallProgress& event) {
                messages.append(event.message);
                if (event.message == QLatin1String("bereit"))
                    session.requestCancel();
            },
            [&ended](std::exception_ptr) { ended = true; });
        QTRY_VERIFY_WITH_TIMEOUT(ended, scaledMs(10000));
        QCOMPARE(messages, (QStringList{"eins", "bereit", "Installation abgebrochen."}));
    }
};

QTEST_GUILESS_MAIN(ShellScriptRunnerTest)
#include "test_shell_script_runner.moc"
