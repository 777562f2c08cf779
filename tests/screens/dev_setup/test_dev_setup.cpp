// The dev setup section: its rules as tables, its flows with the real install queue and
// sessions that run until the test lets them end, and the section drawn in both themes.
#include "core/service_locator.h"
#include "generated/localizations/localization_scope.h"
#include "screens/common/dev_setup_host.h"
#include "screens/common/dev_setup_rules.h"
#include "screens/dev_setup/brew_install_confirm_dialog_controller.h"
#include "screens/dev_setup/dev_setup_controller.h"
#include "screens/dev_setup/platform_unavailable_tool_dialog_controller.h"
#include "screens/dev_setup/project_filter_dialog_controller.h"
#include "screens/dev_setup/tool_settings_dialog_controller.h"
#include "screens/dev_setup/tool_uninstall_confirm_dialog_controller.h"
#include "screens/dev_setup/tool_versions_dialog_controller.h"
#include "services/install/install_session_run.h"
#include "services/install/tool_install_queue_service.h"
#include "services/tools/project_tool_requirements.h"
#include "services/tools/tool_catalogue.h"
#include "shell/message_bar_host.h"
#include "shell/ui_shell.h"
#include "support/async_test.h"
#include "support/screen_harness.h"
#include "support/scripted_dialog_presenter.h"
#include "system/clock.h"
#include "theme/app_colors.h"
#include "theme/theme.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QCoroSignal>
#include <QFontMetricsF>
#include <QJsonObject>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QtTest>

using namespace std::chrono_literals;
using dev_setup::StripRow;

namespace {

// Waits for a frame drawn after now, so that bindings, polish and layout of what just changed have
// settled before positions are read.
bool nextFrameDrawn(QQuickWindow& window) {
    int frames = 0;
    const auto connection = QObject::connect(&window, &QQuickWindow::frameSwapped, [&frames] { ++frames; });
    // Asks for a frame even when nothing in the scene has changed; a scene at rest might otherwise
    // swap no frame and the wait would run to its limit of ten seconds.
    window.update();
    const bool drawn = waitFor([&frames] { return frames > 0; }, 10000);
    // The lambda counts in a local variable, so the connection has to end before this function
    // returns.
    QObject::disconnect(connection);
    return drawn;
}

// Makes the status of a tool that is not installed from its catalogue row. Fields the row does not
// give keep their defaults, and the tests then set installed, needsAttention, installEnabled or
// metadata on the copy they get back.
DeveloperToolStatus toolOf(const ToolCatalogueRow& row) {
    DeveloperToolStatus tool;
    tool.name = row.name;
    tool.executable = row.executable;
    tool.category = row.category;
    tool.installLabel = row.installLabel;
    tool.installHint = row.installHint;
    tool.versionLabel = QStringLiteral("Nicht installiert");
    return tool;
}

// The executable has to be one the catalogue lists, since the row is dereferenced right after the
// assertion.
DeveloperToolStatus tool(const QString& executable) {
    auto row = ToolCatalogue::row(executable);
    Q_ASSERT(row);
    return toolOf(*row);
}

// The catalogue as a machine with git, asdf and Node.js sees it.
QList<DeveloperToolStatus> catalogueTools() {
    QList<DeveloperToolStatus> tools;
    for (const ToolCatalogueRow& row : ToolCatalogue::rows()) {
        DeveloperToolStatus status = toolOf(row);
        // The rest of the catalogue stays not installed. The drawing test relies on git being in
        // this list, because it reads the colour of git's installed chip.
        if (QStringList{"git", "asdf", "asdf-plugin-nodejs"}.contains(row.executable)) {
            status.installed = true;
            status.versionLabel = QStringLiteral("2.43.0");
        }
        tools.append(status);
    }
    return tools;
}

// What the fake sessions wait on: the test releases them all, and a session's stop handler
// wakes them at once, as a real session's ends its child process.
class SessionGate : public QObject {
    Q_OBJECT
public:
    // Stays true once set, so a session that starts after the release ends without waiting. A test
    // with several jobs in the queue therefore needs one release for all of them.
    bool released = false;
    void release() {
        // Set before the signal goes out: a waiting session can resume inside the emit and reads
        // this flag at once.
        released = true;
        Q_EMIT changed();
    }
    // Wakes the waiting sessions without releasing them. Each checks its own cancelled state, and
    // those that were not cancelled go back to waiting.
    void wake() { Q_EMIT changed(); }
Q_SIGNALS:
    void changed();
};

// Services whose sessions run until the test releases them, over the real install queue.
class FakeServices final : public DevSetupServices {
public:
    // The real queue, so that order, labels and repeated requests are tested as they work in the
    // program; what a job runs is all that is faked.
    ToolInstallQueueService realQueue{Clock::system()};
    // Shared with the running sessions, which hold their own pointer to it and so do not depend on
    // this object to reach the gate.
    std::shared_ptr<SessionGate> gate = std::make_shared<SessionGate>();
    // What was asked for, in order, such as "install docker" or "update extension". It tells apart
    // the tool installer and the extension's own installer, which the queue's task count alone
    // would not.
    QStringList started;
    QList<std::pair<QString, QString>> notifications;
    bool terminalOpens = true;
    // Empty unless a test fills it, which is why the versions dialog is expected to list nothing.
    QStringList versions;

    ToolInstallQueueService& queue() override { return realQueue; }
    ToolInstallSession installTool(const QString& executable) override {
        return session("install " + executable);
    }
    ToolInstallSession uninstallTool(const QString& executable) override {
        return session("uninstall " + executable);
    }
    ToolInstallSession installCorvanaExtension(bool update) override {
        return session(update ? "update extension" : "install extension");
    }
    // For every tool but brew the answer is yes, so in the settings tests it is docker's installed
    // flag that decides whether uninstalling is offered.
    bool supportsToolUninstall(const QString& executable) const override { return executable != "brew"; }
    QCoro::Task<QStringList> loadManagedToolVersions(DeveloperToolStatus) override { co_return versions; }
    QCoro::Task<bool> openManualHomebrewInstallTerminal() override { co_return terminalOpens; }
    QCoro::Task<bool> revealPathInFileManager(QString) override { co_return false; }
    // A fixed time, so that the section has a last check to show; the drawing test expects that
    // text to be present and not cut off.
    std::optional<QDateTime> toolStatusesSavedAt() const override {
        return QDateTime(QDate(2026, 3, 5), QTime(9, 7));
    }
    // Keeps the title and message for comparison and drops the callback, so no test can follow a
    // notification's action.
    void notify(const QString& title, const QString& message, std::function<void()>) override {
        notifications.append({title, message});
    }
    QList<std::pair<bool, QJsonArray>> reports;
    bool backendFails = false;
    QCoro::Task<> reportProjectSetupTools(QString, bool ready, QJsonArray tools) override {
        // Recorded before the throw, so a test can look at what was sent even when the backend
        // refuses it.
        reports.append({ready, tools});
        if (backendFails)
            throw std::runtime_error("backend refused");
        co_return;
    }

private:
    // Starts the run behind all three kinds of job. It waits on the gate and ends when the gate is
    // released or the run is cancelled.
    ToolInstallSession session(QString what) {
        started.append(what);
        // A local copy for the lambda to capture, so that the coroutine holds the gate itself and
        // not a pointer to these services.
        auto gate = this->gate;
        return InstallSessionRun::start(
            [gate](std::shared_ptr<InstallSessionRun> run) -> QCoro::Task<> {
                // A cancel (the queue cancels what runs when it goes) ends the wait right away,
                // not on a later turn of an event loop that may no longer run.
                run->setStopHandler([gate] { gate->wake(); });
                // Both conditions are read again after each wake, because one signal reaches all
                // sessions on the gate. If two wait and one is cancelled, the other finds neither
                // condition met and waits on. An open gate skips the loop altogether.
                while (!gate->released && !run->isCancelled())
                    co_await qCoro(gate.get(), &SessionGate::changed);
                // The wait is over, so a stop that comes from here on has nothing to wake.
                run->setStopHandler({});
                run->finish(DeveloperToolInstallState::success, QStringLiteral("done"));
            },
            QStringLiteral("cancelled"));
    }
};

// Plays the part of the screen around the section. Tests write its fields directly, and methods
// that ask the host when called, such as filterActive, see that at once. Models and cards follow
// when changed is emitted, which a direct write does not do, so tests emit it themselves where
// cards matter.
class FakeHost final : public DevSetupHost {
public:
    DeveloperWorkspaceSnapshot snapshot;
    std::optional<QString> filter;
    QSet<QString> verifying;
    bool checkRequired = false;
    // The actions asked of the host, in order. Tests compare the whole list, so an action too many
    // fails them as much as a missing one.
    QStringList calls;

    std::optional<DeveloperWorkspaceSnapshot> currentSnapshot() const override { return snapshot; }
    bool toolCheckRequired() const override { return checkRequired; }
    void requestToolCheck() override { calls.append("tool check"); }
    std::optional<QString> projectFilter() const override { return filter; }
    // Stores the filter and tells the section, as opposed to a test's plain write to the filter
    // field.
    void setProjectFilter(std::optional<QString> projectId) override {
        filter = std::move(projectId);
        Q_EMIT changed();
    }
    QSet<QString> verifyingExecutables() const override { return verifying; }
    void configureGit() override { calls.append("git"); }
    void showGitlabTokenInfo() override { calls.append("gitlab"); }
    void openInstallTaskDetails(std::shared_ptr<ToolInstallTask>) override { calls.append("details"); }
};

// One section with its shell, host and services, made anew by each test that needs it, so jobs,
// dialogs and filters do not carry over.
struct Fixture {
    // The default for the flow tests: dialogs are recorded and wait for the test to answer or
    // dismiss them. Tests that draw the section pass their own options instead.
    static ScreenHarness::Options scripted() {
        ScreenHarness::Options options;
        options.scriptedDialogs = true;
        return options;
    }
    explicit Fixture(ScreenHarness::Options options = scripted()) : harness(options) {
        // The snapshot is filled before the section is made, so the section finds its tools from
        // the start. Whatever a test changes in it later has to be announced with the host's
        // changed signal.
        host.snapshot.workspaceRoot = QStringLiteral("/tmp/ws");
        host.snapshot.tools = catalogueTools();
        auto fake = std::make_unique<FakeServices>();
        // Taken before the move below, after which the local pointer is empty and the section owns
        // the services.
        services = fake.get();
        section = std::make_unique<DevSetupController>(std::move(fake), harness.shell(), host);
    }
    ScriptedDialogPresenter& dialogs() { return harness.scriptedDialogs(); }
    // Searches the cards of all categories. A tool without a card gives a default row, so a wait
    // on one of its fields goes on until its limit instead of crashing.
    DevSetupToolCardRow card(const QString& executable) const {
        for (const DevSetupCategoryRow& category : section->categories())
            for (const DevSetupToolCardRow& c : section->cardsOf(category.id)->rows())
                if (c.executable == executable)
                    return c;
        return {};
    }
    // The count is of all dialogs shown so far, closed ones included, so it goes up through a
    // test. Dialogs are numbered from one in answer and dismiss but from zero in shown: after
    // waitForDialogs(3) the new dialog is shown[2] and is dismissed with dismiss(3).
    bool waitForDialogs(int count) {
        return waitFor([&] { return dialogs().shown.size() >= count; }, 2000);
    }

    // The order of these members matters. The section holds references to the shell and to the
    // host, and as the last member it is destroyed first, while both still exist.
    ScreenHarness harness;
    FakeHost host;
    // Points into the section, which owns the services, and is valid as long as the section is.
    FakeServices* services = nullptr;
    std::unique_ptr<DevSetupController> section;
};

WorkspaceProject project(const QString& id, const QString& name, const QString& slug) {
    WorkspaceProject p;
    p.id = id;
    p.name = name;
    p.slug = slug;
    return p;
}

// The section in the frame the main window's pane gives it, drawn in a window of its own.
struct SectionView {
    QQuickView view;

    // Loads the section and returns once it can be measured. On failure it warns with the step
    // that went wrong and returns false. The controller has to outlive the view, so tests make
    // their Fixture first.
    bool show(DevSetupController* controller, int width) {
        view.engine()->addImportPath(QStringLiteral("qrc:/"));
        // The root item takes the window's size, so the width passed in is the width the cards are
        // laid out in.
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        // Has to come before setSource, which creates the root object; properties given later
        // would not reach its creation.
        view.setInitialProperties({{"controller", QVariant::fromValue(controller)}});
        view.resize(width, 800);
        view.setSource(QUrl::fromLocalFile(QStringLiteral(DEV_SETUP_FRAME)));
        if (view.status() != QQuickView::Ready) {
            qWarning() << view.errors().value(0).toString();
            return false;
        }
        view.show();
        // The cards are made in the background; the checks start once every one is in place.
        if (!QTest::qWaitForWindowExposed(&view, scaledMs(20000))) {
            qWarning("the section's window was not exposed");
            return false;
        }
        // Until the loaders are done, a card may be missing from the item tree and find would
        // return null for it.
        if (!waitFor([this] { return loadersDone(view.rootObject()); }, 30000)) {
            qWarning("the section's cards were not all made");
            return false;
        }
        if (!nextFrameDrawn(view)) {
            qWarning("no frame was drawn after the cards were made");
            return false;
        }
        return true;
    }
    // Gives the first item of that name, or null. Names need not be unique: "tool_name" occurs in
    // each card, so the drawing test looks for it among one card's children and not from here.
    QQuickItem* find(const QString& name) const { return walk(view.rootObject(), name); }

private:
    // Stops at the first loader still at work. The walk starts from the root on each poll, so
    // loaders that came in with the content of another loader are waited for too.
    static bool loadersDone(QQuickItem* item) {
        if (isLoaderStillLoading(item))
            return false;
        for (QQuickItem* child : item->childItems())
            if (!loadersDone(child))
                return false;
        return true;
    }
    // Looks at the item itself before its children, so of two nested items with the same name the
    // outer one is found. The item must not be null.
    static QQuickItem* walk(QQuickItem* item, const QString& name) {
        if (item->objectName() == name)
            return item;
        for (QQuickItem* child : item->childItems())
            if (QQuickItem* found = walk(child, name))
                return found;
        return nullptr;
    }
};

// Every change signal of a list model, in order ("changed 2", "inserted 0-1", "removed 3-3",
// "reset"), with a tester that checks the model keeps its promises.
struct ModelJournal {
    QStringList entries;
    // Reports a broken model rule as a failure of the test that is running.
    QAbstractItemModelTester tester;

    // The connections belong to the model and write through this pointer. The journal must
    // therefore stay at one address, which is why the test keeps its journals behind unique_ptr,
    // and the model must not signal after the journal is gone.
    explicit ModelJournal(QAbstractItemModel* model)
        : tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest) {
        QObject::connect(model, &QAbstractItemModel::dataChanged, model,
                         [this](const QModelIndex& from, const QModelIndex& to) {
                             // A signal over several rows is written as a range, such as "changed
                             // 2-4". That never equals the single-row text rowName makes, so a
                             // change that took in neighbouring cards fails the comparison.
                             entries.append(
                                 from.row() == to.row()
                                     ? QStringLiteral("changed %1").arg(from.row())
                                     : QStringLiteral("changed %1-%2").arg(from.row()).arg(to.row()));
                         });
        QObject::connect(model, &QAbstractItemModel::rowsInserted, model,
                         [this](const QModelIndex&, int first, int last) {
                             entries.append(QStringLiteral("inserted %1-%2").arg(first).arg(last));
                         });
        QObject::connect(model, &QAbstractItemModel::rowsRemoved, model,
                         [this](const QModelIndex&, int first, int last) {
                             entries.append(QStringLiteral("removed %1-%2").arg(first).arg(last));
                         });
        QObject::connect(model, &QAbstractItemModel::modelReset, model, [this] { entries.append("reset"); });
    }
};

// "<category> changed <row>": the journal entry of a change to the tool's card.
QString rowName(const DevSetupController& section, const QString& executable) {
    // Rows count from zero: the third card of a category gives its id followed by " changed 2".
    // The same form is put together from the journals in changesReachOnlyTheCardsTheyMoved. A tool
    // without a card gives an empty string, which the caller has to check for.
    for (const DevSetupCategoryRow& category : section.categories()) {
        const auto& cards = section.cardsOf(category.id)->rows();
        for (int row = 0; row < cards.size(); ++row)
            if (cards[row].executable == executable)
                return QStringLiteral("%1 changed %2").arg(category.id).arg(row);
    }
    return {};
}

// Keeps the order of the list, so comparing two results checks the order of the tools as well as
// the choice.
QStringList executablesOf(const QList<DeveloperToolStatus>& tools) {
    QStringList ids;
    for (const auto& t : tools)
        ids.append(t.executable);
    return ids;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and a slot ending in _data
// supplies the rows for the one named without that ending. The tests share the language set at the
// start; sections, queues and hosts are made per test.
class DevSetupTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The labels below are compared as English text, so the language is fixed before any section
    // is made.
    void initTestCase() { LocalizationScope::instance()->setLanguage("en"); }

    // Tables --------------------------------------------------------------------------------------

    void gridMetrics_data() {
        QTest::addColumn<double>("width");
        QTest::addColumn<int>("columns");
        QTest::addColumn<double>("cardWidth");
        // clang-format off
        QTest::newRow("492: two of 240") << 492.0 << 2 << 240.0;
        // Two cards and a gap of 12 fill the width: 2 x 194 + 12 = 400, just as 2 x 240 + 12 = 492
        // in the row before.
        QTest::newRow("400: two of 194") << 400.0 << 2 << 194.0;
        // Two cards would be (350 - 12) / 2 = 169 wide each, which is too narrow, so one card
        // takes the whole width.
        QTest::newRow("350: too narrow for two") << 350.0 << 1 << 350.0;
        QTest::newRow("240: one") << 240.0 << 1 << 240.0;
        // Five cards and four gaps: 5 x 233.6 + 4 x 12 = 1216. Six would be (1216 - 60) / 6, about
        // 192.7 each, a little under the 194 that is still accepted above.
        QTest::newRow("1216: five of 233.6") << 1216.0 << 5 << 233.6;
        // A pane without width yet must still give one column, so that nothing laid out by columns
        // has to deal with zero of them.
        QTest::newRow("0: one of nothing") << 0.0 << 1 << 0.0;
        // clang-format on
    }
    void gridMetrics() {
        QFETCH(double, width);
        QFETCH(int, columns);
        QFETCH(double, cardWidth);
        const auto metrics = dev_setup::GridMetrics::forWidth(width);
        QCOMPARE(metrics.columns, columns);
        // Widths such as 233.6 have no exact binary form, so they are compared with a small
        // tolerance.
        QVERIFY(qAbs(metrics.cardWidth - cardWidth) < 0.01);
    }

    void actionStrip_data() {
        QTest::addColumn<bool>("installed");
        QTest::addColumn<bool>("attention");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("metadata");
        // The rule that matched, as a number. Where several rules fit, the lower number wins.
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<bool>("pressable");
        QTest::addColumn<bool>("chip");
        // clang-format off
        QTest::newRow("update") << true << false << true << "cv_update" << 1 << "Update"
                                << "systemUpdate" << true << false;
        // Both rule 1 and rule 2 fit this tool, and the update is what the card offers. The row
        // also shows that extension_update works like the cv_update key of the row before.
        QTest::newRow("update wins over attention")
            << true << true << true << "extension_update" << 1 << "Update"
            << "systemUpdate" << true << false;
        QTest::newRow("attention") << true << true << true << "" << 2 << "Install" << "link" << true << false;
        // Here a disabled install does block the press, unlike the missing prerequisites in the
        // last row.
        QTest::newRow("attention, install disabled") << true << true << false << "" << 2 << "Install"
                                                     << "link" << false << false;
        // Installing is enabled for this tool, so rule 5 would fit as well; the platform flag has
        // to be looked at first.
        QTest::newRow("not available")
            << false << false << true << "platformUnavailable" << 3 << "Not available"
            << "block" << true << false;
        // The one state drawn as a chip. It reports and offers nothing, so it cannot be pressed.
        QTest::newRow("installed") << true << false << true << "" << 4 << "Installed"
                                   << "checkCircle" << false << true;
        QTest::newRow("install") << false << false << true << "" << 5 << "Install"
                                 << "download" << true << false;
        // Can be pressed though nothing can be installed, because the press is answered with the
        // reason. That flow is tested in missingPrerequisitesExplainInsteadOfQueuing.
        QTest::newRow("prerequisites missing") << false << false << false << "" << 6 << "Not installed"
                                               << "lock" << true << false;
        // clang-format on
    }
    void actionStrip() {
        QFETCH(bool, installed);
        QFETCH(bool, attention);
        QFETCH(bool, enabled);
        QFETCH(QString, metadata);
        DeveloperToolStatus t = tool("docker");
        // The tool's own label differs from the expected "Install", so the rows fail if the strip
        // shows the tool's text instead of the translated one.
        t.installLabel = QStringLiteral("Installieren");
        t.installed = installed;
        t.needsAttention = attention;
        t.installEnabled = enabled;
        // The column holds the name of a metadata key, set to "true" here; an empty column leaves
        // the metadata as it is.
        if (!metadata.isEmpty())
            t.metadata.insert(metadata, QStringLiteral("true"));
        const auto strip = dev_setup::actionStripFor(LocalizationScope::instance()->catalogue(), t);
        // QTEST compares with the column of that name and needs the same type, hence the cast to
        // int.
        QTEST(int(strip.row), "row");
        QTEST(strip.label, "label");
        QTEST(strip.icon, "icon");
        QTEST(strip.pressable, "pressable");
        QTEST(strip.readyChip, "chip");
    }

    void editorList_data() {
        // An entry reads editor=state|version, and entries are parted by semicolons. In the first
        // row " code=installed|1.2.3" gives the label with the version on a second line and "
        // cursor=missing" gives one without a version. " =x" has no editor and " foo " no equals
        // sign, so both are dropped; spaces around an entry do not count.
        QTest::addColumn<QString>("value");
        QTest::addColumn<QStringList>("rows");
        // clang-format off
        QTest::newRow("well-formed, with the broken ones skipped")
            << " code=installed|1.2.3; cursor=missing; =x; foo "
            << QStringList{"VS Code: Installed\n1.2.3", "Cursor: Not installed"};
        QTest::newRow("empty") << "  " << QStringList{};
        // Both halves are needed: the first entry lacks the editor and the second the state.
        QTest::newRow("empty key and empty state") << "=installed;code=" << QStringList{};
        QTest::newRow("missing =") << "code installed" << QStringList{};
        // A state that is not known is kept and shown as "Editor not found", without its version
        // 9. An editor without a display name appears under its id, zed. The bar after "installed"
        // with nothing behind it adds no second line.
        QTest::newRow("unknown state, other editor")
            << "zed=broken|9;code-server=installed|"
            << QStringList{"zed: Editor not found", "Code-Server: Installed"};
        // clang-format on
    }
    void editorList() {
        QFETCH(QString, value);
        const AppLocalizations& l10n = LocalizationScope::instance()->catalogue();
        QStringList rows;
        for (const auto& e :
             dev_setup::ExtensionEditorStatus::parseFromMetadata({{"extension_editors", value}}))
            rows.append(dev_setup::extensionEditorLabel(l10n, e.editorId) + ": " +
                        dev_setup::extensionEditorStatusLabel(l10n, e));
        QTEST(rows, "rows");
    }

    void everyCatalogueToolHasItsOwnPicture() {
        // A fixed count, so that a tool added to or taken from the catalogue shows up here.
        QCOMPARE(ToolCatalogue::rows().size(), 27);
        for (const ToolCatalogueRow& row : ToolCatalogue::rows()) {
            const auto path = dev_setup::toolAssetPathForExecutable(row.executable);
            QVERIFY2(path, qPrintable(row.executable));
            // QFile opens resources as ":/...", while the path is a URL for QML. Cutting three
            // characters turns "qrc:/x" into ":/x".
            QVERIFY2(QFile::exists(path->mid(3)), qPrintable(*path));
        }
        QVERIFY(!dev_setup::toolAssetPathForExecutable("unknown-tool"));
        // Without a picture the card falls back to an icon, and the second argument chooses which;
        // left out, it gives the tick.
        QCOMPARE(dev_setup::toolIconForExecutable("unknown-tool", false), "errorOutline");
        QCOMPARE(dev_setup::toolIconForExecutable("unknown-tool"), "checkCircle");
    }

    void sectionsInOrderWithTheExtensionFirst() {
        const auto sections =
            dev_setup::categorySections(LocalizationScope::instance()->catalogue(), catalogueTools(), {});
        QStringList ids;
        for (const auto& s : sections)
            ids.append(s.accessibilityId);
        // These ids are also the object names under which the view tests find the headings, so a
        // renamed one breaks those tests too.
        QCOMPARE(ids, (QStringList{"local-dev-setup-category-system", "local-dev-setup-category-dev-tools",
                                   "local-dev-setup-category-mobile", "local-dev-setup-category-ai-apps",
                                   "local-dev-setup-category-ai-terminal", "local-dev-setup-category-ide"}));
        // The last section is the one for editors, as the list above has just checked. The
        // extension has to lead it, ahead of the editors themselves.
        const QStringList ide = executablesOf(sections.last().tools);
        QCOMPARE(ide.first(), "corvana-extension");
        QCOMPARE(ide.mid(1), (QStringList{"code-server", "idea", "code"}));
        // Day first, with day, month and hour padded to two digits, so 9:07 is shown as 09:07.
        QCOMPARE(dev_setup::lastCheckedTime(QDateTime(QDate(2026, 3, 5), QTime(9, 7))), "05.03.2026 09:07");
    }

    void setupToolsReport_data() {
        // Ready means that there is at least one tool and that all of them are installed. The
        // empty plan has its own row because "all of none" would count as true in a plain check.
        QTest::addColumn<QStringList>("statuses");
        QTest::addColumn<bool>("ready");
        // clang-format off
        QTest::newRow("empty plan") << QStringList{} << false;
        QTest::newRow("all installed") << QStringList{"installed", "installed"} << true;
        QTest::newRow("one missing") << QStringList{"installed", "missing"} << false;
        // clang-format on
    }
    void setupToolsReport() {
        QFETCH(QStringList, statuses);
        Fixture f;
        // The ids come from the size of the list before each append, so they run id-0, id-1 and so
        // on, and the first entry of the report can be recognised by id-0.
        QList<dev_setup::SetupToolEntry> entries;
        for (const QString& status : statuses)
            entries.append({"id-" + QString::number(entries.size()), "Tool", status});
        // Each row runs with a backend that refuses, so the test also covers that a failed report
        // is sent once and not repeated.
        f.services->backendFails = true;
        awaitTask(f.section->reportSetupTools("p1", entries));
        QCOMPARE(f.services->reports.size(), 1);
        QTEST(f.services->reports[0].first, "ready");
        QCOMPARE(f.services->reports[0].second.size(), statuses.size());
        if (!statuses.isEmpty())
            QCOMPARE(f.services->reports[0].second[0].toObject().value("id").toString(), "id-0");
    }

    // Flows ---------------------------------------------------------------------------------------

    void installShowsQueuedThenRunning() {
        Fixture f;
        // The task ends when the job is in the queue, not when the job is done. The gate is still
        // closed here, so waiting for the end would never finish.
        auto first = awaitTask(f.section->installTool(tool("docker")));
        auto second = awaitTask(f.section->installTool(tool("chrome")));
        QVERIFY(first && second);
        QCOMPARE(f.services->notifications.first(),
                 (std::pair<QString, QString>{"Added to queue:", "Docker Desktop"}));
        // The queue runs one job at a time. With the gate closed docker stays at work, which makes
        // the "Queued" state of Chrome below a stable thing to check.
        QVERIFY(waitFor([&] { return f.card("docker").queueLabel == "Installing…"; }, 2000));
        QCOMPARE(f.card("docker").footer, DevSetupCard::Footer::Queue);
        QCOMPARE(f.card("chrome").queueLabel, "Queued");
        // Pressing again gives the same job and queues nothing new.
        QCOMPARE(awaitTask(f.section->installTool(tool("docker"))), first);
        QCOMPARE(f.services->realQueue.tasks().size(), 2);
        // One release is enough for both: the gate stays open, so Chrome's session finds it so
        // when its turn comes.
        f.services->gate->release();
        QVERIFY(waitFor([&] { return f.services->realQueue.activeCount() == 0; }, 3000));
        QCOMPARE(f.services->started, (QStringList{"install docker", "install chrome"}));
        // The editor extension has its own installer and names what it does.
        DeveloperToolStatus extension = tool("corvana-extension");
        // The flag turns the request into an update. It reaches the services as
        // installCorvanaExtension(true), which is recorded as "update extension".
        extension.metadata.insert("extension_update", "true");
        QVERIFY(awaitTask(f.section->installTool(extension)));
        QCOMPARE(f.services->notifications.last().second, "Update extension");
        QVERIFY(waitFor([&] { return f.services->realQueue.activeCount() == 0; }, 3000));
        QCOMPARE(f.services->started.last(), "update extension");
        // With no active job left, the card goes back from its queue footer to the action strip.
        QCOMPARE(f.card("docker").footer, DevSetupCard::Footer::Strip);
    }

    void homebrewConsentAnswers_data() {
        // What the dialog is answered with. An invalid QVariant stands for a dialog dismissed
        // without an answer.
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<int>("queued");
        QTest::addColumn<QString>("message");
        // clang-format off
        QTest::newRow("dismissed") << QVariant() << 0 << "";
        using Answer = BrewInstallConfirmDialogController::Answer;
        QTest::newRow("cancelled") << QVariant::fromValue(Answer::Cancelled) << 0 << "";
        // Nothing is queued, since the user finishes the installation in the terminal. The message
        // depends on the fake services reporting that the terminal did open.
        QTest::newRow("manual")
            << QVariant::fromValue(Answer::Manual) << 0
            << "Terminal was opened with the Homebrew install command. Complete the installation "
               "there, then refresh dev setup.";
        QTest::newRow("proceed") << QVariant::fromValue(Answer::Proceed) << 1 << "";
        // As QML hands an enum value over: a number.
        QTest::newRow("proceed as a number") << QVariant(int(Answer::Proceed)) << 1 << "";
        // Only the answer's value counts: a text, even the value's name, installs nothing.
        QTest::newRow("a text") << QVariant("Proceed") << 0 << "";
        // clang-format on
    }
    void homebrewConsentAnswers() {
        QFETCH(QVariant, answer);
        Fixture f;
        // Not awaited yet: the task waits for the dialog, which the test has to answer first.
        auto task = f.section->installTool(tool("brew"));
        QVERIFY(f.waitForDialogs(1));
        QCOMPARE(f.dialogs().shown[0].view, QString(BrewInstallConfirmDialogController::view));
        auto* consent =
            qobject_cast<BrewInstallConfirmDialogController*>(f.dialogs().shown[0].controller.data());
        QVERIFY(consent);
        QVERIFY(consent->command().contains("/Homebrew/install/HEAD/install.sh"));
        if (answer.isValid())
            f.dialogs().answer(1, answer);
        else
            f.dialogs().dismiss(1);
        awaitTask(std::move(task));
        // The task count is a qsizetype and the column an int, and QTEST takes no mixed types.
        QTEST(int(f.services->realQueue.tasks().size()), "queued");
        QTEST(f.harness.shell().messageBars().text(), "message");
        // In the two proceed rows a job is still running; this lets it end.
        f.services->gate->release();
    }

    void missingPrerequisitesExplainInsteadOfQueuing() {
        Fixture f;
        DeveloperToolStatus t = tool("pod");
        t.installEnabled = false;
        // An empty result means that no job was queued; the reason goes to the message bar.
        QVERIFY(!awaitTask(f.section->installTool(t)));
        QCOMPARE(f.harness.shell().messageBars().text(), "Prerequisites for CocoaPods are still missing.");
        // The tool is now both disabled and unavailable on this platform. The platform comes
        // first, so a dialog explains it and the message about prerequisites does not apply.
        t.metadata.insert("platformUnavailable", "true");
        auto explain = f.section->installTool(t);
        QVERIFY(f.waitForDialogs(1));
        QCOMPARE(f.dialogs().shown[0].view, QString(PlatformUnavailableToolDialogController::view));
        f.dialogs().dismiss(1);
        QVERIFY(!awaitTask(std::move(explain)));
        // Git that needs attention opens the git set-up; git that is missing is queued.
        DeveloperToolStatus git = tool("git");
        git.installed = true;
        git.needsAttention = true;
        QVERIFY(!awaitTask(f.section->installTool(git)));
        QCOMPARE(f.host.calls, QStringList{"git"});
        QVERIFY(f.services->realQueue.tasks().isEmpty());
        // needsAttention is still set. It is the installed flag that decides: git has to be there
        // before it can be set up.
        git.installed = false;
        QVERIFY(awaitTask(f.section->installTool(git)));
        f.services->gate->release();
    }

    void uninstallFromSettingsQueuesOnce() {
        Fixture f;
        DeveloperToolStatus docker = tool("docker");
        docker.installed = true;
        // This task lasts as long as the settings dialog is open, so it is awaited at the very end
        // of the dialog's part.
        auto settings = f.section->dialogs().showToolSettings(docker);
        QVERIFY(f.waitForDialogs(1));
        auto* dialog = qobject_cast<ToolSettingsDialogController*>(f.dialogs().shown[0].controller.data());
        QVERIFY(dialog);
        QVERIFY(dialog->canUninstall);
        // Answers the first dialog when its controller asks to be closed, as the view would.
        // Without this the settings task would never end and the awaitTask below would hang.
        QObject::connect(dialog, &ToolSettingsDialogController::closeRequested, [&] {
            f.dialogs().answer(1, QVariant::fromValue(ToolSettingsDialogController::Answer::Closed));
        });
        // Dismissing the confirmation is a no.
        dialog->requestUninstall();
        QVERIFY(f.waitForDialogs(2));
        QCOMPARE(f.dialogs().shown[1].view, QString(ToolUninstallConfirmDialogController::view));
        f.dialogs().dismiss(2);
        // Lets pending work run before the check, so that a job queued late by mistake would be
        // seen.
        drainEvents();
        QVERIFY(f.services->realQueue.tasks().isEmpty());
        // Saying no leads back to the settings, from where uninstalling can be asked for again.
        QVERIFY(f.dialogs().shown[0].open);
        dialog->requestUninstall();
        QVERIFY(f.waitForDialogs(3));
        // The yes queues the job and makes the settings controller ask to be closed, which the
        // connection above answers; after that the settings task can end.
        f.dialogs().answer(3, true);
        awaitTask(std::move(settings));
        QCOMPARE(f.services->realQueue.tasks().size(), 1);
        QVERIFY(f.services->realQueue.tasks().first()->uninstall());
        QCOMPARE(f.services->notifications.last(),
                 (std::pair<QString, QString>{"Queued to uninstall:", "Docker Desktop"}));
        // A tool with an active job gets that job back, not a second one.
        QCOMPARE(f.section->dialogs().uninstallTool(docker), f.services->realQueue.tasks().first());
        QCOMPARE(f.services->realQueue.tasks().size(), 1);
        f.services->gate->release();
    }

    void settingsOfferWhatTheToolHas() {
        Fixture f;
        DeveloperToolStatus missing = tool("docker");
        auto open = f.section->dialogs().showToolSettings(missing);
        QVERIFY(f.waitForDialogs(1));
        // Takes the index into shown, which starts at zero, so settingsOf(1) belongs to the dialog
        // answered as number 2.
        auto settingsOf = [&](int at) {
            return qobject_cast<ToolSettingsDialogController*>(f.dialogs().shown[at].controller.data());
        };
        // A tool that is not installed offers neither uninstalling nor configuring, though the
        // services do support uninstalling docker.
        QVERIFY(!settingsOf(0)->canUninstall);
        QVERIFY(!settingsOf(0)->canConfigure());
        f.dialogs().dismiss(1);
        awaitTask(std::move(open));

        DeveloperToolStatus git = tool("git");
        git.installed = true;
        open = f.section->dialogs().showToolSettings(git);
        QVERIFY(f.waitForDialogs(2));
        QCOMPARE(settingsOf(1)->configureSubtitle, "Configure Git");
        // Configure closes the dialog with that answer, and the flow then passes git on to the
        // host.
        f.dialogs().answer(2, QVariant::fromValue(ToolSettingsDialogController::Answer::Configure));
        awaitTask(std::move(open));
        QCOMPARE(f.host.calls, QStringList{"git"});

        // An installed asdf plug-in lists its versions; asdf itself has none to list.
        DeveloperToolStatus node = tool("asdf-plugin-nodejs");
        node.installed = true;
        // A plug-in is told from other tools by this metadata entry.
        node.metadata.insert("pluginName", "nodejs");
        open = f.section->dialogs().showToolSettings(node);
        QVERIFY(f.waitForDialogs(3));
        QCOMPARE(settingsOf(2)->configureSubtitle, "Node.js Plugin versions");
        f.dialogs().dismiss(3);
        awaitTask(std::move(open));
        open = f.section->dialogs().showAsdfPluginVersions(node);
        QVERIFY(f.waitForDialogs(4));
        QCOMPARE(f.dialogs().shown[3].view, QString(ToolVersionsDialogController::view));
        // The list is empty because the fake services return no versions; the dialog has to open
        // all the same.
        QCOMPARE(
            qobject_cast<ToolVersionsDialogController*>(f.dialogs().shown[3].controller.data())->versions(),
            {});
        f.dialogs().dismiss(4);
        awaitTask(std::move(open));

        DeveloperToolStatus asdf = tool("asdf");
        asdf.installed = true;
        asdf.category = DeveloperToolCategory::versionManager;
        open = f.section->dialogs().showToolSettings(asdf);
        QVERIFY(f.waitForDialogs(5));
        QVERIFY(!settingsOf(4)->canConfigure());
        f.dialogs().dismiss(5);
        awaitTask(std::move(open));
    }

    void filterKeepsTheProjectsTools() {
        Fixture f;
        f.host.snapshot.projects = {project("p1", "Shop App", "shop-app"),
                                    project("p2", "Homepage", "homepage")};
        // Taken without a filter, so this is the full list that the filtered ones are measured
        // against.
        const QStringList all = executablesOf(f.section->shownTools());
        f.host.filter = QStringLiteral("p1");
        QVERIFY(f.section->filterActive());
        QCOMPARE(f.section->filterHint(), "Recommended tools for \"Shop App\":");
        const QStringList wanted =
            ProjectToolRequirements::executablesForProject(f.host.snapshot.projects[0]);
        // Built in the order of the full list, not in that of the requirements, because a filter
        // has to leave tools out without moving the others.
        QStringList expected;
        for (const QString& id : all)
            if (wanted.contains(id))
                expected.append(id);
        QCOMPARE(executablesOf(f.section->shownTools()), expected);
        // If the project needed every tool, the comparison above would hold even with a filter
        // that does nothing.
        QVERIFY(expected.size() < all.size());

        // A filter the snapshot does not hold shows everything.
        f.host.filter = QStringLiteral("gone");
        // The host still holds the id "gone", so being active depends on finding the project and
        // not just on an id being set.
        QVERIFY(!f.section->filterActive());
        QCOMPARE(f.section->filterHint(), "");
        QCOMPARE(executablesOf(f.section->shownTools()), all);

        // The picker: dismissing keeps the filter, "All projects" clears it, a project sets it.
        f.host.filter = QStringLiteral("p2");
        auto pick = f.section->dialogs().chooseProjectFilter();
        QVERIFY(f.waitForDialogs(1));
        auto* dialog = qobject_cast<ProjectFilterDialogController*>(f.dialogs().shown[0].controller.data());
        QVERIFY(dialog);
        QCOMPARE(dialog->selectedId(), "p2");
        QAbstractItemModelTester tester(dialog->matches(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Counts the resets while the query changes. A reset would throw away all rows of the
        // list, where inserting and removing keeps those that still match.
        QSignalSpy resets(dialog->matches(), &QAbstractItemModel::modelReset);
        QCOMPARE(dialog->matchList().size(), 2);
        // Spaces at the ends and letter case are ignored. The hyphen shows that the slug is
        // searched too: "shop-a" is part of "shop-app" but not of the name "Shop App".
        dialog->setQuery(" SHOP-a ");
        QCOMPARE(dialog->matchList().size(), 1);
        QCOMPARE(dialog->matchList().first().projectId, "p1");
        dialog->setQuery("nothing");
        QVERIFY(dialog->matchList().isEmpty());
        QCOMPARE(resets.size(), 0);
        f.dialogs().dismiss(1);
        awaitTask(std::move(pick));
        QCOMPARE(f.host.filter, std::optional<QString>("p2"));
        pick = f.section->dialogs().chooseProjectFilter();
        QVERIFY(f.waitForDialogs(2));
        // An empty project id is how the "All projects" choice arrives. It becomes no filter at
        // all, not a filter by an empty id.
        f.dialogs().answer(2, QVariantMap{{"projectId", ""}});
        awaitTask(std::move(pick));
        QCOMPARE(f.host.filter, std::nullopt);
    }

    // The section on screen -----------------------------------------------------------------------

    // A queued job, its end, and the end of a check change the cards of the tools they moved,
    // row by row: every other card and every heading keeps its delegate.
    void changesReachOnlyTheCardsTheyMoved() {
        Fixture f;
        SectionView shown;
        QVERIFY(shown.show(f.section.get(), 1280));
        // A QPointer turns null when its item is destroyed, so a card that was made anew cannot
        // pass for the old one at the end, even at the same address.
        QHash<QString, QPointer<QQuickItem>> cards;
        for (const DeveloperToolStatus& t : f.host.snapshot.tools)
            cards.insert(t.executable, shown.find("local-dev-setup-tool-" + t.executable));
        QPointer<QQuickItem> heading = shown.find("local-dev-setup-category-system");
        QVERIFY(heading);
        // Holds when no two tools share an executable. A card that was not found is stored as null
        // and fails in the last loop.
        QCOMPARE(cards.size(), f.host.snapshot.tools.size());

        // Watches the headings. It has to stay empty through the whole test, since no step adds,
        // removes or changes a category.
        ModelJournal sections(f.section->sections());
        std::map<QString, std::unique_ptr<ModelJournal>> journals;
        for (const DevSetupCategoryRow& category : f.section->categories())
            journals[category.id] = std::make_unique<ModelJournal>(category.tools);
        // Returns what was recorded since the last call and empties the journals, so each step
        // below is checked by itself.
        auto changes = [&] {
            QStringList all;
            for (const auto& [id, journal] : journals)
                for (const QString& entry : journal->entries)
                    all.append(id + QLatin1Char(' ') + entry);
            for (auto& [id, journal] : journals)
                journal->entries.clear();
            return all;
        };
        // Taken once and used for both steps: a job changes what docker's card shows but not its
        // place.
        const QString dockerRow = rowName(*f.section, "docker");
        QVERIFY(!dockerRow.isEmpty());

        // Queued, then running: docker's card alone, each time.
        QVERIFY(awaitTask(f.section->installTool(tool("docker"))));
        // Several signals may have come by now, as the job passes from queued to running. Their
        // number is left open; what counts is that each names docker's row.
        QVERIFY(waitFor([&] { return f.card("docker").queueRunning; }, 2000));
        QVERIFY(shown.find("local-dev-setup-tool-docker-status-queue")->isVisible());
        QStringList moved = changes();
        QVERIFY(!moved.isEmpty());
        for (const QString& entry : moved)
            QCOMPARE(entry, dockerRow);
        // The job ends: its card shows the strip again.
        f.services->gate->release();
        QVERIFY(waitFor([&] { return f.card("docker").footer == DevSetupCard::Footer::Strip; }, 3000));
        moved = changes();
        QVERIFY(!moved.isEmpty());
        for (const QString& entry : moved)
            QCOMPARE(entry, dockerRow);

        // The end of a check that found Chrome installed: Chrome's card, once.
        for (DeveloperToolStatus& t : f.host.snapshot.tools)
            if (t.executable == "chrome")
                t.installed = true;
        Q_EMIT f.host.changed();
        // Compared with a list of exactly one entry, and without waiting: the section brings its
        // models up to date while the signal is being handled.
        QCOMPARE(changes(), QStringList{rowName(*f.section, "chrome")});
        // The model is right at this point, but the items follow with their bindings, so a frame
        // is awaited before visibility is read.
        QVERIFY(nextFrameDrawn(shown.view));
        QVERIFY(shown.find("local-dev-setup-tool-chrome-status-installed")->isVisible());
        // The same snapshot again changes nothing.
        Q_EMIT f.host.changed();
        QCOMPARE(changes(), QStringList());
        // Covers the steps since the journals were made: not one of them touched the list of
        // headings.
        QCOMPARE(sections.entries, QStringList());

        drainEvents();
        // Checks both that the old heading still exists and that it is the one now on screen.
        QVERIFY(heading && heading == shown.find("local-dev-setup-category-system"));
        for (auto it = cards.cbegin(); it != cards.cend(); ++it)
            QVERIFY2(it.value() && it.value() == shown.find("local-dev-setup-tool-" + it.key()),
                     qPrintable(it.key()));
    }

    // A card says what a job or a check is doing with its tool, with no busy node of its own, and
    // the filter button says what it filters by and that a filter is in use.
    void cardsAndTheFilterSayWhatTheyShow() {
        Fixture f({QSize(1280, 800), "en", false, false});
        f.host.snapshot.projects = {project("p1", "Shop App", "shop-app")};
        f.host.verifying = {"chrome"};
        // The gate is never opened in this test, so claude's job stays active while its card is
        // read.
        awaitTask(f.section->installTool(tool("claude")));
        Q_EMIT f.host.changed();
        SectionView shown;
        QVERIFY(shown.show(f.section.get(), 1280));
        // As a screen reader connecting does: the controls give themselves their roles.
        QAccessible::setActive(true);
        // Looks the item up afresh on each call. The item has to exist, since the interfaces are
        // used without a check.
        const auto node = [&](const char* name) {
            return QAccessible::queryAccessibleInterface(shown.find(QString::fromLatin1(name)));
        };
        QAccessibleInterface* queued = node("local-dev-setup-tool-claude");
        QVERIFY(!f.card("claude").queueLabel.isEmpty());
        QCOMPARE(queued->text(QAccessible::Description), f.card("claude").queueLabel);
        QCOMPARE(node("local-dev-setup-tool-chrome")->text(QAccessible::Description),
                 QStringLiteral("Checking…"));
        // Neither a job nor a check concerns git, so its card must not describe anything going on.
        QCOMPARE(node("local-dev-setup-tool-git")->text(QAccessible::Description), QString());
        for (int i = 0; i < queued->childCount(); ++i)
            QVERIFY(queued->child(i)->role() != QAccessible::Animation &&
                    queued->child(i)->role() != QAccessible::ProgressBar);

        QAccessibleInterface* filter = node("dev_setup_filter_button");
        QCOMPARE(filter->text(QAccessible::Name), QStringLiteral("Filter"));
        QVERIFY(!filter->state().selected);
        // Goes through the setter, which emits changed, so that the button on screen follows.
        f.host.setProjectFilter(QStringLiteral("p1"));
        QVERIFY(waitFor([&] { return node("dev_setup_filter_button")->state().selected; }, 2000));
        QCOMPARE(node("dev_setup_filter_button")->text(QAccessible::Name), QStringLiteral("Filter Shop App"));
    }

    void drawnInBothThemes_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("width");
        // clang-format off
        QTest::newRow("light 1280") << false << 1280;
        QTest::newRow("dark 1280") << true << 1280;
        QTest::newRow("light 879") << false << 879;
        QTest::newRow("dark 879") << true << 879;
        // A 760 pixel window's pane beside the compact sidebar, a 1180 pixel window's, and a
        // wide window.
        QTest::newRow("light 688") << false << 688;
        QTest::newRow("light 908") << false << 908;
        QTest::newRow("dark 1440") << true << 1440;
        // clang-format on
    }
    void drawnInBothThemes() {
        QFETCH(bool, dark);
        QFETCH(int, width);
        Fixture f({QSize(width, 800), "en", dark, false});
        f.host.snapshot.projects = {project("p1", "Shop App", "shop-app")};
        // Together with the check and the job below, these changes put several card states into
        // one picture: missing prerequisites, an update, a check under way, an active job and the
        // installed chip.
        for (DeveloperToolStatus& t : f.host.snapshot.tools) {
            if (t.executable == "docker")
                t.installEnabled = false;
            if (t.executable == "cv")
                t.metadata.insert("cv_update", "true");
        }
        f.host.verifying = {"chrome"};
        awaitTask(f.section->installTool(tool("claude")));

        // The snapshot and the verifying set were written after the section was made, so it has to
        // be told before it is drawn.
        Q_EMIT f.host.changed();

        SectionView shown;
        QVERIFY(shown.show(f.section.get(), width));
        QQuickView& view = shown.view;
        auto find = [&](const QString& name) { return shown.find(name); };
        for (const QString& category :
             QStringList{"system", "dev-tools", "mobile", "ai-apps", "ai-terminal", "ide"})
            QVERIFY2(find("local-dev-setup-category-" + category), qPrintable(category));
        for (const DeveloperToolStatus& t : f.host.snapshot.tools) {
            QQuickItem* card = find("local-dev-setup-tool-" + t.executable);
            QVERIFY2(card, qPrintable(t.executable));
            // Every name in the card's font on two lines at most, cut after them ("Xcode Command
            // Line Tools", "IntelliJ IDEA Ultimate Edition" in a narrow card), and a short one whole.
            QQuickItem* name = nullptr;
            for (QQuickItem* child : card->childItems())
                if (child->objectName() == QLatin1String("tool_name"))
                    name = child;
            QVERIFY(name);
            const int lines = name->property("lineCount").toInt();
            QVERIFY2(lines >= 1 && lines <= 2,
                     qPrintable(QStringLiteral("%1: %2 lines").arg(t.name).arg(lines)));
            QFont font = name->property("font").value<QFont>();
            // Guards the next check, which measures the height against this font and would accept
            // small text if the font itself were small.
            QCOMPARE(font.pixelSize(), design::fontSizeBody);
            const qreal lineHeight = QFontMetricsF(font).lineSpacing();
            // Text shrunk to fit keeps its font property but loses height. Two lines with a
            // spacing of 20 have to be at least 39 high; the one pixel allows for rounding.
            QVERIFY2(name->property("contentHeight").toReal() >= lines * lineHeight - 1,
                     qPrintable(QStringLiteral("%1 drawn smaller than the card's font").arg(t.name)));
            // Names of up to eight characters have to fit whole even in the narrowest window;
            // longer ones may be cut after the second line.
            if (t.name.size() <= 8)
                QVERIFY2(!name->property("truncated").toBool(), qPrintable(t.name));
        }
        // Missing prerequisites still answer a press (with the reason).
        QVERIFY(find("local-dev-setup-tool-docker-install"));
        QVERIFY(find("local-dev-setup-tool-brew-install"));
        QVERIFY(find("local-dev-setup-tool-chrome-status-verifying")->isVisible());
        QVERIFY(find("local-dev-setup-tool-claude-status-queue")->isVisible());
        QVERIFY(find("dev_setup_filter_button")->isVisible());
        QVERIFY(!find("dev_setup_last_checked")->property("text").toString().isEmpty());
        QVERIFY(!find("dev_setup_last_checked")->property("truncated").toBool());

        // The installed chip: its own fixed colours in the light theme, success at 12 % in the dark.
        QQuickItem* chip = find("local-dev-setup-tool-git-status-installed");
        QVERIFY(chip && chip->isVisible());
        const QImage image = view.grabWindow();
        // A point inside the chip, four pixels from its left edge and halfway down. The scene
        // position is used directly as a pixel of the image, which takes a device pixel ratio of
        // 1.
        const QPointF at = chip->mapToScene(QPointF(4, chip->height() / 2));
        const QColor background = image.pixelColor(at.toPoint());
        const AppColorPalette& palette = AppColorPalette::forDark(dark);
        QColor expected("#E8F7F1");
        if (dark) {
            // Works out the see-through colour over the panel channel by channel. A panel value of
            // 0.1 and a success value of 0.6 give 0.088 + 0.072 = 0.16.
            expected = QColor::fromRgbF(palette.panel.redF() * 0.88 + palette.success.redF() * 0.12,
                                        palette.panel.greenF() * 0.88 + palette.success.greenF() * 0.12,
                                        palette.panel.blueF() * 0.88 + palette.success.blueF() * 0.12);
        }
        QVERIFY2(sameColor(background, expected, 3),
                 qPrintable(background.name() + " vs " + expected.name()));
        const QByteArray folder = qgetenv("ZEVURAR_SCREENSHOT_DIR");
        // Pictures are saved when the environment variable names a folder; the checks do not
        // depend on them.
        if (!folder.isEmpty())
            stillPicture(view).save(
                QString::fromUtf8(folder) +
                QStringLiteral("/dev_setup_%1_%2.png").arg(dark ? "dark" : "light").arg(width));

        // The settings of the editor extension, drawn by the real dialog layer.
        DeveloperToolStatus extension = tool("corvana-extension");
        extension.installed = true;
        extension.executablePath = QStringLiteral("/home/dev/.vscode/extensions/wendmark.corvana-1.4.0");
        // Three editors in three different states, so the dialog has a row for each kind; the one
        // for the missing editor is looked up below.
        extension.metadata.insert("extension_editors",
                                  "code=installed|1.4.0;cursor=missing;antigravity=gone");
        auto settings = f.section->dialogs().showToolSettings(extension);
        QVERIFY(waitFor([&] { return find("tool_settings_dialog") != nullptr; }, 2000));
        QVERIFY(nextFrameDrawn(view));
        QVERIFY(find("tool_settings_editor_cursor"));
        QVERIFY(find("tool_settings_uninstall")->isVisible());
        if (!folder.isEmpty())
            stillPicture(view).save(
                QString::fromUtf8(folder) +
                QStringLiteral("/dev_setup_settings_%1_%2.png").arg(dark ? "dark" : "light").arg(width));
        // Closing the dialog lets the settings task end. It is awaited before the next dialog
        // opens, so the two do not overlap.
        f.harness.shell().dialogs().dismissAll();
        awaitTask(std::move(settings));

        // The project filter keeps its place while its list shrinks under a query.
        f.section->openProjectFilter();
        QVERIFY(waitFor([&] { return find("project_filter_search") != nullptr; }, 2000));
        QVERIFY(nextFrameDrawn(view));
        QQuickItem* filterDialog = find("project_filter_dialog");
        QVERIFY(filterDialog);
        QCOMPARE(
            QAccessible::queryAccessibleInterface(find("project_filter_search"))->text(QAccessible::Name),
            find("project_filter_search")->property("placeholderText").toString());
        // Position and size together, so the comparison below notices a dialog that shrinks with
        // its list as well as one that is centred anew.
        const QRectF before(filterDialog->mapToScene(QPointF(0, 0)), filterDialog->size());
        find("project_filter_search")->setProperty("text", QStringLiteral("no such project"));
        QVERIFY(waitFor([&] { return find("project_filter_no_results")->isVisible(); }, 2000));
        QVERIFY(nextFrameDrawn(view));
        QCOMPARE(QRectF(filterDialog->mapToScene(QPointF(0, 0)), filterDialog->size()), before);
        f.harness.shell().dialogs().dismissAll();

        // The Homebrew consent's buttons read Cancel, Install manually, Continue, also when they
        // wrap, and stay inside the card.
        auto consent = f.section->installTool(tool("brew"));
        QVERIFY(waitFor([&] { return find("brew_install_proceed") != nullptr; }, 2000));
        QVERIFY(nextFrameDrawn(view));
        QList<QRectF> order;
        for (const char* id : {"brew_install_cancel", "brew_install_manual", "brew_install_proceed"}) {
            QQuickItem* button = find(QString::fromLatin1(id));
            order.append(QRectF(button->mapToScene(QPointF(0, 0)), button->size()));
        }
        // A button follows the one before if it is on a lower line, or on the same line and to the
        // right of it. Tops within one pixel of each other count as one line.
        for (int i = 1; i < order.size(); ++i)
            QVERIFY2(order[i].top() > order[i - 1].top() + 1 ||
                         (qAbs(order[i].top() - order[i - 1].top()) <= 1 &&
                          order[i].left() > order[i - 1].right()),
                     qPrintable(QString::number(i)));
        QQuickItem* card = find("brew_install_confirm_dialog");
        QVERIFY(card);
        const QRectF cardRect(card->mapToScene(QPointF(0, 0)), card->size());
        for (const QRectF& button : order)
            QVERIFY(cardRect.contains(button));
        // Each line of buttons keeps to the right edge, wrapped ones too.
        for (int i = 0; i < order.size(); ++i) {
            // True for the last button of all and for one whose successor sits lower. If Cancel
            // and Install manually share a line and Continue wraps, this picks the second and the
            // third.
            const bool lastOnItsLine = i + 1 == order.size() || order[i + 1].top() > order[i].top() + 1;
            if (lastOnItsLine)
                QVERIFY2(qAbs(order[i].right() - order.last().right()) <= 1,
                         qPrintable(QStringLiteral("%1: %2 vs %3")
                                        .arg(i)
                                        .arg(order[i].right())
                                        .arg(order.last().right())));
        }
        // The check before compares the lines with each other; this one ties them to the card,
        // with at most 25 pixels between the last button and its right edge.
        QVERIFY2(cardRect.right() - order.last().right() <= 25,
                 qPrintable(QString::number(cardRect.right())));
        // Continue answers through the real view in the form the flow reads: the job is queued.
        const qsizetype queued = f.services->realQueue.tasks().size();
        // Emits the button's own signal, so the view's handler makes the answer and not the test.
        QVERIFY(QMetaObject::invokeMethod(find("brew_install_proceed"), "clicked"));
        QVERIFY(awaitTask(std::move(consent)));
        QCOMPARE(f.services->realQueue.tasks().size(), queued + 1);
        // Ends both claude's job and the one just queued.
        f.services->gate->release();
    }
};

// The view tests open windows and read accessibility data, so this program needs a GUI
// application.
QTEST_MAIN(DevSetupTest)
#include "test_dev_setup.moc"
