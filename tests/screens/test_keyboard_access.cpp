// The main window for a keyboard and a screen reader, signed in against the demo platform in
// the dark theme: dialogs are modal for clicks and keys (a click on a card stays there, Tab
// stays in the top dialog, nothing behind it is pressed, Escape closes it wherever the focus
// is), Enter presses buttons, dev setup's strips and the search's results are reached from
// the keyboard and show their focus, and the accessibility tree holds only what is shown,
// with names that say what a control acts on and the disabled state of a disabled button.
// Every control of a section or dialog is a Tab stop that shows a ring, a filled button's ring
// stands off its fill, dialog buttons take Tab in reading order, and a strip that stops being a
// button hands its focus on. The focus never rests on nothing: a section change, a control
// built anew, a notification or a folder picker that goes hand it to a control.
#include "core/service_locator.h"
#include "generated/localizations/localization_scope.h"
#include "screens/main_window/main_scaffold_controller.h"
#include "screens/projects/missing_dev_tools_dialog_controller.h"
#include "screens/settings/default_tool_dialog_controller.h"
#include "screens_fixture.h"
#include "services/remote/rdp_gateway_settings.h"
#include "services/updates/app_version_check_service.h"
#include "shell/dialog_presenter.h"
#include "shell/platform_toast.h"
#include "shell/platform_toast_controller.h"
#include "shell/qml_folder_picker.h"
#include "support/async_test.h"
#include "support/demo_platform_process.h"
#include "support/loopback_port.h"
#include "support/temp_home.h"

#include <QAccessible>
#include <QQuickWindow>
#include <QtTest>

using namespace std::chrono_literals;

namespace {

// Qt's folder dialog over the window, made at first use: the window is made when it first shows.
class WindowFolderPicker final : public FolderPicker {
public:
    WindowFolderPicker(ScreenHarness& harness, SystemPaths paths)
        : m_harness(harness), m_paths(std::move(paths)) {}
    QCoro::Task<std::optional<QString>> chooseFolder(QString initialFolder, QString prompt) override {
        if (!m_picker)
            m_picker =
                std::make_unique<QmlFolderPicker>(m_harness.view().engine(), &m_harness.view(), m_paths);
        co_return co_await m_picker->chooseFolder(std::move(initialFolder), std::move(prompt));
    }
    QObject* openDialog() const { return m_picker ? m_picker->openDialog() : nullptr; }

private:
    ScreenHarness& m_harness;
    SystemPaths m_paths;
    std::unique_ptr<QmlFolderPicker> m_picker;
};

// One signed-in window for the whole run: its first-run check takes a while.
struct Window {
    Window() : platform(QStringLiteral(DEMO_PLATFORM_EXECUTABLE)) {
        ok = awaitTask(platform.start({"--quiet"}), 40s);
        ScreenHarness::Options options;
        options.dark = true;
        f = std::make_unique<ScreensFixture>(options, ScreensBackend{QUrl(platform.value("BACKEND_BASE_URL")),
                                                                     platform.value("OIDC_CLIENT_ID")});
        auto workspace = emptyPathWorkspaceService(home, f->preferences);
        awaitTask(workspace->initialize());
        di().registerSingleton(std::move(workspace));
        auto rdp =
            std::make_unique<RdpGatewaySettings>(RdpGatewaySettings::Dependencies{&f->preferences, {}});
        awaitTask(rdp->initialize(false));
        di().registerSingleton(std::move(rdp));
        di().registerSingleton<FolderPicker>(std::make_unique<WindowFolderPicker>(f->harness, home.paths()));
        const QString manifest =
            QStringLiteral("http://127.0.0.1:%1/manifest.json").arg(unusedLoopbackPort());
        di().registerSingleton(std::make_unique<AppVersionCheckService>(
            std::make_shared<HttpClient>(), HostInfo{}, AppVersionCheckService::Limits{},
            [manifest] { return QUrl(manifest); }, AppVersionCheckService::InstalledVersionSource{}));
        di().registerSingleton<ScreenServiceHooks>(std::make_unique<FakeScreenServiceHooks>());
    }
    ~Window() { awaitTask(platform.stop()); }

    bool open() {
        awaitTask(f->session->restoreSession(), 40s);
        if (!awaitTask(f->session->startSignIn(), 40s) || !f->harness.show(QStringLiteral("/home")))
            return false;
        return f->harness.waitFor([&] { return f->harness.find("main_layout") != nullptr; }, 60s);
    }
    MainScaffoldController* controller() {
        QQuickItem* home = f->harness.find("home_screen");
        return home ? home->property("controller").value<MainScaffoldController*>() : nullptr;
    }

    DemoPlatformProcess platform;
    bool ok = false;
    TempHome home;
    std::unique_ptr<ScreensFixture> f;
};

bool inside(const QQuickItem* item, const QQuickItem* container) {
    return item && container && (item == container || container->isAncestorOf(item));
}

// Whether the item is on screen: visible and, with every parent, not fully transparent.
bool shown(const QQuickItem* item) {
    if (!item->isVisible())
        return false;
    for (const QQuickItem* up = item; up; up = up->parentItem()) {
        if (qFuzzyIsNull(up->opacity()))
            return false;
    }
    return true;
}

} // namespace

class KeyboardAccessTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Window> w;

    ScreenHarness& h() { return w->f->harness; }
    QQuickWindow* window() { return &h().view(); }
    QQuickItem* focused() { return window()->activeFocusItem(); }
    int openDialogs() { return h().shell().dialogs().openCount(); }
    void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(window(), k, modifiers);
        QCoreApplication::processEvents();
    }
    bool showSection(MainScaffoldController::DesktopSection section, const char* ready) {
        w->controller()->selectSection(int(section));
        return h().waitFor([&] { return h().find(QString::fromLatin1(ready)) != nullptr; }, 30s);
    }
    QQuickItem* openSearch() {
        key(Qt::Key_K, Qt::ControlModifier);
        if (!h().waitFor([&] { return h().find("search_dialog") != nullptr; }, 10s))
            return nullptr;
        h().runFrame();
        return h().find("search_dialog");
    }
    // Once its card is in the window: the cards are made in the background, and a card still
    // being made is not yet on screen.
    QQuickItem* gitGear() {
        QQuickItem* gear = h().find("local-dev-setup-tool-git-settings");
        return gear && gear->window() && gear->isVisible() ? gear : nullptr;
    }

    // The default tool's choice with one editor: a small dialog to open and close.
    QCoro::Task<std::optional<QVariant>> presentDefaultToolDialog() {
        return h().shell().dialogs().present(DialogRequest{
            QString(DefaultToolDialogController::view),
            new DefaultToolDialogController({{QStringLiteral("Cursor"), QStringLiteral("cursor"), {}}},
                                            QStringLiteral("cursor")),
            true});
    }

    // A failed install's notification that stays a minute; `onOpen` runs when it is opened.
    bool showNotification(std::function<void()> onOpen) {
        PlatformToastController::instance()->show(PlatformToast::make(
            QStringLiteral("Install failed:"), QStringLiteral("Homebrew"), std::move(onOpen), {}, 60s));
        return h().waitFor([&] { return h().find("platform_toast_area") != nullptr; }, 10s);
    }

    // The sections a row of data names, each with the item that shows it is there.
    static void sectionRows() {
        QTest::addColumn<int>("section");
        QTest::addColumn<QString>("ready");
        QTest::newRow("projects") << int(MainScaffoldController::DesktopSection::projects) << "section_frame";
        QTest::newRow("dev setup") << int(MainScaffoldController::DesktopSection::devSetup)
                                   << "dev_setup_section";
        QTest::newRow("settings") << int(MainScaffoldController::DesktopSection::settings)
                                  << "settings_content";
    }
    bool showSectionWithContent() {
        QFETCH(int, section);
        QFETCH(QString, ready);
        w->controller()->selectSection(section);
        if (!h().waitFor([&] { return h().find(ready) != nullptr; }, 30s))
            return false;
        return section != int(MainScaffoldController::DesktopSection::projects) ||
               h().waitFor([&] { return w->controller()->projectCount() > 0; }, 30s);
    }

private Q_SLOTS:
    void initTestCase() {
        w = std::make_unique<Window>();
        QVERIFY2(w->ok, qPrintable(w->platform.output()));
        QVERIFY(w->open());
        QVERIFY(h().waitFor([&] { return w->controller()->workspace()->hasSnapshot(); }, 60s));
        h().runFrame();
    }
    void cleanupTestCase() { w.reset(); }
    void cleanup() {
        h().shell().dialogs().dismissAll();
        QVERIFY(h().waitFor([&] { return !h().find("dialog_layer"); }));
    }

    // Title, text and padding of the card belong to the dialog; the barrier around it closes.
    void aClickOnTheCardKeepsTheDialog() {
        QVERIFY(showSection(MainScaffoldController::DesktopSection::settings, "settings_content"));
        QQuickItem* dialog = openSearch();
        QVERIFY(dialog);
        QQuickItem* query = h().find("search_query");
        query->setProperty("text", QStringLiteral("zz"));
        h().runFrame();
        const QRectF card = h().sceneRect(dialog);
        for (const QPointF point :
             {card.topLeft() + QPointF(30, 30), card.topLeft() + QPointF(8, card.height() / 2),
              QPointF(card.center().x(), card.bottom() - 6)}) {
            QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, point.toPoint());
            h().runFrame();
            QVERIFY2(h().find("search_dialog"),
                     qPrintable(QStringLiteral("closed by a click at %1,%2").arg(point.x()).arg(point.y())));
        }
        QCOMPARE(h().find("search_query")->property("text").toString(), QStringLiteral("zz"));
        QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        QVERIFY(h().waitFor([&] { return !h().find("search_dialog"); }));
    }

    // Tab and Shift+Tab go round the top dialog's controls and never leave it.
    void tabStaysInsideTheTopDialog() {
        QVERIFY(showSection(MainScaffoldController::DesktopSection::settings, "settings_content"));
        QQuickItem* dialog = openSearch();
        QVERIFY(dialog);
        QVERIFY(inside(focused(), dialog));
        QSet<QQuickItem*> seen;
        for (int i = 0; i < 30; ++i) {
            key(i < 15 ? Qt::Key_Tab : Qt::Key_Backtab, i < 15 ? Qt::NoModifier : Qt::ShiftModifier);
            QVERIFY2(inside(focused(), dialog),
                     qPrintable(QStringLiteral("step %1 left the dialog for %2")
                                    .arg(i)
                                    .arg(focused() ? focused()->objectName() : QStringLiteral("nothing"))));
            seen.insert(focused());
        }
        // The query and several results took turns.
        QVERIFY2(seen.size() > 3, qPrintable(QString::number(seen.size())));
    }

    // Space and Enter with a dialog open press nothing behind it: a click on a gear focuses
    // the gear, the dialog it opens takes the focus, and the key goes nowhere else.
    void keysDoNotReachWhatIsBehindADialog_data() {
        QTest::addColumn<int>("pressed");
        QTest::addColumn<int>("modifiers");
        // clang-format off
        QTest::newRow("space") << int(Qt::Key_Space) << int(Qt::NoModifier);
        QTest::newRow("return") << int(Qt::Key_Return) << int(Qt::NoModifier);
        QTest::newRow("keypad enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
        QTest::newRow("search shortcut") << int(Qt::Key_K) << int(Qt::ControlModifier);
        // clang-format on
    }
    void keysDoNotReachWhatIsBehindADialog() {
        QFETCH(int, pressed);
        QFETCH(int, modifiers);
        QVERIFY(showSection(MainScaffoldController::DesktopSection::devSetup, "dev_setup_section"));
        QVERIFY(h().waitFor([&] { return gitGear() != nullptr; }, 30s));
        h().click(gitGear());
        QVERIFY(h().waitFor([&] { return openDialogs() == 1; }, 10s));
        h().runFrame();
        for (int i = 0; i < 3; ++i) {
            key(Qt::Key(pressed), Qt::KeyboardModifiers(modifiers));
            h().runFrame();
        }
        QCOMPARE(openDialogs(), 1);
        QCOMPARE(w->controller()->section(), int(MainScaffoldController::DesktopSection::devSetup));
    }

    // A dialog opened from a focused gear (by Space or by Enter) closes by Escape, and the gear
    // has the focus again.
    void escapeClosesADialogOpenedFromAFocusedGear_data() {
        QTest::addColumn<int>("opener");
        // clang-format off
        QTest::newRow("space") << int(Qt::Key_Space);
        QTest::newRow("return") << int(Qt::Key_Return);
        QTest::newRow("keypad enter") << int(Qt::Key_Enter);
        // clang-format on
    }
    void escapeClosesADialogOpenedFromAFocusedGear() {
        QFETCH(int, opener);
        QVERIFY(showSection(MainScaffoldController::DesktopSection::devSetup, "dev_setup_section"));
        QVERIFY(h().waitFor([&] { return gitGear() != nullptr; }, 30s));
        QQuickItem* gear = gitGear();
        gear->forceActiveFocus(Qt::TabFocusReason);
        key(Qt::Key(opener), opener == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        QVERIFY(h().waitFor([&] { return openDialogs() == 1; }, 10s));
        h().runFrame();
        key(Qt::Key_Escape);
        QVERIFY(h().waitFor([&] { return openDialogs() == 0; }, 10s));
        QVERIFY(h().waitFor([&] { return focused() == gear; }));
    }

    // A dialog whose opener went away while it was open (a notification that opened it) hands
    // the focus to the control before the opener when it closes, not to nothing.
    void aDialogWhoseOpenerIsGoneHandsTheFocusToTheControlBefore() {
        QVERIFY(showSection(MainScaffoldController::DesktopSection::settings, "settings_content"));
        QQuickItem* section = h().find("settings_content");
        auto* before = new QQuickItem(section);
        auto* opener = new QQuickItem(section);
        for (QQuickItem* item : {before, opener}) {
            item->setSize(QSizeF(20, 20));
            item->setActiveFocusOnTab(true);
        }
        opener->forceActiveFocus(Qt::TabFocusReason);
        QCOMPARE(focused(), opener);
        QVERIFY(openSearch());
        delete opener;
        key(Qt::Key_Escape);
        QVERIFY(h().waitFor([&] { return openDialogs() == 0; }, 10s));
        QVERIFY(h().waitFor([&] { return focused() == before; }));
    }

    // A dialog that takes the place of the one it was opened from (the queue making way for a
    // task's details) hands the focus back, when it closes, to the control that opened the
    // first one: not to the window, whichever of the two goes first.
    void aDialogThatTakesAnothersPlaceHandsTheFocusToTheFirstOpener_data() {
        QTest::addColumn<bool>("nextTurn");
        QTest::newRow("opened in the same turn") << false;
        QTest::newRow("opened on the next turn") << true;
    }
    void aDialogThatTakesAnothersPlaceHandsTheFocusToTheFirstOpener() {
        QFETCH(bool, nextTurn);
        QVERIFY(showSection(MainScaffoldController::DesktopSection::settings, "settings_content"));
        auto* opener = new QQuickItem(h().find("settings_content"));
        opener->setSize(QSizeF(20, 20));
        opener->setActiveFocusOnTab(true);
        opener->forceActiveFocus(Qt::TabFocusReason);
        auto present = [&] { return presentDefaultToolDialog(); };
        auto first = present();
        QVERIFY(h().waitFor([&] { return inside(focused(), h().find("default_tool_dialog")); }, 10s));
        QCoro::Task<std::optional<QVariant>> second;
        h().shell().dialogs().dismissAll();
        if (nextTurn)
            QMetaObject::invokeMethod(
                opener, [&] { second = present(); }, Qt::QueuedConnection);
        else
            second = present();
        QVERIFY(h().waitFor(
            [&] { return openDialogs() == 1 && inside(focused(), h().find("default_tool_dialog")); }, 10s));
        key(Qt::Key_Escape);
        QVERIFY(h().waitFor([&] { return openDialogs() == 0; }, 10s));
        QVERIFY2(h().waitFor([&] { return focused() == opener; }),
                 qPrintable(focused() ? focused()->metaObject()->className() : QStringLiteral("nothing")));
        QVERIFY(h().waitFor([&] { return first.isReady() && second.isReady(); }));
        delete opener;
    }

    // A section change leaves no focus behind in the section that went: the sidebar's entry of
    // the section shown takes it, and Tab goes on into the section from there.
    void aSectionChangeHandsTheFocusToItsSidebarEntry_data() {
        QTest::addColumn<int>("from");
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("entry");
        // clang-format off
        QTest::newRow("a section made anew each time") << int(MainScaffoldController::DesktopSection::settings)
            << "local-settings-rdp-port" << int(MainScaffoldController::DesktopSection::devSetup)
            << "local-tab-dev-setup";
        QTest::newRow("a section kept while hidden") << int(MainScaffoldController::DesktopSection::projects)
            << "local-project-polarstern-details" << int(MainScaffoldController::DesktopSection::settings)
            << "local-tab-settings";
        // clang-format on
    }
    void aSectionChangeHandsTheFocusToItsSidebarEntry() {
        QFETCH(int, from);
        QFETCH(QString, control);
        QFETCH(int, to);
        QFETCH(QString, entry);
        w->controller()->selectSection(from);
        QQuickItem* inSection = nullptr;
        QVERIFY(h().waitFor(
            [&] { return (inSection = h().find(control)) != nullptr && inSection->isVisible(); }, 30s));
        inSection->forceActiveFocus(Qt::TabFocusReason);
        w->controller()->selectSection(to);
        QVERIFY(h().waitFor([&] { return focused() == h().find(entry); }));
    }

    // A control that went while it had the focus, or while the dialog it opened was open (a
    // card that moved, a choice made again by its view), hands the focus to the control that
    // took its identifier.
    void aControlBuiltAnewTakesTheFocusOfTheOneItReplaced_data() {
        QTest::addColumn<bool>("throughDialog");
        QTest::newRow("while it has the focus") << false;
        QTest::newRow("while its dialog is open") << true;
    }
    void aControlBuiltAnewTakesTheFocusOfTheOneItReplaced() {
        QFETCH(bool, throughDialog);
        QVERIFY(showSection(MainScaffoldController::DesktopSection::settings, "settings_content"));
        QQuickItem* section = h().find("settings_content");
        const auto control = [section](const char* identifier) {
            auto* item = new QQuickItem(section);
            item->setObjectName(QString::fromLatin1(identifier));
            item->setSize(QSizeF(20, 20));
            item->setActiveFocusOnTab(true);
            return item;
        };
        std::unique_ptr<QQuickItem> before(control("test_before"));
        auto* old = control("test_rebuilt");
        old->forceActiveFocus(Qt::TabFocusReason);
        if (throughDialog)
            QVERIFY(openSearch());
        delete old;
        std::unique_ptr<QQuickItem> rebuilt(control("test_rebuilt"));
        if (throughDialog) {
            key(Qt::Key_Escape);
            QVERIFY(h().waitFor([&] { return openDialogs() == 0; }, 10s));
        }
        QVERIFY(h().waitFor([&] { return focused() == rebuilt.get(); }));
    }

    // A dialog opened from a notification hands the focus back, when it closes, to the control
    // the user came to the notification from, not to the controls around the notifications.
    void aDialogOpenedFromANotificationHandsTheFocusBackToWhereTheUserWas() {
        QVERIFY(showSection(MainScaffoldController::DesktopSection::devSetup, "dev_setup_section"));
        QVERIFY(h().waitFor([&] { return gitGear() != nullptr; }, 30s));
        QCoro::Task<std::optional<QVariant>> details;
        QVERIFY(showNotification([&] { details = presentDefaultToolDialog(); }));
        QQuickItem* from = h().find("sidebar-organization-name");
        from->forceActiveFocus(Qt::TabFocusReason);
        h().find("platform_toast_area")->forceActiveFocus(Qt::BacktabFocusReason);
        key(Qt::Key_Space);
        QVERIFY(h().waitFor([&] { return inside(focused(), h().find("default_tool_dialog")); }, 10s));
        key(Qt::Key_Escape);
        QVERIFY(h().waitFor([&] { return openDialogs() == 0; }, 10s));
        QVERIFY(h().waitFor([&] { return focused() == from; }));
    }

    // A menu opened from the keyboard has its first entry focused; cancelling the folder picker
    // that an entry opened gives the focus back to the menu's button.
    void cancellingTheFolderPickerGivesTheFocusBackToItsMenu() {
        QVERIFY(showSection(MainScaffoldController::DesktopSection::settings, "settings_content"));
        QVERIFY(h().waitFor([&] { return h().find("settings_workspace_root_menu") != nullptr; }, 20s));
        QQuickItem* menu = h().find("settings_workspace_root_menu");
        menu->forceActiveFocus(Qt::TabFocusReason);
        key(Qt::Key_Space);
        QVERIFY(h().waitFor([&] { return focused() && focused()->inherits("QQuickMenuItem"); }, 5s));
        key(Qt::Key_Down);
        key(Qt::Key_Down);
        QCOMPARE(focused()->objectName(), QStringLiteral("settings_workspace_root_edit"));
        key(Qt::Key_Return);
        auto& picker = static_cast<WindowFolderPicker&>(di().get<FolderPicker>());
        QVERIFY(h().waitFor([&] { return picker.openDialog() != nullptr; }, 10s));
        QVERIFY(h().waitFor([&] { return focused() && !inside(focused(), menu); }, 10s));
        key(Qt::Key_Escape);
        QVERIFY(h().waitFor([&] { return picker.openDialog() == nullptr; }, 10s));
        QVERIFY(h().waitFor([&] { return focused() == menu; }));
    }

    // Every install strip of dev setup comes by Tab, each after its card's gear.
    void devSetupStripsAreReachedByTab() {
        QVERIFY(showSection(MainScaffoldController::DesktopSection::devSetup, "dev_setup_section"));
        QVERIFY(h().waitFor([&] { return gitGear() != nullptr; }, 30s));
        gitGear()->forceActiveFocus(Qt::TabFocusReason);
        QStringList order;
        for (int i = 0; i < 120 && order.size() < 80; ++i) {
            key(Qt::Key_Tab);
            order.append(focused() ? focused()->objectName() : QString());
        }
        // Visual order: the gear's own card comes first.
        QVERIFY2(order.value(0).startsWith(QStringLiteral("local-dev-setup-tool-git-")),
                 qPrintable(order.join(' ')));
        const QStringList strips = order.filter(QStringLiteral("-install"));
        QVERIFY2(strips.size() >= 5, qPrintable(order.join(' ')));
    }

    // Down from the query walks the results, Up goes back, Enter chooses.
    void searchResultsAreReachedByArrowKeys() {
        QVERIFY(showSection(MainScaffoldController::DesktopSection::settings, "settings_content"));
        QQuickItem* dialog = openSearch();
        QVERIFY(dialog);
        QVERIFY(h().find("search_query")->hasActiveFocus());
        key(Qt::Key_Down);
        QQuickItem* first = focused();
        QVERIFY(first && first->objectName().startsWith(QStringLiteral("search_result_")));
        key(Qt::Key_Down);
        QVERIFY(focused() != first && focused()->objectName().startsWith(QStringLiteral("search_result_")));
        key(Qt::Key_Up);
        QCOMPARE(focused(), first);
        key(Qt::Key_Up);
        QCOMPARE(focused(), h().find("search_query"));
        // The first result is the projects section.
        key(Qt::Key_Down);
        key(Qt::Key_Return);
        QVERIFY(h().waitFor([&] { return openDialogs() == 0; }, 10s));
        QVERIFY(h().waitFor(
            [&] {
                return w->controller()->section() == int(MainScaffoldController::DesktopSection::projects);
            },
            10s));
    }

    // Focus from the keyboard shows a ring in the primary colour; a click shows none.
    void keyboardFocusShowsARing() {
        QVERIFY(showSection(MainScaffoldController::DesktopSection::devSetup, "dev_setup_section"));
        QVERIFY(h().waitFor([&] { return gitGear() != nullptr; }, 30s));
        QQuickItem* gear = gitGear();
        gear->forceActiveFocus(Qt::TabFocusReason);
        h().runFrame();
        const QRectF rect = h().sceneRect(gear);
        // Two pixels out of the gear's edge, in the middle of its left side.
        const QColor ring = h().grab().pixelColor(int(rect.left()) - 2, int(rect.center().y()));
        QVERIFY2(sameColor(ring, w->f->palette().primary, 8), qPrintable(ring.name()));
        gear->setFocus(false);
        window()->contentItem()->forceActiveFocus();
        h().runFrame();
        const QColor none = h().grab().pixelColor(int(rect.left()) - 2, int(rect.center().y()));
        QVERIFY2(!sameColor(none, w->f->palette().primary, 8), qPrintable(none.name()));
    }

    // Tooltips wear the palette and go away under a dialog.
    void tooltipsAreStyledAndStayUnderDialogs() {
        QVERIFY(showSection(MainScaffoldController::DesktopSection::devSetup, "dev_setup_section"));
        QVERIFY(h().waitFor([&] { return gitGear() != nullptr; }, 30s));
        QQuickItem* gear = gitGear();
        const QPoint centre = h().sceneRect(gear).center().toPoint();
        QTest::mouseMove(window(), centre - QPoint(4, 4));
        QTest::mouseMove(window(), centre);
        QVERIFY(h().waitFor([&] { return gear->property("toolTipShown").toBool(); }, 5s));
        QQuickItem* background = h().find("tool_tip_background");
        QVERIFY(background);
        QCOMPARE(background->property("color").value<QColor>(), w->f->palette().textPrimary);
        QCOMPARE(h().find("tool_tip_text")->property("color").value<QColor>(), w->f->palette().background);
        QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, centre);
        QVERIFY(h().waitFor([&] { return openDialogs() == 1; }, 10s));
        QVERIFY(h().waitFor(
            [&] {
                h().runFrame();
                return !gear->property("toolTipShown").toBool();
            },
            5s));
    }

    // Every control of a section is a Tab stop and shows a ring while it has the focus.
    void everyControlOfASectionIsATabStopWithARing_data() { sectionRows(); }
    void everyControlOfASectionIsATabStopWithARing() {
        QVERIFY(showSectionWithContent());
        // The cards of dev setup and the organization of the settings come in later.
        QFETCH(int, section);
        if (section == int(MainScaffoldController::DesktopSection::devSetup))
            QVERIFY(h().waitFor([&] { return gitGear() != nullptr; }, 30s));
        if (section == int(MainScaffoldController::DesktopSection::settings))
            QVERIFY(h().waitFor([&] { return h().find("settings_organization_row") != nullptr; }, 30s));
        h().runFrame();
        const QStringList faults = keyboardFaults(h(), window()->contentItem());
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("\n"))));
    }

    // Every control of a dialog is a Tab stop and shows a ring while it has the focus.
    void everyControlOfADialogIsATabStopWithARing_data() {
        QTest::addColumn<QString>("dialog");
        // clang-format off
        QTest::newRow("tool settings") << "tool_settings_dialog";
        QTest::newRow("project filter") << "project_filter_dialog";
        QTest::newRow("default tool") << "default_tool_dialog";
        // clang-format on
    }
    void everyControlOfADialogIsATabStopWithARing() {
        QFETCH(QString, dialog);
        QCoro::Task<std::optional<QVariant>> answer;
        QVERIFY(showSection(MainScaffoldController::DesktopSection::devSetup, "dev_setup_section"));
        QVERIFY(h().waitFor([&] { return gitGear() != nullptr; }, 30s));
        if (dialog == QStringLiteral("tool_settings_dialog")) {
            h().click(gitGear());
        } else if (dialog == QStringLiteral("project_filter_dialog")) {
            h().click(h().find("dev_setup_filter_button"));
        } else {
            answer = h().shell().dialogs().present(
                DialogRequest{QString(DefaultToolDialogController::view),
                              new DefaultToolDialogController(
                                  {{QStringLiteral("Cursor"), QStringLiteral("cursor"), {}},
                                   {QStringLiteral("Visual Studio Code"), QStringLiteral("code"), {}}},
                                  QStringLiteral("cursor")),
                              true});
        }
        QVERIFY(h().waitFor([&] { return h().find(dialog) != nullptr; }, 10s));
        h().runFrame();
        QQuickItem* card = h().find(dialog);
        QVERIFY(!pressableItems(card).isEmpty());
        const QStringList faults = keyboardFaults(h(), card);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("\n"))));
    }

    // A filled button's ring is set off from its fill: a gap in the colour around the button,
    // then a ring that is not the fill's colour.
    void aFilledButtonsRingStandsOffItsFill() {
        auto answer = presentDefaultToolDialog();
        QVERIFY(h().waitFor([&] { return h().find("default_tool_save") != nullptr; }, 10s));
        QVERIFY(!answer.isReady());
        QQuickItem* save = h().find("default_tool_save");
        save->forceActiveFocus(Qt::TabFocusReason);
        h().runFrame();
        const QRectF rect = h().sceneRect(save);
        const QImage picture = h().grab();
        const int y = int(rect.center().y());
        const QColor fill = picture.pixelColor(int(rect.left()) + 2, y);
        const QColor gap = picture.pixelColor(int(rect.left()) - 2, y);
        QVERIFY2(!sameColor(gap, fill, 40), qPrintable(gap.name() + " " + fill.name()));
        bool ringSeen = false;
        for (int x = int(rect.left()) - 6; x < int(rect.left()) - 2; ++x) {
            const QColor ring = picture.pixelColor(x, y);
            ringSeen = ringSeen || (!sameColor(ring, fill, 60) && !sameColor(ring, gap, 60));
        }
        QVERIFY2(ringSeen, qPrintable(fill.name()));
    }

    // The missing-tools dialog's buttons take Tab in reading order: the left one first.
    void dialogButtonsTakeTabFromLeftToRight() {
        auto* controller = new MissingDevToolsDialogController;
        controller->body = QStringLiteral("Polarstern needs tools that are missing.");
        controller->proceedLabel = QStringLiteral("Clone anyway");
        controller->installLabel = QStringLiteral("Install tools");
        controller->setRows({{QStringLiteral("Node.js"), QStringLiteral("Install it in dev setup.")}});
        auto answer = h().shell().dialogs().present(
            DialogRequest{QString(MissingDevToolsDialogController::view), controller, true});
        QVERIFY(h().waitFor([&] { return h().find("missing_dev_tools_install") != nullptr; }, 10s));
        QVERIFY(!answer.isReady());
        h().runFrame();
        QQuickItem* proceed = h().find("missing_dev_tools_proceed");
        QQuickItem* install = h().find("missing_dev_tools_install");
        QVERIFY(h().sceneRect(proceed).right() <= h().sceneRect(install).left());
        const QList<QQuickItem*> stops = tabCycle(h());
        QVERIFY(stops.contains(proceed) && stops.contains(install));
        QVERIFY(stops.indexOf(proceed) < stops.indexOf(install));
    }

    // A notification is reached by Tab, shows a ring, and Space opens what it tells about.
    void aNotificationIsReachedByTab() {
        QVERIFY(showSection(MainScaffoldController::DesktopSection::settings, "settings_content"));
        bool opened = false;
        QVERIFY(showNotification([&opened] { opened = true; }));
        h().runFrame();
        bool ring = false;
        const QList<QQuickItem*> stops = tabCycle(h(), [&](QQuickItem* stop) {
            if (stop->objectName() == QStringLiteral("platform_toast_area"))
                ring = showsFocusRing(stop);
        });
        QQuickItem* area = h().find("platform_toast_area");
        QVERIFY(stops.contains(area));
        QVERIFY(stops.contains(h().find("platform_toast_close")));
        QVERIFY(ring);
        area->forceActiveFocus(Qt::TabFocusReason);
        key(Qt::Key_Space);
        QVERIFY(h().waitFor([&] { return opened; }, 5s));
        PlatformToastController::instance()->dismissAll();
    }

    // A strip that stops being a button while it has the focus (pressed, it becomes the
    // "Installed" chip) hands the focus to its card's gear and leaves the Tab order, quietly.
    void aStripThatStopsBeingAButtonHandsOnItsFocus() {
        QVERIFY(showSection(MainScaffoldController::DesktopSection::devSetup, "dev_setup_section"));
        // Any install strip but git's and code-server's, which later tests use.
        const QRegularExpression installStrip(QStringLiteral("^local-dev-setup-tool-(.+)-install$"));
        QQuickItem* body = nullptr;
        std::function<QQuickItem*(QQuickItem*)> findStrip = [&](QQuickItem* item) -> QQuickItem* {
            if (installStrip.match(item->objectName()).hasMatch() && item->isVisible() &&
                !item->objectName().contains(QStringLiteral("code-server")) &&
                !item->objectName().contains(QStringLiteral("-git-")))
                return item;
            for (QQuickItem* child : item->childItems()) {
                if (QQuickItem* found = findStrip(child))
                    return found;
            }
            return nullptr;
        };
        // The cards are made in the background: a strip may be there before its card's gear.
        QString tool;
        QQuickItem* gear = nullptr;
        QVERIFY(h().waitFor(
            [&] {
                body = findStrip(window()->contentItem());
                tool = body ? installStrip.match(body->objectName()).captured(1) : QString();
                gear =
                    body ? h().find(QStringLiteral("local-dev-setup-tool-%1-settings").arg(tool)) : nullptr;
                return gear != nullptr;
            },
            30s));
        QQuickItem* strip = body->parentItem();
        body->forceActiveFocus(Qt::TabFocusReason);
        QCOMPARE(focused(), body);
        QTest::failOnWarning(QRegularExpression(QStringLiteral("activeFocusOnTab")));
        strip->setProperty("readyChip", true);
        strip->setProperty("pressable", false);
        h().runFrame();
        QCOMPARE(focused(), gear);
        QVERIFY(!body->activeFocusOnTab());
        strip->setProperty("readyChip", false);
        strip->setProperty("pressable", true);
        window()->contentItem()->forceActiveFocus();
    }

    // Screen readers hear which tool a gear is for.
    void gearsAreNamedAfterTheirTool() {
        QVERIFY(showSection(MainScaffoldController::DesktopSection::devSetup, "dev_setup_section"));
        QVERIFY(h().waitFor([&] { return gitGear() != nullptr; }, 30s));
        QAccessibleInterface* gear = QAccessible::queryAccessibleInterface(gitGear());
        QVERIFY(gear);
        QCOMPARE(gear->text(QAccessible::Name), QStringLiteral("Git settings"));
        QCOMPARE(gitGear()->property("label").toString(), QStringLiteral("Tool settings"));
        // Assistive technology presses it as a click does.
        QVERIFY(gear->actionInterface());
        QVERIFY(gear->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        gear->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QVERIFY(h().waitFor([&] { return openDialogs() > 0; }, 10s));
        h().runFrame();
        QCOMPARE(openDialogs(), 1);
        key(Qt::Key_Escape);
        QVERIFY(h().waitFor([&] { return openDialogs() == 0; }, 10s));
    }

    // A control that scrolling has carried out of the pane, under the page header but inside the
    // window, is not showing for assistive technology; back in view, it is again.
    void whatIsScrolledOutOfViewIsNotShowing() {
        QVERIFY(showSection(MainScaffoldController::DesktopSection::devSetup, "dev_setup_section"));
        QVERIFY(h().waitFor([&] { return gitGear() != nullptr; }, 30s));
        h().runFrame();
        QQuickItem* gear = gitGear();
        QQuickItem* frame = h().find("section_frame");
        QQuickItem* pane = h().find("workspace_pane");
        QVERIFY(frame && pane);
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(gear);
        QVERIFY(!node->state().offscreen && !node->state().invisible);
        const qreal start = frame->property("contentY").toReal();
        frame->setProperty("contentY", start + h().sceneRect(gear).bottom() - h().sceneRect(pane).top() + 4);
        h().runFrame();
        QVERIFY(h().sceneRect(gear).bottom() < h().sceneRect(pane).top());
        QVERIFY(h().sceneRect(gear).top() >= 0);
        QVERIFY(node->state().offscreen);
        frame->setProperty("contentY", start);
        h().runFrame();
        QVERIFY(!node->state().offscreen);
    }

    // Assistive technology presses an install strip as a click does: the tool is queued.
    void anInstallStripIsPressedByAssistiveTechnology() {
        QVERIFY(showSection(MainScaffoldController::DesktopSection::devSetup, "dev_setup_section"));
        const char* name = "local-dev-setup-tool-code-server-install";
        QVERIFY(h().waitFor([&] { return h().find(name) != nullptr; }, 30s));
        QAccessibleInterface* strip = QAccessible::queryAccessibleInterface(h().find(name));
        QVERIFY(strip && strip->actionInterface());
        strip->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QVERIFY(h().waitFor([&] { return h().find(name) == nullptr; }, 10s));
    }

    // The tree a screen reader walks holds nothing that is not on screen.
    void theAccessibilityTreeHoldsOnlyWhatIsShown_data() { sectionRows(); }
    void theAccessibilityTreeHoldsOnlyWhatIsShown() {
        QVERIFY(showSectionWithContent());
        QStringList hidden;
        QVERIFY(h().waitFor(
            [&] {
                h().runFrame();
                QList<QAccessibleInterface*> all;
                collectAccessible(QAccessible::queryAccessibleInterface(window()), all);
                hidden.clear();
                for (QAccessibleInterface* iface : all) {
                    auto* item = qobject_cast<QQuickItem*>(iface->object());
                    if (item && !shown(item))
                        hidden.append(QStringLiteral("%1 (%2)").arg(iface->text(QAccessible::Name),
                                                                    item->objectName()));
                }
                return !all.isEmpty() && hidden.isEmpty();
            },
            5s));
        QVERIFY2(hidden.isEmpty(), qPrintable(hidden.join(", ")));
    }

    // A disabled button says so; white-label buttons stay white in the dark theme.
    void disabledSaveIsReportedDisabled() {
        QVERIFY(showSection(MainScaffoldController::DesktopSection::settings, "settings_content"));
        QVERIFY(h().waitFor([&] { return h().find("local-settings-rdp-port-save") != nullptr; }, 20s));
        QQuickItem* save = h().find("local-settings-rdp-port-save");
        QCOMPARE(save->property("foreground").value<QColor>(), QColor(QStringLiteral("#FFFFFF")));
        QVERIFY(save->isEnabled());
        QVERIFY(!QAccessible::queryAccessibleInterface(save)->state().disabled);
        QQuickItem* port = h().find("local-settings-rdp-port");
        port->forceActiveFocus(Qt::TabFocusReason);
        key(Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(window(), '0');
        QVERIFY(h().waitFor([&] { return !save->isEnabled(); }));
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(save);
        QVERIFY(iface->state().disabled);
        QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Save"));
        QCOMPARE(iface->role(), QAccessible::Button);
    }
};

QTEST_MAIN(KeyboardAccessTest)
#include "test_keyboard_access.moc"
