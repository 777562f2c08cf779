/*
 * Runs the catalogue and the check runner against fake checks that finish out of row order, then
 * once against the real service on a fixture machine. The progress tests turn catalogue rows into
 * check entries, drain the runner's stream into a list and compare neighbouring snapshots. From
 * these they recover which row started or finished at which step. A shared counter held by the
 * fake checks records how many ran at the same time. Row positions are written as plain numbers,
 * so the order of the catalogue is part of what these tests pin down.
 */
#include "services/tools/tool_catalogue.h"
#include "services/tools/tool_check_runner.h"
#include "services/workspace/developer_workspace_service.h"
#include "support/async_test.h"
#include "support/workspace_fixture.h"
#include "tool_fixture.h"

#include <QCoroTimer>
#include <QTimer>
#include <QtTest>

using namespace std::chrono_literals;

namespace {
// Suspends the calling coroutine without blocking the thread, so other checks go on meanwhile. The
// timer lives in the coroutine frame and needs a running event loop to fire.
QCoro::Task<> sleep(std::chrono::milliseconds duration) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(duration);
    co_await timer;
}

// Counters shared by the checks of one run. They are plain ints, which relies on the checks taking
// turns on one thread.
struct Probe {
    int running = 0;
    int maxRunning = 0;
};

// Parameters are taken by value because the body suspends: the copies live in the coroutine frame,
// while references could outlast what they point to.
QCoro::Task<DeveloperToolStatus> fakeCheck(ToolCatalogueRow row, std::chrono::milliseconds delay,
                                           std::shared_ptr<Probe> probe, bool fail) {
    ++probe->running;
    probe->maxRunning = std::max(probe->maxRunning, probe->running);
    co_await sleep(delay);
    // Counted down before the throw below, so a failing check leaves the counter balanced too. The
    // plain check test relies on this when it expects zero.
    --probe->running;
    if (fail)
        throw std::runtime_error("probe broke");
    DeveloperToolStatus status;
    status.name = row.name;
    status.executable = row.executable;
    status.category = row.category;
    // The name length decides, so both outcomes occur in one run: "brew" has 4 letters and is
    // installed, "git" has 3 and is not.
    status.installed = row.executable.size() % 2 == 0;
    if (row.executable == QLatin1String("cv"))
        status.metadata.insert("cv_update", "true");
    if (row.executable == QLatin1String("pod"))
        status.metadata.insert("platformUnavailable", "true");
    co_return status;
}

// The catalogue with checks that answer after a delay that varies by row, so results come
// back out of row order.
QList<ToolCheckEntry> fakeEntries(std::shared_ptr<Probe> probe, const QString& failing = {}) {
    QList<ToolCheckEntry> entries;
    int index = 0;
    for (const auto& row : ToolCatalogue::rows()) {
        // Delays run from 5 to 27 ms. Rows 0 to 4 get 5, 12, 19, 26 and 10 ms, since 4 * 7 = 28
        // and 28 % 23 = 5.
        const auto delay = std::chrono::milliseconds(5 + (index++ * 7) % 23);
        const bool fail = row.executable == failing;
        // The closure copies the row, since it is called after the loop variable is gone.
        entries.append({row.name, row.executable, row.category,
                        [row, delay, probe, fail] { return fakeCheck(row, delay, probe, fail); }});
    }
    return entries;
}

// Blocks until the stream ends and returns its events in order of arrival. The stream is passed as
// a parameter so that the coroutine frame holds its own copy.
QList<ToolCheckProgress> collect(const EventStream<ToolCheckProgress>& stream) {
    return awaitTask([](EventStream<ToolCheckProgress> s) -> QCoro::Task<QList<ToolCheckProgress>> {
        QList<ToolCheckProgress> events;
        while (auto event = co_await s.next())
            events.append(*event);
        co_return events;
    }(stream));
}

// The row whose status differs between two consecutive events (exactly one does).
int changedRow(const ToolCheckProgress& before, const ToolCheckProgress& after) {
    // Stays -1 when nothing changed, and -2 is returned for several changes. Both are negative, so
    // the caller's row >= 0 check rejects either case.
    int changed = -1;
    for (int i = 0; i < after.items.size(); ++i) {
        if (!(before.items[i] == after.items[i])) {
            if (changed != -1)
                return -2;
            changed = i;
        }
    }
    return changed;
}

// The progress rule: all pending; rows 1 to 3 start; each result is followed at once by the
// start of the next free row; never more than three rows checking. `resultOrder` receives the
// rows in the order their results arrived.
void verifyProgressOrder(const QList<ToolCheckProgress>& events, QList<int>& resultOrder) {
    // 56 is one pending event, 27 starts, 27 results and one done event. Index 0 is the pending
    // one, 1 to 3 are the first starts, 4 to 54 mix the other 24 starts with the results, and 55
    // is done.
    QCOMPARE(events.size(), 56);
    for (const auto& item : events[0].items)
        QCOMPARE(item.status, ToolCheckItemStatus::pending);
    for (int i = 1; i <= 3; ++i) {
        QCOMPARE(changedRow(events[i - 1], events[i]), i - 1);
        QCOMPARE(events[i].items[i - 1].status, ToolCheckItemStatus::checking);
    }
    // Zero-based index of the next row to start; rows 0 to 2 are already running here.
    int nextRow = 3;
    bool previousWasResult = false;
    for (int i = 4; i < 55; ++i) {
        QVERIFY(!events[i].done);
        const int row = changedRow(events[i - 1], events[i]);
        QVERIFY(row >= 0);
        const auto& item = events[i].items[row];
        if (item.status == ToolCheckItemStatus::checking) {
            // After the first three, a start needs a slot freed by the event just before it, and
            // slots go to rows in catalogue order.
            QVERIFY(previousWasResult);
            QCOMPARE(row, nextRow++);
            previousWasResult = false;
        } else {
            // A result may only come from a row that was checking one event earlier, so no row
            // skips its start.
            QCOMPARE(events[i - 1].items[row].status, ToolCheckItemStatus::checking);
            QVERIFY(item.result.has_value());
            // While rows are left, a result is never followed by another result.
            QVERIFY(!(previousWasResult && nextRow < 27));
            resultOrder.append(row);
            previousWasResult = true;
        }
        int checking = 0;
        for (const auto& it : events[i].items)
            checking += it.status == ToolCheckItemStatus::checking ? 1 : 0;
        QVERIFY(checking <= 3);
    }
    QCOMPARE(nextRow, 27);
    QCOMPARE(resultOrder.size(), 27);
    QVERIFY(events[55].done);
    // The done event changes the flag alone; the items repeat those of the last result.
    QCOMPARE(events[55].items, events[54].items);
}

// Keeps the list it is handed and answers it unchanged, or fails with `failure` when set.
struct RecordingFinisher final : ToolCheckFinisher {
    QList<DeveloperToolStatus> finished;
    std::string failure;

    QCoro::Task<QList<DeveloperToolStatus>> finishToolCheck(QList<DeveloperToolStatus> statuses) override {
        // Stored before the possible throw, so the list can be inspected after a failed run as
        // well.
        finished = statuses;
        if (!failure.empty())
            throw std::runtime_error(failure);
        co_return statuses;
    }
};
} // namespace

// Adding or removing a catalogue row means changing the counts 27, 55 and 56 here, along with the
// fixed row indexes.
class ToolCatalogueTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void catalogueOrderAndTexts() {
        const auto& rows = ToolCatalogue::rows();
        QCOMPARE(rows.size(), 27);
        QCOMPARE(rows.first().executable, QString("git"));
        QCOMPARE(rows.last().executable, QString("pod"));
        const QStringList ids = ToolCatalogue::executables();
        // indexOf gives -1 for an unknown id. With "git" at index 0, a missing neighbour cannot
        // satisfy these two comparisons by accident.
        QCOMPARE(ids.indexOf("android-sdk"), ids.indexOf("corvana-extension") + 1);
        QCOMPARE(ids.indexOf("xcode-clt"), ids.indexOf("android-sdk") + 1);
        QCOMPARE(ids.mid(0, 5), (QStringList{"git", "brew", "asdf", "cv", "asdf-plugin-nodejs"}));
        QCOMPARE(ToolCatalogue::sharedRows().first().executable, QString("chrome"));
        QCOMPARE(ToolCatalogue::sharedRows().last().executable, QString("corvana-extension"));

        int required = 0;
        for (const auto& row : rows)
            required += row.required ? 1 : 0;
        QCOMPARE(required, 5); // git, brew, asdf, cv, xcode-clt

        const auto cv = *ToolCatalogue::row("cv");
        // The texts are compared character by character, umlauts included, so the source has to
        // stay UTF-8 encoded.
        QCOMPARE(cv.name, QString("Wendmark CLI"));
        QCOMPARE(cv.installHint,
                 QString("Startet lokale Dev-Server (wk run-local), listet Geräte und validiert Commits"));
        const auto extension = *ToolCatalogue::row("corvana-extension");
        QCOMPARE(extension.installLabel, QString("Extension installieren"));
        QCOMPARE(extension.installHint,
                 QString("VS-Code-Extension für VS Code, Cursor, Antigravity und Code-Server "
                         "(Projekt-Workflows, Services starten)"));
        QCOMPARE(ToolCatalogue::row("asdf-plugin-php")->pluginName, QString("php"));
        QCOMPARE(ToolCatalogue::row("codex-desktop")->installHint,
                 QString("OpenAI-ChatGPT-Desktop-App mit Codex für parallele Agenten und Worktrees"));
        QCOMPARE(ToolCatalogue::row("idea")->category, DeveloperToolCategory::ide);
        QCOMPARE(ToolCatalogue::row("claude")->category, DeveloperToolCategory::aiTerminal);
        QCOMPARE(ToolCatalogue::row("xcode-clt")->category, DeveloperToolCategory::mobile);
    }

    void progressCheckEmits56EventsInOrder() {
        auto probe = std::make_shared<Probe>();
        // The runner gets a plain pointer to this local. Draining the stream before the test
        // returns keeps the finisher alive for as long as it is needed.
        RecordingFinisher finisher;
        const auto stream = ToolCheckRunner::inspectToolsWithProgress(fakeEntries(probe), &finisher);
        const auto events = collect(stream);
        QCOMPARE(events.size(), 56);
        // Equality checks both sides: the runner fills its three slots and does not exceed them.
        QCOMPARE(probe->maxRunning, 3);

        QList<int> resultOrder;
        verifyProgressOrder(events, resultOrder);
        // A failed QCOMPARE in the helper returns from the helper alone, so the test has to stop
        // itself.
        if (QTest::currentTestFailed())
            return;
        // Row 4 waits 10 ms and starts when row 1 ends, near 12 ms, so it ends near 22 ms. Row 3
        // starts near 5 ms, waits 26 ms and ends near 31 ms, after row 4.
        QVERIFY2(!std::is_sorted(resultOrder.begin(), resultOrder.end()),
                 "results should arrive as checks finish");

        const auto& last = events.last();
        QVERIFY(last.done);
        QCOMPARE(last.completedTools().size(), 27);
        // "cv" has an even length and so counts as installed; its cv_update entry lifts it to
        // updateAvailable. "pod" is not installed, and its platformUnavailable entry makes it
        // unavailable instead of missing.
        QCOMPARE(last.items[ToolCatalogue::executables().indexOf("cv")].status,
                 ToolCheckItemStatus::updateAvailable);
        QCOMPARE(last.items.last().status, ToolCheckItemStatus::unavailable);
        QCOMPARE(last.items[0].status, ToolCheckItemStatus::missing);   // "git": odd length
        QCOMPARE(last.items[1].status, ToolCheckItemStatus::installed); // "brew"
        QCOMPARE(finisher.finished, last.completedTools());
    }

    // Here a check is finished by the time its task is returned. The first three starts must still
    // come before the first result, and a result must not overtake the start that belongs after
    // the previous one.
    void checksThatNeverWaitKeepTheOrder() {
        QList<ToolCheckEntry> entries;
        for (const auto& row : ToolCatalogue::rows())
            entries.append(
                {row.name, row.executable, row.category, [row]() -> QCoro::Task<DeveloperToolStatus> {
                     co_return ToolCatalogue::fallbackStatus(row.name, row.executable, row.category);
                 }});
        const auto events = collect(ToolCheckRunner::inspectToolsWithProgress(entries, {}));
        QList<int> resultOrder;
        verifyProgressOrder(events, resultOrder);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(events.last().done);
    }

    // "docker" has an even length, so its fake check would have reported it installed. Seeing it
    // missing, with the catalogue's own texts, shows that the fallback replaced the thrown check
    // and that the run went on.
    void failingCheckLeavesTheFallbackRow() {
        auto probe = std::make_shared<Probe>();
        const auto events =
            collect(ToolCheckRunner::inspectToolsWithProgress(fakeEntries(probe, "docker"), {}));
        QCOMPARE(events.size(), 56);
        const int row = ToolCatalogue::executables().indexOf("docker");
        const auto& item = events.last().items[row];
        QCOMPARE(item.status, ToolCheckItemStatus::missing);
        QCOMPARE(item.result->installHint, QString("Docker Desktop"));
        QCOMPARE(item.result->installLabel, QString("Docker Desktop installieren"));
        QCOMPARE(item.result->versionLabel, QString("Nicht gefunden"));
        QVERIFY(!item.result->infoText && !item.result->required && item.result->installEnabled);
        QCOMPARE(events.last().completedTools().size(), 27);
    }

    void failureAfterTheChecksEndsWithoutLastEvent() {
        auto probe = std::make_shared<Probe>();
        RecordingFinisher readOnlyStore;
        readOnlyStore.failure = "store is read-only";
        const auto events =
            collect(ToolCheckRunner::inspectToolsWithProgress(fakeEntries(probe), &readOnlyStore));
        // The 55 events are the full 56 without the done event. The stream simply ends, so collect
        // returns normally instead of throwing.
        QCOMPARE(events.size(), 55);
        QVERIFY(!events.last().done);
    }

    void plainCheckRunsEverythingAtOnce() {
        auto probe = std::make_shared<Probe>();
        const auto statuses = awaitTask(ToolCheckRunner::inspectTools(fakeEntries(probe), {}));
        QCOMPARE(statuses.size(), 27);
        // No limit of three applies here: the 27 checks have all started before the shortest delay
        // of 5 ms runs out.
        QCOMPARE(probe->maxRunning, 27);
        // Results come back in row order, although the checks finish in a different one.
        QCOMPARE(statuses[3].executable, QString("cv"));

        // "git" is row 0 with the shortest delay, so it throws while slower checks are still
        // waiting. The call has to hold the exception back until they are done.
        auto failing = std::make_shared<Probe>();
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 awaitTask(ToolCheckRunner::inspectTools(fakeEntries(failing, "git"), {})));
        QCOMPARE(failing->running, 0); // every check had ended before the call failed
    }

    void serviceChecksTheWholeCatalogue() {
        ToolFixture f;
        // Brew and Chrome are the two tools planted here, so their rows show what was found and
        // the git and Docker rows show the texts for a missing tool.
        f.addSystemProgram("/usr/local/bin/brew", "echo 'Homebrew 4.4.0'");
        f.makeSystemFolder("/Applications/Google Chrome.app");
        DeveloperWorkspaceService service(workspaceTestDependencies(f.home.paths(), f.host));
        const auto events = collect(service.inspectToolsWithProgress(std::nullopt));
        QCOMPARE(events.size(), 56);
        QStringList names;
        for (const auto& item : events.first().items)
            names.append(item.executable);
        QCOMPARE(names, ToolCatalogue::executables());
        const auto tools = events.last().completedTools();
        QCOMPARE(tools.size(), 27);
        QCOMPARE(tools[1].versionLabel, QString("Homebrew 4.4.0"));
        QVERIFY(tools[1].required);
        QCOMPARE(tools[0].versionLabel, QString("Nicht installiert")); // git: its own check
        QCOMPARE(tools[0].installLabel, QString("Git installieren"));
        QCOMPARE(tools[11].versionLabel, QString("Nicht installiert")); // Docker
        QCOMPARE(tools[12].versionLabel, QString("Installiert"));       // Chrome
        // The names set by the real checks must agree with the catalogue, looked up by executable
        // instead of position.
        for (const auto& tool : tools)
            QCOMPARE(tool.name, ToolCatalogue::row(tool.executable)->name);
    }
};

// A QCoreApplication is enough: it supplies the event loop the timers need and requires no
// display.
QTEST_GUILESS_MAIN(ToolCatalogueTest)
#include "test_tool_catalogue.moc"
