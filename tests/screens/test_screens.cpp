// The screens in an offscreen window, as a user sees them: texts, places and colours of the
// root view, the sign-in screen, the start-up route and the version dialog, in both themes.
#include "core/service_locator.h"
#include "models/app_update_progress.h"
#include "screens/common/install_progress_dialog_controller.h"
#include "screens/common/version_check_result_dialog_controller.h"
#include "screens_fixture.h"
#include "services/desktop/workspace_context_service.h"
#include "services/updates/app_update_service.h"
#include "services/updates/app_update_session.h"
#include "services/updates/app_version_check_service.h"
#include "services/workspace/developer_workspace_service.h"
#include "shell/platform_toast.h"
#include "shell/platform_toast_controller.h"
#include "support/async_test.h"
#include "support/demo_platform_process.h"
#include "support/scripted_dialog_presenter.h"
#include "support/temp_home.h"
#include "support/workspace_fixture.h"
#include "system/process_runner.h"
#include "theme/theme.h"

#include <QQuickWindow>
#include <QtTest>

using namespace std::chrono_literals;

namespace {

// Builds a check result that always reports a newer version; the asset alone decides what the
// dialog offers. With one, versionDialogInstallsWithProgress sees "Install update" beside
// "Download"; without one, the install button itself is labelled "Download" and opens the download
// page.
AppVersionCheckResult updateResult(bool withInstaller) {
    AppVersionCheckResult result;
    result.currentVersionLabel = QStringLiteral("1.4.0-12");
    result.latestVersionLabel = QStringLiteral("1.5.0-20");
    result.updateAvailable = true;
    if (withInstaller) {
        RemoteAppUpdateAsset asset;
        asset.url = QStringLiteral("https://downloads.example.test/zevurar-1.5.0-20.tar.gz");
        // Sixty-four characters is the length of a SHA-256 digest written in hex. The digest is
        // never compared with a file here, because the installer in showVersionDialog ignores the
        // asset it is given.
        asset.sha256 = QString(64, QLatin1Char('a'));
        result.asset = asset;
    }
    return result;
}

// Shows the version dialog through the shell's real presenter with an installer the test drives.
struct ShownVersionDialog {
    // The session of the latest installer run, null until the first one starts. A retry replaces
    // it, so a test that must look at a run after the dialog has gone keeps its own copy of the
    // pointer.
    std::shared_ptr<AppUpdateSession> session;
    // Turns null by itself when the controller is destroyed, which is how a test can tell that the
    // closed dialog has really been torn down.
    QPointer<VersionCheckResultDialogController> controller;
    int installs = 0;
    // The dialog's answer, while it is open.
    QCoro::Task<std::optional<QVariant>> answer;
};

// Opens the dialog and returns without waiting for its answer, so the test can click and read it
// while it is open. The installer keeps a reference to the caller's record, which must therefore
// stay in place for as long as an install can be started.
void showVersionDialog(ScreenHarness& harness, AppVersionCheckResult result, ShownVersionDialog& shown) {
    // Stands in for the real download: it counts the call and hands out a fresh session, into
    // which the test then pushes the states the dialog is to show.
    auto installer = [&shown](const RemoteAppUpdateAsset&) {
        ++shown.installs;
        shown.session = std::make_shared<AppUpdateSession>();
        return shown.session;
    };
    auto* controller = new VersionCheckResultDialogController(
        std::move(result), installer, harness.urlOpener(), harness.shell().messageBars());
    shown.controller = controller;
    // The task is stored rather than awaited. Awaiting it here would block until the dialog
    // closes, before the test had a chance to press anything.
    shown.answer = harness.shell().dialogs().present(
        {QString(VersionCheckResultDialogController::view), controller, true});
}

// "/home" reads the workspace service and the screens' hooks.
void registerHomeServices(ScreensFixture& f, TempHome& home) {
    // Must run before the route reaches "/home", since the screen looks its services up in the
    // locator. The workspace service is given a pointer to the fixture's preferences, so the
    // fixture has to outlive its use of them.
    auto dependencies = workspaceTestDependencies(home.paths(), HostInfo());
    dependencies.preferences = &f.preferences;
    di().registerSingleton(std::make_unique<DeveloperWorkspaceService>(std::move(dependencies)));
    di().registerSingleton<ScreenServiceHooks>(std::make_unique<FakeScreenServiceHooks>());
}

QString textOf(QQuickItem* item) {
    return item ? item->property("text").toString() : QStringLiteral("<none>");
}

} // namespace

// Each test builds its own fixture, shows a route, acts on it, and then lets a frame run or waits
// for a condition before it reads items or pixels. Without that step a check could still see the
// state before the action.
class ScreensTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The rows come from a shared helper, and appearanceRowOptions turns the current row into the
    // fixture's options. The test body thus runs once per row, and the row's tag keeps the
    // screenshots of different rows apart.
    void signInScreenLooksRightInBothThemes_data() { addAppearanceRows(); }
    void signInScreenLooksRightInBothThemes() {
        ScreensFixture f(appearanceRowOptions());
        QVERIFY(f.harness.show(QStringLiteral("/")));
        f.harness.runFrame();

        f.harness.saveScreenshot(QStringLiteral("sign-in-%1").arg(QTest::currentDataTag()));
        QCOMPARE(f.harness.view().title(), QStringLiteral("Wendmark Zevurar"));
        QCOMPARE(textOf(f.harness.find("auth_title")), QStringLiteral("Welcome!"));
        QCOMPARE(textOf(f.harness.find("auth_subtitle")),
                 QStringLiteral("Sign in with your Wendmark account to access your local projects."));
        QVERIFY(!f.harness.find("auth_error_banner"));
        QQuickItem* button = f.harness.find("local-auth-sign-in");
        QVERIFY(button);
        QCOMPARE(button->property("text").toString(), QStringLiteral("Sign in with Wendmark account"));
        QVERIFY(button->isEnabled());

        // The column is centred and at most 400 wide; the button spans it.
        const QRectF rect = f.harness.sceneRect(button);
        QCOMPARE(rect.width(), 400.0);
        QVERIFY(std::abs(rect.center().x() - f.options.size.width() / 2.0) <= 1);

        // Colours: the page in the background colour, the button filled in primary, the title
        // above it drawn in the heading colour somewhere.
        QVERIFY(sameColor(f.harness.pixelAt(f.harness.find("route_wrapper"), QPointF(4, 4)),
                          f.palette().background));
        // Sampled close to the button's top left corner, away from the centred label, so that the
        // pixel is the fill and not a letter.
        QVERIFY(sameColor(f.harness.pixelAt(button, QPointF(10, 6)), f.palette().primary));
        QQuickItem* brand = f.harness.find("brand_image");
        QVERIFY(brand);
        QVERIFY(brand->property("source").toString().endsWith(
            f.options.dark ? "wendmark_lockup_on_dark.svg" : "wendmark_lockup_on_light.svg"));
        QCOMPARE(f.harness.find("brand_caption")->property("color").value<QColor>(), f.palette().textMuted);
        QCOMPARE(AppColors::instance()->isDark(), f.options.dark);
    }

    // The fixture gets no backend of its own here, so the attempt ends in a connection error. The
    // test follows the whole course: busy at once, then the banner, then a screen from which the
    // user can try again.
    void signInFailureShowsTheSessionErrorInTheBanner() {
        ScreensFixture f({});
        QVERIFY(f.harness.show(QStringLiteral("/")));
        QQuickItem* button = f.harness.find("local-auth-sign-in");
        f.harness.click(button);
        // One press makes the session busy and the button disabled: a second press starts nothing.
        QVERIFY(f.session->isBusy());
        QVERIFY(!button->isEnabled());
        f.harness.click(button);
        QVERIFY(f.harness.waitFor([&] { return !f.session->isBusy(); }, 15s));
        f.harness.runFrame();
        f.harness.saveScreenshot(QStringLiteral("sign-in-error-light"));

        QQuickItem* banner = f.harness.find("auth_error_banner");
        QVERIFY(banner);
        // The session keeps its own text; the English screen says it in English.
        QVERIFY(f.session->lastErrorText().startsWith(QStringLiteral("Die Verbindung zum Backend unter ")));
        // The expected text is put together with the session's own backend address, so the check
        // holds whatever address the fixture uses.
        QCOMPARE(textOf(f.harness.find("auth_error_text")),
                 QStringLiteral("The connection to the backend at %1 could not be established.")
                     .arg(f.session->backendUrl()));
        QCOMPARE(f.harness.find("auth_error_text")->property("color").value<QColor>(), f.palette().danger);
        // The banner is the error colour at 8 % over the page.
        const QColor under = f.palette().background, danger = f.palette().danger;
        // Each channel is mixed separately as 92 % page and 8 % danger. A page channel of 1.0
        // under a danger channel of 0.5, for example, gives 0.92 + 0.04 = 0.96.
        const QColor expected = QColor::fromRgbF(under.redF() * 0.92 + danger.redF() * 0.08,
                                                 under.greenF() * 0.92 + danger.greenF() * 0.08,
                                                 under.blueF() * 0.92 + danger.blueF() * 0.08);
        QVERIFY(sameColor(f.harness.pixelAt(banner, QPointF(4, banner->height() / 2)), expected, 3));
        // A failed attempt must not navigate, and it must give the button back, or the user would
        // be stuck on the sign-in screen.
        QCOMPARE(f.harness.currentRoute(), QStringLiteral("/"));
        QVERIFY(button->isEnabled());
    }

    void signInLeavesForHomeAfterTheNextFrame() {
        DemoPlatformProcess platform(QStringLiteral(DEMO_PLATFORM_EXECUTABLE));
        // The platform has to be up before the fixture is built, because the backend address and
        // the client id are read from the running process. If it does not start, its output
        // becomes the failure message.
        QVERIFY2(awaitTask(platform.start({"--quiet"}), 40s), qPrintable(platform.output()));
        ScreensFixture f({}, {QUrl(platform.value("BACKEND_BASE_URL")), platform.value("OIDC_CLIENT_ID")});
        TempHome home;
        registerHomeServices(f, home);
        QVERIFY(f.harness.show(QStringLiteral("/")));

        f.harness.click(f.harness.find("local-auth-sign-in"));
        QVERIFY2(f.harness.waitFor([&] { return f.session->isSessionComplete(); }, 30s),
                 qPrintable(f.session->lastErrorText()));
        // The session can be complete while it is still busy, so this second wait is needed before
        // looking at what the screen shows once the sign-in is over.
        QVERIFY(f.harness.waitFor([&] { return !f.session->isBusy(); }));
        // Signed in: a spinner while the route waits for the frame.
        QVERIFY(f.harness.find("auth_leaving_spinner"));
        QVERIFY(!f.harness.find("local-auth-sign-in"));
        QCOMPARE(f.harness.currentRoute(), QStringLiteral("/"));
        // The route was still "/" just above although the user is signed in. Only this frame lets
        // the switch happen, which is the order the test is about.
        f.harness.runFrame();
        QCOMPARE(f.harness.currentRoute(), QStringLiteral("/home"));
        // The route's name changes first; the screen's items may follow later, so they are waited
        // for instead of being read at once.
        QVERIFY(f.harness.waitFor([&] { return f.harness.find("home_screen") != nullptr; }));
        awaitTask(platform.stop());
    }

    void signInUnderADialogLeavesWhenTheDialogCloses() {
        DemoPlatformProcess platform(QStringLiteral(DEMO_PLATFORM_EXECUTABLE));
        QVERIFY2(awaitTask(platform.start({"--quiet"}), 40s), qPrintable(platform.output()));
        ScreenHarness::Options options;
        // With scripted dialogs the test itself decides when a dialog closes. That is enough here,
        // as only the fact that one is open matters, and so present is given no controller below.
        options.scriptedDialogs = true;
        ScreensFixture f(options,
                         {QUrl(platform.value("BACKEND_BASE_URL")), platform.value("OIDC_CLIENT_ID")});
        TempHome home;
        registerHomeServices(f, home);
        QVERIFY(f.harness.show(QStringLiteral("/")));
        f.harness.click(f.harness.find("local-auth-sign-in"));
        auto& dialogs = f.harness.scriptedDialogs();
        // Presented right after the click and before any wait for the session, so that the dialog
        // is already open when the sign-in completes.
        auto answer = dialogs.present({QString(VersionCheckResultDialogController::view), nullptr, true});

        QVERIFY2(f.harness.waitFor([&] { return f.session->isSessionComplete(); }, 30s),
                 qPrintable(f.session->lastErrorText()));
        QVERIFY(f.harness.waitFor([&] { return !f.session->isBusy(); }));
        // In signInLeavesForHomeAfterTheNextFrame a frame at this point moves to "/home". Running
        // the same frame here shows that the open dialog, and not a missing frame, holds the route
        // back.
        f.harness.runFrame();
        // The dialog covers the sign-in screen: nothing switches yet.
        QCOMPARE(f.harness.currentRoute(), QStringLiteral("/"));
        dialogs.dismiss(1);
        f.harness.runFrame();
        QCOMPARE(f.harness.currentRoute(), QStringLiteral("/home"));
        QVERIFY(f.harness.waitFor([&] { return answer.isReady(); }));
        awaitTask(platform.stop());
    }

    void startupRouteShowsTheLaunchBodyThenSignIn() {
        TempHome home;
        ScreensFixture f({});
        HostInfo host;
        di().registerSingleton(std::make_unique<WorkspaceContextService>(home.paths()));
        // The check asks a loopback address and has a two-second limit, so the start-up sequence
        // needs no outside network and is not held up for long.
        di().registerSingleton(std::make_unique<AppVersionCheckService>(
            std::make_shared<HttpClient>(), host, AppVersionCheckService::Limits{2s},
            [] { return QUrl(QStringLiteral("http://127.0.0.1:9/local-client-version.json")); },
            [] {
                return AppVersionCheckService::InstalledVersion{"1.0.0", "1", "1.0.0-1"};
            }));
        di().registerSingleton(std::make_unique<AppUpdateService>(
            std::make_shared<HttpClient>(), [](int) {}, home.paths(), host, ProcessRunner(host.environment),
            AppUpdateService::Limits{}));
        QVERIFY(f.harness.show(QStringLiteral("/startup")));
        f.harness.saveScreenshot(QStringLiteral("startup-light"));
        // Read before any frame has been run by the test: the launch body has to be there from the
        // start, not only once the sequence is under way.
        QCOMPARE(textOf(f.harness.find("launch_status")),
                 QStringLiteral("Signing in and preparing local workspace..."));
        QVERIFY(f.harness.find("launch_spinner"));
        QVERIFY(sameColor(f.harness.pixelAt(f.harness.find("startup_screen"), QPointF(4, 4)),
                          f.palette().background));

        // The sequence starts after the first frame; restore finds no tokens; the route is
        // replaced after the next frame.
        QVERIFY(!f.session->sessionRestored());
        f.harness.runFrame();
        // Waits for a queued frame callback instead of a new route. The route cannot change until
        // that callback runs, so waiting for the route here would miss the step in between, which
        // the next check pins to "/startup".
        QVERIFY(f.harness.waitFor([&] { return f.harness.frames().pending() > 0; }, 15s));
        QCOMPARE(f.harness.currentRoute(), QStringLiteral("/startup"));
        f.harness.runFrame();
        QCOMPARE(f.harness.currentRoute(), QStringLiteral("/"));
        QVERIFY(f.session->sessionRestored());
        // The start-up must end without leaving a dialog open over the sign-in screen.
        QCOMPARE(f.harness.shell().dialogs().openCount(), 0);
    }

    void versionDialogInstallsWithProgress_data() { addAppearanceRows(); }
    void versionDialogInstallsWithProgress() {
        ScreensFixture f(appearanceRowOptions());
        QVERIFY(f.harness.show(QStringLiteral("/")));
        ShownVersionDialog shown;
        showVersionDialog(f.harness, updateResult(true), shown);
        f.harness.runFrame();

        QQuickItem* dialog = f.harness.find("version_check_result_dialog");
        QVERIFY(dialog);
        f.harness.saveScreenshot(QStringLiteral("version-dialog-%1").arg(QTest::currentDataTag()));
        QVERIFY(f.harness.sceneRect(dialog).width() <= 480);
        QCOMPARE(textOf(f.harness.find("version_dialog_title")), QStringLiteral("Update available"));
        QCOMPARE(textOf(f.harness.find("version_dialog_body")),
                 QStringLiteral("A newer version is available for download."));
        QCOMPARE(textOf(f.harness.find("version_dialog_install")), QStringLiteral("Install update"));
        QCOMPARE(textOf(f.harness.find("version_dialog_download")), QStringLiteral("Download"));
        QVERIFY(!f.harness.find("version_dialog_done"));
        QVERIFY(!f.harness.find("version_dialog_progress"));
        QVERIFY(sameColor(f.harness.pixelAt(f.harness.find("dialog_card_background"), QPointF(6, 60)),
                          f.palette().surface));
        QVERIFY(sameColor(f.harness.pixelAt(f.harness.find("version_dialog_install"), QPointF(8, 6)),
                          f.palette().primary));

        f.harness.click(f.harness.find("version_dialog_install"));
        // Checked with no wait in between: the click itself calls the installer, so the session
        // already exists when the test pushes into it below.
        QCOMPARE(shown.installs, 1);
        f.harness.runFrame();
        QVERIFY(f.harness.find("version_dialog_progress"));
        QCOMPARE(textOf(f.harness.find("version_dialog_progress_label")),
                 QStringLiteral("Downloading update…"));
        // Both buttons stay visible but locked while a run is under way, so a second press cannot
        // start another install beside it.
        QVERIFY(!f.harness.find("version_dialog_install")->isEnabled());
        QVERIFY(!f.harness.find("version_dialog_download")->isEnabled());

        // 50 of 100 gives a progress of 0.5, and the fill must then be half as wide as the bar:
        // 200 px in a bar of 400.
        shown.session->push({AppUpdateState::downloading, 50, 100, std::nullopt});
        // A pushed state reaches the controller through the event loop, not within the push, so
        // the value is waited for and the frame is run only afterwards.
        QVERIFY(f.harness.waitFor([&] { return shown.controller->progress() == 0.5; }));
        f.harness.runFrame();
        QQuickItem* bar = f.harness.find("version_dialog_progress");
        QCOMPARE(f.harness.findAny("progress_fill")->width(), bar->width() * 0.5);
        f.harness.saveScreenshot(QStringLiteral("version-dialog-progress-%1").arg(QTest::currentDataTag()));

        // The reason is given as "checksum mismatch", yet the dialog is expected to show its own
        // fixed sentence that points to the manual download. Closing the session after the last
        // state ends the run.
        shown.session->push({AppUpdateState::failed, 0, 0, QStringLiteral("checksum mismatch")});
        shown.session->close();
        QVERIFY(f.harness.waitFor([&] { return shown.controller->failed(); }));
        f.harness.runFrame();
        QCOMPARE(textOf(f.harness.find("version_dialog_progress_label")),
                 QStringLiteral("Update could not be installed. Please use the manual download."));
        QCOMPARE(f.harness.find("version_dialog_progress_label")->property("color").value<QColor>(),
                 f.palette().danger);
        QVERIFY(f.harness.find("version_dialog_install")->isEnabled());

        // A retry starts a new run; closing the dialog by a tap outside cancels it.
        f.harness.click(f.harness.find("version_dialog_install"));
        QCOMPARE(shown.installs, 2);
        // This copy keeps the second run's session alive after the dialog and its controller are
        // gone, so its cancel flag can still be read at the end.
        const auto running = shown.session;
        // Sent to the window and not to an item, since the point has to miss the card and land on
        // the area around it.
        QTest::mouseClick(&f.harness.view(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        QCOMPARE(f.harness.shell().dialogs().openCount(), 0);
        // The dialog leaves the open count at once, but its controller is destroyed later. The
        // cancel request is therefore checked only after the pointer has turned null.
        QVERIFY(f.harness.waitFor([&] { return shown.controller.isNull(); }));
        QVERIFY(running->isCancelRequested());
    }

    void versionDialogUpToDateShowsOnlyClose() {
        ScreensFixture f({});
        QVERIFY(f.harness.show(QStringLiteral("/")));
        // Both labels are equal, no update is available and there is no asset, so neither action
        // button has anything to do.
        AppVersionCheckResult result{"1.5.0-20", "1.5.0-20", false, std::nullopt};
        ShownVersionDialog shown;
        showVersionDialog(f.harness, result, shown);
        f.harness.runFrame();
        QCOMPARE(textOf(f.harness.find("version_dialog_title")), QStringLiteral("You are up to date"));
        QCOMPARE(textOf(f.harness.find("version_dialog_body")),
                 QStringLiteral("You are already using the latest available version."));
        QVERIFY(!f.harness.find("version_dialog_install"));
        QVERIFY(!f.harness.find("version_dialog_download"));
        QCOMPARE(textOf(f.harness.find("version_dialog_done")), QStringLiteral("Close"));
        QQuickItem* installed = f.harness.find("version_dialog_installed");
        // The value is searched beneath the installed row, so a value item of the same name
        // elsewhere in the dialog cannot be matched by mistake.
        QCOMPARE(
            installed->findChild<QQuickItem*>("version_row_value")->property("font").value<QFont>().bold(),
            true);
        f.harness.click(f.harness.find("version_dialog_done"));
        QCOMPARE(f.harness.shell().dialogs().openCount(), 0);
    }

    void downloadPageThatCannotOpenShowsTheMessageBar_data() { addAppearanceRows(); }
    void downloadPageThatCannotOpenShowsTheMessageBar() {
        ScreensFixture f(appearanceRowOptions());
        QVERIFY(f.harness.show(QStringLiteral("/")));
        ShownVersionDialog shown;
        showVersionDialog(f.harness, updateResult(false), shown);
        f.harness.runFrame();
        QCOMPARE(textOf(f.harness.find("version_dialog_install")), QStringLiteral("Download"));
        QCOMPARE(
            textOf(f.harness.find("version_dialog_body")),
            QStringLiteral(
                "A newer version is available for download. This platform cannot install it automatically."));
        // Set before the click, because the opener is asked during it. It still records the
        // address, so the test can check both what was tried and how the failure is reported.
        f.harness.urlOpener().result = false;
        f.harness.click(f.harness.find("version_dialog_install"));
        QCOMPARE(shown.installs, 0);
        QCOMPARE(f.harness.urlOpener().opened.size(), 1);
        QVERIFY(f.harness.urlOpener().opened[0].toString().endsWith("/downloads/"));
        QVERIFY(f.harness.shell().messageBars().isShowing());
        f.harness.saveScreenshot(QStringLiteral("message-bar-%1").arg(QTest::currentDataTag()));
        // The bar fades in. Until its opacity is 1 its colour is mixed with what lies beneath, and
        // the pixel check further down would fail.
        QVERIFY(f.harness.waitFor(
            [&] { return f.harness.find("message_bar") && f.harness.find("message_bar")->opacity() == 1; }));
        QCOMPARE(textOf(f.harness.find("message_bar_text")),
                 QStringLiteral("Download page could not be opened"));

        // Inverted against the theme, above the dialog's barrier, 16 px from the edges.
        QQuickItem* bar = f.harness.find("message_bar");
        const QRectF rect = f.harness.sceneRect(bar);
        QCOMPARE(rect.left(), 16.0);
        // Measured from the window's lower edge: in a window 700 px high the bar has to end at
        // 684.
        QCOMPARE(rect.bottom(), f.options.size.height() - 16.0);
        QVERIFY(sameColor(f.harness.pixelAt(bar, QPointF(rect.width() - 70, 6)),
                          QColor(f.options.dark ? "#F2F1ED" : "#12151A")));
        f.harness.saveScreenshot(QStringLiteral("message-bar-%1").arg(QTest::currentDataTag()));
    }

    // The bar is built after the first frame, unless a message is already waiting.
    void messageBarBeforeAndAfterTheFirstFrame() {
        {
            // The inner block destroys this fixture before the second one is built, so the two
            // never exist side by side and the early message cannot show in the second window.
            ScreensFixture f({});
            // Shown for longer than the window may take to come up on a busy machine.
            f.harness.shell().messageBars().show(QStringLiteral("Early message"), scaled(60s));
            QVERIFY(f.harness.show(QStringLiteral("/")));
            QVERIFY(f.harness.find("message_bar"));
            QCOMPARE(textOf(f.harness.find("message_bar_text")), QStringLiteral("Early message"));
        }
        ScreensFixture f({});
        QVERIFY(f.harness.show(QStringLiteral("/")));
        // findAny also returns a bar that has been built but is not showing, whereas find does
        // not. Waiting with the first and then checking with the second proves that the bar exists
        // and stays hidden without a message.
        QVERIFY(f.harness.waitFor([&] { return f.harness.findAny("message_bar") != nullptr; }));
        QVERIFY2(!f.harness.find("message_bar"), qPrintable(f.harness.shell().messageBars().text()));
        f.harness.shell().messageBars().show(QStringLiteral("Later message"), scaled(60s));
        QVERIFY(f.harness.waitFor(
            [&] { return f.harness.find("message_bar") && f.harness.find("message_bar")->opacity() == 1; }));
        QCOMPARE(textOf(f.harness.find("message_bar_text")), QStringLiteral("Later message"));
    }

    void toastsLieAboveDialogs() {
        ScreensFixture f({});
        QVERIFY(f.harness.show(QStringLiteral("/")));
        ShownVersionDialog shown;
        showVersionDialog(f.harness, updateResult(true), shown);
        // The toast controller is one instance for the whole process, not part of the fixture.
        // That is why the toast is dismissed at the end: it could otherwise outlast this test.
        PlatformToastController::instance()->show(
            PlatformToast::make("Wendmark Zevurar", "Update ready", {}));
        f.harness.runFrame();
        QVERIFY(f.harness.waitFor([&] { return f.harness.find("platform_toast_card") != nullptr; }));
        QQuickItem* card = f.harness.find("platform_toast_card");
        // Undimmed: the barrier lies below the toast.
        QVERIFY(sameColor(f.harness.pixelAt(card, QPointF(card->width() - 4, card->height() / 2)),
                          QColor("#FFFFFF")));
        PlatformToastController::instance()->dismissAll();
    }

    // The cancel confirmation's buttons show their whole labels in every language, side by side
    // when both fit, else one above the other.
    void cancelConfirmationButtonsAreNeverCut_data() {
        QTest::addColumn<QString>("language");
        // clang-format off
        QTest::newRow("de") << "de";
        QTest::newRow("en") << "en";
        QTest::newRow("fr") << "fr";
        QTest::newRow("pl") << "pl";
        // clang-format on
    }
    void cancelConfirmationButtonsAreNeverCut() {
        QFETCH(QString, language);
        ScreenHarness::Options options;
        options.language = language;
        ScreensFixture f(options);
        QVERIFY(f.harness.show(QStringLiteral("/")));
        bool answered = false;
        // The coroutine takes the shell and the flag as parameters and captures nothing. The
        // lambda object is gone at the end of this statement while the coroutine is still
        // suspended, so captures would dangle; the references point to objects that live on.
        auto confirming = [](UiShell& shell, bool& answered) -> QCoro::Task<> {
            co_await InstallProgressDialogController::confirmInstallCancel(shell, QStringLiteral("Git"));
            answered = true;
        }(f.harness.shell(), answered);
        QVERIFY(
            f.harness.waitFor([&] { return f.harness.find("install_cancel_confirm_action") != nullptr; }));
        f.harness.runFrame();
        QQuickItem* dialog = f.harness.find("install_cancel_confirm_dialog");
        const QRectF card = f.harness.sceneRect(dialog);
        for (const char* id : {"install_cancel_confirm_back", "install_cancel_confirm_action"}) {
            QQuickItem* button = f.harness.find(QString::fromLatin1(id));
            // The implicit width is what the whole label needs, the width is what the layout gave.
            // Half a pixel is allowed for rounding: 120.3 needed in 120 passes, 121 in 120 does
            // not.
            QVERIFY2(
                button->implicitWidth() <= button->width() + 0.5,
                qPrintable(
                    QStringLiteral("%1: %2 > %3").arg(id).arg(button->implicitWidth()).arg(button->width())));
            QVERIFY(card.contains(f.harness.sceneRect(button)));
        }
        // Equal widths are expected in both arrangements, side by side as well as stacked.
        QCOMPARE(f.harness.find("install_cancel_confirm_back")->width(),
                 f.harness.find("install_cancel_confirm_action")->width());
        // Closing the dialog lets the suspended coroutine run to its end. The test waits for that,
        // because the coroutine writes to a local variable of this function.
        f.harness.shell().dialogs().dismissAll();
        QVERIFY(f.harness.waitFor([&] { return answered; }));
        QVERIFY(confirming.isReady());
    }

    void appearanceChangeCrossFadesToTheOtherPalette() {
        ScreensFixture f({});
        QVERIFY(f.harness.show(QStringLiteral("/")));
        Theme::instance()->setCrossFadeHost(true);
        f.harness.runFrame();
        QVERIFY(sameColor(f.harness.pixelAt(f.harness.find("route_wrapper"), QPointF(4, 4)),
                          AppColorPalette::light().background));
        // The appearance is forced through the process environment, so the result does not depend
        // on the desktop's own setting. The theme takes the new value up on the refresh that
        // follows.
        qputenv(Theme::appearanceVariable, "dark");
        Theme::instance()->refresh();
        // The old look is pictured first, then the dark palette applies under the fading picture.
        QVERIFY(!Theme::instance()->isDark());
        QVERIFY(f.harness.waitFor([] { return Theme::instance()->isDark(); }, 2s));
        QVERIFY(AppColors::instance()->isDark());
        // The palette is already dark here, but the fading picture of the old look still lies on
        // top. The pixel matches only once the fade is practically over, so it is polled and not
        // read once.
        QVERIFY(f.harness.waitFor(
            [&] {
                return sameColor(f.harness.pixelAt(f.harness.find("route_wrapper"), QPointF(4, 4)),
                                 AppColorPalette::darkPalette().background);
            },
            2s));
    }
};

// Supplies the main function with a Qt application object and runs the private slots as tests; a
// slot whose name ends in _data only provides rows for its partner.
QTEST_MAIN(ScreensTest)
#include "test_screens.moc"
