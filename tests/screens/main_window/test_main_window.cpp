// The main window as a user meets it after signing in against the demo platform: the first-run
// tool check with its progress, then the sidebar and the page header in both themes and both
// widths, the downloads badge, and the organization switcher with its search.
#include "../screens_fixture.h"
#include "core/service_locator.h"
#include "screens/common/organization_switcher_controller.h"
#include "screens/common/remote_development_section_host.h"
#include "screens/main_window/main_scaffold_controller.h"
#include "screens/main_window/main_scaffold_remote_host.h"
#include "screens/projects/projects_section_controller.h"
#include "services/computer/developer_computer_service.h"
#include "services/desktop/workspace_context_service.h"
#include "services/remote/rdp_gateway_settings.h"
#include "services/remote/remote_development_config_service.h"
#include "services/tools/tool_catalogue.h"
#include "services/updates/app_update_service.h"
#include "services/updates/app_version_check_service.h"
#include "services/workspace/developer_workspace_service.h"
#include "shell/media_source.h"
#include "shell/platform_notifications.h"
#include "support/async_test.h"
#include "support/demo_platform_process.h"
#include "support/in_memory_preferences.h"
#include "support/temp_home.h"
#include "system/clock.h"
#include "system/process_runner.h"
#include "theme/theme.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QElapsedTimer>
#include <QtTest>
#include <algorithm>

using namespace std::chrono_literals;

namespace {

// A signed-in session against the demo platform, a workspace service whose PATH holds no
// program (every tool comes back missing, quickly and the same on every machine), fake hooks.
struct MainWindow {
    // `demoStart`: how long the demo platform may take to be ready, and each request to it (many
    // projects take longer).
    explicit MainWindow(ScreenHarness::Options options, QStringList demoArguments = {},
                        std::chrono::seconds demoStart = 20s)
        : platform(QStringLiteral(DEMO_PLATFORM_EXECUTABLE)) {
        ok = awaitTask(platform.start(QStringList{"--quiet"} + demoArguments, demoStart), demoStart + 20s);
        ScreensBackend backend{QUrl(platform.value("BACKEND_BASE_URL")), platform.value("OIDC_CLIENT_ID")};
        if (!demoArguments.isEmpty())
            backend.requestLimit = demoStart;
        f = std::make_unique<ScreensFixture>(options, backend);
        di().registerSingleton(emptyPathWorkspaceService(home, preferences));
        // Start-up registers the remote desktop settings before any window: the settings
        // section reads them as it is made.
        auto rdp = std::make_unique<RdpGatewaySettings>(RdpGatewaySettings::Dependencies{&preferences, {}});
        awaitTask(rdp->initialize(false));
        di().registerSingleton(std::move(rdp));
        auto fake = std::make_unique<FakeScreenServiceHooks>();
        hooks = fake.get();
        di().registerSingleton<ScreenServiceHooks>(std::move(fake));
    }
    ~MainWindow() { awaitTask(platform.stop()); }

    // As the app does: the start-up screen has restored (nothing) before the user signs in.
    bool signIn() {
        awaitTask(f->session->restoreSession(), 40s);
        const bool signedIn = awaitTask(f->session->startSignIn(), 40s);
        return signedIn && f->session->isSessionComplete();
    }

    // Signs in, shows "/home" and waits through the first-run check into the layout.
    bool openLayout() {
        if (!signIn() || !f->harness.show(QStringLiteral("/home")))
            return false;
        return f->harness.waitFor([&] { return f->harness.find("main_layout") != nullptr; }, 60s);
    }

    DemoPlatformProcess platform;
    bool ok = false;
    TempHome home;
    InMemoryPreferences preferences;
    std::unique_ptr<ScreensFixture> f;
    FakeScreenServiceHooks* hooks = nullptr;
};

bool writeExecutable(const QString& path, const QString& script) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(script.toUtf8()) < 0)
        return false;
    file.close();
    return file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QString textOf(QQuickItem* item) {
    return item ? item->property("text").toString() : QStringLiteral("<none>");
}

UserOrganization organization(const QString& name, const QString& slug, const QString& role) {
    UserOrganization o;
    o.id = slug;
    o.name = name;
    o.slug = slug;
    o.role = role;
    return o;
}

// Collects what QML prints while it lives: the real window must print no warning or error of
// its components (a section that cannot be made shows nothing but a line on stderr).
class QmlWarningRecorder {
public:
    QmlWarningRecorder() {
        s_current = this;
        m_previous = qInstallMessageHandler(&QmlWarningRecorder::handle);
    }
    ~QmlWarningRecorder() {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    QStringList warnings() const { return m_warnings; }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
        static const QStringList patterns{"qrc:/",        "Cannot instantiate", "TypeError", "ReferenceError",
                                          "Binding loop", "QQuickStyle",        "QML "};
        if (s_current && type != QtDebugMsg && type != QtInfoMsg &&
            std::any_of(patterns.begin(), patterns.end(),
                        [&](const QString& p) { return message.contains(p); }))
            s_current->m_warnings.append(message);
        if (s_current && s_current->m_previous)
            s_current->m_previous(type, context, message);
    }
    static inline QmlWarningRecorder* s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
    QStringList m_warnings;
};

// The sections whose pane a screen reader finds in the window, by their panes' names.
QSet<QString> sectionPanesOnTree(QQuickWindow& window) {
    static const QSet<QString> sections{"Projects", "Remote development", "Dev setup", "Settings"};
    QList<QAccessibleInterface*> all;
    collectAccessible(QAccessible::queryAccessibleInterface(&window), all);
    QSet<QString> found;
    for (QAccessibleInterface* iface : std::as_const(all)) {
        if (iface->role() == QAccessible::Pane && sections.contains(iface->text(QAccessible::Name)))
            found.insert(iface->text(QAccessible::Name));
    }
    return found;
}

bool hasShownContent(QQuickItem* item) {
    if (!item)
        return false;
    const auto children = item->childItems();
    return std::any_of(children.begin(), children.end(),
                       [](QQuickItem* child) { return child->isVisible() && child->height() > 0; });
}

} // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The pane shows exactly one thing for every state of the workspace and the section.
    void paneStateFollowsTheWorkspace_data() {
        using P = MainScaffoldController::PaneState;
        QTest::addColumn<bool>("settings");
        QTest::addColumn<bool>("hasSnapshot");
        QTest::addColumn<bool>("loading");
        QTest::addColumn<bool>("refreshing");
        QTest::addColumn<bool>("hasError");
        QTest::addColumn<P>("shown");
        // clang-format off
        QTest::newRow("nothing yet") << false << false << false << false << false << P::Busy;
        QTest::newRow("first load") << false << false << true << false << false << P::Busy;
        QTest::newRow("load failed") << false << false << false << false << true << P::LoadFailed;
        QTest::newRow("failed, loading again") << false << false << true << false << true << P::Busy;
        QTest::newRow("failed, refreshing") << false << false << false << true << true << P::Busy;
        QTest::newRow("snapshot, later error") << false << true << false << false << true << P::SectionShown;
        QTest::newRow("snapshot, refreshing") << false << true << false << true << false << P::SectionShown;
        QTest::newRow("settings need no snapshot")
            << true << false << false << false << true << P::SettingsShown;
        // clang-format on
    }
    void paneStateFollowsTheWorkspace() {
        QFETCH(bool, settings);
        QFETCH(bool, hasSnapshot);
        QFETCH(bool, loading);
        QFETCH(bool, refreshing);
        QFETCH(bool, hasError);
        QTEST(MainScaffoldController::paneStateFor(settings, hasSnapshot, loading, refreshing, hasError),
              "shown");
    }

    void firstRunChecksEveryToolThenShowsTheLayout_data() { addAppearanceRows(); }
    void firstRunChecksEveryToolThenShowsTheLayout() {
        MainWindow w(appearanceRowOptions());
        QVERIFY2(w.ok, qPrintable(w.platform.output()));
        // The lookups on PATH find nothing, but only once the test has the check's rows in hand:
        // on an empty PATH the check could otherwise end before its view is made, and no row
        // would be seen to change.
        const QString gate = w.home.root() + QStringLiteral("/lookups-may-answer");
        QVERIFY(writeExecutable(w.home.root() + QStringLiteral("/empty-path/which"),
                                QStringLiteral("#!/bin/sh\n"
                                               "while [ ! -e '%1' ]; do /bin/sleep 0.02; done\n"
                                               "exit 1\n")
                                    .arg(gate)));
        QVERIFY2(w.signIn(), qPrintable(w.f->session->lastErrorText()));
        ScreenHarness& h = w.f->harness;
        QVERIFY(h.show(QStringLiteral("/home")));
        QVERIFY(h.waitFor([&] { return h.find("workspace_tool_check") != nullptr; }, 15s));
        QCOMPARE(textOf(h.find("tool_check_title")), QStringLiteral("Checking developer tools"));
        // The rows are a model that progress changes row by row: the list is never made anew.
        auto* check = h.find("workspace_tool_check")->property("controller").value<QObject*>();
        QVERIFY(check);
        auto* rows = qobject_cast<QAbstractItemModel*>(check->property("items").value<QObject*>());
        QVERIFY(rows);
        QAbstractItemModelTester rowsTester(rows, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy resets(rows, &QAbstractItemModel::modelReset);
        QSignalSpy removals(rows, &QAbstractItemModel::rowsRemoved);
        QSignalSpy changes(rows, &QAbstractItemModel::dataChanged);
        QVERIFY(QFile(gate).open(QIODevice::WriteOnly));

        QElapsedTimer sinceDone;
        QVERIFY(h.waitFor([&] { return h.find("tool_check_done_icon") != nullptr; }, 60s));
        sinceDone.start();
        const QString progress = textOf(h.find("tool_check_progress_text"));
        const QStringList parts = progress.split(QLatin1Char(' '));
        QCOMPARE(parts.size(), 4);
        QCOMPARE(parts[0], parts[2]);
        QCOMPARE(progress, QStringLiteral("%1 of %1 checked").arg(parts[0]));
        QVERIFY(parts[0].toInt() > 5);
        QCOMPARE(rows->rowCount(), parts[0].toInt());
        QCOMPARE(resets.size(), 0);
        QCOMPARE(removals.size(), 0);
        for (const QList<QVariant>& change : std::as_const(changes))
            QCOMPARE(change.at(0).toModelIndex().row(), change.at(1).toModelIndex().row());
        QVERIFY(!changes.isEmpty());
        // Each row shows its tool's own picture.
        QQuickItem* gitPicture = h.findAny("tool_check_picture_git");
        QVERIFY(gitPicture);
        QCOMPARE(gitPicture->property("source").toString(),
                 QStringLiteral("qrc:/Zevurar/assets/tools/git.svg"));
        // Done: the bar is full and green.
        QQuickItem* bar = h.find("tool_check_progress_bar");
        // A screen reader hears the bar with its value, and each tool with what was found.
        QAccessibleInterface* heardBar = QAccessible::queryAccessibleInterface(bar);
        QCOMPARE(heardBar->text(QAccessible::Name), QStringLiteral("Checking developer tools"));
        QCOMPARE(heardBar->valueInterface()->currentValue().toDouble(), 1.0);
        QAccessibleInterface* gitRow = QAccessible::queryAccessibleInterface(h.findAny("tool_check_row_git"));
        QVERIFY(gitRow);
        QCOMPARE(gitRow->text(QAccessible::Name), QStringLiteral("Git"));
        QCOMPARE(gitRow->text(QAccessible::Description),
                 textOf(h.findAny("tool_check_row_git")->findChild<QQuickItem*>("tool_check_row_label")));
        QCOMPARE(h.findAny("progress_fill")->width(), bar->width());
        QVERIFY(sameColor(h.pixelAt(bar, QPointF(bar->width() / 2, 3)), w.f->palette().success));
        h.saveScreenshot(QStringLiteral("tool-check-%1").arg(QTest::currentDataTag()));

        // The layout waits 700 ms after the final event, then the follow-up steps.
        QVERIFY(h.waitFor([&] { return h.find("main_layout") != nullptr; }, 10s));
        QVERIFY2(sinceDone.elapsed() >= 600, qPrintable(QString::number(sinceDone.elapsed())));
        QCOMPARE(w.hooks->calls.value(0), QStringLiteral("cli"));
        QVERIFY(w.hooks->calls.value(1).startsWith(QStringLiteral("git ")));

        // Sidebar: 272 from 880 px up, 72 below.
        const bool compact = w.f->options.size.width() < 880;
        QCOMPARE(h.find("app_sidebar")->width(), compact ? 72.0 : 272.0);
        for (const char* id : {"local-tab-projects", "local-tab-remote-development", "local-tab-dev-setup",
                               "local-tab-settings", "local-more-settings", "sidebar-organization-name",
                               "sidebar-search", "shell-page-title", "nav-tool-download"})
            QVERIFY2(h.find(QString::fromLatin1(id)), id);
        QVERIFY(!h.find("sidebar-no-org"));
        QCOMPARE(textOf(h.find("shell-page-title")), QStringLiteral("Projects"));
        QCOMPARE(h.find("local-tab-projects")->property("selected").toBool(), true);
        QVERIFY(sameColor(h.pixelAt(h.find("app_sidebar"), QPointF(4, 790)), w.f->palette().sidebar));
        QVERIFY(h.waitFor([&] { return h.find("section_frame") != nullptr; }, 30s));
        h.saveScreenshot(QStringLiteral("main-window-%1").arg(QTest::currentDataTag()));

        // A section switch changes the title and is remembered for the next window.
        h.click(h.find("local-tab-dev-setup"));
        QCOMPARE(textOf(h.find("shell-page-title")), QStringLiteral("Dev setup"));
        QCOMPARE(MainScaffoldController::persistedSection(h.shell()),
                 MainScaffoldController::DesktopSection::devSetup);
        h.saveScreenshot(QStringLiteral("main-window-dev-setup-%1").arg(QTest::currentDataTag()));
    }

    // A re-check covers the layout instead of tearing it down: made anew at the end of every
    // check, the whole window would be built in one frozen frame. The section shown before is
    // there again, and the keyboard focus is back in the layout.
    void aRecheckKeepsTheLayoutUnderTheCheck() {
        MainWindow w({});
        QVERIFY2(w.ok, qPrintable(w.platform.output()));
        QVERIFY(w.openLayout());
        ScreenHarness& h = w.f->harness;
        const QPointer<QQuickItem> layout = h.find("main_layout");
        h.click(h.find("local-tab-dev-setup"));
        QVERIFY(h.waitFor([&] { return h.find("dev_setup_section") != nullptr; }, 20s));
        const QPointer<QQuickItem> section = h.find("dev_setup_section");
        QVERIFY(h.waitFor(
            [&] { return h.find("dev_setup_recheck") && h.find("dev_setup_recheck")->isEnabled(); }, 20s));

        h.click(h.find("dev_setup_recheck"));
        QVERIFY(h.waitFor([&] { return h.find("workspace_tool_check") != nullptr; }, 15s));
        QVERIFY(!h.find("main_layout"));
        QVERIFY(h.waitFor([&] { return h.find("main_layout") != nullptr; }, 60s));
        QVERIFY(layout);
        QCOMPARE(h.find("main_layout"), layout.data());
        QVERIFY(section);
        QCOMPARE(h.find("dev_setup_section"), section.data());
        QVERIFY(layout->hasActiveFocus());
    }

    // The check's view, the layout and the dev setup section are built in the background, a
    // little per frame, and until the next view is there the one before (or a loading state)
    // stays: no turn of the event loop shows an empty window or pane, a re-check shows the
    // layout until the check's view is built, and the keyboard focus lands in the layout.
    void theWindowBuildsItsViewsInTheBackgroundWithoutAnEmptyFrame() {
        MainWindow w({});
        QVERIFY2(w.ok, qPrintable(w.platform.output()));
        QVERIFY2(w.signIn(), qPrintable(w.f->session->lastErrorText()));
        ScreenHarness& h = w.f->harness;
        QVERIFY(h.show(QStringLiteral("/home")));
        auto* controller = h.find("home_screen")->property("controller").value<MainScaffoldController*>();
        QVERIFY(controller);
        const auto shown = [&]() -> QString {
            return h.find("main_layout")            ? QStringLiteral("layout")
                   : h.find("workspace_tool_check") ? QStringLiteral("check")
                   : h.find("launch_body")          ? QStringLiteral("launch")
                                                    : QString();
        };
        int emptyTurns = 0;
        const auto watchUntil = [&](const char* target) {
            return h.waitFor(
                [&] {
                    emptyTurns += shown().isEmpty() ? 1 : 0;
                    return h.find(QString::fromLatin1(target)) != nullptr;
                },
                60s);
        };
        QVERIFY(watchUntil("main_layout"));
        QCOMPARE(emptyTurns, 0);
        QVERIFY(h.find("main_layout")->hasActiveFocus());

        // The dev setup section's many cards: its loading state shows until they are built.
        h.click(h.find("local-tab-dev-setup"));
        QVERIFY(h.find("section_loading"));
        QVERIFY(!h.find("dev_setup_section"));
        QVERIFY(h.waitFor(
            [&] {
                emptyTurns += h.find("section_loading") || h.find("dev_setup_section") ? 0 : 1;
                return h.find("dev_setup_recheck") && h.find("dev_setup_recheck")->isEnabled();
            },
            20s));
        QCOMPARE(emptyTurns, 0);
        QVERIFY(!h.find("section_loading"));
        // What the window shows at the moment the check takes over (the views have heard it).
        QStringList atGateChange;
        QObject listening;
        connect(controller, &MainScaffoldController::gateChanged, &listening,
                [&] { atGateChange.append(shown()); });
        h.click(h.find("dev_setup_recheck"));
        QVERIFY(watchUntil("workspace_tool_check"));
        QCOMPARE(atGateChange, QStringList{QStringLiteral("layout")});
        QVERIFY(watchUntil("main_layout"));
        QCOMPARE(emptyTurns, 0);
        QVERIFY(h.find("main_layout")->hasActiveFocus());
    }

    // Each section from the sidebar through the real root view: its pane is made and shows
    // something, the panes of the others are off the accessibility tree, and QML prints nothing
    // on the way.
    void everySectionShowsItsPaneWithoutQmlWarnings_data() { addAppearanceRows(); }
    void everySectionShowsItsPaneWithoutQmlWarnings() {
        MainWindow w(appearanceRowOptions());
        // From here on: what the window's QML prints, not how the harness was set up.
        QmlWarningRecorder recorder;
        QVERIFY2(w.ok, qPrintable(w.platform.output()));
        registerRemoteDevelopmentServices(*w.f, w.home, w.preferences);
        QVERIFY(w.openLayout());
        ScreenHarness& h = w.f->harness;
        struct Visit {
            const char* tab;
            const char* content;
            QString pane;
        };
        const QList<Visit> sections{
            {"local-tab-remote-development", "remote_development_section", "Remote development"},
            {"local-tab-dev-setup", "dev_setup_section", "Dev setup"},
            {"local-tab-projects", "projects_section", "Projects"},
            {"local-tab-remote-development", "remote_development_section", "Remote development"},
            {"local-tab-settings", "workspace_settings_scroll", "Settings"}};
        for (const Visit& visit : sections) {
            h.click(h.find(QString::fromLatin1(visit.tab)));
            QVERIFY2(
                h.waitFor([&] { return hasShownContent(h.find(QString::fromLatin1(visit.content))); }, 20s),
                visit.content);
            // Only panes count: the settings hold a group named "Remote development" of their own.
            QVERIFY2(h.waitFor([&] { return sectionPanesOnTree(h.view()) == QSet<QString>{visit.pane}; }),
                     qPrintable(QStringList(sectionPanesOnTree(h.view()).values()).join(", ")));
        }
        h.settle();
        QVERIFY2(recorder.warnings().isEmpty(), qPrintable(recorder.warnings().join(QLatin1Char('\n'))));
    }

    // A toast counts down in the top right corner below the page header and the controls at
    // the top of the sections: the downloads and Help buttons, dev setup's "Re-check tools"
    // and the user's menu in settings stay free to click meanwhile.
    void toastsLeaveTheHeaderButtonsFree_data() {
        QTest::addColumn<QString>("tab");
        QTest::addColumn<QString>("control");
        // clang-format off
        QTest::newRow("projects") << "local-tab-projects" << "shell_help";
        QTest::newRow("dev setup") << "local-tab-dev-setup" << "dev_setup_recheck";
        QTest::newRow("settings") << "local-tab-settings" << "settings_user_menu";
        // clang-format on
    }
    void toastsLeaveTheHeaderButtonsFree() {
        QFETCH(QString, tab);
        QFETCH(QString, control);
        MainWindow w({});
        QVERIFY2(w.ok, qPrintable(w.platform.output()));
        QVERIFY(w.openLayout());
        ScreenHarness& h = w.f->harness;
        h.click(h.find(tab));
        QVERIFY(h.waitFor([&] { return h.find(control) != nullptr; }, 30s));
        h.settle();
        showPlatformNotification(QStringLiteral("A rather long tool name that widens the card"), {},
                                 QStringLiteral("Added to queue:"));
        QVERIFY(h.waitFor([&] { return h.find("platform_toast_card") != nullptr; }));
        h.runFrame();
        const QRectF toast = h.sceneRect(h.find("platform_toast_card"));
        for (const QString& id : {QStringLiteral("nav-tool-download"), QStringLiteral("shell_help"), control})
            QVERIFY2(!toast.intersects(h.sceneRect(h.find(id))), qPrintable(id));
        QVERIFY(toast.right() > h.view().width() - 40 && toast.top() < h.view().height() / 4);
        dismissPlatformNotifications();
    }

    // In the compact sidebar an entry's name shows beside it while the pointer rests on it,
    // in the app's tooltip: just right of the entry and level with it, whole inside the window
    // and drawn, never over the entries above or below. At the widest compact window.
    void compactSidebarTooltipsStayBesideTheirEntry_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("label");
        // clang-format off
        QTest::newRow("section") << "local-tab-dev-setup" << "Dev setup";
        QTest::newRow("last entry") << "local-more-settings" << "More settings";
        // clang-format on
    }
    void compactSidebarTooltipsStayBesideTheirEntry() {
        QFETCH(QString, entry);
        ScreenHarness::Options options;
        options.size = QSize(879, 800);
        MainWindow w(options);
        QVERIFY2(w.ok, qPrintable(w.platform.output()));
        QVERIFY(w.openLayout());
        ScreenHarness& h = w.f->harness;
        QCOMPARE(h.find("app_sidebar")->width(), 72.0);
        const QRectF at = h.sceneRect(h.find(entry));
        const QPoint centre = at.center().toPoint();
        QTest::mouseMove(&h.view(), centre - QPoint(4, 4));
        QTest::mouseMove(&h.view(), centre);
        QVERIFY(h.waitFor([&] { return h.find("tool_tip_background") != nullptr; }, 5s));
        h.runFrame();
        QTEST(textOf(h.find("tool_tip_text")), "label");
        QQuickItem* background = h.find("tool_tip_background");
        const QRectF tip = h.sceneRect(background);
        const qreal gap = tip.left() - at.right();
        QVERIFY2(gap > 0 && gap <= 2 * design::spacingM, qPrintable(QString::number(gap)));
        QVERIFY2(qAbs(tip.center().y() - at.center().y()) <= 1, qPrintable(QString::number(tip.top())));
        QVERIFY(QRectF(QPointF(0, 0), QSizeF(h.view().size())).contains(tip));
        // Drawn over the page, from its first column to its last.
        for (const qreal x : {qreal(design::radiusS), tip.width() - design::radiusS})
            QVERIFY2(
                sameColor(h.pixelAt(background, QPointF(x, tip.height() / 2)), w.f->palette().textPrimary),
                qPrintable(QString::number(x)));
        for (const char* other : {"local-tab-projects", "local-tab-remote-development", "local-tab-dev-setup",
                                  "local-tab-settings", "local-more-settings"})
            QVERIFY2(!tip.intersects(h.sceneRect(h.find(other))), other);
    }

    // The start-up route of a signed-in first run: the tools are checked with the status line,
    // the command-line tool, the editors' trust and git follow, and the main window opens. A
    // failing command-line tool install is logged and the other steps still run.
    void startupPreparesTheComputerOnTheFirstRun_data() {
        QTest::addColumn<bool>("cliThrows");
        // clang-format off
        QTest::newRow("all steps succeed") << false;
        QTest::newRow("command-line tool install fails") << true;
        // clang-format on
    }
    void startupPreparesTheComputerOnTheFirstRun() {
        QFETCH(bool, cliThrows);
        MainWindow w({});
        QVERIFY2(w.ok, qPrintable(w.platform.output()));
        QVERIFY(w.signIn());
        w.hooks->cliThrows = cliThrows;
        HostInfo host;
        di().registerSingleton(std::make_unique<WorkspaceContextService>(w.home.paths()));
        di().registerSingleton(std::make_unique<AppVersionCheckService>(
            std::make_shared<HttpClient>(), host, AppVersionCheckService::Limits{2s},
            [] { return QUrl(QStringLiteral("http://127.0.0.1:9/local-client-version.json")); },
            [] {
                return AppVersionCheckService::InstalledVersion{"1.0.0", "1", "1.0.0-1"};
            }));
        di().registerSingleton(std::make_unique<AppUpdateService>(
            std::make_shared<HttpClient>(), [](int) {}, w.home.paths(), host, ProcessRunner(host.environment),
            AppUpdateService::Limits{}));
        ScreenHarness& h = w.f->harness;
        QStringList statuses;
        QVERIFY(h.show(QStringLiteral("/startup")));
        // Frames are drawn as the window would; the sequence starts after the first one.
        QVERIFY(h.waitFor(
            [&] {
                const QString status = textOf(h.find("launch_status"));
                if (status != QStringLiteral("<none>") && (statuses.isEmpty() || statuses.last() != status))
                    statuses.append(status);
                if (h.frames().pending() > 0)
                    h.runFrame();
                return h.currentRoute() != QStringLiteral("/startup");
            },
            60s));
        QVERIFY2(std::any_of(statuses.begin(), statuses.end(),
                             [](const QString& s) { return s.startsWith(QStringLiteral("Prüfe ")); }),
                 qPrintable(statuses.join('|')));
        QVERIFY(statuses.contains(QStringLiteral("Git wird konfiguriert…")));
        const QStringList expected{
            QStringLiteral("cli"), QStringLiteral("editor trust"),
            QStringLiteral("git %1 %2")
                .arg(w.f->session->user()->name.trimmed(), w.f->session->user()->email.trimmed())};
        QCOMPARE(w.hooks->calls.mid(0, 3), expected);
        QCOMPARE(h.currentRoute(), QStringLiteral("/home"));
        // The statuses were stored: the main window goes straight to its layout.
        QVERIFY(h.waitFor([&] { return h.find("main_layout") != nullptr; }, 30s));
    }

    // The window announces the computer, which starts the presence heartbeat; once the window
    // has left "/home" (sign-out) the heartbeat is stopped and nothing more is sent.
    void leavingTheMainWindowStopsTheHeartbeat() {
        MainWindow w({});
        QVERIFY2(w.ok, qPrintable(w.platform.output()));
        HttpClient http;
        DeveloperComputerService::Dependencies dependencies;
        dependencies.session = w.f->session;
        dependencies.backend = &w.f->session->backend();
        dependencies.http = &http;
        dependencies.preferences = &w.preferences;
        dependencies.credentials = &w.f->credentials;
        dependencies.host.environment.insert(QStringLiteral("HOME"), w.home.home());
        dependencies.host.localHostName = QStringLiteral("test-host");
        di().registerSingleton(std::make_unique<DeveloperComputerService>(std::move(dependencies)));
        auto& computer = di().get<DeveloperComputerService>();
        QVERIFY(w.openLayout());
        ScreenHarness& h = w.f->harness;
        h.runFrame();
        QVERIFY(h.waitFor([&] { return computer.isHeartbeatRunning(); }, 20s));

        auto* controller = h.find("home_screen")->property("controller").value<MainScaffoldController*>();
        controller->logout();
        QVERIFY(h.waitFor([&] { return h.frames().pending() > 0 || h.currentRoute() == "/"; }, 20s));
        h.runFrame();
        QCOMPARE(h.currentRoute(), QStringLiteral("/"));
        QVERIFY(h.waitFor([&] { return h.find("home_screen") == nullptr; }));
        QVERIFY(!computer.isHeartbeatRunning());
    }

    // The largest organization the app accepts (50,000 projects, the demo's own three among
    // them): its grid shows them all, and a reload of the snapshot and of the project list (as
    // returning to the projects section does) hands the grid its cards again.
    void theLargestOrganizationShowsAndReloads() {
        constexpr int kProjects = 50000;
        MainWindow w({}, {"--extra-projects", QString::number(kProjects - 3)}, 120s);
        QVERIFY2(w.ok, qPrintable(w.platform.output()));
        // Tools checked before: the window goes straight to its layout.
        awaitTask(
            di().get<DeveloperWorkspaceService>().persistToolStatuses({ToolCatalogue::baseStatus("git")}));
        awaitTask(w.f->session->restoreSession(), 40s);
        QVERIFY2(awaitTask(w.f->session->startSignIn(), 180s), qPrintable(w.f->session->lastErrorText()));
        ScreenHarness& h = w.f->harness;
        QVERIFY(h.show(QStringLiteral("/home")));
        QVERIFY(h.waitFor([&] { return h.find("main_layout") != nullptr; }, 60s));
        auto* window = h.find("home_screen")->property("controller").value<MainScaffoldController*>();
        auto projects = [&h] {
            QQuickItem* section = h.find("projects_section");
            return section ? section->property("controller").value<ProjectsSectionController*>() : nullptr;
        };
        QVERIFY2(h.waitFor(
                     [&] {
                         return projects() && projects()->tileModel()->count() == kProjects &&
                                h.find("project_group_heading") != nullptr &&
                                !window->workspace()->isLoading();
                     },
                     180s),
                 qPrintable(window->workspace()->errorText()));

        // A reload of the whole list hands the grid its cards again, whole. How long the GUI
        // thread works meanwhile is the responsiveness bench's to judge.
        QSignalSpy replaced(projects()->tileModel(), &ProjectTilesModel::tilesReplaced);
        awaitTask(
            window->restartWorkspaceSnapshot({.quiet = true, .refreshToolsOnly = false, .reuseTools = true}),
            120s);
        QVERIFY(h.waitFor([&] { return !replaced.isEmpty(); }, 120s));
        awaitTask(w.f->session->refreshProjectsForSelectedOrganization(), 120s);
        QVERIFY(h.waitFor([&] { return !window->workspace()->isLoading(); }, 120s));
        QCOMPARE(projects()->tileModel()->count(), kProjects);
    }

    // A switch the backend refuses: its message shows in the message bar, and the snapshot
    // follows the session to the organization it now holds, so the window never lists one
    // organization's projects under another's name.
    void aRefusedOrganizationSwitchKeepsSessionAndSnapshotTogether() {
        MainWindow w({});
        QVERIFY2(w.ok, qPrintable(w.platform.output()));
        QVERIFY(w.openLayout());
        ScreenHarness& h = w.f->harness;
        auto* controller = h.find("home_screen")->property("controller").value<MainScaffoldController*>();
        QVERIFY(h.waitFor(
            [&] { return controller->projectCount() > 0 && !controller->workspace()->isLoading(); }, 30s));
        awaitTask(controller->selectOrganization(QStringLiteral("org-unknown")), 30s);
        QVERIFY(h.shell().messageBars().isShowing());
        QVERIFY(!h.shell().messageBars().text().isEmpty());
        QCOMPARE(w.f->session->selectedOrganizationId().value_or(QString()), QStringLiteral("org-unknown"));
        QVERIFY(w.f->session->projects().isEmpty());
        QCOMPARE(controller->projectCount(), 0);
    }

    void downloadsBadge_data() {
        QTest::addColumn<int>("active");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<QString>("text"); // "" for no badge
        QTest::addColumn<QString>("colour");
        // clang-format off
        QTest::newRow("three active") << 3 << false << "3" << "primary";
        QTest::newRow("failed only") << 0 << true << "!" << "warning";
        QTest::newRow("failed while one runs") << 1 << true << "1" << "primary";
        QTest::newRow("nothing") << 0 << false << "" << "";
        // clang-format on
    }
    void downloadsBadge() {
        QFETCH(int, active);
        QFETCH(bool, failed);
        QFETCH(QString, text);
        QFETCH(QString, colour);
        MainWindow w({});
        QVERIFY2(w.ok, qPrintable(w.platform.output()));
        QVERIFY(w.openLayout());
        ScreenHarness& h = w.f->harness;
        w.hooks->setCounts(active, failed);
        QQuickItem* badge = h.find("downloads_badge");
        if (text.isEmpty()) {
            QVERIFY(!badge);
            return;
        }
        QVERIFY(badge);
        QCOMPARE(textOf(h.find("downloads_badge_text")), text);
        const QColor expected = colour == "warning" ? w.f->palette().warning : w.f->palette().primary;
        QCOMPARE(badge->property("color").value<QColor>(), expected);
        h.click(h.find("nav-tool-download"));
        QVERIFY(h.waitFor([&] { return h.find("install_queue_dialog") != nullptr; }, 10s));
    }

    void switcherFiltersByNameSlugAndRole_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("kept");
        // clang-format off
        QTest::newRow("blank keeps all") << "   " << QStringList{"acme", "globex", "initech"};
        QTest::newRow("name, any case") << "GLOB" << QStringList{"globex"};
        QTest::newRow("slug") << "initech" << QStringList{"initech"};
        QTest::newRow("stored role") << " admin " << QStringList{"acme", "initech"};
        QTest::newRow("nothing") << "zzz" << QStringList{};
        // clang-format on
    }
    void switcherFiltersByNameSlugAndRole() {
        QFETCH(QString, query);
        QFETCH(QStringList, kept);
        const QList<UserOrganization> all{organization("Acme Corp", "acme", "admin"),
                                          organization("Globex", "globex", "member"),
                                          organization("Initech", "initech", "admin")};
        QStringList slugs;
        for (const auto& o : OrganizationSwitcherController::filter(all, query))
            slugs.append(o.slug);
        QCOMPARE(slugs, kept);
    }

    void switcherShowsTheDemoOrganizationsAndSwitches_data() { addAppearanceRows(); }
    void switcherShowsTheDemoOrganizationsAndSwitches() {
        MainWindow w(appearanceRowOptions());
        QVERIFY2(w.ok, qPrintable(w.platform.output()));
        QVERIFY(w.openLayout());
        ScreenHarness& h = w.f->harness;
        const QString before = w.f->session->selectedOrganizationId().value_or(QString());
        h.click(h.find("sidebar-organization-name"));
        QVERIFY(h.waitFor([&] { return h.find("organization_switcher_dialog") != nullptr; }, 15s));
        h.runFrame();
        h.saveScreenshot(QStringLiteral("organization-switcher-%1").arg(QTest::currentDataTag()));
        const QList<UserOrganization> organizations = w.f->session->organizations();
        QVERIFY(organizations.size() >= 2);
        for (const UserOrganization& o : organizations)
            QVERIFY2(h.find(QStringLiteral("organization_row_") + o.id), qPrintable(o.id));

        // A search with no match shows the no-results box. The search takes rows out and puts
        // them back; the list is never made anew under the user's typing.
        auto* switcher = h.find("organization_switcher_dialog")
                             ->property("controller")
                             .value<OrganizationSwitcherController*>();
        QVERIFY(switcher);
        QAbstractItemModelTester tester(switcher->rows(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy resets(switcher->rows(), &QAbstractItemModel::modelReset);
        QSignalSpy removed(switcher->rows(), &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(switcher->rows(), &QAbstractItemModel::rowsInserted);
        QQuickItem* search = h.find("organization_switcher_search");
        // A screen reader hears what the field searches, and which organization is in use.
        QVERIFY(!QAccessible::queryAccessibleInterface(search)->text(QAccessible::Name).isEmpty());
        for (const UserOrganization& o : organizations) {
            const QAccessible::State state =
                QAccessible::queryAccessibleInterface(h.find(QStringLiteral("organization_row_") + o.id))
                    ->state();
            QVERIFY(state.checkable);
            QCOMPARE(bool(state.checked), o.id == before);
        }
        search->setProperty("text", QStringLiteral("no-such-organization"));
        h.runFrame();
        QVERIFY(h.find("organization_switcher_no_results"));
        QCOMPARE(removed.size(), organizations.size());
        search->setProperty("text", QString());
        h.runFrame();
        QCOMPARE(inserted.size(), organizations.size());
        QCOMPARE(resets.size(), 0);
        QCOMPARE(switcher->rowList().size(), organizations.size());

        const UserOrganization other = organizations[0].id == before ? organizations[1] : organizations[0];
        h.click(h.find(QStringLiteral("organization_row_") + other.id));
        QVERIFY(h.waitFor([&] { return w.f->session->selectedOrganizationId() == other.id; }, 15s));
        if (w.f->options.size.width() >= 880)
            QVERIFY(
                h.waitFor([&] { return textOf(h.find("sidebar_organization_label")) == other.name; }, 15s));
        // The snapshot follows the session's organization.
        QVERIFY(h.waitFor(
            [&] {
                auto* controller =
                    h.find("home_screen")->property("controller").value<MainScaffoldController*>();
                return controller && !controller->workspace()->isQuietRefresh();
            },
            30s));
    }

    // The remote development overview: in cloud mode through the page the backend establishes
    // for the signed-in user, in the local modes the address itself.
    void remoteOverviewOpensThroughTheBackendInCloudMode_data() {
        QTest::addColumn<bool>("cloud");
        QTest::addColumn<QString>("openedPath");
        // clang-format off
        QTest::newRow("cloud") << true << "/app/remote-development";
        QTest::newRow("localhost") << false << "/overview";
        // clang-format on
    }
    void remoteOverviewOpensThroughTheBackendInCloudMode() {
        QFETCH(bool, cloud);
        QFETCH(QString, openedPath);
        MainWindow w({});
        QVERIFY2(w.ok, qPrintable(w.platform.output()));
        QVERIFY(w.openLayout());
        auto config = std::make_unique<RemoteDevelopmentConfigService>(
            RemoteDevelopmentConfigService::Dependencies{&w.preferences, QStringLiteral("test-host"), {}},
            RemoteDevelopmentConfigService::Config{});
        awaitTask(config->setNetworkAccess(cloud ? RemoteDevelopmentNetworkAccess::cloud
                                                 : RemoteDevelopmentNetworkAccess::localhost));
        di().registerSingleton(std::move(config));
        auto* window =
            w.f->harness.find("home_screen")->property("controller").value<MainScaffoldController*>();
        QVERIFY(window);
        MainScaffoldRemoteHost adapter(*window);
        RemoteDevelopmentSectionHost* host = &adapter;
        const qsizetype openedBefore = w.f->harness.urlOpener().opened.size();
        awaitTask(host->openOverview(QUrl(QStringLiteral("https://remote.example.test/overview")),
                                     QStringLiteral("Overview")),
                  30s);
        const QList<QUrl> opened = w.f->harness.urlOpener().opened;
        QCOMPARE(opened.size(), openedBefore + 1);
        QCOMPARE(opened.last().path(), openedPath);
    }

    void logoSourcesOnlyFromSafePlaces_data() {
        QTest::addColumn<QString>("logo");
        QTest::addColumn<QString>("source");
        // clang-format off
        QTest::newRow("https") << "https://cdn.example.test/a.png" << "https://cdn.example.test/a.png";
        QTest::newRow("http from the http backend") << "http://127.0.0.1:9/a.png" << "http://127.0.0.1:9/a.png";
        QTest::newRow("a path on the http backend") << "/media/a.png" << "http://127.0.0.1:9/media/a.png";
        QTest::newRow("http from another host") << "http://cdn.example.test/a.png" << "";
        QTest::newRow("file") << "file:///etc/passwd" << "";
        QTest::newRow("blank") << "  " << "";
        // clang-format on
    }
    void logoSourcesOnlyFromSafePlaces() {
        QFETCH(QString, logo);
        QFETCH(QString, source);
        // The fixture's session points at an http loopback backend.
        ScreensFixture f({});
        QCOMPARE(safeMediaSource(f.session->backend(), logo).toString(), source);
    }
};

QTEST_MAIN(MainWindowTest)
#include "test_main_window.moc"
