/*
 * Tests the stored workspace settings: the root folder, the default launch tool and the times at
 * which projects were last opened. Each part runs over in-memory preferences, so a test can plant
 * a stored value, load the settings and then look at what was written back. The two fixtures also
 * play the outside services the settings ask, and record the questions. This lets the tests check
 * the answer and also whether a question was asked at all.
 */
#include "services/desktop/workspace_runtime.h"
#include "services/tools/installed_tool_test.h"
#include "services/tools/tool_status_cache.h"
#include "services/workspace/default_project_tool_settings.h"
#include "services/workspace/project_last_opened_store.h"
#include "services/workspace/workspace_root_settings.h"
#include "support/async_test.h"
#include "support/in_memory_preferences.h"
#include "support/manual_clock.h"
#include "support/temp_home.h"
#include "utils/mac_os_icloud_path.h"

#include <QDir>
#include <QtTest>

namespace {
// Answers the iCloud test from `iCloudFolders` and the runtime mode from `workspaceRuntime`.
struct RootFixture final : ICloudSyncTest, WorkspaceRuntime {
    TempHome home;
    InMemoryPreferences prefs;
    QStringList iCloudFolders;
    // Mutable because the interface's test method is const but still has to record each path it is
    // asked about.
    mutable QStringList iCloudAsked;
    bool workspaceRuntime = false;
    // The fixture passes itself twice, once as the iCloud test and once as the runtime. The
    // preferences and the home are declared above because this initialiser uses them.
    WorkspaceRootSettings settings{prefs, home.home(), *this, this};

    QCoro::Task<bool> isICloudSyncedPath(QString path) const override {
        iCloudAsked.append(path);
        co_return iCloudFolders.contains(path);
    }
    QCoro::Task<bool> isWorkspaceRuntime() override { co_return workspaceRuntime; }
};

// Tests tools by `installed`; `store` writes the tool-status list the settings read first.
struct ToolFixture final : InstalledToolTest {
    InMemoryPreferences prefs;
    ManualClock clock;
    // A fixed platform name and version keep the cache independent of the machine and the build.
    ToolStatusCache cache{prefs, clock, "linux", [] { return QStringLiteral("1.0.0"); }};
    QStringList installed;
    mutable QStringList tested;
    DefaultProjectToolSettings settings{prefs, cache, *this};

    QCoro::Task<bool> toolIsInstalled(QString id) const override {
        tested.append(id);
        co_return installed.contains(id);
    }
    // Writes one status per id, with installed true just for ids from the first list. An id in
    // both lists would be written twice, both times as installed.
    void store(const QStringList& installedIds, const QStringList& missingIds = {}) {
        QList<DeveloperToolStatus> statuses;
        for (const QString& id : installedIds + missingIds) {
            DeveloperToolStatus status;
            status.name = id;
            status.executable = id;
            status.installed = installedIds.contains(id);
            statuses.append(status);
        }
        awaitTask(cache.persistToolStatuses(statuses));
    }
};
} // namespace

class WorkspaceSettingsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void localRootDefaultsAndChanges() {
        RootFixture f;
        f.settings.load();
        const QString local = f.home.home() + "/Documents/Wendmark";
        QCOMPARE(f.settings.workspaceRoot(), local);
        // The surrounding blanks must go before the path is tested, used and stored.
        QVERIFY(awaitTask(f.settings.setWorkspaceRoot("  /srv/code  ")));
        QCOMPARE(f.settings.workspaceRoot(), QString("/srv/code"));
        QCOMPARE(f.prefs.getString("platform_workspace_root"), std::optional<QString>("/srv/code"));
        // The local default and blank text forget the stored root.
        QVERIFY(awaitTask(f.settings.setWorkspaceRoot(local)));
        QVERIFY(!f.prefs.contains("platform_workspace_root"));
        QVERIFY(awaitTask(f.settings.setWorkspaceRoot("   ")));
        QCOMPARE(f.settings.workspaceRoot(), local);
        // The default is never sent to the iCloud test.
        QCOMPARE(f.iCloudAsked, QStringList{"/srv/code"});

        // A stored root is read at start; a blank one counts as none.
        f.prefs.setString("platform_workspace_root", "/data/ws");
        f.settings.load();
        QCOMPARE(f.settings.workspaceRoot(), QString("/data/ws"));
        f.prefs.setString("platform_workspace_root", "  ");
        f.settings.load();
        QCOMPARE(f.settings.workspaceRoot(), local);
    }

    void iCloudRootIsRefused() {
        RootFixture f;
        const QString synced = f.home.home() + "/Library/Mobile Documents/com~apple~CloudDocs/ws";
        f.iCloudFolders = {synced};
        QVERIFY(awaitTask(f.settings.setWorkspaceRoot("/srv/a")));
        // A refusal must change neither the root in use nor the stored one, so both are compared
        // with the earlier /srv/a.
        QVERIFY(!awaitTask(f.settings.setWorkspaceRoot(synced)));
        QCOMPARE(f.settings.workspaceRoot(), QString("/srv/a"));
        QCOMPARE(f.prefs.getString("platform_workspace_root"), std::optional<QString>("/srv/a"));
        QVERIFY(!awaitTask(f.settings.isWorkspaceRootICloudSynced()));
        // The same root is asked about again after the answer has changed. The result must not be
        // remembered from when the root was set, as a folder can become synced later.
        f.iCloudFolders.append("/srv/a");
        QVERIFY(awaitTask(f.settings.isWorkspaceRootICloudSynced()));
    }

    // First runs outside the workspace runtime, where the call must store nothing. The same
    // settings object then sees the runtime answer change and has to switch its default, store it
    // and create the folder.
    void workspaceModeDefaults() {
        RootFixture f;
        awaitTask(f.settings.ensureWorkspaceDefaults());
        QVERIFY(!f.settings.workspaceMode());
        QVERIFY(!f.prefs.contains("platform_workspace_root"));

        f.workspaceRuntime = true;
        awaitTask(f.settings.ensureWorkspaceDefaults());
        const QString root = f.home.home() + "/workspace";
        QVERIFY(f.settings.workspaceMode());
        QCOMPARE(f.settings.workspaceRoot(), root);
        QCOMPARE(f.prefs.getString("platform_workspace_root"), std::optional<QString>(root));
        QVERIFY(QDir(root).exists());

        // Blank or default input falls back to the workspace default, not the local one.
        QVERIFY(awaitTask(f.settings.setWorkspaceRoot("")));
        QCOMPARE(f.settings.workspaceRoot(), root);

        // A stored root wins over the workspace default.
        RootFixture g;
        g.workspaceRuntime = true;
        // The blanks around the stored path show that stored text is trimmed as well as text
        // passed in.
        g.prefs.setString("platform_workspace_root", " /data/ws ");
        awaitTask(g.settings.ensureWorkspaceDefaults());
        QCOMPARE(g.settings.workspaceRoot(), QString("/data/ws"));
        // The default folder is created only when it is really used, so no unused folder is left
        // in the home.
        QVERIFY(!QDir(g.home.home() + "/workspace").exists());
    }

    void defaultToolOption_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("executable");
        // clang-format off
        QTest::newRow("none") << QString() << "cursor";
        QTest::newRow("code") << "code" << "code";
        QTest::newRow("unknown") << "pod" << "cursor";
        // clang-format on
    }

    void defaultToolOption() {
        QFETCH(QString, stored);
        QFETCH(QString, executable);
        ToolFixture f;
        // A null string stands for no stored value; an empty one would be stored and test
        // something else.
        if (!stored.isNull())
            f.prefs.setString("platform_default_project_tool", stored);
        f.settings.load();
        // An id outside the launch table is treated like a missing one and falls back to cursor.
        QCOMPARE(f.settings.defaultProjectToolOption().executable, executable);
    }

    void installedToolsFromStoreOrByTestingEachInOrder() {
        ToolFixture f;
        f.installed = {"idea", "claude", "code"};
        auto tools = awaitTask(f.settings.installedProjectLaunchTools());
        // With no stored status list, each launch tool is tested once, in table order. The result
        // keeps that order too: idea, claude, code as installed come back as claude, code, idea.
        QCOMPARE(f.tested, (QStringList{"cursor", "antigravity", "claude-desktop", "claude", "codex-desktop",
                                        "codex", "code", "idea"}));
        QCOMPARE(tools.size(), 3);
        QCOMPARE(tools[0].executable, QString("claude"));
        QCOMPARE(tools[2].executable, QString("idea"));

        f.tested.clear();
        // Once a list is stored, it answers without any new test. git drops out because it is no
        // launch tool, and cursor comes before code as in the table, although it was stored after
        // it.
        f.store({"git", "code", "cursor"}, {"idea"});
        tools = awaitTask(f.settings.installedProjectLaunchTools());
        QVERIFY(f.tested.isEmpty());
        QCOMPARE(tools.size(), 2);
        QCOMPARE(tools[0].executable, QString("cursor"));
        QCOMPARE(tools[1].executable, QString("code"));
    }

    void setDefaultTakesOnlyInstalledLaunchTools() {
        ToolFixture f;
        // pod counts as installed here, so its refusal below can come only from its absence from
        // the launch table.
        f.installed = {"code", "pod"};
        awaitTask(f.settings.setDefaultProjectToolExecutable(" code "));
        QCOMPARE(f.prefs.getString("platform_default_project_tool"), std::optional<QString>("code"));
        awaitTask(f.settings.setDefaultProjectToolExecutable("pod"));  // not a launch tool
        awaitTask(f.settings.setDefaultProjectToolExecutable("idea")); // not installed
        // Both refused calls leave the earlier choice in place, in the settings object and in the
        // preferences alike.
        QCOMPARE(f.settings.defaultProjectTool(), std::optional<QString>("code"));
        QCOMPARE(f.prefs.getString("platform_default_project_tool"), std::optional<QString>("code"));
    }

    void reconciliation_data() {
        QTest::addColumn<QString>("stored"); // stored default, null for none
        QTest::addColumn<bool>("hasCache");
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<QString>("expected"); // stored default afterwards, null for none
        // clang-format off
        QTest::newRow("no cache keeps the default") << "pod" << false << QStringList{"code"} << "pod";
        // The replacement is the first installed tool in table order, so code wins over idea.
        QTest::newRow("unknown default gives way") << "pod" << true << QStringList{"code", "idea"} << "code";
        // With nothing stored, cursor is the implied default. If it is missing, idea is written;
        // in the row where cursor is installed, nothing is written and the default stays implied.
        QTest::newRow("cursor implied and missing") << QString() << true << QStringList{"idea"} << "idea";
        QTest::newRow("installed default stays") << "code" << true << QStringList{"cursor", "code"} << "code";
        QTest::newRow("cursor implied and installed")
            << QString() << true << QStringList{"cursor"} << QString();
        // git cannot open a project, so there is nothing to change to, and the stored default
        // stays even though it is not installed.
        QTest::newRow("no launch tool installed") << "code" << true << QStringList{"git"} << "code";
        // clang-format on
    }

    void reconciliation() {
        QFETCH(QString, stored);
        QFETCH(bool, hasCache);
        QFETCH(QStringList, installed);
        QFETCH(QString, expected);
        ToolFixture f;
        if (!stored.isNull())
            f.prefs.setString("platform_default_project_tool", stored);
        if (hasCache)
            f.store(installed);
        // The direct test gives the same answer as the stored list. In the row without a cache,
        // keeping pod therefore comes from the missing list and not from a lack of installed
        // tools.
        f.installed = installed;
        f.settings.load();
        awaitTask(f.settings.reconcileDefaultProjectToolWithInstalled());
        const auto now = f.prefs.getString("platform_default_project_tool");
        QCOMPARE(now.value_or(QString()), expected);
        // The comparison above treats a null and an empty string as equal. This one tells apart a
        // default that was never stored from one stored as blank text.
        QCOMPARE(now.has_value(), !expected.isNull());
    }

    void lastOpenedTimes() {
        InMemoryPreferences prefs;
        // The 42 milliseconds check the padding: they have to be written as .042, not .42.
        ManualClock clock(QDateTime(QDate(2026, 3, 14), QTime(9, 30, 5, 42)));
        ProjectLastOpenedStore store(prefs, clock);
        store.markProjectOpened("p1");
        QCOMPARE(prefs.getString("platform_project_last_opened_p1"),
                 std::optional<QString>("2026-03-14T09:30:05.042"));
        prefs.setString("platform_project_last_opened_p2", "not a date");
        // Six decimal places are more than QDateTime holds; the time is expected back cut to 123
        // milliseconds.
        prefs.setString("platform_project_last_opened_p3", "2026-01-02T03:04:05.123456");
        prefs.setString("platform_project_last_opened_p4", "2026-01-02T03:04:05Z");
        // Stored as a number rather than text, so it has to be skipped like the unreadable date in
        // p2, without disturbing the other entries.
        prefs.setInt("platform_project_last_opened_p5", 12);
        const auto map = store.loadProjectLastOpenedMap({"p1", "p2", "p3", "p4", "p5", "p6"});
        // p1, p3 and p4 remain. p2 is not a date, p5 is not text and p6 was never stored, and each
        // of these is left out instead of being given an invalid time.
        QCOMPARE(map.keys().size(), 3);
        QCOMPARE(map.value("p1"), clock.now());
        QCOMPARE(map.value("p3"), QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 123)));
        QCOMPARE(map.value("p3").timeSpec(), Qt::LocalTime);
        // The Z marks p4 as UTC, while p3 without a zone is local time. Comparing in UTC keeps the
        // check independent of the machine's time zone.
        QCOMPARE(map.value("p4").toUTC(), QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC));
    }
};

QTEST_GUILESS_MAIN(WorkspaceSettingsTest)
#include "test_workspace_settings.moc"
