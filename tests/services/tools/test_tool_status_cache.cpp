/*
 * Tests how a list of tool statuses is kept between runs and how parts of it are checked again.
 * Each test of the cache builds a CacheFixture, whose preference store outlives the cache object,
 * so replacing the cache imitates a new start of the app. The stored-text tests write straight
 * into that store and see what the cache makes of it. The refresh test joins the cache to scripted
 * checks and marking gates, then reads the cache and the store to learn what was saved. It clears
 * the store between steps, because a leftover value would hide whether a call wrote.
 */
#include "services/tools/tool_status_cache.h"
#include "services/tools/tool_status_refresher.h"
#include "services/workspace/workspace_test_fixture.h"
#include "support/async_test.h"
#include "support/in_memory_preferences.h"
#include "support/manual_clock.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

namespace {
struct CacheFixture {
    InMemoryPreferences prefs;
    ManualClock clock;
    QString version = "1.2.0";
    QString platform = "macos";
    // Has to stay below prefs, clock, version and platform: members are initialised in the order
    // they are declared, and make() hands those to the new cache. The version callback keeps
    // `this`, so a fixture must not be moved once built.
    std::unique_ptr<ToolStatusCache> cache = make();

    std::unique_ptr<ToolStatusCache> make() {
        return std::make_unique<ToolStatusCache>(
            prefs, clock, platform, [this] { return version; },
            [](QList<DeveloperToolStatus> tools) {
                tools.removeIf([](const auto& t) { return t.executable == "hidden"; });
                return tools;
            });
    }
    // A new process reading the same store.
    void restart() { cache = make(); }
    // An empty optional means that no usable list was found; the tests expect it even where
    // filtering leaves nothing, instead of an empty list.
    std::optional<QList<DeveloperToolStatus>> load() { return awaitTask(cache->loadPersistedToolStatuses()); }
};

// Five tools whose checks record that they ran; cursor's fails while `failing`. A status's
// version label names the expected git identity, "new" without one.
struct ScriptedCatalogue final : ToolCheckCatalogue {
    QStringList ran;
    bool failing = false;

    QList<ToolCheckEntry> entries(std::optional<GitIdentity> identity) override {
        QList<ToolCheckEntry> checks;
        for (const QString id : {"git", "brew", "cursor", "corvana-extension", "pod"}) {
            ToolCheckEntry entry;
            entry.name = id;
            entry.executable = id;
            // id and identity are captured by value because the check runs after entries() has
            // returned. The coroutine reads them through the lambda object, so the entry holding
            // the lambda must live until the task ends.
            entry.check = [this, id, identity]() -> QCoro::Task<DeveloperToolStatus> {
                // Recorded before the throw below, so a failing check still shows up in `ran`.
                ran.append(id);
                if (failing && id == "cursor")
                    throw std::runtime_error("check failed");
                DeveloperToolStatus status = toolStatus(id);
                status.versionLabel = identity ? identity->name : "new";
                co_return status;
            };
            checks.append(entry);
        }
        return checks;
    }
};

// Stands for the workspace service: the full check counts and answers git alone; the gates
// mark every tool they pass.
struct GatingToolChecks final : ToolListChecks {
    int fullChecks = 0;

    QCoro::Task<QList<DeveloperToolStatus>> inspectTools(std::optional<GitIdentity>) override {
        ++fullChecks;
        co_return QList<DeveloperToolStatus>{toolStatus("git")};
    }
    QCoro::Task<QList<DeveloperToolStatus>> prepareToolList(QList<DeveloperToolStatus> tools) override {
        for (auto& tool : tools)
            tool.metadata.insert("gated", "1");
        co_return tools;
    }
};

// QJsonObject writes its keys in alphabetical order, so the text has the same layout as the one
// the cache is expected to write: appVersion, platform, savedAt, tools.
QString stored(const QString& version, const QString& platform, const QJsonArray& tools) {
    return QString::fromUtf8(QJsonDocument(QJsonObject{{"appVersion", version},
                                                       {"platform", platform},
                                                       {"savedAt", "2026-03-14T09:30:00.000"},
                                                       {"tools", tools}})
                                 .toJson(QJsonDocument::Compact));
}
} // namespace

class ToolStatusCacheTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void persistWritesTheStoredFormAndLoadsFromMemory() {
        CacheFixture f;
        const QList<DeveloperToolStatus> tools{toolStatus("git"), toolStatus("cursor", false)};
        awaitTask(f.cache->persistToolStatuses(tools));
        const QString text = f.prefs.getString("platform_tool_status_cache").value();
        QVERIFY(text.startsWith(
            R"({"appVersion":"1.2.0","platform":"macos","savedAt":"2026-03-14T09:30:00.000","tools":[)"));
        QCOMPARE(f.cache->savedAt(), std::optional<QDateTime>(f.clock.now()));
        // With the store emptied, the list can only come from the cache's own memory.
        f.prefs.values.clear();
        QCOMPARE(f.load(), std::optional(tools));
        // A new process reads it back.
        awaitTask(f.cache->persistToolStatuses(tools));
        // The list was saved a second time just above because the store had been cleared; the new
        // cache has nothing else to read.
        f.restart();
        QCOMPARE(f.load(), std::optional(tools));
        QVERIFY(awaitTask(f.cache->hasPersistedToolStatuses()));
        QCOMPARE(f.cache->savedAt(), std::optional<QDateTime>(f.clock.now()));
    }

    void foreignOrBrokenStoredListsReadAsNone_data() {
        const QJsonArray good{toolStatus("git").toJson()};
        QTest::addColumn<QString>("text");
        // clang-format off
        QTest::newRow("other version") << stored("1.1.9", "macos", good);
        QTest::newRow("other platform") << stored("1.2.0", "linux", good);
        QTest::newRow("empty object") << "{}";
        QTest::newRow("array") << "[]";
        QTest::newRow("not json") << "{tools";
        QTest::newRow("blank") << "   ";
        QTest::newRow("tools not a list") << R"({"appVersion":"1.2.0","platform":"macos","tools":{}})";
        // The object has no executable and 3 is no object, so no entry survives, and a list
        // without entries counts as none.
        QTest::newRow("only empty ids")
            << stored("1.2.0", "macos", QJsonArray{QJsonObject{{"name", "x"}}, 3});
        QTest::newRow("only hidden tools")
            << stored("1.2.0", "macos", QJsonArray{toolStatus("hidden").toJson()});
        QTest::newRow("wrong field type")
            << stored("1.2.0", "macos", QJsonArray{QJsonObject{{"executable", "git"}, {"installed", "yes"}}});
        // clang-format on
    }

    void foreignOrBrokenStoredListsReadAsNone() {
        QFETCH(QString, text);
        CacheFixture f;
        f.prefs.setString("platform_tool_status_cache", text);
        QCOMPARE(f.load(), std::nullopt);
        QVERIFY(!awaitTask(f.cache->hasPersistedToolStatuses()));
        // Read once per process: a valid value written behind its back is not seen...
        f.prefs.setString("platform_tool_status_cache",
                          stored("1.2.0", "macos", {toolStatus("git").toJson()}));
        QCOMPARE(f.load(), std::nullopt);
        // ...until the next start.
        f.restart();
        QCOMPARE(f.load()->size(), 1);
    }

    void storedListIsFilteredAndKeepsValidEntries() {
        CacheFixture f;
        // Of the five entries, the bare string, the empty object and the filtered id fall away;
        // git and pod remain in their stored order.
        f.prefs.setString("platform_tool_status_cache",
                          stored("1.2.0", "macos",
                                 {toolStatus("git").toJson(), "x", QJsonObject{},
                                  toolStatus("hidden").toJson(), toolStatus("pod", false).toJson()}));
        QCOMPARE(f.load(),
                 std::optional(QList<DeveloperToolStatus>{toolStatus("git"), toolStatus("pod", false)}));
    }

    void relatedExecutables_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QStringList>("expected");
        // clang-format off
        QTest::newRow("brew") << "brew" << QStringList{"brew"};
        // The plugins come from the snapshot and in its order, nodejs before java, and brew leads
        // although it stands between them there.
        QTest::newRow("asdf") << "asdf"
                              << QStringList{"brew", "asdf", "asdf-plugin-nodejs", "asdf-plugin-java"};
        QTest::newRow("extension") << "corvana-extension" << QStringList{"corvana-extension"};
        // Not in the snapshot, yet still listed because it is the one asked for; the other plugins
        // are left out.
        QTest::newRow("plugin") << "asdf-plugin-ruby" << QStringList{"brew", "asdf", "asdf-plugin-ruby"};
        // The extension follows cursor even though the snapshot does not contain it.
        QTest::newRow("cursor") << "cursor" << QStringList{"brew", "cursor", "corvana-extension"};
        QTest::newRow("code-server") << "code-server" << QStringList{"code-server", "corvana-extension"};
        QTest::newRow("homebrew tool") << "docker" << QStringList{"brew", "docker"};
        QTest::newRow("cv") << "cv" << QStringList{"cv"};
        QTest::newRow("xcode-clt") << "xcode-clt" << QStringList{"xcode-clt"};
        // clang-format on
    }

    void relatedExecutables() {
        QFETCH(QString, id);
        QFETCH(QStringList, expected);
        const QStringList snapshotIds{"git", "asdf-plugin-nodejs", "brew", "asdf-plugin-java", "cursor"};
        QCOMPARE(relatedExecutablesForInstall(id, snapshotIds), expected);
    }

    void refreshes() {
        CacheFixture f;
        ScriptedCatalogue catalogue;
        QStringList& ran = catalogue.ran;
        bool& failing = catalogue.failing;
        GatingToolChecks tools;
        ToolStatusRefresher refresher(*f.cache, catalogue, tools);
        // Every call below starts from this unchanged snapshot, not from the result before it. Its
        // order (git, cursor, brew) differs from the order of the checks, so the test can tell
        // merging in place from rebuilding in run order.
        const DeveloperWorkspaceSnapshot snapshot{
            "/ws", {toolStatus("git"), toolStatus("cursor", false), toolStatus("brew", false)}, {}};

        // Related: brew, cursor, extension in that order, one after another; extension appended.
        auto result =
            awaitTask(refresher.refreshRelatedToolStatuses(snapshot, "cursor", GitIdentity{"Ada", "a@x"}));
        // git is in the snapshot but not related to cursor, so its check must not run.
        QCOMPARE(ran, (QStringList{"brew", "cursor", "corvana-extension"}));
        QStringList ids;
        // git carries the mark too without having been checked again, so the gates ran over the
        // merged list and not just the new statuses.
        for (const auto& tool : result.tools) {
            ids.append(tool.executable);
            QCOMPARE(tool.metadata.value("gated"), QString("1"));
        }
        QCOMPARE(ids, (QStringList{"git", "cursor", "brew", "corvana-extension"}));
        QCOMPARE(result.tools[1].versionLabel, QString("Ada"));
        QCOMPARE(result.workspaceRoot, QString("/ws"));
        QCOMPARE(f.load(), std::optional(result.tools));

        // Single: unknown id gives the very same snapshot and stores nothing.
        f.prefs.values.clear();
        ran.clear();
        result = awaitTask(refresher.refreshSingleToolStatus(snapshot, "gitlab-token", std::nullopt));
        QCOMPARE(result, snapshot);
        QVERIFY(ran.isEmpty());
        QVERIFY(!f.prefs.contains("platform_tool_status_cache"));
        // A tool not yet in the snapshot is appended at the end.
        result = awaitTask(refresher.refreshSingleToolStatus(snapshot, "pod", std::nullopt));
        QCOMPARE(result.tools.last().executable, QString("pod"));
        QCOMPARE(result.tools.size(), 4);
        QVERIFY(f.prefs.contains("platform_tool_status_cache"));

        // A failing check fails the call; nothing is stored.
        f.prefs.values.clear();
        failing = true;
        // brew is checked first and succeeds, then cursor throws. The finished part must not be
        // saved on its own.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, awaitTask(refresher.refreshRelatedToolStatuses(
                                                         snapshot, "cursor", std::nullopt)));
        QVERIFY(!f.prefs.contains("platform_tool_status_cache"));

        // Full refresh keeps root and projects.
        result = awaitTask(refresher.refreshToolStatuses(snapshot, std::nullopt));
        // The count is one because the related and single refreshes above never ask for a full
        // check. `failing` is still true and does no harm, since inspectTools() supplies the list
        // here.
        QCOMPARE(tools.fullChecks, 1);
        QCOMPARE(result.tools, QList<DeveloperToolStatus>{toolStatus("git")});
    }
};

QTEST_GUILESS_MAIN(ToolStatusCacheTest)
#include "test_tool_status_cache.moc"
