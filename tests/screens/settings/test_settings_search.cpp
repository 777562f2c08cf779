// The settings pane and the search: the user card when signed out, the RDP port field and its
// probe, the iCloud refusal of the folder picker, the update check without an answer, the
// search's filter; then, against the demo platform, search from the keyboard and sign-out from
// the settings section.
#include "../screens_fixture.h"
#include "core/service_locator.h"
#include "generated/localizations/localization_scope.h"
#include "screens/main_window/main_scaffold_controller.h"
#include "screens/projects/project_overview.h"
#include "screens/search/search_controller.h"
#include "screens/settings/rdp_settings_controller.h"
#include "screens/settings/settings_controller.h"
#include "services/remote/rdp_gateway_settings.h"
#include "services/updates/app_version_check_service.h"
#include "services/workspace/developer_workspace_service.h"
#include "shell/screen_service_hooks.h"
#include "support/async_test.h"
#include "support/demo_platform_process.h"
#include "support/loopback_port.h"
#include "support/scripted_dialog_presenter.h"
#include "support/temp_home.h"
#include "system/clock.h"
#include "system/folder_picker.h"
#include "system/process_runner.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QSignalSpy>
#include <QtTest>

using namespace std::chrono_literals;

namespace {

// Looked up on each call and not kept, so an expected text comes from the catalogue that is
// current at that moment.
const AppLocalizations& texts() { return LocalizationScope::instance()->catalogue(); }
QString textOf(QQuickItem* item) {
    return item ? item->property("text").toString() : QStringLiteral("<none>");
}

// Replies at once with what `answer` holds, so a test sets it before it starts the action. Left
// unset, it returns no folder.
class FakeFolderPicker final : public FolderPicker {
public:
    std::optional<QString> answer;
    int asked = 0;
    QCoro::Task<std::optional<QString>> chooseFolder(QString, QString) override {
        ++asked;
        co_return answer;
    }
};

// The hooks of the main window, doing nothing.
class QuietHooks final : public ScreenServiceHooks {
public:
    // Tool lists go back as they came, so a caller carries on with the tools it already had.
    QCoro::Task<ToolList> autoInstallCvCliIfNeeded(ToolList tools) override { co_return tools; }
    QCoro::Task<ToolList> autoConfigureGitIfNeeded(QString, QString, QString, ToolList tools) override {
        co_return tools;
    }
    QCoro::Task<> ensureEditorTrust() override { co_return; }
    QCoro::Task<> startWorkspaceAgent(std::optional<DeveloperWorkspaceSnapshot>) override { co_return; }
    void updateWorkspaceAgentSnapshot(const DeveloperWorkspaceSnapshot&) override {}
    int activeInstallCount() const override { return 0; }
    bool hasFailedInstallTasks() const override { return false; }
};

// The services the settings read, beside the fixture's session: a workspace service whose PATH
// holds no program, the RDP settings in memory, a fake folder picker and an update check whose
// manifest host does not answer.
struct SettingsServices {
    // Services that need loading are initialized before they are registered, so whoever looks them
    // up finds them loaded. The fixture must come first, because its preferences are passed on
    // here.
    explicit SettingsServices(ScreensFixture& f) {
        auto workspace = emptyPathWorkspaceService(home, f.preferences);
        // The local unique_ptr hides the member of the same name, hence `this->`. The address is
        // taken before the move below empties the local.
        this->workspace = workspace.get();
        awaitTask(workspace->initialize());
        di().registerSingleton(std::move(workspace));
        auto rdp = std::make_unique<RdpGatewaySettings>(RdpGatewaySettings::Dependencies{&f.preferences, {}});
        this->rdp = rdp.get();
        awaitTask(rdp->initialize(false));
        di().registerSingleton(std::move(rdp));
        auto picker = std::make_unique<FakeFolderPicker>();
        this->picker = picker.get();
        // Registered under the interface type, which is the type the application code asks for.
        // The hooks below are registered the same way.
        di().registerSingleton<FolderPicker>(std::move(picker));
        // The address is worked out once and copied into the lambda below, which is called after
        // this constructor has returned.
        const QString manifest =
            QStringLiteral("http://127.0.0.1:%1/manifest.json").arg(unusedLoopbackPort());
        di().registerSingleton(std::make_unique<AppVersionCheckService>(
            std::make_shared<HttpClient>(), HostInfo{}, AppVersionCheckService::Limits{},
            [manifest] { return QUrl(manifest); }, AppVersionCheckService::InstalledVersionSource{}));
        auto hooks = std::make_unique<QuietHooks>();
        di().registerSingleton<ScreenServiceHooks>(std::move(hooks));
    }

    TempHome home;
    // Borrowed pointers to services the locator owns. Tests use them to set up a case and to
    // compare what was stored with what the screen shows.
    DeveloperWorkspaceService* workspace = nullptr;
    RdpGatewaySettings* rdp = nullptr;
    FakeFolderPicker* picker = nullptr;
};

// Shows "/settings" and waits until its workspace settings have loaded; none on failure.
SettingsController* showSettings(ScreenHarness& h) {
    if (!h.show(QStringLiteral("/settings")))
        return nullptr;
    h.runFrame();
    QQuickItem* screen = h.find(QStringLiteral("settings_screen"));
    // The controller is read from the screen's own property, so a test drives the very instance
    // the view is bound to. A missing screen or a property of another type gives null and ends in
    // the failure return.
    auto* settings = screen ? screen->property("controller").value<SettingsController*>() : nullptr;
    if (!settings || !h.waitFor([&] { return !settings->loadingWorkspaceSettings(); }))
        return nullptr;
    return settings;
}

// Fills only the two fields the filter test searches in; the others keep their defaults.
SearchTarget target(const QString& title, const QString& subtitle) {
    SearchTarget t;
    t.title = title;
    t.subtitle = subtitle;
    return t;
}

// A signed-in session against the demo platform and the settings' services; "/home" after the
// first-run check.
struct DemoWindow {
    // The order is fixed by what each step needs: the platform must run before its address and
    // client id can be read, the fixture needs those two, and the services need the fixture. A
    // failed start does not end the construction. It leaves `ok` false, which tests check first so
    // that they can print the platform's output.
    explicit DemoWindow(ScreenHarness::Options options) : platform(QStringLiteral(DEMO_PLATFORM_EXECUTABLE)) {
        ok = awaitTask(platform.start({"--quiet"}), 40s);
        f = std::make_unique<ScreensFixture>(options, ScreensBackend{QUrl(platform.value("BACKEND_BASE_URL")),
                                                                     platform.value("OIDC_CLIENT_ID")});
        services = std::make_unique<SettingsServices>(*f);
        registerRemoteDevelopmentServices(*f, services->home, f->preferences);
    }
    // The body runs before the members are destroyed, so the platform is stopped while the fixture
    // and the services still exist. They then go in reverse order of declaration, services first.
    ~DemoWindow() { awaitTask(platform.stop()); }

    bool openLayout() {
        // The outcome of restoring is not looked at; the sign-in on the next line decides whether
        // the layout can be opened.
        awaitTask(f->session->restoreSession(), 40s);
        if (!awaitTask(f->session->startSignIn(), 40s) || !f->harness.show(QStringLiteral("/home")))
            return false;
        return f->harness.waitFor([&] { return f->harness.find("main_layout") != nullptr; }, 60s);
    }
    MainScaffoldController* window() {
        // Null until the home screen exists, so this is called after `openLayout` has succeeded.
        QQuickItem* home = f->harness.find("home_screen");
        return home ? home->property("controller").value<MainScaffoldController*>() : nullptr;
    }

    DemoPlatformProcess platform;
    bool ok = false;
    std::unique_ptr<ScreensFixture> f;
    std::unique_ptr<SettingsServices> services;
};

// Chooses the settings section and waits until its workspace values are loaded and drawn.
bool openSettingsSection(ScreenHarness& h) {
    h.click(h.find("local-tab-settings"));
    // The content is awaited first. Before it is there, a missing loading indicator would prove
    // nothing, since neither would have been created yet.
    if (!h.waitFor([&] { return h.find("settings_content") != nullptr; }, 10s) ||
        !h.waitFor([&] { return !h.find("settings_workspace_loading"); }, 20s))
        return false;
    h.runFrame();
    return true;
}

} // namespace

// Qt Test runs the private slots in turn and feeds a test from the slot of the same name ending in
// `_data`. Tests that need a window build their own fixture and then the services on it, so stored
// values such as the port start afresh each time.
class SettingsSearchTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Several tests compare messages with literal English sentences, so the language must not
    // depend on the machine.
    void initTestCase() { LocalizationScope::instance()->setLanguage("en"); }

    // The rows show which part of a name counts: with several words the first letters of the first
    // two, with a single word its first two letters.
    void initials_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("initials");
        // clang-format off
        QTest::newRow("two words") << "ada lovelace byron" << "AL";
        QTest::newRow("one word") << "grace" << "GR";
        // One letter stays one letter and is not padded.
        QTest::newRow("one letter") << "u" << "U";
        // The dot parts the address into words, so the result is M and M, not the MA that a single
        // word would give.
        QTest::newRow("e-mail") << "max.muster@example.test" << "MM";
        // Only ASCII letters count. Without Ü and Ğ the one word left is "mit", and its first two
        // letters give MI.
        QTest::newRow("no ascii letter") << "Ümit Ğ" << "MI";
        // With no ASCII letter at all, a fixed pair of letters takes the place of the initials.
        QTest::newRow("nothing usable") << "Ω ü --" << "CV";
        // clang-format on
    }
    void initials() {
        QFETCH(QString, text);
        QFETCH(QString, initials);
        QCOMPARE(project_overview::initialsFrom(text), initials);
    }

    void searchFiltersByTrimmedLowerCaseSubstring() {
        // The word "backend" stands in a different place in each match: in the title of target 0,
        // in the path of target 1 and in the subtitle of target 3. Target 2 does not contain it.
        const QList<SearchTarget> targets{
            target("Backend API", "/work/api"), target("Website", "/work/backend-site"),
            target("Docs", "/work/docs"), target("Settings", "Backend settings")};
        QCOMPARE(SearchController::matching(targets, "  BACKEND "),
                 SearchController::matching(targets, "backend"));
        QCOMPARE(SearchController::matching(targets, "backend"), QList<int>({0, 1, 3}));
        // A part of the folder path lists the project although its name does not match.
        QCOMPARE(SearchController::matching(targets, "backend-site"), QList<int>({1}));
        // A query of spaces is empty once trimmed, and an empty query keeps every target.
        QCOMPARE(SearchController::matching(targets, "   "), QList<int>({0, 1, 2, 3}));
        QCOMPARE(SearchController::matching(targets, "nothing"), QList<int>());

        // The dialog's rows follow the query by taking rows out and putting them back, so
        // typing never rebuilds the list under the keyboard focus.
        SearchController search(targets);
        // The tester watches the model from here on and turns an inconsistency between its signals
        // and its rows into a test failure, so it has to be attached before the first query.
        QAbstractItemModelTester tester(search.rows(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The spies are created before the query changes, so their counts cover exactly the two
        // changes below.
        QSignalSpy resets(search.rows(), &QAbstractItemModel::modelReset);
        QSignalSpy removed(search.rows(), &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(search.rows(), &QAbstractItemModel::rowsInserted);
        QCOMPARE(search.rowList().size(), 4);
        search.setQuery("backend");
        QList<int> kept;
        for (const SearchResultRow& row : search.rowList())
            kept.append(row.targetIndex);
        QCOMPARE(kept, QList<int>({0, 1, 3}));
        // One signal for one row that went. Its arguments are the parent, the first row and the
        // last row, so argument 1 names the place: row 2, where "Docs" stood.
        QCOMPARE(removed.size(), 1);
        QCOMPARE(removed.first().at(1).toInt(), 2);
        search.setQuery("");
        QCOMPARE(search.rowList().size(), 4);
        QCOMPARE(inserted.size(), 1);
        // Clearing the query puts "Docs" back at row 2, between its old neighbours, and not at the
        // end.
        QCOMPARE(inserted.first().at(1).toInt(), 2);
        QCOMPARE(resets.size(), 0);
    }

    void signedOutSettings_data() { addAppearanceRows(); }
    void signedOutSettings() {
        // Nothing signs in here, so the session has no user and the card falls back to its
        // signed-out texts.
        ScreensFixture f(appearanceRowOptions());
        SettingsServices services(f);
        ScreenHarness& h = f.harness;
        SettingsController* settings = showSettings(h);
        QVERIFY(settings);
        h.runFrame();
        h.saveScreenshot(QStringLiteral("settings-signed-out-%1").arg(QTest::currentDataTag()));
        QCOMPARE(textOf(h.find("settings_user_initials_text")), QStringLiteral("U"));
        QCOMPARE(textOf(h.find("settings_user_name")), texts().local_settings_not_signed_in());
        // Without a user these two must not be found at all; an empty line in their place would
        // not do.
        QVERIFY(!h.find("settings_user_email"));
        QVERIFY(!h.find("settings_organization_block"));
        // The remote development settings are offered without a sign-in too.
        QVERIFY(h.find("local-settings-remote-development"));
        // The RDP port field holds the stored port once the workspace settings have loaded.
        QCOMPARE(textOf(h.find("local-settings-rdp-port")), QStringLiteral("3389"));
    }

    // A row's menu says whose menu it is: the menu button and the open menu carry its name, and
    // each entry its own.
    void aMenuIsNamedAfterWhatItActsOn() {
        ScreensFixture f({});
        SettingsServices services(f);
        ScreenHarness& h = f.harness;
        QVERIFY(showSettings(h));
        QQuickItem* button = h.find("settings_workspace_root_menu");
        QVERIFY(button);
        const QString label = texts().local_settings_workspace_root_actions();
        // The button's name is read before assistive technology is announced, the menu's names
        // after it, when controls may have replaced what the view set.
        QCOMPARE(QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name), label);
        announceAssistiveTechnology();
        h.click(button);
        QList<QAccessibleInterface*> menus;
        // The condition is evaluated again and again until it holds, so it walks the tree anew and
        // clears `menus` each time. Without the clearing, a menu found in two passes would be
        // counted twice below.
        QVERIFY(h.waitFor([&] {
            h.runFrame();
            QList<QAccessibleInterface*> all;
            collectAccessible(QAccessible::queryAccessibleInterface(&h.view()), all);
            menus.clear();
            // Menus that stand in the tree without being open are left out by their invisible
            // state.
            for (QAccessibleInterface* iface : all)
                if (iface->role() == QAccessible::PopupMenu && !iface->state().invisible)
                    menus.append(iface);
            return !menus.isEmpty();
        }));
        QCOMPARE(menus.size(), 1);
        QCOMPARE(menus.first()->text(QAccessible::Name), label);
        QStringList entries;
        // Only children with the menu item role are counted, so a separator would not change the
        // expected number.
        for (int i = 0; i < menus.first()->childCount(); ++i)
            if (menus.first()->child(i)->role() == QAccessible::MenuItem)
                entries << menus.first()->child(i)->text(QAccessible::Name);
        QCOMPARE(entries.size(), 3);
        // An entry without a name would give a screen reader nothing to say.
        QVERIFY(!entries.contains(QString()));
        QTest::keyClick(&h.view(), Qt::Key_Escape);
    }

    void rdpPortField_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("allowed");
        // Read only for rows that are allowed. For a refused row the test expects the port it
        // stored beforehand, so the 3389 given there is not compared.
        QTest::addColumn<int>("stored");
        // clang-format off
        QTest::newRow("zero") << "0" << false << 3389;
        QTest::newRow("above range") << "65536" << false << 3389;
        QTest::newRow("empty") << "  " << false << 3389;
        QTest::newRow("lowest") << "1" << true << 1;
        QTest::newRow("highest") << "65535" << true << 65535;
        // The text is read as a number: "03389" is stored as 3389, and the field then shows it
        // without the zero.
        QTest::newRow("leading zero") << "03389" << true << 3389;
        // clang-format on
    }
    void rdpPortField() {
        QFETCH(QString, typed);
        QFETCH(bool, allowed);
        QFETCH(int, stored);
        ScreensFixture f({});
        SettingsServices services(f);
        // 4000 is none of the values in the rows, so it tells a refused save from one that went
        // through.
        awaitTask(services.rdp->setPort(4000));
        // The controller is built straight on the settings and the shell; no settings screen is
        // shown for this test.
        RdpSettingsController rdp(*services.rdp, f.harness.shell());
        rdp.setPortText(typed);
        QCOMPARE(rdp.saveAllowed(), allowed);
        // Called for refused rows as well: the controller itself must turn down a bad port, not
        // only the button that is disabled for it.
        awaitTask(rdp.saveNow());
        QCOMPARE(services.rdp->port(), allowed ? stored : 4000);
        if (allowed) {
            // The field's text is compared too, because a save also replaces what was typed with
            // the stored number.
            QCOMPARE(rdp.portText(), QString::number(stored));
            QVERIFY(!rdp.saving());
        }
    }

    void savedPortWithoutListenerShowsTheAmberWarning_data() { addAppearanceRows(); }
    void savedPortWithoutListenerShowsTheAmberWarning() {
        ScreensFixture f(appearanceRowOptions());
        SettingsServices services(f);
        ScreenHarness& h = f.harness;
        SettingsController* settings = showSettings(h);
        QVERIFY(settings);
        // A port on which nothing listens, so the check after saving finds it closed.
        const int port = unusedLoopbackPort();
        QQuickItem* field = h.find("local-settings-rdp-port");
        // Field and controller are both set, so the save does not depend on whether a change made
        // from outside the field reaches the controller.
        field->setProperty("text", QString::number(port));
        settings->rdp()->setPortText(QString::number(port));
        h.click(h.find("local-settings-rdp-port-save"));
        QVERIFY(h.waitFor([&] { return settings->rdp()->portWarning(); }));
        h.runFrame();
        // A closed port is a reason to warn, not to refuse: the number is stored all the same.
        QCOMPARE(services.rdp->port(), port);
        QCOMPARE(settings->rdp()->portSubtitle(), texts().local_rdp_port_closed_warning(port));
        // The catalogue text is also compared with the written sentence, which shows that the port
        // number has been filled in.
        QCOMPARE(settings->rdp()->portSubtitle(),
                 QStringLiteral("No service is listening on RDP port %1.").arg(port));
        QQuickItem* row = h.find("local-settings-rdp-port-row");
        // The light and the dark rows expect the same colour.
        QCOMPARE(row->property("subtitleColor").value<QColor>(), QColor(QStringLiteral("#B45309")));
        h.saveScreenshot(QStringLiteral("settings-rdp-closed-%1").arg(QTest::currentDataTag()));

        // A switch cannot go on: the dialog names the port, the switch stays off.
        h.click(h.find("local-settings-rdp-gateway"));
        QVERIFY(h.waitFor([&] { return h.find("rdp_port_closed_dialog") != nullptr; }));
        h.runFrame();
        QCOMPARE(textOf(h.find("rdp_port_closed_text")), texts().local_rdp_port_closed_warning(port));
        // The setting and the switch are checked separately, because a click can flip a control's
        // own state while the setting behind it stays as it was.
        QVERIFY(!services.rdp->gatewayEnabled());
        QCOMPARE(h.find("local-settings-rdp-gateway")->property("checked").toBool(), false);
        h.saveScreenshot(QStringLiteral("settings-rdp-dialog-%1").arg(QTest::currentDataTag()));
    }

    // The RDP rows of the main window's settings say all they have to say in every language and
    // width: beside the port field and its button a subtitle takes the lines it needs, and none
    // is cut.
    void rdpRowsShowTheirWholeSubtitle_data() {
        // German and English are both covered, at widths from 760 to 1440, because the length of
        // the text and the room beside the controls together decide how many lines a subtitle
        // needs.
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("width");
        // clang-format off
        QTest::newRow("de 760") << "de" << 760;
        QTest::newRow("de 880") << "de" << 880;
        QTest::newRow("en 760") << "en" << 760;
        QTest::newRow("de 1440") << "de" << 1440;
        // clang-format on
    }
    void rdpRowsShowTheirWholeSubtitle() {
        QFETCH(QString, language);
        QFETCH(int, width);
        ScreenHarness::Options options;
        options.language = language;
        options.size = QSize(width, 800);
        DemoWindow w(options);
        QVERIFY2(w.ok, qPrintable(w.platform.output()));
        QVERIFY(w.openLayout());
        ScreenHarness& h = w.f->harness;
        QVERIFY(openSettingsSection(h));
        for (const char* control :
             {"local-settings-rdp-gateway", "local-settings-rdp-browser", "local-settings-rdp-port"}) {
            QQuickItem* row = h.find(QString::fromLatin1(control));
            // The object names belong to the controls, the subtitle to the row around them.
            // `isValid` tells whether the property exists, so the climb ends at the nearest parent
            // that has one, even an empty one, which the check below then turns down.
            while (row && !row->property("subtitle").isValid())
                row = row->parentItem();
            QVERIFY2(row, control);
            const QString subtitle = row->property("subtitle").toString();
            QVERIFY(!subtitle.isEmpty());
            // A queue of items still to be looked at; inside this loop it hides the `texts()`
            // helper.
            QList<QQuickItem*> texts{row};
            QQuickItem* shown = nullptr;
            // Children are appended at the back and items taken from the front, so the search goes
            // level by level. It ends at the first text element that holds exactly the subtitle,
            // or with `shown` null when the queue runs empty.
            while (!texts.isEmpty() && !shown) {
                QQuickItem* item = texts.takeFirst();
                if (item->inherits("QQuickText") && item->property("text").toString() == subtitle)
                    shown = item;
                texts.append(item->childItems());
            }
            QVERIFY2(shown, control);
            // A text element keeps its full string even when it draws only part of it, so
            // comparing strings is not enough; `truncated` tells whether something was cut.
            QVERIFY2(!shown->property("truncated").toBool(), qPrintable(subtitle));
        }
    }

    void iCloudFolderIsRefusedAndNothingStored() {
        ScreensFixture f({});
        SettingsServices services(f);
        ScreenHarness& h = f.harness;
        SettingsController* settings = showSettings(h);
        QVERIFY(settings);
        // Kept so that the refusal can be shown to leave the root exactly as it was.
        const QString before = services.workspace->workspaceRoot();
        // The path under the home directory where macOS keeps iCloud Drive. The test does not
        // create the folder, so the refusal has to come from the path alone.
        services.picker->answer =
            services.home.home() + QStringLiteral("/Library/Mobile Documents/com~apple~CloudDocs/work");
        // Waits for the whole action, so the messages and values below are final when they are
        // read.
        awaitTask(settings->editWorkspaceRootNow());
        QCOMPARE(services.picker->asked, 1);
        QCOMPARE(h.shell().messageBars().text(), texts().local_icloud_workspace_picker_rejected());
        QCOMPARE(
            h.shell().messageBars().text(),
            QStringLiteral(
                "This folder is synced with iCloud. Please choose a local folder outside iCloud Drive."));
        // The service's root and the controller's copy are both compared; the screen shows the
        // latter.
        QCOMPARE(services.workspace->workspaceRoot(), before);
        QCOMPARE(settings->workspaceRoot(), before);
        // The saving flag has to fall on the refused path as well, or the screen would go on
        // showing a save in progress.
        QVERIFY(!settings->savingWorkspaceRoot());

        // A local folder is stored and reported; the flag is cleared.
        h.shell().messageBars().clear();
        // The message bar is empty again at this point, so the text compared at the end can only
        // come from this second choice.
        services.picker->answer = services.home.home() + QStringLiteral("/code");
        awaitTask(settings->editWorkspaceRootNow());
        QCOMPARE(services.workspace->workspaceRoot(), services.home.home() + QStringLiteral("/code"));
        QCOMPARE(settings->workspaceRoot(), services.workspace->workspaceRoot());
        QVERIFY(!settings->savingWorkspaceRoot());
        QCOMPARE(h.shell().messageBars().text(), texts().local_settings_workspace_root_updated());
    }

    void updateCheckWithoutResultSaysItFailed() {
        ScreensFixture f({});
        SettingsServices services(f);
        ScreenHarness& h = f.harness;
        SettingsController* settings = showSettings(h);
        QVERIFY(settings);
        // The manifest address points at a port without a listener, so the check ends without a
        // version to compare.
        awaitTask(settings->checkForUpdatesNow());
        QCOMPARE(h.shell().messageBars().text(),
                 QStringLiteral("Update check failed. Please try again later."));
        // The flag has to fall after a failure too, so that the check can be started again.
        QVERIFY(!settings->checkingForUpdates());
    }

    void searchFromTheKeyboardFindsADemoProject_data() { addAppearanceRows(); }
    void searchFromTheKeyboardFindsADemoProject() {
        DemoWindow w(appearanceRowOptions());
        QVERIFY2(w.ok, qPrintable(w.platform.output()));
        QVERIFY(w.openLayout());
        ScreenHarness& h = w.f->harness;
        MainScaffoldController* window = w.window();
        // The project rows of the search come from the workspace snapshot, so the dialog must not
        // be opened before it is there.
        QVERIFY(h.waitFor([&] { return window->workspace()->hasSnapshot(); }, 60s));
        const QList<WorkspaceProject> projects = window->workspace()->snapshot()->projects;
        QVERIFY(!projects.isEmpty());
        const WorkspaceProject project = projects.first();
        // The search starts from another section, so arriving at the projects later shows that the
        // chosen result did it.
        window->selectSection(int(MainScaffoldController::DesktopSection::settings));
        h.runFrame();

        // Qt maps this modifier to the Command key on macOS, so the same line presses the usual
        // shortcut there.
        QTest::keyClick(&h.view(), Qt::Key_K, Qt::ControlModifier);
        QVERIFY(h.waitFor([&] { return h.find("search_dialog") != nullptr; }, 10s));
        h.runFrame();
        // Sections, the documentation, the organizations and the projects before any query.
        QVERIFY(h.find("search_result_docs"));
        QVERIFY(h.find(QStringLiteral("search_result_project_") + project.id));
        h.saveScreenshot(QStringLiteral("search-%1").arg(QTest::currentDataTag()));
        QQuickItem* query = h.find("search_query");
        // Opening the dialog must put the focus in the query field, so that typing can start
        // without a click.
        QVERIFY(query->hasActiveFocus());
        // Measured while the full list is shown, for the comparison after filtering.
        const QRectF opened = h.sceneRect(h.find("search_dialog"));
        // Capitals and surrounding spaces repeat the filter's trimming and case rule through the
        // real dialog.
        query->setProperty("text", QStringLiteral("  ") + project.name.toUpper() + QStringLiteral(" "));
        h.runFrame();
        QVERIFY(!h.find("search_result_docs"));
        // The card stays where it opened while its list shrinks.
        QCOMPARE(h.sceneRect(h.find("search_dialog")), opened);
        h.click(h.find(QStringLiteral("search_result_project_") + project.id));
        // The section changes first and its cards follow, so they are awaited one after the other.
        // The result row is named by the project's id, the card by its slug.
        QVERIFY(h.waitFor(
            [&] { return window->section() == int(MainScaffoldController::DesktopSection::projects); }, 30s));
        QVERIFY(h.waitFor([&] { return h.find(QStringLiteral("project_card_") + project.slug) != nullptr; },
                          30s));
    }

    void searchChoiceActions() {
        DemoWindow w({});
        QVERIFY2(w.ok, qPrintable(w.platform.output()));
        QVERIFY(w.openLayout());
        ScreenHarness& h = w.f->harness;
        MainScaffoldController* window = w.window();
        QVERIFY(h.waitFor([&] { return window->workspace()->hasSnapshot(); }, 60s));
        // The test relies on the order of this list: 0 to 3 are the sections, 4 is the
        // documentation, and the organizations start at 5 or later. Changing that order means
        // changing the indexes here and in the dev setup filter test, which uses index 2.
        const QList<SearchTarget> targets = SearchController::targets(*w.f->session, w.f->session->backend(),
                                                                      window->workspace()->snapshot());
        using Section = MainScaffoldController::DesktopSection;
        const auto choose = [&](int index) {
            awaitTask(SearchController::act(*window, targets[index]), 60s);
        };

        // Each choice leads to a section other than the one chosen before it, so a choice that did
        // nothing would be noticed by the comparison after it.
        choose(3); // settings
        QCOMPARE(window->section(), int(Section::settings));
        choose(1); // remote development
        QCOMPARE(window->section(), int(Section::remoteDevelopment));
        choose(2); // dev setup, without a project filter
        QCOMPARE(window->section(), int(Section::devSetup));
        QVERIFY(!window->devSetupProjectFilter());
        choose(0); // projects
        QCOMPARE(window->section(), int(Section::projects));

        // An organization: switched to, then the settings.
        const QList<UserOrganization> organizations = w.f->session->organizations();
        QVERIFY(organizations.size() >= 2);
        // Switching to the organization already selected would show nothing, so the first one that
        // is not selected is taken.
        const QString other = organizations[0].id == w.f->session->selectedOrganizationId()
                                  ? organizations[1].id
                                  : organizations[0].id;
        int organizationIndex = -1;
        for (int i = 0; i < targets.size(); ++i)
            if (targets[i].organizationId == other)
                organizationIndex = i;
        // Turns down both -1, when no target carries the id, and any index among the five fixed
        // entries.
        QVERIFY(organizationIndex >= 5);
        choose(organizationIndex);
        QCOMPARE(w.f->session->selectedOrganizationId(), other);
        QCOMPARE(window->section(), int(Section::settings));

        // The documentation asks first and opens the page only when confirmed.
        QVERIFY(targets[4].opensDocs);
        bool done = false;
        // The action waits for the dialog's answer, which the test itself has to give, so it is
        // started here and not awaited. The lambda object is gone once this statement ends while
        // the coroutine is still suspended; that is why the values come in as parameters, which
        // live in the coroutine's frame, and not as captures. `done` is a reference to the local
        // above, which outlives the wait.
        auto acting = [](MainScaffoldController* window, SearchTarget target, bool& done) -> QCoro::Task<> {
            co_await SearchController::act(*window, target);
            done = true;
        }(window, targets[4], done);
        QVERIFY(h.waitFor([&] { return h.find("browser_page_confirm_dialog") != nullptr; }));
        h.runFrame();
        h.click(h.find("browser_page_open"));
        // The coroutine runs on only after the click, so its end is awaited before the opened
        // pages are counted.
        QVERIFY(h.waitFor([&] { return done; }));
        QVERIFY(acting.isReady());
        QCOMPARE(h.urlOpener().opened.size(), 1);
    }

    // The filter shown on dev setup follows changes made while the section is shown: a link's
    // project shows its hint, the search entry clears it, an organization switch that drops
    // the project clears it too.
    void devSetupFilterFollowsChangesWhileShown() {
        DemoWindow w({});
        QVERIFY2(w.ok, qPrintable(w.platform.output()));
        QVERIFY(w.openLayout());
        ScreenHarness& h = w.f->harness;
        MainScaffoldController* window = w.window();
        QVERIFY(h.waitFor([&] { return window->workspace()->hasSnapshot(); }, 60s));
        // `value(0)` gives an empty project when the list is empty, so the check on the id covers
        // that case too.
        const WorkspaceProject project = window->workspace()->snapshot()->projects.value(0);
        QVERIFY(!project.id.isEmpty());
        using Section = MainScaffoldController::DesktopSection;
        window->selectSection(int(Section::devSetup));
        // Runs a frame on each call, because it serves as a condition that is asked repeatedly.
        // The hint may exist and still be hidden, so finding it is not enough.
        const auto hintShown = [&] {
            h.runFrame();
            QQuickItem* hint = h.find("dev_setup_filter_hint");
            return hint && hint->isVisible();
        };
        QVERIFY(h.waitFor([&] { return h.find("dev_setup_section") != nullptr; }, 20s));
        QVERIFY(!hintShown());

        // Dev setup is already the section shown, so the hint has to follow the new filter without
        // the section being opened again.
        window->activateDevSetupTab(project.id);
        QVERIFY(h.waitFor(hintShown, 5s));
        QVERIFY(textOf(h.find("dev_setup_filter_hint")).contains(project.name));

        const QList<SearchTarget> targets = SearchController::targets(*w.f->session, w.f->session->backend(),
                                                                      window->workspace()->snapshot());
        // Index 2 is dev setup without a project. The section stays the same, so the filter is the
        // only thing this choice changes.
        awaitTask(SearchController::act(*window, targets[2]), 60s);
        QVERIFY(!window->devSetupProjectFilter());
        QVERIFY(h.waitFor([&] { return !hintShown(); }, 5s));

        // The filter is set once more, since the previous step cleared it and the switch below
        // needs something to drop.
        window->activateDevSetupTab(project.id);
        QVERIFY(h.waitFor(hintShown, 5s));
        const QList<UserOrganization> organizations = w.f->session->organizations();
        QVERIFY(organizations.size() >= 2);
        const QString other = organizations[0].id == w.f->session->selectedOrganizationId()
                                  ? organizations[1].id
                                  : organizations[0].id;
        awaitTask(window->selectOrganization(other), 60s);
        // The controller's filter and the hint on screen are checked apart: the first has to be
        // gone when the switch has finished, the second may take a few frames.
        QVERIFY(!window->devSetupProjectFilter());
        QVERIFY(h.waitFor([&] { return !hintShown(); }, 5s));
    }

    // The update check lies below the fold of the settings section in a short window: Tab
    // reaches it, brings it into view and Space runs it.
    void updateCheckRowIsReachedByTabBelowTheFold() {
        ScreenHarness::Options options;
        options.size = QSize(1000, 560);
        DemoWindow w(options);
        QVERIFY2(w.ok, qPrintable(w.platform.output()));
        QVERIFY(w.openLayout());
        ScreenHarness& h = w.f->harness;
        QVERIFY(openSettingsSection(h));
        QQuickItem* row = h.find("settings_check_for_updates");
        QQuickItem* scroll = h.find("workspace_settings_scroll");
        QVERIFY(row && scroll);
        // Maps the row into the coordinates of the scroll area and asks for both edges inside. In
        // an area 500 high, a row 40 high at 480 ends at 520 and does not count as in view.
        const auto inView = [&] {
            const QRectF area = row->mapRectToItem(scroll, QRectF(0, 0, row->width(), row->height()));
            return area.top() >= 0 && area.bottom() <= scroll->height();
        };
        // Checks the starting point: if the row were visible from the beginning, the test would
        // pass without any scrolling.
        QVERIFY2(!inView(), "the window is tall enough to show the row without scrolling");

        QQuickItem* button = h.find("settings_check_for_updates_button");
        QVERIFY(button);
        // Tab is pressed until the button has the focus, at most 80 times. If it is never reached,
        // the comparison below fails and the loop does not run forever.
        for (int step = 0; step < 80 && h.view().activeFocusItem() != button; ++step)
            QTest::keyClick(&h.view(), Qt::Key_Tab);
        QCOMPARE(h.view().activeFocusItem(), button);
        // The focus is there at once, but the scrolling that follows it may take several frames.
        QVERIFY(h.waitFor([&] { return inView(); }, 5s));

        // The failure message is the sign that Space started the check, since the manifest address
        // in these services gives no answer.
        QTest::keyClick(&h.view(), Qt::Key_Space);
        QVERIFY(h.waitFor(
            [&] {
                return h.shell().messageBars().text() ==
                       QStringLiteral("Update check failed. Please try again later.");
            },
            20s));
    }

    // Signing out from the user's menu, by a click or as assistive technology presses it.
    void signOutFromTheSettingsSection_data() {
        // The row added below has the same values as "light-1280" and differs from it only in its
        // name.
        addAppearanceRows();
        // clang-format off
        QTest::newRow("pressed by assistive technology") << false << 1280;
        // clang-format on
    }
    void signOutFromTheSettingsSection() {
        // The row's name chooses the path, because no column does. If that row is renamed, its new
        // name must still begin with "pressed", or the test takes the path of a click.
        const bool byAssistiveTechnology = QByteArray(QTest::currentDataTag()).startsWith("pressed");
        DemoWindow w(appearanceRowOptions());
        QVERIFY2(w.ok, qPrintable(w.platform.output()));
        QVERIFY(w.openLayout());
        ScreenHarness& h = w.f->harness;
        QVERIFY(openSettingsSection(h));
        // Read before signing out, to compare the card with the session's own user.
        const std::optional<AuthenticatedUser> user = w.f->session->user();
        QVERIFY(user);
        QCOMPARE(textOf(h.find("settings_user_name")), user->name);
        QCOMPARE(textOf(h.find("settings_user_email")), user->email);
        QCOMPARE(textOf(h.find("settings_user_initials_text")), project_overview::initialsFrom(user->name));
        QVERIFY(h.find("settings_organization_row"));
        h.saveScreenshot(QStringLiteral("settings-section-%1").arg(QTest::currentDataTag()));

        h.click(h.find("settings_user_menu"));
        QVERIFY(h.waitFor([&] { return h.find("local-settings-logout") != nullptr; }));
        if (byAssistiveTechnology) {
            // The press goes through the accessibility action and not through a pointer event, so
            // an entry that reacted to mouse clicks alone would fail here.
            QAccessibleInterface* logout =
                QAccessible::queryAccessibleInterface(h.find("local-settings-logout"));
            QVERIFY(logout && logout->actionInterface());
            QVERIFY(
                logout->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
            logout->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        } else {
            h.click(h.find("local-settings-logout"));
        }
        // Signing out takes several steps, so the start route is awaited with frames running in
        // between.
        QVERIFY(h.waitFor(
            [&] {
                h.runFrame();
                return h.currentRoute() == QStringLiteral("/");
            },
            30s));
        // The route alone would show only that the window moved on; the session must have let go
        // of its user as well.
        QVERIFY(!w.f->session->user());
    }
};

// Creates the application object and runs the test class. The include after it brings in the
// generated meta-object code, needed because a class with Q_OBJECT is defined in a source file
// here.
QTEST_MAIN(SettingsSearchTest)
#include "test_settings_search.moc"
