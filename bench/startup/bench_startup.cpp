// Starts the app (offscreen, a fresh HOME, aimed at the demo platform through a workspace
// context file) and a bare Qt Quick program that shows a background and one line of text in
// the app's font (what the app's start screen shows of text), alternating the two over several
// rounds so that a change of machine load weighs on both alike. Each launch gets a runtime and
// a temporary folder of its own, so a copy of the app running on the machine never takes its
// launch over. Prints each round's ratios with the load average, the median time from process
// start to the first frame and the resident memory after 10 s idle, and the medians of the
// per-round ratios. Goals: first frame within 1.3x, memory within 1.8x; exits 2 on a miss.
#include "support/bench_support.h"
#include "support/bench_verdict.h"
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>

namespace {

struct Launch {
    double firstFrameMs = -1;
    double residentMb = -1;
};

double residentMb(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return -1;
}

Launch launch(const QString& program, QProcessEnvironment environment, bool idle) {
    const QTemporaryDir runtime; // mode 0700, as a runtime folder must be
    const QTemporaryDir temporary;
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    environment.insert(QStringLiteral("TMPDIR"), temporary.path());
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer clock;
    clock.start();
    process.start(program, {});
    Launch result;
    if (!process.waitForStarted(10000))
        return result;
    while (clock.elapsed() < 30000) {
        if (process.canReadLine() || process.waitForReadyRead(100)) {
            if (process.readLine().trimmed() == "first-frame") {
                result.firstFrameMs = double(clock.nsecsElapsed()) / 1e6;
                break;
            }
        }
        if (process.state() == QProcess::NotRunning)
            break;
    }
    if (idle && result.firstFrameMs >= 0) {
        QThread::sleep(10);
        result.residentMb = residentMb(process.processId());
    }
    process.terminate();
    if (!process.waitForFinished(10000))
        process.kill();
    process.waitForFinished(5000);
    return result;
}

constexpr int kRounds = 7;
// CI's short run: the fewest rounds whose median still sets one odd round aside.
constexpr int kCiRounds = 3;
constexpr double kFrameGoal = 1.3;
constexpr double kMemoryGoal = 1.8;

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);

    const int rounds =
        bench::roundsFromArguments(QCoreApplication::arguments(), kRounds, kCiRounds, kCiRounds);
    bench::Verdict verdict(QStringLiteral("bench_startup"));

    QProcess demo;
    demo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    demo.start(QStringLiteral(DEMO_PLATFORM_EXECUTABLE), {QStringLiteral("--quiet")});
    const QString backend = bench::waitForBackend(demo, 60000);
    if (backend.isEmpty()) {
        std::fprintf(stderr, "bench_startup: the demo platform did not start\n");
        return 1;
    }

    QTemporaryDir home;
    const QString contextFolder = home.path() + QStringLiteral("/Library/Application Support/corvana");
    QDir().mkpath(contextFolder);
    QFile context(contextFolder + QStringLiteral("/workspace-context.json"));
    context.open(QIODevice::WriteOnly);
    context.write(QStringLiteral("{\"workspacePlatformId\": \"ws-bench\", \"backendUrl\": \"%1\"}")
                      .arg(backend)
                      .toUtf8());
    context.close();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/.local/share"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.path() + QStringLiteral("/.cache"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("ZEVURAR_REPORT_FIRST_FRAME"), QStringLiteral("1"));
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));

    QList<double> bareFrames;
    QList<double> appFrames;
    QList<double> bareMemory;
    QList<double> appMemory;
    QList<double> frameRatios;
    QList<double> memoryRatios;
    for (int round = 0; round < rounds; ++round) {
        Launch bare;
        Launch app;
        bench::inRoundOrder(round,
                            {[&] { bare = launch(QStringLiteral(BARE_EXECUTABLE), environment, true); },
                             [&] { app = launch(QStringLiteral(APP_EXECUTABLE), environment, true); }});
        if (bare.firstFrameMs < 0 || app.firstFrameMs < 0 || bare.residentMb <= 0 || app.residentMb <= 0) {
            verdict.failed(QStringLiteral("round %1: a program showed no first frame").arg(round + 1));
            break;
        }
        bareFrames.append(bare.firstFrameMs);
        appFrames.append(app.firstFrameMs);
        bareMemory.append(bare.residentMb);
        appMemory.append(app.residentMb);
        frameRatios.append(app.firstFrameMs / bare.firstFrameMs);
        memoryRatios.append(app.residentMb / bare.residentMb);
        verdict.round(
            round, rounds,
            QStringLiteral("first frame bare %1 ms, app %2 ms, %3 x; resident bare %4 MB, app %5 MB, %6 x")
                .arg(bare.firstFrameMs, 0, 'f', 0)
                .arg(app.firstFrameMs, 0, 'f', 0)
                .arg(frameRatios.last(), 0, 'f', 2)
                .arg(bare.residentMb, 0, 'f', 1)
                .arg(app.residentMb, 0, 'f', 1)
                .arg(memoryRatios.last(), 0, 'f', 2));
    }
    demo.terminate();
    demo.waitForFinished(5000);
    if (verdict.hasFailed())
        return verdict.finish();

    std::printf("first frames: bare = background and one line of text in Inter 14 px; app = the start "
                "screen (background, brand lockup, spinner, one status line in Inter)\n");
    std::printf("                      first frame   resident after 10 s (medians)\n");
    std::printf("bare Qt Quick         %8.0f ms      %8.1f MB\n", bench::median(bareFrames),
                bench::median(bareMemory));
    std::printf("Wendmark Zevurar      %8.0f ms      %8.1f MB\n", bench::median(appFrames),
                bench::median(appMemory));
    verdict.judge(QStringLiteral("first frame app / bare, offscreen"), frameRatios,
                  bench::Verdict::Bound::atMost, kFrameGoal);
    verdict.judge(QStringLiteral("resident memory after 10 s app / bare, offscreen"), memoryRatios,
                  bench::Verdict::Bound::atMost, kMemoryGoal);
    return verdict.finish();
}
