// Starts the app (offscreen, a fresh HOME, aimed at the demo platform through a workspace
// context file) and a bare Qt Quick program that shows one rectangle, each three times.
// Prints the median time from process start to the first frame, the resident memory after
// 10 s idle (first launch), and the app's ratios to the bare program. Goals: first frame
// within 2x, memory within 3x.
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

Launch launch(const QString& program, const QProcessEnvironment& environment, bool idle) {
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

struct Figures {
    double firstFrameMs;
    double residentMb;
};

Figures measure(const QString& program, const QProcessEnvironment& environment) {
    QList<double> frames;
    double resident = -1;
    for (int run = 0; run < 3; ++run) {
        const Launch result = launch(program, environment, run == 0);
        frames.append(result.firstFrameMs);
        if (run == 0)
            resident = result.residentMb;
    }
    return {median(frames), resident};
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);

    QProcess demo;
    demo.start(QStringLiteral(DEMO_PLATFORM_EXECUTABLE), {QStringLiteral("--quiet")});
    QString backend;
    QElapsedTimer wait;
    wait.start();
    while (wait.elapsed() < 20000 && demo.waitForReadyRead(200)) {
        while (demo.canReadLine()) {
            const QString line = QString::fromUtf8(demo.readLine()).trimmed();
            if (line.startsWith(QLatin1String("BACKEND_BASE_URL=")))
                backend = line.section(QLatin1Char('='), 1);
        }
        if (!backend.isEmpty())
            break;
    }
    if (backend.isEmpty()) {
        std::fprintf(stderr, "bench_startup: the demo platform did not start\n");
        return 1;
    }

    QTemporaryDir home;
    const QString contextFolder = home.path() + QStringLiteral("/Library/Application Support/corvana");
    QDir().mkpath(contextFolder);
    QFile context(contextFolder + QStringLiteral("/workspace-context.json"));
    context.open(QIODevice::WriteOnly);
    context.write(QStringLiteral("{\"workspacePlatformId\": \"ws-bench\", \"backendUrl\": \"%1\"}").arg(backend).toUtf8());
    context.close();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/.local/share"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.path() + QStringLiteral("/.cache"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("ZEVURAR_REPORT_FIRST_FRAME"), QStringLiteral("1"));
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));

    const Figures bare = measure(QStringLiteral(BARE_EXECUTABLE), environment);
    const Figures app = measure(QStringLiteral(APP_EXECUTABLE), environment);
    demo.terminate();
    demo.waitForFinished(5000);

    std::printf("                      first frame   resident after 10 s\n");
    std::printf("bare Qt Quick         %8.0f ms      %8.1f MB\n", bare.firstFrameMs, bare.residentMb);
    std::printf("Wendmark Zevurar      %8.0f ms      %8.1f MB\n", app.firstFrameMs, app.residentMb);
    std::printf("ratio app / bare      %8.2f x       %8.2f x     (goals: 2 x, 3 x)\n",
                app.firstFrameMs / bare.firstFrameMs, app.residentMb / bare.residentMb);
    return 0;
}
