// Runs the real program (a fresh HOME, a throw-away keyring, aimed at the demo platform through a
// workspace context file, which puts it in workspace mode: projects lie in ~/workspace/<project>)
// with its GUI-thread probe switched on (ZEVURAR_GUI_PROBE), and drives it through the probe's
// commands as a user goes, once offscreen and once in a real window (xcb on an Xvfb display of
// the run's own: its scene graph and fonts are the ones users meet):
//   - sign-in to the main window, opening the dev setup section, a full tool check of the 27
//     tools with that section shown;
//   - the switch to an organization whose project holds 1,000 repositories, opening that
//     project's details (git is read for each repository then), scrolling them to the last row
//     and closing them;
//   - the switch back, a snapshot of 250 repositories;
//   - against organizations of 2,000, 20,000 and 50,000 projects: sign-in until the grid shows
//     them, then leaving it for the dev setup section.
// The counts the program reports (repositories found and read, projects listed, tools checked)
// are checked, so a scenario that does nothing fails. For each it takes the stretch with the most
// GUI-thread CPU time between two ticks of the probe's 2 ms timer; a round runs both windows (which
// goes first alternates) and each scenario's figure is its median over the rounds. Goals: no
// stretch above 50 ms of GUI-thread CPU time, and none above 16 ms (one frame) when leaving a view
// or switching sections, work that does not grow with the data. It also takes the most memory
// each session's program held against the bare Qt Quick program of bench/startup in the same
// window (goal: 3x at most). Exits 2 on a missed goal, 1 when the program could not be driven or
// did not do the work.
//
//   bench_responsiveness [--window offscreen|real|both] [--rounds N] [--ci]
// (--ci: one round, without the 50,000 projects.)
#include "support/bench_support.h"
#include "support/bench_verdict.h"
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMap>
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
// Leaving a view or switching sections does the same work whatever the data: one frame's worth.
constexpr double kFrameGoalMs = 16.0;
constexpr double kMemoryGoal = 3.0;
// A round takes a minute or more per window (five program sessions); the figures are GUI-thread
// CPU time and peak memory, which a busy machine stretches far less than wall time, so CI's short
// run takes one round.
constexpr int kRounds = 5;
constexpr int kCiRounds = 1;
// The demo's first organization (selected after sign-in) and its three projects share these;
// the other organization's first project holds the large one.
constexpr int kRepositories = 250;
constexpr int kDetailsRepositories = 1000;
// The organizations of the grid scenarios hold this many projects in all; 50,000 is the most a
// project list may hold (a longer one is refused).
const QList<int> kGridProjects{2000, 20000, 50000};
// CI's short run leaves the largest out, which takes the longest: the full set runs by hand.
const QList<int> kCiGridProjects{2000, 20000};
// The demo's own projects, which the generated ones join.
constexpr int kDemoProjectsOfFirstOrganization = 3;
constexpr int kTools = 27;

const QStringList kProjects{QStringLiteral("polarstern"), QStringLiteral("fjord-dashboard"),
                            QStringLiteral("aurora")};
const QString kLargeProject = QStringLiteral("hafenlotse");
const QByteArray kOrganization("org-nordlicht");
const QByteArray kOtherOrganization("org-kuestenwerk");

enum class Window { offscreen, real };

QString windowName(Window window) {
    return window == Window::offscreen ? QStringLiteral("offscreen") : QStringLiteral("real window");
}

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
    // A property of a visible item, as text; none when the item or property is missing.
    std::optional<QByteArray> value(const QByteArray& name, const QByteArray& path) {
        const QByteArray prefix = "value " + name + ' ' + path;
        const auto answer = ask(prefix, prefix);
        if (!answer || !answer->startsWith(prefix + " = "))
            return std::nullopt;
        return answer->mid(prefix.size() + 3);
    }
    std::optional<int> number(const QByteArray& name, const QByteArray& path) {
        const auto text = value(name, path);
        bool ok = false;
        const int parsed = text ? text->toInt(&ok) : 0;
        return ok ? std::optional<int>(parsed) : std::nullopt;
    }
    bool press(const QByteArray& name) {
        return ask("press " + name, "pressed " + name) == "pressed " + name;
    }
    bool scrollToEnd(const QByteArray& name) {
        return ask("scroll " + name + " end", "scrolled " + name) == "scrolled " + name;
    }

    // Polls `condition` every `everyMs` until it holds or `limitMs` passed.
    template <typename Condition> bool waitUntil(Condition condition, int limitMs, int everyMs = 100) {
        QElapsedTimer wait;
        wait.start();
        while (wait.elapsed() < limitMs) {
            if (condition())
                return true;
            if (m_app.state() != QProcess::Running)
                return false;
            forwardErrors();
            QThread::msleep(everyMs);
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

void stop(QProcess& process) {
    if (process.state() == QProcess::NotRunning)
        return;
    if (process.processId() > 0)
        ::kill(-static_cast<pid_t>(process.processId()), SIGTERM);
    if (!process.waitForFinished(10000) && process.processId() > 0)
        ::kill(-static_cast<pid_t>(process.processId()), SIGKILL);
    process.waitForFinished(5000);
}

// A runtime and temporary folder of the run's own: the single-instance socket lives there, and
// a program of another run (or a copy the user has open) must not take this run's launch over.
QProcessEnvironment privateEnvironment(const QString& folder) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder);
    environment.insert(QStringLiteral("TMPDIR"), folder);
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    return environment;
}

QProcessEnvironment gitEnvironment(const QString& home) {
    QProcessEnvironment env;
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("GIT_CONFIG_NOSYSTEM"), QStringLiteral("1"));
    return env;
}

bool makeRepositories(bench::SampleRepositories& samples, const QString& workspace, const QString& project,
                      int first, int count) {
    for (int index = first; index < first + count; ++index) {
        const QString folder = workspace + QStringLiteral("/%1/repo-%2").arg(project).arg(index);
        if (!samples.make(folder, index)) {
            std::fprintf(stderr, "bench_responsiveness: git failed in %s\n", qPrintable(folder));
            return false;
        }
    }
    return true;
}

// The most memory a process of `program` in process group `group` has held so far (its resident
// set's high-water mark), in MB; -1 when there is none. The program runs inside the keyring
// wrapper, in the process group the run gave it.
double peakResidentMb(const QString& program, qint64 group) {
    const QString wanted = QFileInfo(program).canonicalFilePath();
    QDirIterator processes(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (processes.hasNext()) {
        const QString folder = processes.next();
        if (QFileInfo(folder + QStringLiteral("/exe")).canonicalFilePath() != wanted)
            continue;
        QFile stat(folder + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // After the command's name in parentheses: state, parent, process group.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 3 || fields.at(2).toLongLong() != group)
            continue;
        QFile status(folder + QStringLiteral("/status"));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& entry : status.readAll().split('\n'))
            if (entry.startsWith("VmHWM:"))
                return entry.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return -1;
}

// An X display of the run's own (Xvfb), so that the real window neither needs nor disturbs the
// user's; Xvfb names the display it took once it listens.
class Display {
public:
    ~Display() { stop(m_server); }

    bool start() {
        m_server.setChildProcessModifier([] { ::setsid(); });
        m_server.start(QStringLiteral("Xvfb"),
                       {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                        QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                        QStringLiteral("tcp")});
        if (!m_server.waitForStarted(10000))
            return false;
        QElapsedTimer wait;
        wait.start();
        while (wait.elapsed() < 30000 && m_server.state() == QProcess::Running && !m_server.canReadLine())
            m_server.waitForReadyRead(200);
        const QByteArray number = m_server.readLine().trimmed();
        if (number.isEmpty())
            return false;
        m_name = QStringLiteral(":") + QString::fromLatin1(number);
        return true;
    }
    QString name() const { return m_name; }

private:
    QProcess m_server;
    QString m_name;
};

// What the program needs to show its window in `window` mode.
QProcessEnvironment withWindow(QProcessEnvironment environment, Window window, const Display& display) {
    if (window == Window::offscreen) {
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    } else {
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("DISPLAY"), display.name());
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    }
    environment.remove(QStringLiteral("QT_QUICK_BACKEND"));
    return environment;
}

// The bare Qt Quick program of bench/startup in the same window: the most memory it holds once
// its first frame is shown and it has idled a moment, in MB; -1 when it showed no frame.
double barePeakMb(const QString& folder, Window window, const Display& display) {
    QProcess bare;
    bare.setProcessEnvironment(withWindow(privateEnvironment(folder), window, display));
    bare.setChildProcessModifier([] { ::setsid(); });
    bare.start(QStringLiteral(BARE_EXECUTABLE), {});
    double peak = -1;
    QElapsedTimer wait;
    wait.start();
    while (bare.waitForStarted(10000) && wait.elapsed() < 60000 && bare.state() == QProcess::Running) {
        if (!bare.canReadLine() && !bare.waitForReadyRead(100))
            continue;
        if (bare.readLine().trimmed() == "first-frame") {
            QThread::sleep(2);
            peak = peakResidentMb(QStringLiteral(BARE_EXECUTABLE), bare.processId());
            break;
        }
    }
    stop(bare);
    return peak;
}

// One demo platform and one program signed in against it, in a HOME of their own.
class Session {
public:
    Session(QString home, QString runtime, Window window, const Display& display)
        : m_home(std::move(home)), m_runtime(std::move(runtime)), m_window(window), m_display(display) {}
    ~Session() {
        if (m_app.state() != QProcess::NotRunning) {
            m_app.closeWriteChannel();
            stop(m_app);
        }
        if (m_demo.state() != QProcess::NotRunning) {
            m_demo.terminate();
            if (!m_demo.waitForFinished(5000))
                m_demo.kill();
            m_demo.waitForFinished(5000);
        }
    }

    Probe& probe() { return m_probe; }
    double peakResidentMb() const {
        return ::peakResidentMb(QStringLiteral(APP_EXECUTABLE), m_app.processId());
    }

    bool start(const QStringList& demoArguments) {
        m_demo.setProcessEnvironment(privateEnvironment(m_runtime + QStringLiteral("/demo")));
        m_demo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_demo.start(QStringLiteral(DEMO_PLATFORM_EXECUTABLE),
                     QStringList{QStringLiteral("--quiet")} + demoArguments);
        const QString backend = bench::waitForBackend(m_demo, 120000);
        if (backend.isEmpty())
            return failed("the demo platform did not start");
        const QString contextFolder = m_home + QStringLiteral("/Library/Application Support/corvana");
        QDir().mkpath(contextFolder);
        QFile context(contextFolder + QStringLiteral("/workspace-context.json"));
        if (!context.open(QIODevice::WriteOnly))
            return failed("the workspace context could not be written");
        context.write(QStringLiteral("{\"backendUrl\": \"%1\"}").arg(backend).toUtf8());
        context.close();

        QProcessEnvironment environment =
            withWindow(privateEnvironment(m_runtime + QStringLiteral("/app")), m_window, m_display);
        environment.insert(QStringLiteral("ZEVURAR_GUI_PROBE"), QStringLiteral("1"));
        environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        // The keyring wrapper gives the program a private D-Bus session and Secret Service; the
        // program's own HOME is set inside it.
        m_app.setProcessEnvironment(environment);
        // Its own process group: ending the run ends the program inside the keyring wrapper too.
        m_app.setChildProcessModifier([] { ::setsid(); });
        m_app.start(QStringLiteral(TEST_KEYRING_SCRIPT),
                    {QStringLiteral("env"), QStringLiteral("HOME=") + m_home,
                     QStringLiteral("XDG_CONFIG_HOME=") + m_home + QStringLiteral("/.config"),
                     QStringLiteral("XDG_DATA_HOME=") + m_home + QStringLiteral("/.local/share"),
                     QStringLiteral("XDG_CACHE_HOME=") + m_home + QStringLiteral("/.cache"),
                     QStringLiteral(APP_EXECUTABLE)});
        if (!m_app.waitForStarted(10000))
            return failed("the program did not start");
        return true;
    }

    // From the press on the sign-in button until the main window shows the first snapshot
    // without a refresh running.
    bool signIn() {
        if (!m_probe.waitUntil([&] { return m_probe.has("local-auth-sign-in"); }, 180000))
            return failed("no sign-in screen");
        m_probe.report("before-sign-in");
        // A press while the screen is still busy is ignored, as it would be for a user: pressed
        // again until the sign-in page has been asked for.
        QElapsedTimer lastPress;
        if (!m_probe.waitUntil(
                [&] {
                    if (m_probe.has("app_sidebar"))
                        return true;
                    if (m_probe.m_pagesFollowed == 0 &&
                        (!lastPress.isValid() || lastPress.elapsed() > 5000)) {
                        m_probe.press("local-auth-sign-in");
                        lastPress.start();
                    }
                    return false;
                },
                180000))
            return failed("no main window after sign-in");
        if (!m_probe.waitUntil(
                [&] { return m_probe.has("local-tab-dev-setup") && !m_probe.has("workspace_refresh_bar"); },
                300000))
            return failed("the main window did not settle");
        return true;
    }

    bool failed(const char* what) {
        std::fprintf(stderr, "bench_responsiveness (%s): %s\n", qPrintable(windowName(m_window)), what);
        if (m_app.state() == QProcess::NotRunning)
            std::fprintf(stderr, "bench_responsiveness: the program ended with %d: %s\n", m_app.exitCode(),
                         m_app.readAllStandardError().constData());
        return false;
    }

    // Waits until the projects section reports `wanted` for `path`; prints what it saw last.
    bool projectsReport(const QByteArray& path, int wanted, int limitMs) {
        std::optional<int> seen;
        const bool met = m_probe.waitUntil(
            [&] {
                seen = m_probe.number("projects_section", "controller." + path);
                return seen == wanted;
            },
            limitMs);
        if (!met)
            std::fprintf(stderr, "bench_responsiveness: the projects section reports %s %s, not %d\n",
                         path.constData(), seen ? QByteArray::number(*seen).constData() : "nothing", wanted);
        return met;
    }

    bool switchTo(const QByteArray& organization) {
        if (!m_probe.press("sidebar-organization-name") ||
            !m_probe.waitUntil([&] { return m_probe.has("organization_row_" + organization); }, 30000) ||
            !m_probe.press("organization_row_" + organization))
            return false;
        m_probe.waitUntil([&] { return m_probe.has("workspace_refresh_bar"); }, 5000);
        return m_probe.waitUntil(
            [&] {
                return !m_probe.has("workspace_refresh_bar") && !m_probe.has("organization_switcher_dialog");
            },
            300000);
    }

    // A full tool check from the dev setup section's button: true when the check view counted
    // every catalogue tool checked before it handed the section back.
    bool toolCheck() {
        if (!m_probe.press("dev_setup_recheck"))
            return failed("the re-check button could not be pressed");
        if (!m_probe.waitUntil([&] { return m_probe.has("workspace_tool_check"); }, 30000))
            return failed("the tool check did not show");
        // The view shows the finished count for a moment before it hands over: polled often.
        int checked = 0;
        int total = 0;
        if (!m_probe.waitUntil(
                [&] {
                    checked = std::max(
                        checked, m_probe.number("workspace_tool_check", "controller.completed").value_or(0));
                    total = std::max(total,
                                     m_probe.number("workspace_tool_check", "controller.total").value_or(0));
                    return !m_probe.has("workspace_tool_check") &&
                           m_probe.enabled("dev_setup_recheck") == true;
                },
                300000, 20))
            return failed("the tool check did not end");
        if (checked != kTools || total != kTools) {
            std::fprintf(stderr,
                         "bench_responsiveness: the tool check counted %d of %d tools checked, not %d\n",
                         checked, total, kTools);
            return false;
        }
        return true;
    }

private:
    QString m_home;
    QString m_runtime;
    Window m_window;
    const Display& m_display;
    QProcess m_demo;
    QProcess m_app;
    Probe m_probe{m_app};
};

// Every figure of the run, per scenario and window, one value a round.
class Figures {
public:
    void scenario(Window window, const QString& name, double goalMs, const Probe::Figures& figures) {
        const QString key = windowName(window) + QStringLiteral(": ") + name;
        if (!m_goals.contains(key))
            m_order.append(key);
        m_goals.insert(key, goalMs);
        m_cpu[key].append(figures.mostCpuMs);
        std::printf("  %-52s %9.1f ms %9.1f ms %9.1f ms %9.1f ms %6d\n", qPrintable(key), figures.mostCpuMs,
                    figures.mostCpuWallMs, figures.longestWallMs, figures.longestWallCpuMs, figures.over16ms);
        std::fflush(stdout);
    }
    void memory(Window window, const QString& session, double peakMb, double bareMb) {
        const QString key = windowName(window) + QStringLiteral(": peak memory ") + session;
        if (!m_memory.contains(key))
            m_memoryOrder.append(key);
        m_memory[key].append(peakMb / bareMb);
        std::printf("  %s: %.0f MB, %.2f x the bare program's %.0f MB\n", qPrintable(key), peakMb,
                    peakMb / bareMb, bareMb);
        std::fflush(stdout);
    }
    void judge(bench::Verdict& verdict) const {
        for (const QString& key : m_order)
            verdict.judge(key + QStringLiteral(", most GUI-thread CPU in one stretch"), m_cpu.value(key),
                          bench::Verdict::Bound::atMost, m_goals.value(key), QStringLiteral(" ms"));
        for (const QString& key : m_memoryOrder)
            verdict.judge(key + QStringLiteral(" / the bare program's"), m_memory.value(key),
                          bench::Verdict::Bound::atMost, kMemoryGoal);
    }

private:
    QStringList m_order;
    QMap<QString, double> m_goals;
    QMap<QString, QList<double>> m_cpu;
    QStringList m_memoryOrder;
    QMap<QString, QList<double>> m_memory;
};

// The most memory each session's program held, by what the session showed.
using Peaks = QList<std::pair<QString, double>>;

// Sign-in, the dev setup section and its tool check, the details of a project of 1,000
// repositories and a snapshot of 250. `workspace` holds the repositories; it is lent to the
// session's HOME for the session.
bool workspaceScenarios(const QString& folder, const QString& workspace, Window window,
                        const Display& display, Figures& figures, Peaks& peaks) {
    const QString home = folder + QStringLiteral("/home");
    QDir().mkpath(home);
    if (!QDir().rename(workspace, home + QStringLiteral("/workspace")))
        return false;
    struct GiveBack {
        QString from;
        QString to;
        ~GiveBack() { QDir().rename(from, to); }
    } giveBack{home + QStringLiteral("/workspace"), workspace};

    Session session(home, folder + QStringLiteral("/runtime"), window, display);
    Probe& probe = session.probe();
    // The figures since the last report, kept as the scenario's.
    const auto measured = [&](const QByteArray& label, const QString& name, double goalMs) {
        const auto report = probe.report(label);
        if (!report)
            return session.failed("the probe did not report");
        figures.scenario(window, name, goalMs, *report);
        return true;
    };
    if (!session.start({}) || !session.signIn() ||
        !measured("sign-in", QStringLiteral("sign-in to the main window"), kGoalMs))
        return false;
    if (!session.projectsReport("repositoryCount", kRepositories, 60000))
        return session.failed("the first snapshot did not find the repositories");

    // A full tool check with the dev setup section shown.
    if (!probe.press("local-tab-dev-setup") ||
        !probe.waitUntil([&] { return probe.has("dev_setup_section"); }, 30000))
        return session.failed("the dev setup section did not open");
    if (!probe.waitUntil([&] { return probe.enabled("dev_setup_recheck") == true; }, 180000))
        return session.failed("the dev setup section's check did not become available");
    // Opening the section (its cards are made then) is measured on its own.
    if (!measured("dev-setup", QStringLiteral("opening the dev setup section"), kFrameGoalMs) ||
        !session.toolCheck() ||
        !measured("tool-check", QStringLiteral("full tool check, dev setup shown"), kGoalMs))
        return false;

    // The organization whose project holds 1,000 repositories, then that project's details:
    // from the press until git has been read for every repository, scrolled to the last row and
    // closed again.
    if (!probe.press("local-tab-projects") || !session.switchTo(kOtherOrganization))
        return session.failed("the other organization did not open");
    if (!session.projectsReport("repositoryCount", kDetailsRepositories, 60000))
        return session.failed("the snapshot did not find the 1,000 repositories");
    if (!measured("large-snapshot", QStringLiteral("switch to 1,000 repositories"), kGoalMs))
        return false;
    const QByteArray detailsButton = "local-project-" + kLargeProject.toUtf8() + "-details";
    if (!probe.waitUntil([&] { return probe.has(detailsButton); }, 30000) || !probe.press(detailsButton) ||
        !probe.waitUntil([&] { return probe.has("project_details_dialog"); }, 30000))
        return session.failed("the project details did not open");
    std::optional<int> read;
    if (!probe.waitUntil(
            [&] {
                read = probe.number("project_details_dialog", "controller.repositoriesRead");
                return read == kDetailsRepositories;
            },
            300000)) {
        std::fprintf(stderr, "bench_responsiveness: the details read %s repositories\n",
                     read ? QByteArray::number(*read).constData() : "no count of");
        return false;
    }
    if (!measured("details", QStringLiteral("details of 1,000 repositories"), kGoalMs))
        return false;
    const QByteArray lastRow = "project_repository_" + QByteArray::number(kDetailsRepositories - 1);
    if (!probe.scrollToEnd("project_repository_list") ||
        !probe.waitUntil([&] { return probe.has(lastRow); }, 30000))
        return session.failed("the details did not scroll to their last row");
    if (!measured("details-scroll", QStringLiteral("scrolling those details to the last row"), kGoalMs))
        return false;
    if (!probe.press("project_details_close") ||
        !probe.waitUntil([&] { return !probe.has("project_details_dialog"); }, 30000))
        return session.failed("the project details did not close");
    if (!measured("details-close", QStringLiteral("closing those details"), kFrameGoalMs))
        return false;

    // A snapshot of the 250 repositories: back to their organization, until the refresh that
    // the switch started has ended.
    if (!session.switchTo(kOrganization))
        return session.failed("the snapshot did not end");
    if (!session.projectsReport("repositoryCount", kRepositories, 60000))
        return session.failed("the snapshot did not find the 250 repositories");
    if (!measured("snapshot", QStringLiteral("snapshot of 250 repositories"), kGoalMs))
        return false;
    peaks.append({QStringLiteral("with 1,000 repositories"), session.peakResidentMb()});
    return true;
}

// An organization of `projects` projects: sign-in until the grid shows them, then leaving it for
// the dev setup section.
bool gridScenarios(const QString& folder, int projects, Window window, const Display& display,
                   Figures& figures, Peaks& peaks) {
    const QString home = folder + QStringLiteral("/home");
    QDir().mkpath(home);
    Session session(home, folder + QStringLiteral("/runtime"), window, display);
    Probe& probe = session.probe();
    const QString count = QLocale(QLocale::English).toString(projects);
    const QString extra = QString::number(projects - kDemoProjectsOfFirstOrganization);
    if (!session.start({QStringLiteral("--extra-projects"), extra}) || !session.signIn())
        return false;
    if (!session.projectsReport("projectCount", projects, 300000) ||
        !probe.waitUntil([&] { return probe.has("project_group_heading"); }, 60000))
        return session.failed("the grid did not show the projects");
    const auto grid = probe.report("grid");
    if (!grid)
        return session.failed("the probe did not report");
    figures.scenario(window, QStringLiteral("sign-in to %1 projects").arg(count), kGoalMs, *grid);
    if (!probe.press("local-tab-dev-setup") ||
        !probe.waitUntil([&] { return probe.has("dev_setup_section") && !probe.has("projects_section"); },
                         60000))
        return session.failed("the dev setup section did not open over the grid");
    if (!probe.waitUntil([&] { return probe.enabled("dev_setup_recheck") == true; }, 180000))
        return session.failed("the dev setup section's check did not become available");
    const auto leave = probe.report("grid-leave");
    if (!leave)
        return session.failed("the probe did not report");
    figures.scenario(window, QStringLiteral("leaving %1 projects").arg(count), kFrameGoalMs, *leave);
    peaks.append({QStringLiteral("with %1 projects").arg(count), session.peakResidentMb()});
    return true;
}

// One window's share of a round: the bare program and the sessions, which goes first alternating.
bool windowRound(const QString& folder, const QString& workspace, int round, Window window,
                 const Display& display, const QList<int>& gridProjects, Figures& figures) {
    double bareMb = -1;
    Peaks peaks;
    bool done = true;
    bench::inRoundOrder(
        round, {[&] { bareMb = barePeakMb(folder + QStringLiteral("/bare"), window, display); },
                [&] {
                    done = workspaceScenarios(folder + QStringLiteral("/workspace-session"), workspace,
                                              window, display, figures, peaks);
                    for (const int projects : gridProjects)
                        done = done && gridScenarios(folder + QStringLiteral("/grid-%1").arg(projects),
                                                     projects, window, display, figures, peaks);
                }});
    if (!done)
        return false;
    if (bareMb <= 0) {
        std::fprintf(stderr, "bench_responsiveness (%s): the bare program showed no frame\n",
                     qPrintable(windowName(window)));
        return false;
    }
    for (const auto& [session, peakMb] : std::as_const(peaks))
        figures.memory(window, session, peakMb, bareMb);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const int rounds = bench::roundsFromArguments(arguments, kRounds, kCiRounds, 1);
    const QList<int> gridProjects = bench::ciRun(arguments) ? kCiGridProjects : kGridProjects;
    const qsizetype windowAt = arguments.indexOf(QStringLiteral("--window"));
    const QString windowChoice =
        windowAt > 0 && windowAt + 1 < arguments.size() ? arguments.at(windowAt + 1) : QStringLiteral("both");
    QList<Window> windows;
    if (windowChoice != QLatin1String("real"))
        windows.append(Window::offscreen);
    if (windowChoice != QLatin1String("offscreen"))
        windows.append(Window::real);

    bench::Verdict verdict(QStringLiteral("bench_responsiveness"));
    QTemporaryDir temp;
    Display display;
    if (!temp.isValid() || (windows.contains(Window::real) && !display.start())) {
        verdict.failed(QStringLiteral("no temporary folder or no Xvfb display"));
        return verdict.finish();
    }
    const QString workspace = temp.filePath(QStringLiteral("workspace"));
    bench::SampleRepositories samples(temp.filePath(QStringLiteral("templates")), gitEnvironment(temp.path()),
                                      QStringLiteral("gitlab.example.com"));
    std::fprintf(stderr, "Making %d and %d repositories...\n", kRepositories, kDetailsRepositories);
    bool made = true;
    for (int p = 0; p < kProjects.size() && made; ++p) {
        const int first = kRepositories * p / int(kProjects.size());
        const int end = kRepositories * (p + 1) / int(kProjects.size());
        made = makeRepositories(samples, workspace, kProjects.at(p), first, end - first);
    }
    if (!made || !makeRepositories(samples, workspace, kLargeProject, 0, kDetailsRepositories)) {
        verdict.failed(QStringLiteral("the repositories could not be made"));
        return verdict.finish();
    }

    Figures figures;
    for (int round = 0; round < rounds && !verdict.hasFailed(); ++round) {
        std::printf("round %d/%d (load %s)\n  %-52s %12s %12s %12s %12s %6s\n", round + 1, rounds,
                    qPrintable(bench::loadAverage()), "scenario", "most GUI CPU", "its wall", "longest wall",
                    "its CPU", ">16 ms");
        QList<std::function<void()>> sides;
        for (const Window window : std::as_const(windows))
            sides.append([&, window] {
                const QString folder =
                    temp.filePath(QStringLiteral("round-%1-%2").arg(round).arg(int(window)));
                if (!verdict.hasFailed() &&
                    !windowRound(folder, workspace, round, window, display, gridProjects, figures))
                    verdict.failed(QStringLiteral("round %1 in the %2 did not do its work")
                                       .arg(round + 1)
                                       .arg(windowName(window)));
                // Each session's folders go with it: a round of 50,000 projects leaves a lot.
                QDir(folder).removeRecursively();
            });
        bench::inRoundOrder(round, sides);
    }
    if (!verdict.hasFailed())
        figures.judge(verdict);
    return verdict.finish();
}
