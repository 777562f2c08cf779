// Starts the app (offscreen, a fresh HOME, aimed at the demo platform through a workspace
// context file) and a bare Qt Quick program that shows a background and one line of text in
// the app's font (what the app's start screen shows of text), alternating the two over several
// rounds so that a change of machine load weighs on both alike. Each launch gets a runtime and
// a temporary folder of its own, so a copy of the app running on the machine never takes its
// launch over. Prints each round's ratio with the load average, the median time from process
// start to the first frame, the resident memory after 10 s idle (first round), and the median
// of the per-round ratios. Goals: first frame within 1.6x, memory within 3x.
#include "support/bench_support.h"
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

QString loadAverage() {
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).section(u' ', 0, 2)
                                          : QStringLiteral("?");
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

double median(QList<double> values) {
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? -1 : values.at(values.size() / 2);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);

    constexpr int kRounds = 7;
    const int rounds = argc > 1 ? std::max(5, QString::fromLocal8Bit(argv[1]).toInt()) : kRounds;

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
    QList<double> ratios;
    double bareResident = -1;
    double appResident = -1;
    for (int round = 0; round < rounds; ++round) {
        // Which side goes first alternates too, so neither always meets a warmer cache.
        const bool bareFirst = round % 2 == 0;
        const bool idle = round == 0;
        Launch bare;
        Launch app;
        if (bareFirst) {
            bare = launch(QStringLiteral(BARE_EXECUTABLE), environment, idle);
            app = launch(QStringLiteral(APP_EXECUTABLE), environment, idle);
        } else {
            app = launch(QStringLiteral(APP_EXECUTABLE), environment, idle);
            bare = launch(QStringLiteral(BARE_EXECUTABLE), environment, idle);
        }
        if (bare.firstFrameMs < 0 || app.firstFrameMs < 0) {
            std::fprintf(stderr, "bench_startup: round %d: a program showed no first frame\n", round + 1);
            demo.terminate();
            demo.waitForFinished(5000);
            return 1;
        }
        if (idle) {
            bareResident = bare.residentMb;
            appResident = app.residentMb;
        }
        bareFrames.append(bare.firstFrameMs);
        appFrames.append(app.firstFrameMs);
        ratios.append(app.firstFrameMs / bare.firstFrameMs);
        std::printf("round %d: bare %6.0f ms, app %6.0f ms, ratio %.2f x (load %s)\n", round + 1,
                    bare.firstFrameMs, app.firstFrameMs, ratios.constLast(), qPrintable(loadAverage()));
        std::fflush(stdout);
    }
    demo.terminate();
    demo.waitForFinished(5000);

    const double frameRatio = median(ratios);
    const double memoryRatio = appResident / bareResident;
    std::printf("first frames: bare = background and one line of text in Inter 14 px; app = the start "
                "screen (background, brand lockup, spinner, one status line in Inter)\n");
    std::printf("load average at the end: %s\n", qPrintable(loadAverage()));
    std::printf("                      first frame   resident after 10 s\n");
    std::printf("bare Qt Quick         %8.0f ms      %8.1f MB\n", median(bareFrames), bareResident);
    std::printf("Wendmark Zevurar      %8.0f ms      %8.1f MB\n", median(appFrames), appResident);
    std::printf("ratio app / bare      %8.2f x       %8.2f x     (median of %d rounds; goals: 1.6 x, 3 x)\n",
                frameRatio, memoryRatio, rounds);
    return frameRatio <= 1.6 && memoryRatio <= 3.0 ? 0 : 2;
}
