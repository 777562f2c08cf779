// Builds a workspace of 50 projects with 5 real git repositories each in a temporary folder,
// then times a snapshot followed by the git metadata of every repository, read four
// repositories at a time with the service's own command runner. The ideal is the git command
// one repository needs (one status) for every repository, run four at a time by xargs in the
// same round: what the git processes themselves cost on this machine at this moment, which no
// runner gets below. Starting processes does not scale with the cores on a busy machine (nor on
// every virtual one), so the one status run sequentially, times the repository count, divided
// by four, is printed beside it as a lower bound that only perfect scaling would reach, with
// the scaling xargs got; and the ratio to the three commands that the metadata took before.
#include "models/auth_models.h"
#include "services/tools/command_runner.h"
#include "services/tools/executable_resolver.h"
#include "services/tools/tool_status_cache.h"
#include "services/workspace/git_metadata_reader.h"
#include "services/workspace/project_last_opened_store.h"
#include "services/workspace/workspace_root_settings.h"
#include "services/workspace/workspace_snapshot_builder.h"
#include "support/bench_support.h"
#include "system/clock.h"
#include "system/preferences.h"
#include "system/process_runner.h"
#include "utils/gitlab_urls.h"
#include "utils/map_concurrent.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {
constexpr int kProjects = 50;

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
constexpr int kRepositoriesPerProject = 5;

// The given commands of one repository, one after another, run directly.
QCoro::Task<qint64> sequentialCommandsNs(const ProcessRunner& runner, QString folder,
                                         QList<QStringList> tails) {
    QElapsedTimer timer;
    timer.start();
    for (const QStringList& tail : tails) {
        ProcessRequest request;
        request.program = QStringLiteral("/usr/bin/git");
        request.arguments = QStringList{QStringLiteral("-C"), folder} + tail;
        co_await runner.run(request);
    }
    co_return timer.nsecsElapsed();
}

// What the metadata of one repository needs now: one status.
const QList<QStringList> kOneStatus{{"status", "--porcelain=v2", "--branch", "-z", "--no-ahead-behind"}};
// What it took before: three commands.
const QList<QStringList> kThreeCommands{
    {"rev-parse", "--abbrev-ref", "HEAD"}, {"status", "--porcelain"}, {"remote", "get-url", "origin"}};

struct Workspace {
    QTemporaryDir temp;
    QString home;
    QProcessEnvironment env;
    QList<UserProject> projects;
    QStringList repositories;
};

// Makes the 250 repositories; false when git fails.
bool makeWorkspace(Workspace& w) {
    if (!w.temp.isValid())
        return false;
    w.home = w.temp.filePath(QStringLiteral("home"));
    QDir().mkpath(w.home);
    w.env.insert(QStringLiteral("HOME"), w.home);
    w.env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    w.env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    w.env.insert(QStringLiteral("GIT_CONFIG_NOSYSTEM"), QStringLiteral("1"));
    const QString root = w.home + QStringLiteral("/Documents/Wendmark");
    std::fprintf(stderr, "Making %d repositories...\n", kProjects * kRepositoriesPerProject);
    for (int p = 0; p < kProjects; ++p) {
        UserProject project;
        project.id = QStringLiteral("p%1").arg(p);
        project.name = QStringLiteral("Project %1").arg(p);
        project.slug = QStringLiteral("project-%1").arg(p);
        project.createdAt = QDateTime(QDate(2025, 1, 1), QTime(0, 0)).addDays(p);
        w.projects.append(project);
        for (int r = 0; r < kRepositoriesPerProject; ++r) {
            const QString folder = root + QStringLiteral("/acme/%1/repo-%2").arg(project.slug).arg(r);
            if (!bench::makeRepository(folder, p * kRepositoriesPerProject + r, w.env,
                                       QStringLiteral("gitlab.wendmark.com"))) {
                std::fprintf(stderr, "git failed while making %s\n", qPrintable(folder));
                return false;
            }
            w.repositories.append(folder);
        }
    }
    return true;
}

QCoro::Task<bool> alwaysFalse(QString) { co_return false; }
QCoro::Task<bool> localMode() { co_return false; }

struct Measurement {
    double scanNs = 0;
    double totalNs = 0;
    // CPU time of this thread (the one GUI thread of the app) over the whole snapshot: near
    // the total, the thread and not the machine would be what limits the reads.
    double threadCpuNs = 0;
    int read = 0;
};

double threadCpuNs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e9 + double(now.tv_nsec);
}

QCoro::Task<Measurement> measure(const Workspace& w, WorkspaceSnapshotBuilder& builder,
                                 CommandRunner& commands, const ProcessRunner& runner) {
    UserOrganization organization;
    organization.name = QStringLiteral("Acme");
    organization.slug = QStringLiteral("acme");
    // Warm-up of the executable lookup and the file-system caches, outside the measurement.
    const QStringList version{QStringLiteral("--version")};
    co_await commands.runCommand(QStringLiteral("git"), version);
    co_await sequentialCommandsNs(runner, w.repositories.first(), kThreeCommands);

    Measurement m;
    const double cpuBefore = threadCpuNs();
    QElapsedTimer timer;
    timer.start();
    WorkspaceSnapshotBuilder::Options options;
    options.reuseToolsFrom = DeveloperWorkspaceSnapshot();
    const DeveloperWorkspaceSnapshot snapshot =
        co_await builder.loadSnapshot(organization, w.projects, options);
    m.scanNs = double(timer.nsecsElapsed());
    QList<WorkspaceRepository> found;
    for (const auto& project : snapshot.projects)
        found.append(project.repositories);
    std::function<QCoro::Task<WorkspaceRepository>(WorkspaceRepository)> read =
        [&builder](WorkspaceRepository repository) { return builder.readRepositoryGitMetadata(repository); };
    const QList<WorkspaceRepository> inspected =
        co_await mapConcurrent<WorkspaceRepository, WorkspaceRepository>(found, read);
    m.totalNs = double(timer.nsecsElapsed());
    m.threadCpuNs = threadCpuNs() - cpuBefore;
    for (const auto& repository : inspected)
        if (repository.branch != WorkspaceRepository::kUnknownBranch)
            ++m.read;
    co_return m;
}

// The same statuses of every repository, four at a time, run by xargs: what a plain parallel
// runner gets out of the machine at this moment. On a busy machine four processes at a time
// finish well after a quarter of their sequential time, for any runner.
double plainParallelNs(const Workspace& w) {
    QByteArray paths;
    for (const QString& folder : w.repositories)
        paths += QFile::encodeName(folder) + '\0';
    QProcess xargs;
    xargs.setProcessEnvironment(w.env);
    xargs.setStandardOutputFile(QProcess::nullDevice());
    QStringList arguments{QStringLiteral("-0"),   QStringLiteral("-P"),           QStringLiteral("4"),
                          QStringLiteral("-I{}"), QStringLiteral("/usr/bin/git"), QStringLiteral("-C"),
                          QStringLiteral("{}")};
    arguments += kOneStatus.first();
    QElapsedTimer timer;
    timer.start();
    xargs.start(QStringLiteral("/usr/bin/xargs"), arguments);
    xargs.write(paths);
    xargs.closeWriteChannel();
    if (!xargs.waitForFinished(300000) || xargs.exitCode() != 0)
        return -1;
    return double(timer.nsecsElapsed());
}

QCoro::Task<double> baselineNs(const Workspace& w, const ProcessRunner& runner, QList<QStringList> tails) {
    // The commands of one repository one after another, averaged over a sample.
    const int samples = 20;
    double total = 0;
    for (int i = 0; i < samples; ++i) {
        const qint64 ns =
            co_await sequentialCommandsNs(runner, w.repositories[(i * 13) % w.repositories.size()], tails);
        total += double(ns);
    }
    co_return total / samples;
}

int run() {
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
    WorkspaceRootSettings rootSettings(preferences, w.home, alwaysFalse, WorkspaceRootSettings::Step(),
                                       localMode);
    ToolStatusCache cache(preferences, Clock::system(), QStringLiteral("linux"),
                          [] { return QString::fromLatin1("1.0.0"); });
    ProjectLastOpenedStore lastOpened(preferences, Clock::system());

    // Rounds alternate the baseline and the timed snapshot, so that a change in the machine's
    // load touches both; the median round is reported.
    constexpr int kRounds = 5;
    QList<double> ratios;
    QList<double> ratiosToBound;
    QList<double> ratiosToThree;
    QTextStream out(stdout);
    const int count = w.repositories.size();
    int result = 0;
    for (int round = 0; round < kRounds; ++round) {
        // A fresh metadata cache each round, as in a new process.
        GitMetadataReader gitMetadata(
            [&commands](QString id, QStringList arguments) {
                return commands.runCommand(std::move(id), std::move(arguments));
            },
            gitlabBrowserUrlFromRemote, GitCheckoutFiles(w.env, QStringLiteral("/etc/gitconfig")));
        WorkspaceSnapshotBuilder builder(rootSettings, cache, lastOpened, gitMetadata,
                                         WorkspaceSnapshotBuilder::Hooks());
        // The ideal runs before the snapshot in one round and after it in the next, so that
        // neither side always meets the warmer caches.
        double plainNs = round % 2 == 0 ? plainParallelNs(w) : 0;
        const Measurement m = QCoro::waitFor(measure(w, builder, commands, runner));
        if (round % 2 == 1)
            plainNs = plainParallelNs(w);
        if (plainNs <= 0)
            return 1;
        const double sequentialNs = QCoro::waitFor(baselineNs(w, runner, kOneStatus));
        const double threeNs = QCoro::waitFor(baselineNs(w, runner, kThreeCommands));
        const double ratio = m.totalNs / plainNs;
        const double ratioToBound = m.totalNs / (sequentialNs * count / 4.0);
        const double ratioToThree = m.totalNs / (threeNs * count / 4.0);
        ratios.append(ratio);
        ratiosToBound.append(ratioToBound);
        ratiosToThree.append(ratioToThree);
        if (m.read != count)
            result = 2;
        out << "round " << round + 1 << ": snapshot with git metadata of " << m.read << " repositories "
            << QString::number(m.totalNs / 1e6, 'f', 1) << " ms (folder scan "
            << QString::number(m.scanNs / 1e6, 'f', 1) << " ms; the one thread busy "
            << QString::number(100.0 * m.threadCpuNs / m.totalNs, 'f', 0) << " %), "
            << QString::number(m.totalNs / count / 1e6, 'f', 2)
            << " ms per repository; the statuses by xargs -P4 " << QString::number(plainNs / 1e6, 'f', 1)
            << " ms, ratio " << QString::number(ratio, 'f', 2) << "; one status sequentially "
            << QString::number(sequentialNs / 1e6, 'f', 2) << " ms, xargs -P4 ran them "
            << QString::number(sequentialNs * count / plainNs, 'f', 2)
            << " x faster than one at a time, ratio to perfect scaling "
            << QString::number(ratioToBound, 'f', 2) << "; three commands sequentially "
            << QString::number(threeNs / 1e6, 'f', 2) << " ms, ratio to them "
            << QString::number(ratioToThree, 'f', 2) << "\n";
        out.flush();
    }
    const auto median = [](QList<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    out << "median ratio to (three commands sequentially x " << count
        << " / 4): " << QString::number(median(ratiosToThree), 'f', 2) << "\n";
    out << "median ratio to (one status sequentially x " << count
        << " / 4, perfect scaling): " << QString::number(median(ratiosToBound), 'f', 2) << "\n";
    const double ratio = median(ratios);
    out << "median ratio to (the same statuses by xargs -P4): " << QString::number(ratio, 'f', 2)
        << (ratio < 1.5 ? " (below 1.5)\n" : " (NOT below 1.5)\n");
    if (ratio >= 1.5)
        result = 2;
    return result;
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return run();
}
