// Times what opening a project's details costs in git: the metadata (branch, local changes,
// web page) of every repository of a project of 250 and of 1,000 real git repositories, read
// by the app's own reader and command runner with a fresh cache each round. The reference is
// the same `git status` of every repository run four at a time by xargs in the same round: what
// the git processes themselves cost on this machine at this moment, which a runner of four at a
// time hardly gets below. Beside it the way the metadata was read before (a coroutine per
// repository, four at a time, each process started and collected on the GUI thread), so that
// one run shows both. Rounds alternate which side goes first; the medians of the per-round
// ratios are the figures. Exits 2 when the app's reads take longer than three quarters of
// xargs' time (the goal: the app reads each checkout with fewer processes than a status of its
// own), 1 when the repositories could not be made or one was not read. `--load N` keeps N
// threads busy meanwhile, to see the figures under load; `--rounds N` and `--ci` set the rounds.
#include "models/auth_models.h"
#include "services/tools/command_runner.h"
#include "services/tools/executable_resolver.h"
#include "services/tools/tool_status_cache.h"
#include "services/workspace/git_metadata_reader.h"
#include "services/workspace/project_last_opened_store.h"
#include "services/workspace/workspace_root_settings.h"
#include "services/workspace/workspace_snapshot_builder.h"
#include "support/bench_support.h"
#include "support/bench_verdict.h"
#include "system/clock.h"
#include "system/preferences.h"
#include "system/process_runner.h"
#include "utils/gitlab_urls.h"
#include "utils/mac_os_icloud_path.h"
#include "utils/map_concurrent.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <thread>
#include <vector>

namespace {
constexpr int kRounds = 9;
// CI's short run: the fewest rounds whose median still sets one odd round aside.
constexpr int kCiRounds = 3;
constexpr double kGoal = 0.75;
const QList<int> kSizes{250, 1000};

class MemoryPreferences final : public Preferences {
public:
    std::optional<QString> getString(const QString&) const override { return std::nullopt; }
    std::optional<bool> getBool(const QString&) const override { return std::nullopt; }
    std::optional<qint64> getInt(const QString&) const override { return std::nullopt; }
    void setString(const QString&, const QString&) override {}
    void setBool(const QString&, bool) override {}
    void setInt(const QString&, qint64) override {}
    void remove(const QString&) override {}
    bool contains(const QString&) const override { return false; }
    QStringList keys() const override { return {}; }
};

const QStringList kStatus{"status", "--porcelain=v2", "--branch", "-z", "--no-ahead-behind"};

struct Workspace {
    QTemporaryDir temp;
    QString home;
    QProcessEnvironment env;
    // One project per size, its repositories' folders.
    QList<UserProject> projects;
    QList<QStringList> repositories;
};

// Makes one project per size in the default workspace root; false when git fails.
bool makeWorkspace(Workspace& w) {
    if (!w.temp.isValid())
        return false;
    w.home = w.temp.filePath(QStringLiteral("home"));
    QDir().mkpath(w.home);
    // A runtime and temporary folder of its own, beside any copy of the app that runs.
    const QString runtime = w.temp.filePath(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    w.env.insert(QStringLiteral("HOME"), w.home);
    w.env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    w.env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    w.env.insert(QStringLiteral("GIT_CONFIG_NOSYSTEM"), QStringLiteral("1"));
    w.env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    w.env.insert(QStringLiteral("TMPDIR"), runtime);
    const QString root = w.home + QStringLiteral("/Documents/Wendmark/acme");
    bench::SampleRepositories samples(w.temp.filePath(QStringLiteral("templates")), w.env,
                                      QStringLiteral("gitlab.wendmark.com"));
    int made = 0;
    for (int size : kSizes) {
        UserProject project;
        project.id = QStringLiteral("p%1").arg(size);
        project.name = QStringLiteral("Project %1").arg(size);
        project.slug = QStringLiteral("project-%1").arg(size);
        project.createdAt = QDateTime(QDate(2025, 1, 1), QTime(0, 0));
        w.projects.append(project);
        QStringList folders;
        std::fprintf(stderr, "Making %d repositories...\n", size);
        for (int r = 0; r < size; ++r) {
            const QString folder = root + QStringLiteral("/%1/repo-%2").arg(project.slug).arg(r);
            if (!samples.make(folder, made++)) {
                std::fprintf(stderr, "git failed while making %s\n", qPrintable(folder));
                return false;
            }
            folders.append(folder);
        }
        w.repositories.append(folders);
    }
    return true;
}

// No folder is in iCloud.
class LocalFolders final : public ICloudSyncTest {
public:
    QCoro::Task<bool> isICloudSyncedPath(QString) const override { co_return false; }
};

// The stored tool list as it is: the reads measured here never check tools.
class StoredTools final : public ToolListChecks {
public:
    QCoro::Task<QList<DeveloperToolStatus>> inspectTools(std::optional<GitIdentity>) override {
        co_return QList<DeveloperToolStatus>{};
    }
    QCoro::Task<QList<DeveloperToolStatus>> prepareToolList(QList<DeveloperToolStatus> statuses) override {
        co_return statuses;
    }
};

double threadCpuNs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e9 + double(now.tv_nsec);
}

struct Measurement {
    double ns = 0;
    // CPU time of this thread (the app's one GUI thread) over the reads.
    double threadCpuNs = 0;
    int read = 0;
};

int readCount(const QList<WorkspaceRepository>& repositories) {
    return int(
        std::count_if(repositories.begin(), repositories.end(), [](const WorkspaceRepository& repository) {
            return repository.branch != WorkspaceRepository::kUnknownBranch;
        }));
}

// The command runner without batch runs: every checkout is read through its own processes.
class OneByOne final : public ToolCommands {
public:
    explicit OneByOne(const CommandRunner& commands) : m_commands(commands) {}
    QCoro::Task<std::optional<QString>> runCommand(QString id, QStringList arguments) const override {
        return m_commands.runCommand(std::move(id), std::move(arguments));
    }
    QCoro::Task<std::optional<BatchRun>> batchRunner(QString) const override { co_return std::nullopt; }

private:
    const CommandRunner& m_commands;
};

// Everything one side of a round needs, made fresh so that no cache carries over.
struct AppSide {
    OneByOne oneByOne;
    GitMetadataReader reader;
    WorkspaceSnapshotBuilder builder;
    AppSide(CommandRunner& commands, const Workspace& w, WorkspaceRootSettings& root, ToolStatusCache& cache,
            ProjectLastOpenedStore& lastOpened, ToolListChecks& tools, bool batch)
        : oneByOne(commands),
          reader(batch ? static_cast<const ToolCommands&>(commands) : oneByOne, gitlabBrowserUrlFromRemote,
                 GitCheckoutFiles(w.env, QStringLiteral("/etc/gitconfig"))),
          builder(root, cache, lastOpened, reader, tools) {}
};

// The project as the snapshot finds it on disk: its repositories, not yet read.
QCoro::Task<WorkspaceProject> scannedProject(WorkspaceSnapshotBuilder& builder, UserProject project) {
    UserOrganization organization;
    organization.name = QStringLiteral("Acme");
    organization.slug = QStringLiteral("acme");
    WorkspaceSnapshotBuilder::Options options;
    options.reuseToolsFrom = DeveloperWorkspaceSnapshot();
    const QList<UserProject> projects{project};
    const DeveloperWorkspaceSnapshot snapshot =
        co_await builder.loadSnapshot(organization, projects, options);
    co_return snapshot.projects.first();
}

// The details' read as the app does it now: one batch.
QCoro::Task<Measurement> appRead(WorkspaceSnapshotBuilder& builder, WorkspaceProject project) {
    Measurement m;
    const double cpuBefore = threadCpuNs();
    QElapsedTimer timer;
    timer.start();
    const WorkspaceProject inspected = co_await builder.inspectProjectForDetails(project);
    m.ns = double(timer.nsecsElapsed());
    m.threadCpuNs = threadCpuNs() - cpuBefore;
    m.read = readCount(inspected.repositories);
    co_return m;
}

// The read as it was done before: a coroutine per repository, four at a time.
QCoro::Task<Measurement> earlierRead(WorkspaceSnapshotBuilder& builder, WorkspaceProject project) {
    Measurement m;
    const double cpuBefore = threadCpuNs();
    QElapsedTimer timer;
    timer.start();
    std::function<QCoro::Task<WorkspaceRepository>(WorkspaceRepository)> read =
        [&builder](WorkspaceRepository repository) { return builder.readRepositoryGitMetadata(repository); };
    const QList<WorkspaceRepository> inspected =
        co_await mapConcurrent<WorkspaceRepository, WorkspaceRepository>(project.repositories, read);
    m.ns = double(timer.nsecsElapsed());
    m.threadCpuNs = threadCpuNs() - cpuBefore;
    m.read = readCount(inspected);
    co_return m;
}

// The same statuses, four at a time, run by xargs.
double xargsNs(const Workspace& w, const QStringList& folders) {
    QByteArray paths;
    for (const QString& folder : folders)
        paths += QFile::encodeName(folder) + '\0';
    QProcess xargs;
    xargs.setProcessEnvironment(w.env);
    xargs.setStandardOutputFile(QProcess::nullDevice());
    QStringList arguments{QStringLiteral("-0"),   QStringLiteral("-P"),           QStringLiteral("4"),
                          QStringLiteral("-I{}"), QStringLiteral("/usr/bin/git"), QStringLiteral("-C"),
                          QStringLiteral("{}")};
    arguments += kStatus;
    QElapsedTimer timer;
    timer.start();
    xargs.start(QStringLiteral("/usr/bin/xargs"), arguments);
    xargs.write(paths);
    xargs.closeWriteChannel();
    if (!xargs.waitForFinished(600000) || xargs.exitCode() != 0)
        return -1;
    return double(timer.nsecsElapsed());
}

int run(int loadThreads, int rounds) {
    Workspace w;
    if (!makeWorkspace(w))
        return 1;
    ProcessRunner runner(w.env);
    HostInfo host;
    host.platform = HostPlatform::linux;
    host.environment = w.env;
    const SystemPaths paths(w.home, QStringLiteral("/"), w.temp.filePath(QStringLiteral("tmp")));
    ExecutableResolver resolver(runner, paths, host);
    CommandRunner commands(runner, resolver);
    MemoryPreferences preferences;
    const LocalFolders local;
    WorkspaceRootSettings rootSettings(preferences, w.home, local, nullptr);
    ToolStatusCache cache(preferences, Clock::system(), QStringLiteral("linux"),
                          [] { return QString::fromLatin1("1.0.0"); });
    ProjectLastOpenedStore lastOpened(preferences, Clock::system());
    StoredTools tools;

    // Warm-up of the executable lookup and the file-system caches, outside the measurement.
    const QStringList version{QStringLiteral("--version")};
    QCoro::waitFor(commands.runCommand(QStringLiteral("git"), version));

    std::atomic<bool> loadEnds{false};
    std::vector<std::thread> load;
    for (int i = 0; i < loadThreads; ++i)
        load.emplace_back([&loadEnds] {
            volatile unsigned long spin = 0;
            while (!loadEnds.load(std::memory_order_relaxed))
                spin = spin + 1;
        });

    bench::Verdict verdict(QStringLiteral("bench_snapshot"));
    std::printf("bench_snapshot: git metadata of a project's repositories, %d extra busy threads\n",
                loadThreads);
    for (qsizetype s = 0; s < kSizes.size() && !verdict.hasFailed(); ++s) {
        const int count = kSizes.at(s);
        QList<double> ratios;
        QList<double> earlierRatios;
        QList<double> busy;
        for (int round = 0; round < rounds; ++round) {
            AppSide now(commands, w, rootSettings, cache, lastOpened, tools, true);
            AppSide before(commands, w, rootSettings, cache, lastOpened, tools, false);
            const WorkspaceProject project = QCoro::waitFor(scannedProject(now.builder, w.projects.at(s)));
            if (project.repositories.size() != count) {
                verdict.failed(QStringLiteral("the snapshot found %1 repositories, not %2")
                                   .arg(project.repositories.size())
                                   .arg(count));
                break;
            }
            Measurement app;
            Measurement earlier;
            double reference = 0;
            bench::inRoundOrder(round,
                                {[&] { reference = xargsNs(w, w.repositories.at(s)); },
                                 [&] { app = QCoro::waitFor(appRead(now.builder, project)); },
                                 [&] { earlier = QCoro::waitFor(earlierRead(before.builder, project)); }});
            if (reference <= 0 || app.read != count || earlier.read != count) {
                verdict.failed(
                    QStringLiteral("%1 repositories, round %2: xargs failed or a repository was not "
                                   "read (the app read %3, the earlier way %4)")
                        .arg(count)
                        .arg(round + 1)
                        .arg(app.read)
                        .arg(earlier.read));
                break;
            }
            ratios.append(app.ns / reference);
            earlierRatios.append(earlier.ns / reference);
            busy.append(app.threadCpuNs / app.ns);
            verdict.round(
                round, rounds,
                QStringLiteral("%1 repositories: app %2 ms (its GUI thread busy %3 %), the earlier way "
                               "%4 ms (busy %5 %), xargs -P4 %6 ms; app / xargs %7")
                    .arg(count)
                    .arg(app.ns / 1e6, 0, 'f', 1)
                    .arg(100.0 * app.threadCpuNs / app.ns, 0, 'f', 0)
                    .arg(earlier.ns / 1e6, 0, 'f', 1)
                    .arg(100.0 * earlier.threadCpuNs / earlier.ns, 0, 'f', 0)
                    .arg(reference / 1e6, 0, 'f', 1)
                    .arg(ratios.last(), 0, 'f', 2));
        }
        if (verdict.hasFailed())
            break;
        std::printf("bench_snapshot: %d repositories: the earlier way / xargs -P4 %.2f; the app's GUI thread "
                    "busy %.0f %% (medians)\n",
                    count, bench::median(earlierRatios), 100.0 * bench::median(busy));
        verdict.judge(QStringLiteral("%1 repositories: app / xargs -P4").arg(count), ratios,
                      bench::Verdict::Bound::atMost, kGoal);
    }
    loadEnds = true;
    for (std::thread& thread : load)
        thread.join();
    return verdict.finish();
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int loadThreads = 0;
    const QStringList arguments = app.arguments();
    const qsizetype load = arguments.indexOf(QStringLiteral("--load"));
    if (load > 0 && load + 1 < arguments.size())
        loadThreads = std::clamp(arguments.at(load + 1).toInt(), 0, 64);
    return run(loadThreads, bench::roundsFromArguments(arguments, kRounds, kCiRounds, kCiRounds));
}
