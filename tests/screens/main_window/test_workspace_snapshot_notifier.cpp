// The main window's snapshot holder against scripted callbacks: its start, its time limits, the
// progress flags of each restart, and that only the latest-started load is ever committed.
#include "screens/common/workspace_snapshot_notifier.h"
#include "shell/time_limited.h"
#include "support/async_test.h"

#include <QCoroTimer>
#include <QtTest>
#include <ctime>

using namespace std::chrono_literals;
using Snapshot = DeveloperWorkspaceSnapshot;

namespace {

Snapshot snapshotNamed(const QString& root, int projects = 0) {
    Snapshot snapshot;
    snapshot.workspaceRoot = root;
    for (int i = 0; i < projects; ++i) {
        WorkspaceProject project;
        project.id = QStringLiteral("p%1").arg(i);
        project.name = project.id;
        snapshot.projects.append(project);
    }
    return snapshot;
}

// `projects` projects of one checkout each; with `read`, git has answered for every checkout.
Snapshot snapshotOfCheckouts(const QString& root, int projects, bool read) {
    Snapshot snapshot;
    snapshot.workspaceRoot = root;
    snapshot.projects.reserve(projects);
    for (int i = 0; i < projects; ++i) {
        WorkspaceProject project;
        project.id = QStringLiteral("p%1").arg(i);
        project.name = QStringLiteral("Project %1").arg(i);
        project.slug = QStringLiteral("project-%1").arg(i);
        project.workspaceRoot = root + QLatin1Char('/') + project.slug;
        project.description = QStringLiteral("About project %1").arg(i);
        WorkspaceRepository repository;
        repository.name = QStringLiteral("app");
        repository.path = project.workspaceRoot + QStringLiteral("/app");
        repository.relativePath = QStringLiteral("app");
        repository.exists = true;
        repository.isGitRepository = true;
        repository.branch = read ? QStringLiteral("feature-%1").arg(i) : WorkspaceRepository::kUnknownBranch;
        project.repositories = {repository};
        snapshot.projects.append(project);
    }
    return snapshot;
}

// The calling thread's own CPU time: what the GUI thread spends, whatever other processes of a
// busy machine take.
std::chrono::microseconds threadCpuTime() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) +
           std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::nanoseconds(now.tv_nsec));
}

// A source and callbacks whose answers and delays each test sets; records what the holder
// asked and sent.
struct Script final : WorkspaceSnapshotSource {
    int statusQueries = 0;
    int statusAnswers = 0; // answers handed back, late ones included
    std::chrono::milliseconds statusDelay{0};
    bool stored = true;
    int loads = 0;
    int answeredLoads = 0;
    QList<std::pair<std::chrono::milliseconds, Snapshot>> loadAnswers; // taken in order
    bool loadFails = false;
    QList<Snapshot> sentToAgent;
    QList<bool> toolCheckFlagsSeen;
    QStringList asked; // the loads asked for, with the root of the snapshot handed over
    WorkspaceSnapshotNotifier* holder = nullptr;

    QCoro::Task<Snapshot> answerLoad() {
        const int index = loads++;
        const auto answer = loadAnswers.value(index, {0ms, snapshotNamed(QStringLiteral("/default"))});
        if (answer.first > 0ms)
            co_await QCoro::sleepFor(answer.first);
        ++answeredLoads;
        if (loadFails)
            throw std::runtime_error("load failed");
        Snapshot snapshot = answer.second;
        co_return snapshot;
    }

    QCoro::Task<bool> hasPersistedToolStatuses() override {
        ++statusQueries;
        if (statusDelay > 0ms)
            co_await QCoro::sleepFor(statusDelay);
        ++statusAnswers;
        co_return stored;
    }
    QCoro::Task<Snapshot> loadSnapshot(std::optional<Snapshot> reuse) override {
        asked.append(reuse ? QStringLiteral("reuse ") + reuse->workspaceRoot : QStringLiteral("load"));
        return answerLoad();
    }
    QCoro::Task<Snapshot> refreshTools(Snapshot snapshot) override {
        asked.append(QStringLiteral("tools ") + snapshot.workspaceRoot);
        return answerLoad();
    }

    WorkspaceSnapshotNotifier::Callbacks callbacks() {
        WorkspaceSnapshotNotifier::Callbacks c;
        c.onToolCheckRequiredChanged = [this] { toolCheckFlagsSeen.append(holder->toolCheckRequired()); };
        c.syncWorkspaceAgent = [this](const Snapshot& s) { sentToAgent.append(s); };
        return c;
    }
};

struct Fixture {
    explicit Fixture(WorkspaceSnapshotNotifier::Limits limits = {200ms, 300ms}) {
        holder = std::make_unique<WorkspaceSnapshotNotifier>(script, script.callbacks(), limits);
        script.holder = holder.get();
        QObject::connect(holder.get(), &WorkspaceSnapshotNotifier::changed, [this] {
            refreshingSeen = refreshingSeen || holder->isRefreshing();
            ++notifications;
        });
    }
    Script script;
    std::unique_ptr<WorkspaceSnapshotNotifier> holder;
    bool refreshingSeen = false;
    int notifications = 0;
};

} // namespace

class WorkspaceSnapshotNotifierTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void ensureStartedRunsOneBootstrap() {
        Fixture f;
        f.holder->ensureStarted();
        f.holder->ensureStarted();
        QVERIFY(waitUntil([&] { return f.holder->hasSnapshot(); }));
        QCOMPARE(f.script.statusQueries, 1);
        QCOMPARE(f.script.loads, 1);
        QVERIFY(!f.holder->isLoading());
        QCOMPARE(f.script.sentToAgent.size(), 1);
    }

    void withoutStoredStatusesTheToolCheckComesFirst() {
        Fixture f;
        f.script.stored = false;
        bool notifiedBeforeCallback = false;
        QObject::connect(f.holder.get(), &WorkspaceSnapshotNotifier::changed,
                         [&] { notifiedBeforeCallback = f.script.toolCheckFlagsSeen.isEmpty(); });
        f.holder->ensureStarted();
        QVERIFY(waitUntil([&] { return f.holder->toolCheckRequired(); }));
        QVERIFY(notifiedBeforeCallback);
        QCOMPARE(f.script.toolCheckFlagsSeen, QList<bool>{true});
        drainEvents();
        QCOMPARE(f.script.loads, 0);
        // Asking again while required changes nothing.
        f.holder->requestToolCheck();
        QCOMPARE(f.script.toolCheckFlagsSeen.size(), 1);

        DeveloperToolStatus git;
        git.executable = QStringLiteral("git");
        f.holder->completeToolCheck({git});
        QCOMPARE(f.script.toolCheckFlagsSeen, (QList<bool>{true, false}));
        QVERIFY(waitUntil([&] { return f.holder->hasSnapshot() && !f.holder->isLoading(); }));
        QCOMPARE(f.script.loads, 1);

        // With a snapshot, a second check only swaps the tools and tells the agent nothing.
        const Snapshot before = *f.holder->snapshot();
        const int sent = f.script.sentToAgent.size();
        f.holder->requestToolCheck();
        f.holder->completeToolCheck({git, git});
        QCOMPARE(f.holder->snapshot()->tools.size(), 2);
        QCOMPARE(f.holder->snapshot()->workspaceRoot, before.workspaceRoot);
        QCOMPARE(f.script.sentToAgent.size(), sent);
        QCOMPARE(f.script.loads, 1);
    }

    void storedStatusQueryHasItsTimeLimit() {
        Fixture f({100ms, 300ms});
        f.script.statusDelay = 400ms;
        f.holder->ensureStarted();
        QVERIFY(waitUntil([&] { return f.holder->hasError(); }));
        QCOMPARE(f.holder->errorText(), QString::fromUtf8(TimeLimitExceeded().what()));
        QVERIFY(!f.holder->toolCheckRequired());
        QVERIFY(waitUntil([&] { return f.script.statusAnswers == 1; }));
        drainEvents();
        // The late answer starts nothing.
        QCOMPARE(f.script.loads, 0);
        QVERIFY(!f.holder->hasSnapshot());
    }

    void initialLoadHasItsTimeLimitAndDropsTheLateResult() {
        Fixture f({100ms, 100ms});
        f.script.loadAnswers = {{400ms, snapshotNamed(QStringLiteral("/late"))}};
        f.holder->ensureStarted();
        QVERIFY(waitUntil([&] { return f.holder->hasError(); }));
        QVERIFY(!f.holder->isLoading());
        QVERIFY(!f.holder->hasSnapshot());
        QVERIFY(waitUntil([&] { return f.script.answeredLoads == 1; }));
        drainEvents();
        QVERIFY(!f.holder->hasSnapshot());
        QVERIFY(f.script.sentToAgent.isEmpty());

        // The visible reload of the failure panel loads afresh and clears the error.
        awaitTask(f.holder->restart());
        QVERIFY(f.holder->hasSnapshot());
        QVERIFY(!f.holder->hasError());
    }

    void restartFlags_data() {
        QTest::addColumn<bool>("quiet");
        QTest::addColumn<bool>("toolsOnly");
        QTest::addColumn<bool>("reuse");
        QTest::addColumn<bool>("refreshing");
        QTest::addColumn<QString>("asked");
        // clang-format off
        QTest::newRow("quiet reuse") << true << false << true << false << "reuse /default";
        QTest::newRow("visible reuse") << false << false << true << true << "reuse /default";
        QTest::newRow("visible full") << false << false << false << true << "load";
        QTest::newRow("quiet full") << true << false << false << true << "load";
        QTest::newRow("tools only") << false << true << false << true << "tools /default";
        QTest::newRow("quiet tools only") << true << true << false << true << "tools /default";
        // clang-format on
    }
    void restartFlags() {
        QFETCH(bool, quiet);
        QFETCH(bool, toolsOnly);
        QFETCH(bool, reuse);
        QFETCH(bool, refreshing);
        QFETCH(QString, asked);
        Fixture f;
        f.holder->ensureStarted();
        QVERIFY(waitUntil([&] { return f.holder->hasSnapshot() && !f.holder->isLoading(); }));
        QCOMPARE(f.script.asked, QStringList{"load"});
        f.script.asked.clear();
        f.refreshingSeen = false;
        bool quietSeen = false;
        QObject::connect(f.holder.get(), &WorkspaceSnapshotNotifier::changed,
                         [&] { quietSeen = quietSeen || f.holder->isQuietRefresh(); });
        awaitTask(f.holder->restart({.quiet = quiet, .refreshToolsOnly = toolsOnly, .reuseTools = reuse}));
        QCOMPARE(f.script.asked, QStringList{asked});
        QCOMPARE(f.refreshingSeen, refreshing);
        QCOMPARE(quietSeen, quiet);
        QVERIFY(!f.holder->isRefreshing());
        QVERIFY(!f.holder->isQuietRefresh());
    }

    void aFailedRestartKeepsTheSnapshot() {
        Fixture f;
        f.holder->ensureStarted();
        QVERIFY(waitUntil([&] { return f.holder->hasSnapshot() && !f.holder->isLoading(); }));
        f.script.loadFails = true;
        awaitTask(f.holder->restart());
        QVERIFY(f.holder->hasSnapshot());
        QVERIFY(f.holder->hasError());
        f.script.loadFails = false;
        awaitTask(f.holder->restart());
        QVERIFY(!f.holder->hasError());
    }

    // A quick organization switch: the first reload is slower than the second. Only the one
    // started last is shown and sent to the agent, whatever order they finish in.
    void onlyTheLatestStartedLoadIsCommitted() {
        Fixture f;
        f.script.loadAnswers.append({0ms, snapshotNamed(QStringLiteral("/initial"))});
        f.holder->ensureStarted();
        QVERIFY(waitUntil([&] { return f.holder->hasSnapshot() && !f.holder->isLoading(); }));
        f.script.sentToAgent.clear();
        f.script.loadAnswers.append({300ms, snapshotNamed(QStringLiteral("/first-org"))});
        f.script.loadAnswers.append({20ms, snapshotNamed(QStringLiteral("/second-org"))});
        auto first = f.holder->restart({.quiet = true, .refreshToolsOnly = false, .reuseTools = true});
        auto second = f.holder->restart({.quiet = true, .refreshToolsOnly = false, .reuseTools = true});
        awaitTask(std::move(second));
        QCOMPARE(f.holder->snapshot()->workspaceRoot, QStringLiteral("/second-org"));
        awaitTask(std::move(first));
        QCOMPARE(f.holder->snapshot()->workspaceRoot, QStringLiteral("/second-org"));
        QCOMPARE(f.script.sentToAgent.size(), 1);
        QCOMPARE(f.script.sentToAgent[0].workspaceRoot, QStringLiteral("/second-org"));

        // An applied snapshot also overtakes a reload still on its way.
        f.script.loadAnswers.append({200ms, snapshotNamed(QStringLiteral("/stale"))});
        auto pending = f.holder->restart({.quiet = true, .refreshToolsOnly = false, .reuseTools = true});
        f.holder->applySnapshot(snapshotNamed(QStringLiteral("/applied")));
        awaitTask(std::move(pending));
        QCOMPARE(f.holder->snapshot()->workspaceRoot, QStringLiteral("/applied"));
        QVERIFY(!f.holder->isQuietRefresh());
    }

    void previewsAreShownUntilTheFirstSnapshotButNeverSentToTheAgent() {
        Fixture f;
        f.script.loadAnswers = {{100ms, snapshotNamed(QStringLiteral("/full"), 2)}};
        f.holder->ensureStarted();
        QVERIFY(waitUntil([&] { return f.holder->isLoading(); }));
        f.holder->publishPartial(snapshotNamed(QStringLiteral("/preview"), 2));
        QCOMPARE(f.holder->snapshot()->workspaceRoot, QStringLiteral("/preview"));
        QVERIFY(f.script.sentToAgent.isEmpty());
        QVERIFY(waitUntil([&] { return !f.holder->isLoading(); }));
        QCOMPARE(f.holder->snapshot()->workspaceRoot, QStringLiteral("/full"));
        f.holder->publishPartial(snapshotNamed(QStringLiteral("/ignored")));
        QCOMPARE(f.holder->snapshot()->workspaceRoot, QStringLiteral("/full"));
        QCOMPARE(f.script.sentToAgent.size(), 1);
    }

    // A restart's result replaces a snapshot of as many projects whose checkouts git has read:
    // the metadata is carried over, while the GUI thread's share of the commit stays what it is
    // for a small organization (merging or letting go of every project there held the window for
    // hundreds of milliseconds). Compared with a small commit on the same machine, not with a
    // fixed time, and the least of a few runs each, so a busy machine cannot fail it.
    void aCommitCostsTheGuiThreadNoMoreForMoreProjects_data() {
        QTest::addColumn<int>("projects");
        QTest::newRow("20,000") << 20000;
        QTest::newRow("50,000") << 50000;
    }
    void aCommitCostsTheGuiThreadNoMoreForMoreProjects() {
        QFETCH(int, projects);
        constexpr int kSmall = 500;
        auto commitCost = [](int count) {
            std::chrono::microseconds best = std::chrono::microseconds::max();
            for (int run = 0; run < 5; ++run) {
                Fixture f;
                f.script.loadAnswers = {{0ms, snapshotOfCheckouts(QStringLiteral("/w"), count, true)},
                                        {0ms, snapshotOfCheckouts(QStringLiteral("/w"), count, false)}};
                f.holder->ensureStarted();
                if (!waitUntil([&] { return f.holder->hasSnapshot() && !f.holder->isLoading(); }))
                    return std::chrono::microseconds::max();
                // Only the holder keeps the shown snapshot, as in the window, where the agent
                // lets go of it when it hears of the next one.
                f.script.loadAnswers.first().second = {};
                f.script.sentToAgent.clear();
                const std::chrono::microseconds before = threadCpuTime();
                awaitTask(f.holder->restart({.quiet = true, .refreshToolsOnly = false, .reuseTools = true}));
                best = std::min(best, threadCpuTime() - before);
                const WorkspaceRepository& last = f.holder->snapshot()->projects.last().repositories.first();
                if (last.branch != QStringLiteral("feature-%1").arg(count - 1))
                    return std::chrono::microseconds::max();
            }
            return best;
        };
        const std::chrono::microseconds small = commitCost(kSmall);
        const std::chrono::microseconds large = commitCost(projects);
        qInfo("GUI-thread CPU of a commit: %lld us for %d projects, %lld us for %d", (long long)small.count(),
              kSmall, (long long)large.count(), projects);
        QVERIFY(small != std::chrono::microseconds::max());
        QVERIFY(large != std::chrono::microseconds::max());
        // A share that grew with the projects would be 40 to 100 times the small one, hundreds of
        // milliseconds; what a busy machine adds to a constant share is a few milliseconds.
        QVERIFY2(large <= small * 4 + std::chrono::milliseconds(10),
                 qPrintable(QString::number(large.count())));
    }

    void disposedHolderNotifiesNobody() {
        Fixture f;
        f.script.loadAnswers = {{100ms, snapshotNamed(QStringLiteral("/x"))}};
        f.holder->ensureStarted();
        QVERIFY(waitUntil([&] { return f.holder->isLoading(); }));
        f.holder->dispose();
        const int before = f.notifications;
        QVERIFY(waitUntil([&] { return f.script.answeredLoads == 1; }));
        drainEvents();
        QCOMPARE(f.notifications, before);
        QVERIFY(!f.holder->hasSnapshot());
    }
};

QTEST_GUILESS_MAIN(WorkspaceSnapshotNotifierTest)
#include "test_workspace_snapshot_notifier.moc"
