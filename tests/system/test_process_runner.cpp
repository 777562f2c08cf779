#include "support/async_test.h"
#include "support/fake_programs.h"
#include "support/gui_thread_gap_probe.h"
#include "support/process_probe.h"
#include "system/process_batch.h"
#include "system/process_runner.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <csignal>
#include <thread>

using namespace std::chrono_literals;

namespace {
ProcessRequest command(const QString& program) {
    ProcessRequest request;
    request.program = program;
    return request;
}

const char* const kQuitAfterOwnedChild = "--quit-after-owned-child";
const char* const kQuitAfterHelpers = "--quit-after-helpers";

// The parent of a running process, or 0.
pid_t parentOf(pid_t pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 1 ? static_cast<pid_t>(fields[1].toLong()) : 0;
}

pid_t pidIn(const QString& file) {
    QFile pidFile(file);
    return pidFile.open(QIODevice::ReadOnly) ? static_cast<pid_t>(pidFile.readAll().trimmed().toLong()) : 0;
}

struct AppRun {
    // -1 when it did not end by itself in time.
    int exitCode = -1;
    qint64 elapsed = 0;
};

// Runs the test binary again as a program of its own, with the fake programs on its PATH.
AppRun runAsApp(const FakePrograms& programs, const QStringList& arguments) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("PATH", programs.environment().value("PATH"));
    QProcess app;
    app.setProcessEnvironment(environment);
    app.setProcessChannelMode(QProcess::ForwardedChannels);
    QElapsedTimer clock;
    clock.start();
    app.start(QCoreApplication::applicationFilePath(), arguments);
    AppRun run;
    if (app.waitForFinished(scaledMs(30000)) && app.exitStatus() == QProcess::NormalExit)
        run.exitCode = app.exitCode();
    run.elapsed = clock.elapsed();
    return run;
}

// Fake programs that leave helpers behind, each writing its id into <folder>/<name>.pid: one
// that starts a successor ignoring SIGTERM when it is told to end, one in a session of its own,
// an editor that hands its window to a process of its own session and returns, as editors'
// command-line tools do, and a program started detached. The helpers write nowhere, as daemons
// do: their starter's pipes close with it.
void addHelperPrograms(FakePrograms& programs, const QString& folder) {
    const auto waitFor = [&folder](const QString& name) {
        return QString("while [ ! -s '%1/%2.pid' ]; do sleep 0.02; done\n").arg(folder, name);
    };
    programs.add("successor",
                 QString("trap '' TERM; echo $$ > '%1/successor.pid'; exec sleep 30").arg(folder), false);
    programs.add("respawner",
                 QString("trap 'successor & exit 0' TERM; echo $$ > '%1/respawner.pid'\n"
                         "while :; do sleep 0.05; done")
                     .arg(folder),
                 false);
    programs.add("session-helper",
                 QString("trap '' TERM; echo $$ > '%1/session.pid'; exec sleep 30").arg(folder), false);
    programs.add("starter",
                 "respawner > /dev/null 2>&1 &\n" + waitFor("respawner") +
                     "setsid session-helper > /dev/null 2>&1 &\n" + waitFor("session"),
                 false);
    programs.add("window", QString("echo $$ > '%1/editor.pid'; exec sleep 30").arg(folder), false);
    programs.add("editor", "setsid window > /dev/null 2>&1 &\n" + waitFor("editor"), false);
    programs.add("installer", QString("echo $$ > '%1/detached.pid'; exec sleep 30").arg(folder), false);
}

// Runs as a program of its own: an owned child leaves helpers behind and ends, an editor and a
// detached program are started; once all of them run, the app quits.
int quitAfterHelpers(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString folder = QString::fromLocal8Bit(argv[2]);
    ProcessRunner runner;
    ProcessRequest request = command(QStringLiteral("starter"));
    request.endGroupWithChild = 20s;
    auto owned = runner.start(request);
    bool launched = false;
    QCoro::connect(runner.launch(command(QStringLiteral("editor")), 5s), &app,
                   [&launched](bool opened) { launched = opened; });
    if (!runner.startDetached(command(QStringLiteral("installer"))).started)
        return 4;
    auto* watch = new QTimer(&app);
    QObject::connect(watch, &QTimer::timeout, &app, [&folder, &launched] {
        if (!launched)
            return;
        for (const char* name : {"successor", "session", "editor", "detached"}) {
            if (pidIn(folder + QStringLiteral("/%1.pid").arg(QLatin1String(name))) <= 0)
                return;
        }
        QCoreApplication::quit();
    });
    watch->start(20);
    QTimer::singleShot(20s, &app, [] { QCoreApplication::exit(3); });
    return app.exec();
}

// Runs as a program of its own (the test binary started again): an owned child starts a helper
// that ignores SIGTERM and ends; the app quits at once, long before the group's wait is over.
int quitRightAfterAnOwnedChild(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ProcessRunner runner;
    ProcessRequest request = command(QStringLiteral("starter"));
    request.endGroupWithChild = 20s;
    auto process = runner.start(request);
    QObject::connect(process.get(), &RunningProcess::ended, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    QTimer::singleShot(15s, &app, [] { QCoreApplication::exit(3); });
    return app.exec();
}
} // namespace

class ProcessRunnerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void runsWithArgumentsEnvironmentAndInput() {
        FakePrograms programs;
        programs.add("tool", "echo \"out:$1\"; echo err >&2; exit 3");
        ProcessRunner runner(programs.environment());
        ProcessRequest request = command("tool");
        request.arguments = QStringList{"a b; rm -rf /"};
        request.extraEnvironment.insert("GIT_TERMINAL_PROMPT", "0");
        request.standardInput = "secret input";
        const auto result = awaitTask(runner.run(request));
        QVERIFY(result.started);
        QCOMPARE(result.exitCode, 3);
        QVERIFY(!result.ok());
        QCOMPARE(result.standardOutput, QByteArray("out:a b; rm -rf /\n"));
        QCOMPARE(result.standardError, QByteArray("err\n"));
        const auto calls = programs.calls("tool");
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls[0].arguments, QStringList{"a b; rm -rf /"});
        QCOMPARE(calls[0].environment.value("GIT_TERMINAL_PROMPT"), QString("0"));
        QCOMPARE(calls[0].standardInput, QByteArray("secret input"));
    }

    void fakeProgramBodiesReadTheirInput() {
        FakePrograms programs;
        programs.add("credential", "while read -r line; do [ -n \"$line\" ] && echo \"got $line\"; done");
        ProcessRunner runner(programs.environment());
        ProcessRequest request = command("credential");
        request.standardInput = "protocol=https\nhost=gitlab.example\n\n";
        const auto result = awaitTask(runner.run(request));
        QCOMPARE(result.outputText(), QString("got protocol=https\ngot host=gitlab.example\n"));
        QCOMPARE(programs.calls("credential")[0].standardInput, request.standardInput);
    }

    void missingProgramIsNotStarted() {
        FakePrograms programs;
        ProcessRunner runner(programs.environment(false));
        const auto result = awaitTask(runner.run(command("definitely-not-here")));
        QVERIFY(!result.started);
        QVERIFY(!result.ok());
    }

    void lookupUsesTheChildPathNotOurs() {
        FakePrograms programs;
        programs.answer("git", "fake git");
        ProcessRunner runner(programs.environment());
        const auto result = awaitTask(runner.run(command("git")));
        QCOMPARE(result.outputText(), QString("fake git\n"));
    }

    void timeoutKillsTheWholeGroup() {
        FakePrograms programs;
        QTemporaryDir marker;
        const QString pidFile = marker.filePath("grandchild.pid");
        programs.add("slow", QString("sleep 30 & echo $! > '%1'; wait").arg(pidFile));
        ProcessRunner runner(programs.environment());
        QElapsedTimer clock;
        clock.start();
        // Long enough for the fake's own start on a busy machine, so the helper exists to be killed.
        ProcessRequest slow = command("slow");
        slow.timeout = scaled(2s);
        const auto result = awaitTask(runner.run(std::move(slow)));
        QVERIFY(result.timedOut);
        QVERIFY(!result.ok());
        QVERIFY(clock.elapsed() < scaledMs(8000));
        QFile file(pidFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const pid_t grandchild = file.readAll().trimmed().toInt();
        QVERIFY(grandchild > 0);
        QTRY_VERIFY_WITH_TIMEOUT(::kill(grandchild, 0) != 0, scaledMs(3000));
    }

    // A batch answers in the order of its argument lists, whatever order the runs end in; a run
    // that fails, prints past its bound or outlives its limit (killed with its helpers) answers
    // none; a stop kills what runs and starts nothing more.
    void aBatchAnswersInOrderAndBoundsEveryRun() {
        FakePrograms programs;
        QTemporaryDir marker;
        const QString pidFile = marker.filePath("helper.pid");
        const QString program = programs.add("step", QString("case \"$1\" in\n"
                                                             "  fail) exit 3 ;;\n"
                                                             "  hang) sleep 30 & echo $! > '%1'; wait ;;\n"
                                                             "  late) sleep 0.3; printf 'late\\0' ;;\n"
                                                             "  loud) yes ;;\n"
                                                             "  *) printf '%s' \"$1\" ;;\n"
                                                             "esac\n")
                                                         .arg(pidFile));
        ProcessBatchRequest request;
        request.program = program;
        request.argumentLists = {{"late"}, {"a"}, {"fail"}, {"hang"}, {"b"}, {"c"}, {"loud"}};
        request.environment = programs.environment();
        request.parallel = 2;
        request.timeout = scaled(2s);
        QElapsedTimer clock;
        clock.start();
        const QList<std::optional<QByteArray>> results = runProcessBatch(request);
        QVERIFY(clock.elapsed() < scaledMs(8000));
        QCOMPARE(results.size(), 7);
        QCOMPARE(results.at(0), std::optional<QByteArray>(QByteArray("late\0", 5)));
        QCOMPARE(results.at(1), std::optional<QByteArray>("a"));
        QVERIFY(!results.at(2));
        QVERIFY(!results.at(3));
        QCOMPARE(results.at(4), std::optional<QByteArray>("b"));
        QCOMPARE(results.at(5), std::optional<QByteArray>("c"));
        QVERIFY(!results.at(6));
        QFile file(pidFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const pid_t helper = file.readAll().trimmed().toInt();
        QVERIFY(helper > 0);
        QTRY_VERIFY_WITH_TIMEOUT(::kill(helper, 0) != 0, scaledMs(3000));

        std::atomic<bool> stopped{false};
        request.argumentLists = {{"hang"}, {"a"}};
        request.parallel = 1;
        request.timeout = scaled(30s);
        QTimer::singleShot(200, [&stopped] { stopped = true; });
        QList<std::optional<QByteArray>> stoppedResults;
        std::atomic<bool> done{false};
        std::thread worker([&] {
            stoppedResults = runProcessBatch(request, &stopped);
            done = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(done.load(), scaledMs(5000));
        worker.join();
        QCOMPARE(stoppedResults, (QList<std::optional<QByteArray>>{std::nullopt, std::nullopt}));
    }

    // A caller reads each output while the slower runs still go on, not after the last one.
    void aBatchHandsOnEachOutputAsItsRunEnds() {
        FakePrograms programs;
        const QString program = programs.add("step", "[ \"$1\" = slow ] && sleep 2\nprintf '%s' \"$1\"\n");
        ProcessBatchRequest request;
        request.program = program;
        request.argumentLists = {{"slow"}, {"quick"}};
        request.environment = programs.environment();
        request.timeout = scaled(10s);
        QElapsedTimer clock;
        clock.start();
        QList<std::pair<qsizetype, qint64>> handedOn;
        runProcessBatch(request, [&](qsizetype index, QByteArray output) {
            QCOMPARE(output, request.argumentLists.at(index).first().toUtf8());
            handedOn.append({index, clock.elapsed()});
        });
        QCOMPARE(handedOn.size(), 2);
        QCOMPARE(handedOn.at(0).first, 1);
        QCOMPARE(handedOn.at(1).first, 0);
        QVERIFY2(handedOn.at(1).second - handedOn.at(0).second >= 1000,
                 "the quick run's output waited for the slow run");
    }

    // A reader that fails ends the batch and the caller hears of it, whichever lane it ran on.
    void aBatchWhoseReaderThrowsEndsAndRethrows() {
        FakePrograms programs;
        const QString program = programs.add("step", "[ \"$1\" = slow ] && sleep 5\nprintf '%s' \"$1\"\n");
        ProcessBatchRequest request;
        request.program = program;
        request.argumentLists = {{"slow"}, {"a"}, {"b"}, {"c"}, {"slow"}, {"d"}};
        request.environment = programs.environment();
        request.parallel = 2;
        request.timeout = scaled(20s);
        QElapsedTimer clock;
        clock.start();
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, runProcessBatch(request, [](qsizetype, QByteArray) {
                                     throw std::runtime_error("the reader failed");
                                 }));
        QVERIFY2(clock.elapsed() < 4000, "the batch waited for a run after its reader failed");
    }

    void childGroupEndsWithTheChildOnlyWhenAsked_data() {
        QTest::addColumn<bool>("asked");
        // clang-format off
        QTest::addRow("owned service") << true;
        QTest::addRow("launcher") << false;
        // clang-format on
    }
    void childGroupEndsWithTheChildOnlyWhenAsked() {
        QFETCH(bool, asked);
        FakePrograms programs;
        QTemporaryDir marker;
        const QString pidFile = marker.filePath("helper.pid");
        // The helper ignores SIGTERM, so only the SIGKILL after the wait ends it.
        programs.add("starter", QString("( trap '' TERM; exec sleep 30 ) & echo $! > '%1'").arg(pidFile));
        ProcessRunner runner(programs.environment());
        ProcessRequest request = command("starter");
        if (asked)
            request.endGroupWithChild = 200ms;
        auto process = runner.start(request);
        QCOMPARE(awaitTask(process->finished()).exitCode, 0);
        // The owner lets go of the child at once; the wait goes on without it.
        process.reset();
        QFile file(pidFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const pid_t helper = file.readAll().trimmed().toInt();
        QVERIFY(helper > 0);
        if (asked) {
            QTRY_VERIFY_WITH_TIMEOUT(::kill(helper, 0) != 0, scaledMs(3000));
        } else {
            spinFor(400ms);
            QCOMPARE(::kill(helper, 0), 0);
            ::kill(helper, SIGKILL);
        }
    }

    // A child that ends at a stop or its time limit leaves no helper that ignored SIGTERM, though
    // its owner lets go of it at once: the helper gets SIGKILL when the grace is over.
    void aStoppedChildsStubbornHelperEndsAfterTheGrace_data() {
        QTest::addColumn<bool>("timedOut");
        QTest::addRow("stopped") << false;
        QTest::addRow("timed out") << true;
    }
    void aStoppedChildsStubbornHelperEndsAfterTheGrace() {
        QFETCH(bool, timedOut);
        FakePrograms programs;
        QTemporaryDir marker;
        const QString pidFile = marker.filePath("helper.pid");
        programs.add(
            "stubborn",
            QString("( trap '' TERM; exec sleep 30 ) & echo $! > '%1'; sleep 30 & wait").arg(pidFile));
        ProcessRunner runner(programs.environment());
        ProcessRequest request = command("stubborn");
        request.timeout = timedOut ? scaled(2s) : 0ms;
        auto process = runner.start(std::move(request));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(pidFile).size() > 0, scaledMs(5000));
        if (!timedOut)
            process->terminate(300ms);
        const ProcessResult result = awaitTask(process->finished(), scaled(10s));
        QCOMPARE(result.timedOut, timedOut);
        process.reset();
        QFile file(pidFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const pid_t helper = file.readAll().trimmed().toInt();
        QVERIFY(helper > 0);
        const bool gone = waitUntil([helper] { return !processAlive(helper); }, scaled(3s));
        if (!gone)
            ::kill(helper, SIGKILL);
        QVERIFY(gone);
    }

    void aHelperThatIgnoresSigtermEndsWithTheApp() {
        FakePrograms programs;
        QTemporaryDir marker;
        const QString pidFile = marker.filePath("helper.pid");
        programs.add("starter", QString("( trap '' TERM; exec sleep 30 ) & echo $! > '%1'").arg(pidFile));
        const AppRun run = runAsApp(programs, {QString::fromLatin1(kQuitAfterOwnedChild)});
        QCOMPARE(run.exitCode, 0);
        // The quit waited a little for the helper, not for the whole grace.
        QVERIFY2(run.elapsed < scaledMs(12000), QByteArray::number(run.elapsed));
        QFile file(pidFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const pid_t helper = file.readAll().trimmed().toInt();
        QVERIFY(helper > 0);
        const bool gone = waitUntil([helper] { return !processAlive(helper); }, 1s);
        if (!gone)
            ::kill(helper, SIGKILL);
        QVERIFY(gone);
    }

    // A helper whose parent ends comes back to the app, whatever its session, and is collected
    // once it ends: no zombie stays.
    void anOrphanedHelperComesBackAndIsCollected() {
        FakePrograms programs;
        QTemporaryDir folder;
        programs.add("parent",
                     QString("( while [ ! -e '%1/go' ]; do sleep 0.02; done ) &\n"
                             "echo $! > '%1/helper.pid'; setsid sleep 30 & echo $! > '%1/other.pid'")
                         .arg(folder.path()));
        ProcessRunner runner(programs.environment());
        QCOMPARE(awaitTask(runner.run(command("parent"))).exitCode, 0);
        const pid_t helper = pidIn(folder.filePath("helper.pid"));
        const pid_t other = pidIn(folder.filePath("other.pid"));
        QVERIFY(helper > 0 && other > 0);
        QVERIFY(waitFor([&] { return parentOf(helper) == ::getpid() && parentOf(other) == ::getpid(); }));
        QFile go(folder.filePath("go"));
        QVERIFY(go.open(QIODevice::WriteOnly));
        ::kill(other, SIGKILL);
        QVERIFY(waitFor([&] {
            return !QFileInfo::exists(QStringLiteral("/proc/%1").arg(helper)) &&
                   !QFileInfo::exists(QStringLiteral("/proc/%1").arg(other));
        }));
    }

    // What the app owns ends with it, a helper's successor and a helper in a session of its own
    // included, within the quit's grace; a launched editor and a detached program live on.
    void whatTheAppOwnsEndsWithItAndWhatItLaunchedLivesOn() {
        FakePrograms programs;
        QTemporaryDir folder;
        addHelperPrograms(programs, folder.path());
        const AppRun run = runAsApp(programs, {QString::fromLatin1(kQuitAfterHelpers), folder.path()});
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.elapsed < scaledMs(15000), QByteArray::number(run.elapsed));
        QList<pid_t> left;
        for (const char* name : {"respawner", "successor", "session", "editor", "detached"}) {
            const pid_t pid = pidIn(folder.filePath(QString("%1.pid").arg(name)));
            QVERIFY2(pid > 0, name);
            left.append(pid);
        }
        const auto cleanUp = qScopeGuard([&left] {
            for (const pid_t pid : left)
                ::kill(pid, SIGKILL);
        });
        for (qsizetype i = 0; i < 3; ++i)
            QVERIFY2(waitFor([&] { return !processAlive(left.at(i)); }, 1000), QByteArray::number(i));
        QVERIFY(processAlive(left.at(3)));
        QVERIFY(processAlive(left.at(4)));
    }

    void endBySignalIsToldApartFromAnExitCode_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("exitSignal");
        // clang-format off
        QTest::addRow("exit code 9") << "exit 9" << 0;
        QTest::addRow("SIGKILL") << "kill -KILL $$" << 9;
        QTest::addRow("SIGTERM") << "kill -TERM $$" << 15;
        // clang-format on
    }
    void endBySignalIsToldApartFromAnExitCode() {
        QFETCH(QString, body);
        QFETCH(int, exitSignal);
        FakePrograms programs;
        programs.add("ends", body);
        ProcessRunner runner(programs.environment());
        const auto result = awaitTask(runner.run(command("ends")));
        QCOMPARE(result.exitSignal, exitSignal);
        QCOMPARE(result.crashed, exitSignal != 0);
        QVERIFY(!result.ok());
    }

    // A child that prints far more than it may is stopped once it passed the bound, and its
    // result says so: what it printed is kept up to the bound, and no stretch of the GUI thread
    // grows with what it printed.
    void outputPastTheBoundEndsTheChild_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("onError");
        // clang-format off
        QTest::addRow("standard output") << "yes 'a line of output' | head -c 40000000" << false;
        QTest::addRow("standard error") << "yes 'a line of output' | head -c 40000000 >&2" << true;
        QTest::addRow("one endless line") << "head -c 40000000 /dev/zero" << false;
        // clang-format on
    }
    void outputPastTheBoundEndsTheChild() {
        QFETCH(QString, body);
        QFETCH(bool, onError);
        FakePrograms programs;
        programs.add("chatty", body);
        ProcessRunner runner(programs.environment());
        ProcessRequest request = command("chatty");
        request.timeout = scaled(20s);
        int lines = 0;
        ProcessResult result;
        QElapsedTimer clock;
        const auto gap = GuiThreadGapProbe::bestOf(3, [&] {
            clock.start();
            auto process = runner.start(request);
            QObject::connect(process.get(),
                             onError ? &RunningProcess::standardErrorLine
                                     : &RunningProcess::standardOutputLine,
                             [&lines] { ++lines; });
            result = awaitTask(process->finished(), 30s);
        });
        QVERIFY(result.outputTooLarge);
        QVERIFY(!result.ok());
        QVERIFY(!result.timedOut);
        QVERIFY(!result.crashed);
        QVERIFY(result.errorText.contains(QString::number(ProcessRequest::kDefaultMaxOutputBytes)));
        const QByteArray& kept = onError ? result.standardError : result.standardOutput;
        QCOMPARE(kept.size(), ProcessRequest::kDefaultMaxOutputBytes);
        QVERIFY(lines > 0);
        QVERIFY2(clock.elapsed() < scaledMs(10000), QByteArray::number(clock.elapsed()));
        QVERIFY2(gap <= GuiThreadGapProbe::allowedGap(), QByteArray::number(qint64(gap.count())));
    }

    // A log passes every line on as it comes and keeps only its tail, however much it prints;
    // a line without end comes in pieces.
    void aLogKeepsItsTailAndGoesOn() {
        FakePrograms programs;
        programs.add("log", "for i in $(seq 1 20000); do echo \"line $i of the log\"; done\n"
                            "head -c 300000 /dev/zero | tr '\\0' x; echo; echo last");
        ProcessRunner runner(programs.environment());
        ProcessRequest request = command("log");
        request.maxOutputBytes = 64 * 1024;
        request.keepOutputTail = true;
        QStringList lines;
        ProcessResult result;
        const auto gap = GuiThreadGapProbe::bestOf(3, [&] {
            lines.clear();
            auto process = runner.start(request);
            QObject::connect(process.get(), &RunningProcess::standardOutputLine,
                             [&lines](const QString& line) { lines.append(line); });
            result = awaitTask(process->finished());
        });
        QVERIFY2(gap <= GuiThreadGapProbe::allowedGap(), QByteArray::number(qint64(gap.count())));
        QVERIFY(result.ok());
        QVERIFY(!result.outputTooLarge);
        QCOMPARE(result.standardOutput.size(), request.maxOutputBytes);
        QVERIFY(result.standardOutput.endsWith(QByteArray(1000, 'x') + "\nlast\n"));
        QCOMPARE(lines.first(), QString("line 1 of the log"));
        QCOMPARE(lines.at(19999), QString("line 20000 of the log"));
        QCOMPARE(lines.last(), QString("last"));
        const QStringList pieces = lines.mid(20000, lines.size() - 20001);
        QVERIFY(pieces.size() > 1);
        for (const QString& piece : pieces)
            QVERIFY(piece.size() <= RunningProcess::kLongestLine);
        QCOMPARE(pieces.join(QString()), QString(300000, 'x'));
    }

    void terminateStopsAndStreamsLines() {
        FakePrograms programs;
        programs.add("chatty", "echo first; printf 'partial'; trap 'exit 143' TERM; sleep 30 & wait");
        ProcessRunner runner(programs.environment());
        ProcessRequest chatty = command("chatty");
        chatty.timeout = 10s;
        auto process = runner.start(std::move(chatty));
        QStringList lines;
        QObject::connect(process.get(), &RunningProcess::standardOutputLine,
                         [&](const QString& line) { lines.append(line); });
        QTRY_COMPARE_WITH_TIMEOUT(lines.size(), 1, scaledMs(5000));
        process->terminate(200ms);
        process->terminate(200ms); // a repeat is ignored
        const auto result = awaitTask(process->finished());
        QVERIFY(result.cancelled);
        // Asking again gives the same answer, not an emptied one.
        QCOMPARE(awaitTask(process->finished()).standardOutput, result.standardOutput);
        QCOMPARE(lines, (QStringList{"first", "partial"}));
    }

    void childLivesUntilItsInputIsClosed() {
        FakePrograms programs;
        programs.add("until-eof", "echo ready; cat > /dev/null; echo done", false);
        ProcessRunner runner(programs.environment());
        ProcessRequest untilEof = command("until-eof");
        untilEof.keepStandardInputOpen = true;
        untilEof.discardOutput = true;
        untilEof.timeout = 0ms;
        auto process = runner.start(std::move(untilEof));
        spinFor(150ms);
        QVERIFY(process->isRunning());
        process->closeStandardInput();
        const auto result = awaitTask(process->finished(), 5s);
        QCOMPARE(result.exitCode, 0);
        QVERIFY(!result.timedOut);
        // A long-lived child's output is not gathered.
        QVERIFY(result.standardOutput.isEmpty());
        QCOMPARE(process->result().exitCode, 0);
    }
};

int main(int argc, char** argv) {
    if (argc == 2 && qstrcmp(argv[1], kQuitAfterOwnedChild) == 0)
        return quitRightAfterAnOwnedChild(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], kQuitAfterHelpers) == 0)
        return quitAfterHelpers(argc, argv);
    QCoreApplication app(argc, argv);
    ProcessRunnerTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_process_runner.moc"
