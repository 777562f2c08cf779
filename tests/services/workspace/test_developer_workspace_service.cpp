#include "core/app_version_info.h"
#include "services/desktop/workspace_context_service.h"
#include "services/tools/executable_resolver.h"
#include "services/tools/tool_checks.h"
#include "services/workspace/developer_workspace_service.h"
#include "support/async_test.h"
#include "support/fake_programs.h"
#include "support/in_memory_preferences.h"
#include "support/temp_home.h"
#include "support/workspace_fixture.h"
#include "workspace_test_fixture.h"

#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>
#include <optional>

namespace {
// The whole service over a temporary HOME and root, fake programs first on PATH.
struct ServiceFixture {
    TempHome home;
    FakePrograms programs;
    InMemoryPreferences prefs;
    HostPlatform platform = HostPlatform::macos;
    std::unique_ptr<WorkspaceContextService> context;
    std::unique_ptr<DeveloperWorkspaceService> service;
    // Changes the environment before anything reads it; the paths then come from it as at start-up.
    std::function<void(QProcessEnvironment&)> adjustEnvironment;

    DeveloperWorkspaceService& make(bool workspaceMode = false) {
        QProcessEnvironment env = home.environment(programs.binDir() + ":/usr/bin:/bin");
        if (adjustEnvironment)
            adjustEnvironment(env);
        const SystemPaths paths = adjustEnvironment ? SystemPaths::fromEnvironment(env) : home.paths();
        context = std::make_unique<WorkspaceContextService>(paths);
        if (workspaceMode)
            context->parseLaunchArguments({"--workspace-mode"});
        HostInfo host;
        host.platform = platform;
        host.environment = env;
        auto deps = workspaceTestDependencies(paths, host);
        deps.preferences = &prefs;
        deps.workspaceContext = context.get();
        DeveloperWorkspaceService::Limits limits;
        limits.launchWait = std::chrono::seconds(10);
        service = std::make_unique<DeveloperWorkspaceService>(std::move(deps), limits);
        return *service;
    }
};
} // namespace

class DeveloperWorkspaceServiceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { AppVersionInfo::setCurrent(AppVersion({"1.2.0", "7"})); }

    void initializeReadsStoredStateAndReconcilesTheDefault() {
        ServiceFixture f;
        f.prefs.setString("platform_workspace_root", "/data/ws");
        f.prefs.setString("platform_default_project_tool", "cursor");
        f.programs.add("code", "exit 0");
        auto& first = f.make();
        awaitTask(first.persistToolStatuses({toolStatus("cursor", false), toolStatus("code", true)}));
        auto& service = f.make();
        awaitTask(service.initialize());
        QCOMPARE(service.workspaceRoot(), QString("/data/ws"));
        QCOMPARE(service.defaultProjectToolOption().executable, QString("code"));
        QCOMPARE(f.prefs.getString("platform_default_project_tool"), std::optional<QString>("code"));
    }

    void storedStatusesCountPerAppVersionAndPlatform() {
        ServiceFixture f;
        awaitTask(f.make().persistToolStatuses({toolStatus("git")}));
        QVERIFY(awaitTask(f.make().hasPersistedToolStatuses()));
        AppVersionInfo::setCurrent(AppVersion({"1.2.1", "1"}));
        QVERIFY(!awaitTask(f.make().hasPersistedToolStatuses()));
        AppVersionInfo::setCurrent(AppVersion({"1.2.0", "1"}));
        f.platform = HostPlatform::linux;
        QVERIFY(!awaitTask(f.make().hasPersistedToolStatuses()));
        f.platform = HostPlatform::macos;
        QVERIFY(awaitTask(f.make().hasPersistedToolStatuses()));
    }

    void iCloudRootIsRefusedWithTheRealPathTest() {
        ServiceFixture f;
        auto& service = f.make();
        const QString synced = f.home.home() + "/Library/Mobile Documents/com~apple~CloudDocs/Code";
        QVERIFY(!awaitTask(service.setWorkspaceRoot(synced)));
        QCOMPARE(service.workspaceRoot(), f.home.home() + "/Documents/Wendmark");
        QVERIFY(!f.prefs.contains("platform_workspace_root"));
        QVERIFY(awaitTask(service.setWorkspaceRoot(f.home.home() + "/Code")));
        QVERIFY(!awaitTask(service.isWorkspaceRootICloudSynced()));
    }

    void workspaceModeUsesTheWorkspaceLayout() {
        ServiceFixture f;
        auto& service = f.make(true);
        awaitTask(service.initialize());
        QCOMPARE(service.workspaceRoot(), f.home.home() + "/Documents/Wendmark");
        awaitTask(service.ensureWorkspaceDefaults());
        QCOMPARE(service.workspaceRoot(), f.home.home() + "/workspace");
        QVERIFY(QDir().mkpath(f.home.home() + "/workspace/alpha"));
        awaitTask(service.persistToolStatuses({toolStatus("git")}));
        WorkspaceSnapshotBuilder::Options reuseNoTools;
        reuseNoTools.reuseToolsFrom = DeveloperWorkspaceSnapshot{};
        auto snapshot = awaitTask(
            service.loadSnapshot(organization("acme"), {userProject("1", "Alpha", "alpha")}, reuseNoTools));
        QCOMPARE(snapshot.projects[0].workspaceRoot, f.home.home() + "/workspace/alpha");
        QCOMPARE(snapshot.projects[0].health, WorkspaceHealth::needsBootstrap);
    }

    void reChecksRunTheCatalogueChecksAndStoreThePatchedList() {
        ServiceFixture f;
        f.programs.answer("pod", "1.15.2");
        f.programs.answer("cursor", "0.45.1\nabc");
        auto& service = f.make();
        const DeveloperWorkspaceSnapshot snapshot{"/ws", {toolStatus("git")}, {}};
        auto result = awaitTask(service.refreshSingleToolStatus(snapshot, "pod", std::nullopt));
        QCOMPARE(result.tools.size(), 2);
        QCOMPARE(result.tools[1].executable, QString("pod"));
        QVERIFY(result.tools[1].installed);
        QCOMPARE(result.tools[1].versionLabel, QString("1.15.2"));
        QCOMPARE(awaitTask(service.loadPersistedToolStatuses()), std::optional(result.tools));
        QVERIFY(f.prefs.contains("platform_tool_status_cache"));

        result = awaitTask(service.refreshRelatedToolStatuses(result, "cursor", std::nullopt));
        QStringList ids;
        for (const auto& tool : result.tools)
            ids.append(tool.executable);
        QCOMPARE(ids, (QStringList{"git", "pod", "brew", "cursor", "corvana-extension"}));
        QCOMPARE(result.toolByExecutable("cursor")->versionLabel, QString("0.45.1"));
        QVERIFY(!result.toolByExecutable("brew")->installed);

        // Not in the catalogue: the same snapshot, nothing stored.
        f.prefs.values.clear();
        QCOMPARE(awaitTask(service.refreshSingleToolStatus(snapshot, "gitlab-token", std::nullopt)),
                 snapshot);
        QVERIFY(!f.prefs.contains("platform_tool_status_cache"));
    }

    // Tools only macOS has come back not available elsewhere, each with the reason its card
    // explains, rather than asking for Homebrew; other missing tools and
    // every tool on macOS are left as found.
    void macOsOnlyToolsAreNotAvailableElsewhere_data() {
        QTest::addColumn<bool>("linux");
        QTest::addColumn<QString>("executable");
        QTest::addColumn<bool>("unavailable");
        QTest::addColumn<QString>("reason");
        // clang-format off
        QTest::newRow("Linux, Xcode") << true << "xcode" << true << "macos-only";
        QTest::newRow("Linux, desktop app") << true << "claude-desktop" << true << "desktop-app";
        QTest::newRow("Linux, ChatGPT app") << true << "codex-desktop" << true << "desktop-app";
        QTest::newRow("Linux, git missing") << true << "git" << false << "";
        QTest::newRow("macOS, desktop app") << false << "claude-desktop" << false << "";
        // clang-format on
    }
    void macOsOnlyToolsAreNotAvailableElsewhere() {
        QFETCH(bool, linux);
        QFETCH(QString, executable);
        QFETCH(bool, unavailable);
        QFETCH(QString, reason);
        ServiceFixture f;
        f.platform = linux ? HostPlatform::linux : HostPlatform::macos;
        auto& service = f.make();
        const DeveloperWorkspaceSnapshot snapshot{"/ws", {}, {}};
        const auto result = awaitTask(service.refreshSingleToolStatus(snapshot, executable, std::nullopt));
        const auto tool = result.toolByExecutable(executable);
        QVERIFY(tool);
        QCOMPARE(tool->platformUnavailable(), unavailable);
        QCOMPARE(tool->metadata.value(QStringLiteral("platformUnavailableReason")), reason);

        // A list stored before these marks existed gets them when it is read back.
        DeveloperToolStatus stored = *tool;
        stored.metadata.clear();
        awaitTask(service.persistToolStatuses({stored}));
        const auto loaded = awaitTask(service.loadSnapshot(organization("acme"), {}, {}));
        const auto restored = loaded.toolByExecutable(executable);
        QVERIFY(restored);
        QCOMPARE(restored->platformUnavailable(), unavailable);
    }

    void launchOpensTheEditorAndOnlyThenIsMarked() {
        ServiceFixture f;
        f.programs.add("cursor", "exit 0");
        f.programs.add("code", "exit 1");
        auto& service = f.make();
        const QString folder = f.home.home() + "/ws/it's $(touch x)";
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(awaitTask(service.launchToolForProject("cursor", folder)));
        QCOMPARE(f.programs.calls("cursor").at(0).arguments,
                 (QStringList{"--disable-workspace-trust", "--new-window", "--classic", folder}));
        QVERIFY(QFile::exists(f.home.home() + "/Library/Application Support/Cursor/User/settings.json"));
        QVERIFY(!awaitTask(service.launchToolForProject("code", folder)));
        QVERIFY(!awaitTask(service.launchToolForProject("idea", folder)));
        awaitTask(service.markProjectOpened("p1"));
        QCOMPARE(service.loadProjectLastOpenedMap({"p1", "p2"}).keys(), QStringList{"p1"});
    }

    // Without a home folder, lookups take the relative forms built on "." and a launch writes
    // no editor settings: nothing lands in the folder the app was started from, nor anywhere else.
    void noHomeFolderMeansRelativeLookupsAndNoSettingsFile_data() {
        QTest::addColumn<std::optional<QString>>("homeValue");
        // clang-format off
        QTest::newRow("HOME unset") << std::optional<QString>();
        QTest::newRow("HOME empty") << std::optional<QString>("");
        QTest::newRow("HOME blank") << std::optional<QString>("   ");
        // clang-format on
    }
    void noHomeFolderMeansRelativeLookupsAndNoSettingsFile() {
        QFETCH(std::optional<QString>, homeValue);
        ServiceFixture f;
        f.programs.add("cursor", "exit 0");
        f.adjustEnvironment = [homeValue](QProcessEnvironment& env) {
            env.remove("HOME");
            if (homeValue)
                env.insert("HOME", *homeValue);
        };
        QTemporaryDir startFolder;
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(startFolder.path()));
        const auto back = qScopeGuard([&previous] { QDir::setCurrent(previous); });

        auto& service = f.make();
        QVERIFY(!service.paths().hasHome());
        QCOMPARE(service.paths().inHome(".config/app"), QString("./.config/app"));
        const QStringList candidates = service.toolChecks().executables().knownExecutableCandidates("node");
        QVERIFY(candidates.contains("./.asdf/shims/node"));
        QVERIFY(candidates.contains("./.linuxbrew/bin/node"));
        for (const QString& candidate : candidates)
            QVERIFY2(!candidate.startsWith("//"), qPrintable(candidate));

        const QString folder = f.home.home() + "/ws/p";
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(awaitTask(service.launchToolForProject("cursor", folder)));
        QCOMPARE(f.programs.calls("cursor").size(), 1);
        QCOMPARE(QDir(startFolder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
        QVERIFY(!QFileInfo::exists(f.home.home() + "/Library"));
    }
};

QTEST_GUILESS_MAIN(DeveloperWorkspaceServiceTest)
#include "test_developer_workspace_service.moc"
