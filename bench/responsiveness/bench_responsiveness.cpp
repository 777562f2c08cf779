// Runs the real program (offscreen, a fresh HOME, a throw-away keyring, aimed at the demo
// platform through a workspace context file, which puts it in workspace mode: projects lie in
// ~/workspace/<project>) with its GUI-thread probe switched on (ZEVURAR_GUI_PROBE), and drives
// it through the probe's commands as a user goes:
//   - sign-in to the main window, opening the dev setup section, a full tool check with that
//     section shown;
//   - the switch to an organization whose project holds 1,000 repositories, opening that
//     project's details (git is read for each repository then) and closing them;
//   - the switch back, a snapshot of 250 repositories;
//   - in a second run against an organization of 20,000 projects: sign-in to the grid and
//     leaving it for the dev setup section.
// It also prints the most memory each of the two programs held.
// The counts the program reports (repositories found, read, projects listed) are checked, so a
// scenario that reads nothing fails. For each it prints the stretch with the most GUI-thread CPU
// time between two ticks of the probe's 2 ms timer and the longest stretch by wall time. Exits
// 2 when a stretch holds more than 50 ms of GUI-thread CPU time (the goal), 1 when the program
// could not be driven or did not do the work.
#include "support/bench_support.h"
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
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
// The demo's first organization (selected after sign-in) and its three projects share these;
// the other organization's first project holds the large one.
constexpr int kRepositories = 250;
constexpr int kDetailsRepositories = 1000;
constexpr int kGridProjects = 20000;
// The demo's own projects beside the generated ones.
constexpr int kDemoProjectsOfFirstOrganization = 3;

const QStringList kProjects{QStringLiteral("polarstern"), QStringLiteral("fjord-dashboard"),
                            QStringLiteral("aurora")};
const QString kLargeProject = QStringLiteral("hafenlotse");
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

void stop(QProcess& process) {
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

bool makeRepositories(const QString& home, const QString& project, int first, int count) {
    const QProcessEnvironment env = gitEnvironment(home);
    for (int index = first; index < first + count; ++index) {
        const QString folder = home + QStringLiteral("/workspace/%1/repo-%2").arg(project).arg(index);
        if (!bench::makeRepository(folder, index, env, QStringLiteral("gitlab.example.com"))) {
            std::fprintf(stderr, "bench_responsiveness: git failed in %s\n", qPrintable(folder));
            return false;
        }
    }
    return true;
}

struct Scenario {
    QString name;
    Probe::Figures figures;
};

// The most memory the program has held so far (its resident set's high-water mark), in MB; -1
// when it cannot be found. The program runs inside the keyring wrapper, in the process group
// that the run gave it.
double peakResidentMb(qint64 group) {
    const QString program = QFileInfo(QStringLiteral(APP_EXECUTABLE)).canonicalFilePath();
    QDirIterator processes(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (processes.hasNext()) {
        const QString folder = processes.next();
        if (QFileInfo(folder + QStringLiteral("/exe")).canonicalFilePath() != program)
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

// One demo platform and one program signed in against it, in a HOME of their own.
class Session {
public:
    Session(QString home, QString runtime) : m_home(std::move(home)), m_runtime(std::move(runtime)) {}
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
    double peakResidentMb() const { return ::peakResidentMb(m_app.processId()); }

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

        QProcessEnvironment environment = privateEnvironment(m_runtime + QStringLiteral("/app"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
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
                180000))
            return failed("the main window did not settle");
        return true;
    }

    bool failed(const char* what) {
        std::fprintf(stderr, "bench_responsiveness: %s\n", what);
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

private:
    QString m_home;
    QString m_runtime;
    QProcess m_demo;
    QProcess m_app;
    Probe m_probe{m_app};
};

// Sign-in, the dev setup section and its tool check, the details of a project of 1,000
// repositories and a snapshot of 250.
bool workspaceScenarios(const QString& folder, QList<Scenario>& scenarios, double& peakMb) {
    const QString home = folder + QStringLiteral("/home");
    QDir().mkpath(home);
    std::fprintf(stderr, "Making %d and %d repositories...\n", kRepositories, kDetailsRepositories);
    for (int p = 0; p < kProjects.size(); ++p) {
        const int first = kRepositories * p / int(kProjects.size());
        const int end = kRepositories * (p + 1) / int(kProjects.size());
        if (!makeRepositories(home, kProjects.at(p), first, end - first))
            return false;
    }
    if (!makeRepositories(home, kLargeProject, 0, kDetailsRepositories))
        return false;

    Session session(home, folder + QStringLiteral("/runtime"));
    Probe& probe = session.probe();
    if (!session.start({}) || !session.signIn())
        return false;
    if (const auto figures = probe.report("sign-in"))
        scenarios.append({QStringLiteral("sign-in to the main window"), *figures});
    if (!session.projectsReport("repositoryCount", kRepositories, 60000))
        return session.failed("the first snapshot did not find the repositories");

    // A full tool check with the dev setup section shown.
    if (!probe.press("local-tab-dev-setup") ||
        !probe.waitUntil([&] { return probe.has("dev_setup_section"); }, 30000))
        return session.failed("the dev setup section did not open");
    if (!probe.waitUntil([&] { return probe.enabled("dev_setup_recheck") == true; }, 180000))
        return session.failed("the dev setup section's check did not become available");
    // Opening the section (its cards are made then) is measured on its own.
    if (const auto figures = probe.report("dev-setup"))
        scenarios.append({QStringLiteral("opening the dev setup section"), *figures});
    if (!probe.press("dev_setup_recheck"))
        return session.failed("the re-check button could not be pressed");
    probe.waitUntil([&] { return probe.enabled("dev_setup_recheck") == false; }, 5000);
    if (!probe.waitUntil([&] { return probe.enabled("dev_setup_recheck") == true; }, 300000))
        return session.failed("the tool check did not end");
    if (const auto figures = probe.report("tool-check"))
        scenarios.append({QStringLiteral("full tool check, dev setup shown"), *figures});

    // The organization whose project holds 1,000 repositories, then that project's details:
    // from the press until git has been read for every repository, then closed again.
    if (!probe.press("local-tab-projects") || !session.switchTo(kOtherOrganization))
        return session.failed("the other organization did not open");
    if (!session.projectsReport("repositoryCount", kDetailsRepositories, 60000))
        return session.failed("the snapshot did not find the 1,000 repositories");
    if (const auto figures = probe.report("large-snapshot"))
        scenarios.append({QStringLiteral("switch to 1,000 repositories"), *figures});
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
    if (const auto figures = probe.report("details"))
        scenarios.append({QStringLiteral("details of 1,000 repositories"), *figures});
    if (!probe.press("project_details_close") ||
        !probe.waitUntil([&] { return !probe.has("project_details_dialog"); }, 30000))
        return session.failed("the project details did not close");
    if (const auto figures = probe.report("details-close"))
        scenarios.append({QStringLiteral("closing those details"), *figures});

    // A snapshot of the 250 repositories: back to their organization, until the refresh that
    // the switch started has ended.
    if (!session.switchTo(kOrganization))
        return session.failed("the snapshot did not end");
    if (!session.projectsReport("repositoryCount", kRepositories, 60000))
        return session.failed("the snapshot did not find the 250 repositories");
    if (const auto figures = probe.report("snapshot"))
        scenarios.append({QStringLiteral("snapshot of 250 repositories"), *figures});
    peakMb = session.peakResidentMb();
    return true;
}

// An organization of 20,000 projects: sign-in until the grid shows them, then leaving it for
// the dev setup section.
bool gridScenarios(const QString& folder, QList<Scenario>& scenarios, double& gridPeakMb) {
    const QString home = folder + QStringLiteral("/home");
    QDir().mkpath(home);
    Session session(home, folder + QStringLiteral("/runtime"));
    Probe& probe = session.probe();
    if (!session.start({QStringLiteral("--extra-projects"), QString::number(kGridProjects)}) ||
        !session.signIn())
        return false;
    if (!session.projectsReport("projectCount", kGridProjects + kDemoProjectsOfFirstOrganization, 120000) ||
        !probe.waitUntil([&] { return probe.has("project_group_heading"); }, 60000))
        return session.failed("the grid did not show the 20,000 projects");
    if (const auto figures = probe.report("grid"))
        scenarios.append({QStringLiteral("sign-in to 20,000 projects"), *figures});
    if (!probe.press("local-tab-dev-setup") ||
        !probe.waitUntil([&] { return probe.has("dev_setup_section") && !probe.has("projects_section"); },
                         60000))
        return session.failed("the dev setup section did not open over the grid");
    if (!probe.waitUntil([&] { return probe.enabled("dev_setup_recheck") == true; }, 180000))
        return session.failed("the dev setup section's check did not become available");
    if (const auto figures = probe.report("grid-leave"))
        scenarios.append({QStringLiteral("leaving 20,000 projects"), *figures});
    gridPeakMb = session.peakResidentMb();
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QTemporaryDir temp;
    if (!temp.isValid())
        return 1;
    QList<Scenario> scenarios;
    double workspacePeakMb = -1;
    double gridPeakMb = -1;
    if (!workspaceScenarios(temp.filePath(QStringLiteral("workspace")), scenarios, workspacePeakMb) ||
        !gridScenarios(temp.filePath(QStringLiteral("grid")), scenarios, gridPeakMb))
        return 1;

    std::printf("%-36s %16s %10s %16s %10s %8s\n", "scenario", "most GUI CPU", "its wall", "longest wall",
                "its CPU", ">16 ms");
    bool withinGoal = true;
    for (const Scenario& scenario : scenarios) {
        const Probe::Figures& f = scenario.figures;
        std::printf("%-36s %13.1f ms %7.1f ms %13.1f ms %7.1f ms %8d\n", qPrintable(scenario.name),
                    f.mostCpuMs, f.mostCpuWallMs, f.longestWallMs, f.longestWallCpuMs, f.over16ms);
        withinGoal = withinGoal && f.mostCpuMs <= kGoalMs;
    }
    std::printf("peak resident memory: %.0f MB with the demo's projects and 1,000 repositories, %.0f MB "
                "with 20,000 projects\n",
                workspacePeakMb, gridPeakMb);
    std::printf("goal: no stretch with more than %.0f ms of GUI-thread CPU time: %s\n", kGoalMs,
                withinGoal ? "met" : "missed");
    return withinGoal ? 0 : 2;
}
