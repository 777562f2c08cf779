// Runs the real program (offscreen, a fresh HOME, a throw-away keyring, aimed at the demo
// platform through a workspace context file) with its GUI-thread probe switched on
// (ZEVURAR_GUI_PROBE), and drives it through the probe's commands: sign-in to the main window,
// opening the dev setup section, a full tool check with that section shown, and a snapshot of
// 250 repositories (the switch back to their organization). For each it prints the stretch with the most
// GUI-thread CPU time between two ticks of the probe's 2 ms timer and the longest stretch by wall time. Exits
// 2 when a stretch holds more than 50 ms of GUI-thread CPU time (the goal), 1 when the program could not be
// driven.
#include "support/bench_support.h"
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <csignal>
#include <cstdio>
#include <optional>
#include <unistd.h>

namespace {

constexpr double kGoalMs = 50.0;
constexpr int kRepositories = 250;

// The demo's first organization (selected after sign-in) and its three projects; each project's
// repositories lie in its folder below the default workspace root.
const QString kProjectsFolder = QStringLiteral("/Documents/Wendmark/nordlicht-labs/");
const QStringList kProjects{QStringLiteral("polarstern"), QStringLiteral("fjord-dashboard"),
                            QStringLiteral("aurora")};
const QByteArray kOrganization("org-nordlicht");
const QByteArray kOtherOrganization("org-kuestenwerk");

// The program and its probe: one command out, its one answer back, each within a time limit.
class Probe {
public:
    explicit Probe(QProcess& app) : m_app(app) {}

    std::optional<QByteArray> ask(const QByteArray& command, const QByteArray& answerPrefix,
                                  int limitMs = 10000) {
        m_app.write(command + '\n');
        QElapsedTimer wait;
        wait.start();
        while (wait.elapsed() < limitMs && m_app.state() == QProcess::Running) {
            forwardErrors();
            while (m_app.canReadLine()) {
                const QByteArray line = m_app.readLine().trimmed();
                if (line.startsWith("open "))
                    followPage(line.mid(5));
                else if (line.startsWith(answerPrefix))
                    return line;
            }
            m_app.waitForReadyRead(50);
        }
        return std::nullopt;
    }

    bool has(const QByteArray& name) { return ask("has " + name, "has " + name) == "has " + name + " yes"; }
    std::optional<bool> enabled(const QByteArray& name) {
        const auto answer = ask("enabled " + name, "enabled " + name);
        if (!answer || answer->endsWith(" missing"))
            return std::nullopt;
        return answer->endsWith(" yes");
    }
    bool press(const QByteArray& name) {
        return ask("press " + name, "pressed " + name) == "pressed " + name;
    }

    // Polls `condition` every 100 ms until it holds or `limitMs` passed.
    template <typename Condition> bool waitUntil(Condition condition, int limitMs) {
        QElapsedTimer wait;
        wait.start();
        while (wait.elapsed() < limitMs) {
            if (condition())
                return true;
            if (m_app.state() != QProcess::Running)
                return false;
            forwardErrors();
            QThread::msleep(100);
        }
        return false;
    }

    struct Figures {
        double mostCpuMs = -1;
        double mostCpuWallMs = -1;
        double longestWallMs = -1;
        double longestWallCpuMs = -1;
        int over16ms = -1;
    };
    std::optional<Figures> report(const QByteArray& label) {
        const auto line = ask("report " + label, "probe " + label + ' ');
        if (!line)
            return std::nullopt;
        const QList<QByteArray> words = line->split(' ');
        Figures figures;
        for (int i = 2; i + 1 < words.size(); i += 2) {
            const QByteArray& key = words.at(i);
            const double value = words.at(i + 1).toDouble();
            if (key == "longest-cpu-ms")
                figures.mostCpuMs = value;
            else if (key == "wall-ms")
                figures.mostCpuWallMs = value;
            else if (key == "longest-wall-ms")
                figures.longestWallMs = value;
            else if (key == "cpu-ms")
                figures.longestWallCpuMs = value;
            else if (key == "gaps-over-16ms")
                figures.over16ms = int(value);
        }
        return figures;
    }

private:
    // The program's own messages, passed on as they come.
    void forwardErrors() {
        m_errors += m_app.readAllStandardError();
        qsizetype newline;
        while ((newline = m_errors.indexOf('\n')) >= 0) {
            std::fprintf(stderr, "app: %s\n", m_errors.left(newline).constData());
            m_errors.remove(0, newline + 1);
        }
    }

    // The probe hands over the pages the program opens. The sign-in page approves at once and
    // redirects to the program's loopback callback, so following its redirects is what a
    // browser whose user is signed in does; only loopback pages are followed.
    void followPage(const QByteArray& encoded) {
        const QUrl url = QUrl::fromEncoded(encoded);
        if (url.host() != QLatin1String("127.0.0.1") && url.host() != QLatin1String("localhost")) {
            std::fprintf(stderr, "bench_responsiveness: not following %s\n", encoded.constData());
            return;
        }
        ++m_pagesFollowed;
        QProcess::startDetached(QStringLiteral("curl"),
                                {QStringLiteral("-s"), QStringLiteral("-L"), QStringLiteral("--max-time"),
                                 QStringLiteral("30"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                                 url.toString(QUrl::FullyEncoded)});
    }

    QProcess& m_app;
    QByteArray m_errors;

public:
    int m_pagesFollowed = 0;
};

void stop(QProcess& app) {
    if (app.processId() > 0)
        ::kill(-static_cast<pid_t>(app.processId()), SIGTERM);
    if (!app.waitForFinished(10000) && app.processId() > 0)
        ::kill(-static_cast<pid_t>(app.processId()), SIGKILL);
    app.waitForFinished(5000);
}

int fail(const char* what, QProcess& app, QProcess& demo) {
    std::fprintf(stderr, "bench_responsiveness: %s\n", what);
    stop(app);
    demo.terminate();
    demo.waitForFinished(5000);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);

    QTemporaryDir temp;
    const QString home = temp.filePath(QStringLiteral("home"));
    QDir().mkpath(home);

    QProcessEnvironment gitEnv;
    gitEnv.insert(QStringLiteral("HOME"), home);
    gitEnv.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    gitEnv.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    gitEnv.insert(QStringLiteral("GIT_CONFIG_NOSYSTEM"), QStringLiteral("1"));
    std::fprintf(stderr, "Making %d repositories...\n", kRepositories);
    for (int index = 0; index < kRepositories; ++index) {
        const QString folder =
            home + kProjectsFolder +
            QStringLiteral("%1/repo-%2").arg(kProjects.at(index % kProjects.size())).arg(index);
        if (!bench::makeRepository(folder, index, gitEnv, QStringLiteral("gitlab.example.com"))) {
            std::fprintf(stderr, "bench_responsiveness: git failed in %s\n", qPrintable(folder));
            return 1;
        }
    }

    QProcess demo;
    demo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    demo.start(QStringLiteral(DEMO_PLATFORM_EXECUTABLE), {QStringLiteral("--quiet")});
    const QString backend = bench::waitForBackend(demo, 60000);
    if (backend.isEmpty()) {
        std::fprintf(stderr, "bench_responsiveness: the demo platform did not start\n");
        return 1;
    }
    const QString contextFolder = home + QStringLiteral("/Library/Application Support/corvana");
    QDir().mkpath(contextFolder);
    QFile context(contextFolder + QStringLiteral("/workspace-context.json"));
    if (!context.open(QIODevice::WriteOnly))
        return 1;
    context.write(QStringLiteral("{\"backendUrl\": \"%1\"}").arg(backend).toUtf8());
    context.close();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("ZEVURAR_GUI_PROBE"), QStringLiteral("1"));
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    // A private runtime and temporary folder: the single-instance socket lives there, and a
    // program of another run must not take this run's launch over.
    const QString runtime = temp.filePath(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("TMPDIR"), runtime);

    // The keyring wrapper gives the program a private D-Bus session and Secret Service; the
    // program's own HOME is set inside it.
    QProcess app;
    app.setProcessEnvironment(environment);
    // Its own process group: ending the run ends the program inside the keyring wrapper too.
    app.setChildProcessModifier([] { ::setsid(); });
    app.start(QStringLiteral(TEST_KEYRING_SCRIPT),
              {QStringLiteral("env"), QStringLiteral("HOME=") + home,
               QStringLiteral("XDG_CONFIG_HOME=") + home + QStringLiteral("/.config"),
               QStringLiteral("XDG_DATA_HOME=") + home + QStringLiteral("/.local/share"),
               QStringLiteral("XDG_CACHE_HOME=") + home + QStringLiteral("/.cache"),
               QStringLiteral(APP_EXECUTABLE)});
    if (!app.waitForStarted(10000))
        return fail("the program did not start", app, demo);
    Probe probe(app);

    struct Scenario {
        const char* name;
        Probe::Figures figures;
    };
    QList<Scenario> scenarios;

    // Sign-in: from the press on the sign-in button until the main window shows the first
    // snapshot (its 250 repositories) without a refresh running.
    if (!probe.waitUntil([&] { return probe.has("local-auth-sign-in"); }, 180000))
        return fail("no sign-in screen", app, demo);
    probe.report("before-sign-in");
    // A press while the screen is still busy is ignored, as it would be for a user: pressed
    // again until the sign-in page has been asked for.
    QElapsedTimer lastPress;
    if (!probe.waitUntil(
            [&] {
                if (probe.has("app_sidebar"))
                    return true;
                if (probe.m_pagesFollowed == 0 && (!lastPress.isValid() || lastPress.elapsed() > 5000)) {
                    probe.press("local-auth-sign-in");
                    lastPress.start();
                }
                return false;
            },
            180000))
        return fail("no main window after sign-in", app, demo);
    if (!probe.waitUntil(
            [&] { return probe.has("local-tab-dev-setup") && !probe.has("workspace_refresh_bar"); }, 180000))
        return fail("the main window did not settle", app, demo);
    if (const auto figures = probe.report("sign-in"))
        scenarios.append({"sign-in to the main window", *figures});

    // A full tool check with the dev setup section shown.
    if (!probe.press("local-tab-dev-setup") ||
        !probe.waitUntil([&] { return probe.has("dev_setup_section"); }, 30000))
        return fail("the dev setup section did not open", app, demo);
    if (!probe.waitUntil([&] { return probe.enabled("dev_setup_recheck") == true; }, 180000))
        return fail("the dev setup section's check did not become available", app, demo);
    // Opening the section (its cards are made then) is measured on its own.
    if (const auto figures = probe.report("dev-setup"))
        scenarios.append({"opening the dev setup section", *figures});
    if (!probe.press("dev_setup_recheck"))
        return fail("the re-check button could not be pressed", app, demo);
    probe.waitUntil([&] { return probe.enabled("dev_setup_recheck") == false; }, 5000);
    if (!probe.waitUntil([&] { return probe.enabled("dev_setup_recheck") == true; }, 300000))
        return fail("the tool check did not end", app, demo);
    if (const auto figures = probe.report("tool-check"))
        scenarios.append({"full tool check, dev setup shown", *figures});

    // A snapshot of the 250 repositories: back from the other organization in the switcher,
    // until the refresh that the switch started has ended.
    const auto switchTo = [&](const QByteArray& organization) {
        if (!probe.press("sidebar-organization-name") ||
            !probe.waitUntil([&] { return probe.has("organization_row_" + organization); }, 30000) ||
            !probe.press("organization_row_" + organization))
            return false;
        probe.waitUntil([&] { return probe.has("workspace_refresh_bar"); }, 5000);
        return probe.waitUntil(
            [&] { return !probe.has("workspace_refresh_bar") && !probe.has("organization_switcher_dialog"); },
            300000);
    };
    if (!probe.press("local-tab-projects"))
        return fail("the projects section did not open", app, demo);
    if (!switchTo(kOtherOrganization))
        return fail("the other organization did not open", app, demo);
    probe.report("before-snapshot");
    if (!switchTo(kOrganization))
        return fail("the snapshot did not end", app, demo);
    if (const auto figures = probe.report("snapshot"))
        scenarios.append({"snapshot of 250 repositories", *figures});

    app.closeWriteChannel();
    stop(app);
    demo.terminate();
    demo.waitForFinished(5000);

    if (scenarios.size() != 4) {
        std::fprintf(stderr, "bench_responsiveness: a scenario gave no figures\n");
        return 1;
    }
    std::printf("%-36s %16s %10s %16s %10s %8s\n", "scenario", "most GUI CPU", "its wall", "longest wall",
                "its CPU", ">16 ms");
    bool withinGoal = true;
    for (const Scenario& scenario : scenarios) {
        const Probe::Figures& f = scenario.figures;
        std::printf("%-36s %13.1f ms %7.1f ms %13.1f ms %7.1f ms %8d\n", scenario.name, f.mostCpuMs,
                    f.mostCpuWallMs, f.longestWallMs, f.longestWallCpuMs, f.over16ms);
        withinGoal = withinGoal && f.mostCpuMs <= kGoalMs;
    }
    std::printf("goal: no stretch with more than %.0f ms of GUI-thread CPU time: %s\n", kGoalMs,
                withinGoal ? "met" : "missed");
    return withinGoal ? 0 : 2;
}
