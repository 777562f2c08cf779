// The ground of the screens without a window: the route table and its after-frame rule, the
// dialogs flows await, the message bar's queue, the palette, the version dialog's state, and
// keyboard focus scrolling what it lands on into view.
#include "core/service_locator.h"
#include "generated/localizations/localization_scope.h"
#include "screens/common/version_check_result_dialog_controller.h"
#include "services/updates/app_update_session.h"
#include "shell/focus_scroll_into_view.h"
#include "shell/media_source.h"
#include "shell/qml_dialog_presenter.h"
#include "shell/qml_folder_picker.h"
#include "shell/ui_shell.h"
#include "support/manual_frame_scheduler.h"
#include "support/recording_url_opener.h"
#include "support/scripted_dialog_presenter.h"
#include "support/test_time.h"
#include "theme/app_colors.h"
#include "theme/theme.h"

#include <QQuickView>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>

using namespace std::chrono_literals;

namespace {

// Each test builds its own, so routes, open dialogs and queued frames start fresh. The scheduler
// and presenter are handed over to UiShell; `frames` and `dialogs` only borrow them and must not
// be used once `shell` is gone. `opener` is declared first and so destroyed last, because the
// shell and the dialogs under test are given it from here.
struct Shell {
    RecordingUrlOpener opener;
    ManualFrameScheduler* frames;
    ScriptedDialogPresenter* dialogs;
    std::unique_ptr<UiShell> shell;

    Shell() {
        auto scheduler = std::make_unique<ManualFrameScheduler>();
        auto presenter = std::make_unique<ScriptedDialogPresenter>();
        // The raw pointers have to be taken before the moves below, since a moved-from unique_ptr
        // gives null.
        frames = scheduler.get();
        dialogs = presenter.get();
        shell = std::make_unique<UiShell>(std::move(scheduler), std::move(presenter), opener, di());
        // After this the current route is "/startup" with no frame run yet, and the tests below
        // count on that starting point.
        shell->router().start();
    }
    Router& router() { return shell->router(); }
};

// A newer version that comes with an installer asset. The asset's presence is what leads the
// dialog into the install path; the test that passes std::nullopt in its place gets the download
// page instead. The session factories in these tests ignore the asset they are given, so its
// address serves only as filler.
AppVersionCheckResult resultWithInstaller() {
    AppVersionCheckResult result{"1.0.0", "1.1.0", true, RemoteAppUpdateAsset{}};
    result.asset->url = QStringLiteral("https://downloads.example.test/app.tar.gz");
    return result;
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot of the same name. Tests share no objects, but the language set in initTestCase and the
// appearance variable set by the palette test belong to the whole process.
class UiShellTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the tests. The expected button labels, progress texts and the "/en/" part
    // of the download path are English literals, so another language would fail them.
    void initTestCase() { LocalizationScope::instance()->setLanguage("en"); }

    // Names match character for character: a capital letter or a trailing slash is enough to make
    // a route unknown.
    void routeTableHasExactlyFourNames_data() {
        QTest::addColumn<QString>("route");
        QTest::addColumn<bool>("served");
        // clang-format off
        QTest::newRow("startup") << "/startup" << true;
        QTest::newRow("sign-in") << "/" << true;
        QTest::newRow("home") << "/home" << true;
        QTest::newRow("settings") << "/settings" << true;
        QTest::newRow("letter case") << "/Home" << false;
        QTest::newRow("trailing slash") << "/home/" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("unknown") << "/projects" << false;
        // clang-format on
    }
    // A refused name must fail in three places at once. For "/Home", replace() returns false, the
    // route is still "/startup" after a frame, and viewFor() has no value. In the "startup" row
    // the route reads the same either way, so there only the return value and viewFor() tell
    // acceptance from refusal.
    void routeTableHasExactlyFourNames() {
        QFETCH(QString, route);
        QFETCH(bool, served);
        QCOMPARE(Router::routeNames(), QStringList({"/startup", "/", "/home", "/settings"}));
        Shell s;
        // Must live until the frame has run, since a change whose screen has died is dropped.
        QObject screen;
        QCOMPARE(s.router().replace(route, &screen), served);
        s.frames->runFrame();
        QCOMPARE(s.router().currentRoute(), served ? route : QStringLiteral("/startup"));
        QCOMPARE(Router::viewFor(route).has_value(), served);
    }

    void routeChangesOnlyAfterTheNextFrameWhileTheScreenLives() {
        Shell s;
        QCOMPARE(s.router().currentRoute(), QStringLiteral("/startup"));
        // Attached after the shell has started, so the count of 1 below covers this one change and
        // nothing from startup.
        QSignalSpy changes(&s.router(), &Router::currentRouteChanged);
        auto screen = std::make_unique<QObject>();
        bool afterwards = false;
        // The callback reads the route itself instead of just setting a flag, so it proves both
        // that it ran and that it ran after the switch, not before.
        s.router().replace("/", screen.get(), [&] { afterwards = s.router().currentRoute() == "/"; });
        QCOMPARE(s.router().currentRoute(), QStringLiteral("/startup"));
        s.frames->runFrame();
        QCOMPARE(s.router().currentRoute(), QStringLiteral("/"));
        QVERIFY(afterwards);
        QCOMPARE(changes.size(), 1);

        // A screen that went away before the frame changes nothing.
        s.router().replace("/home", screen.get());
        // Destroyed between the request and the frame. The request for "/home" was already queued,
        // so this shows that the screen is checked when the frame runs and not only when replace()
        // is called.
        screen.reset();
        s.frames->runFrame();
        QCOMPARE(s.router().currentRoute(), QStringLiteral("/"));
    }

    // replaceWhenCurrent() takes the route that must still be current, then the target. Two things
    // can hold it up: a different current route, which drops the request for good, and open
    // dialogs, which only put it off.
    void replaceWhenCurrentWaitsForCoveringDialogs() {
        Shell s;
        QObject screen;
        s.router().replace("/", &screen);
        s.frames->runFrame();

        // Not the current route any more: dropped.
        s.router().replaceWhenCurrent("/home", "/settings", &screen);
        s.frames->runFrame();
        QCOMPARE(s.router().currentRoute(), QStringLiteral("/"));

        // Covered by two dialogs: retried only after the last one closed, after a frame.
        auto first = s.dialogs->present({"screens/A.qml", nullptr, true});
        // The scripted presenter numbers dialogs from 1 in the order they were presented, so this
        // one is 2 and the one before it is 1. Both tasks are kept in variables so that the test
        // can check at the end that they finished.
        auto second = s.dialogs->present({"screens/B.qml", nullptr, true});
        s.router().replaceWhenCurrent("/", "/home", &screen);
        s.frames->runFrame();
        QCOMPARE(s.router().currentRoute(), QStringLiteral("/"));
        // One dialog is still open, so nothing may be scheduled yet; the pending count of 0 shows
        // that the retry is not merely waiting its turn.
        s.dialogs->dismiss(2);
        QCOMPARE(s.frames->pending(), 0);
        // Closing the last dialog queues the retry but does not run it. The route therefore still
        // reads "/" on the next line and becomes "/home" only with the frame after that.
        s.dialogs->answer(1, true);
        QCOMPARE(s.router().currentRoute(), QStringLiteral("/"));
        s.frames->runFrame();
        QCOMPARE(s.router().currentRoute(), QStringLiteral("/home"));
        // The flows are resumed separately from the route change, so their end is waited for with
        // the event loop turning.
        QTRY_VERIFY_WITH_TIMEOUT(first.isReady() && second.isReady(), scaledMs(5000));
    }

    void clearToClosesEveryDialog() {
        Shell s;
        // Starts with a value, so that finding it empty later proves the flow was resumed without
        // an answer, not that it never got that far.
        std::optional<QVariant> answer = QVariant("unset");
        auto waiting = [](DialogPresenter& dialogs, std::optional<QVariant>& out) -> QCoro::Task<> {
            DialogRequest request{QStringLiteral("screens/A.qml"), nullptr, true};
            out = co_await dialogs.present(std::move(request));
        }(*s.dialogs, answer);
        QVERIFY(s.router().clearTo("/"));
        // A refused name must not disturb the accepted request that is already waiting: after the
        // frame the route is "/" all the same.
        QVERIFY(!s.router().clearTo("/nowhere"));
        // clearTo() closes nothing straight away. The dialog stays open until the frame, when it
        // closes and the route changes together.
        QCOMPARE(s.dialogs->openCount(), 1);
        s.frames->runFrame();
        QCOMPARE(s.dialogs->openCount(), 0);
        QCOMPARE(s.router().currentRoute(), QStringLiteral("/"));
        QTRY_VERIFY_WITH_TIMEOUT(!answer.has_value(), scaledMs(5000));
        QVERIFY(waiting.isReady());
    }

    void qmlPresenterAnswersOnceAndDeletesTheController() {
        QmlDialogPresenter presenter(nullptr);
        // QPointer turns null when its object is destroyed, so the test can watch for the deletion
        // without owning the controller.
        QPointer<QObject> controller = new QObject;
        std::optional<QVariant> answer;
        bool done = false;
        // Arguments, not captures: the closure is gone once the coroutine first waits.
        auto waiting = [](QmlDialogPresenter& presenter, QObject* controller, std::optional<QVariant>& answer,
                          bool& done) -> QCoro::Task<> {
            DialogRequest request{QStringLiteral("screens/A.qml"), controller, true};
            answer = co_await presenter.present(std::move(request));
            done = true;
        }(presenter, controller, answer, done);
        QCOMPARE(presenter.openCount(), 1);
        // The role at UserRole + 2 carries the page's address. A request names its page relative
        // to the QML module, and the presenter puts the module's resource prefix in front.
        QCOMPARE(presenter.model()->data(presenter.model()->index(0, 0), Qt::UserRole + 2).toUrl(),
                 QUrl("qrc:/Zevurar/screens/A.qml"));
        // Both calls come before the event loop turns, so the flow has not yet stored its answer
        // when the dismissal arrives. The first call wins: the answer has to be 42, and the late
        // dismissal must neither empty it nor answer a second time.
        presenter.close(1, 42);
        presenter.dismiss(1);
        QTRY_VERIFY_WITH_TIMEOUT(done, scaledMs(5000));
        QVERIFY(waiting.isReady());
        QCOMPARE(answer, std::optional<QVariant>(42));
        QCOMPARE(presenter.openCount(), 0);
        // Polled rather than checked at once, because the deletion may come a turn of the event
        // loop after the answer.
        QTRY_VERIFY_WITH_TIMEOUT(controller.isNull(), scaledMs(5000));
    }

    // Closing several dialogs in one call: every flow gets its own answer, none a stale one.
    void qmlPresenterAnswersEachOfSeveralDialogsClosedAtOnce() {
        QmlDialogPresenter presenter(nullptr);
        // The flows hold references into this list, so it gets its full size here and must not
        // grow while they wait. The "unset" values tell a flow that ended without an answer from
        // one that never resumed.
        QList<std::optional<QVariant>> answers(3, QVariant("unset"));
        int done = 0;
        auto waiting = [](QmlDialogPresenter& presenter, std::optional<QVariant>& answer,
                          int& done) -> QCoro::Task<> {
            DialogRequest request{QStringLiteral("screens/A.qml"), new QObject, true};
            answer = co_await presenter.present(std::move(request));
            ++done;
        };
        // Each call runs up to its first wait before it returns, so the dialogs get the ids 1, 2
        // and 3 in this order and all three are open on the next check.
        auto first = waiting(presenter, answers[0], done);
        auto second = waiting(presenter, answers[1], done);
        auto third = waiting(presenter, answers[2], done);
        QCOMPARE(presenter.openCount(), 3);
        presenter.close(2, QStringLiteral("second"));
        // Follows the close with no event loop turn between, so all three answers are on their way
        // together. The second flow must still see its own text, while the first and third end
        // empty.
        presenter.dismissAll();
        QTRY_COMPARE_WITH_TIMEOUT(done, 3, scaledMs(5000));
        QVERIFY(first.isReady() && second.isReady() && third.isReady());
        QVERIFY(!answers[0].has_value());
        QCOMPARE(answers[1], std::optional<QVariant>(QStringLiteral("second")));
        QVERIFY(!answers[2].has_value());
        QCOMPARE(presenter.openCount(), 0);
    }

    // A presenter that goes while dialogs are open (the window closed with one up) tells each
    // waiting flow at once that it went unanswered: no event loop turns after it, and a flow left
    // waiting would never end. What the flow asks for next is refused.
    void aPresenterThatGoesEndsEveryWaitingFlow() {
        // Held by pointer so that the test can destroy it while a flow is still waiting on it.
        auto presenter = std::make_unique<QmlDialogPresenter>(nullptr);
        QPointer<QObject> controller = new QObject;
        QStringList flow;
        // Asks for a second dialog as soon as the first ends, which here happens while the
        // presenter is being destroyed. That second request has to finish without suspending, or
        // the flow would wait on an object that no longer exists.
        auto waiting = [](QmlDialogPresenter& presenter, QObject* controller,
                          QStringList& flow) -> QCoro::Task<> {
            const auto first =
                co_await presenter.present({QStringLiteral("screens/A.qml"), controller, true});
            flow.append(first ? QStringLiteral("answered") : QStringLiteral("unanswered"));
            const auto next =
                co_await presenter.present({QStringLiteral("screens/B.qml"), new QObject, true});
            flow.append(next ? QStringLiteral("answered") : QStringLiteral("refused"));
        };
        auto task = waiting(*presenter, controller, flow);
        QCOMPARE(presenter->openCount(), 1);
        // The checks after this use no QTRY macro on purpose. The flow must have run to its end
        // and the first controller must be gone by the time the destructor returns.
        presenter.reset();
        QVERIFY(task.isReady());
        QCOMPARE(flow, QStringList({"unanswered", "refused"}));
        QVERIFY(controller.isNull());
    }

    // The real folder dialog of Qt Quick, made in an engine and answered without a person.
    // It opens at the folder asked for, or at home while that folder does not exist yet.
    void folderPickerOpensQtQuicksFolderDialog_data() {
        QTest::addColumn<bool>("accept");
        QTest::addColumn<bool>("initialExists");
        // clang-format off
        QTest::newRow("chosen") << true << true;
        QTest::newRow("cancelled") << false << true;
        // The flow is given a path below the temporary folder that nobody creates, so the dialog
        // has to fall back to home.
        QTest::newRow("root not made yet") << true << false;
        // clang-format on
    }
    void folderPickerOpensQtQuicksFolderDialog() {
        QFETCH(bool, accept);
        QFETCH(bool, initialExists);
        QQuickView view;
        view.resize(900, 700);
        view.show();
        QTemporaryDir folder, home;
        QVERIFY(folder.isValid() && home.isValid());
        // Home is a temporary folder of its own, distinct from the one asked for. The test can
        // then tell which of the two the dialog opened at, and the real home of whoever runs it
        // stays out of the result.
        QmlFolderPicker picker(view.engine(), &view, SystemPaths(home.path()), 10s);
        QVERIFY(picker.createDialog() != nullptr);

        std::optional<QString> chosen = QStringLiteral("unset");
        bool done = false;
        auto choosing = [](QmlFolderPicker& picker, QString initial, std::optional<QString>& chosen,
                           bool& done) -> QCoro::Task<> {
            chosen = co_await picker.chooseFolder(std::move(initial), QStringLiteral("Workspace root"));
            done = true;
        }(picker, initialExists ? folder.path() : folder.filePath(QStringLiteral("Wendmark")), chosen, done);
        // Opening the dialog must leave the flow suspended; nothing has been chosen yet.
        QVERIFY(!done);
        QVERIFY(!choosing.isReady());
        QObject* dialog = picker.openDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->property("title").toString(), QStringLiteral("Workspace root"));
        // Compared as QDir rather than as text, so that a difference in spelling such as a
        // trailing slash does not count.
        QCOMPARE(QDir(dialog->property("currentFolder").toUrl().toLocalFile()),
                 QDir(initialExists ? folder.path() : home.path()));
        QVERIFY(dialog->property("visible").toBool());
        if (accept) {
            // The dialog is known here only as a QObject, so it is driven through properties and
            // invokable methods. The selection goes in before accept(), as the flow takes its
            // answer from the accepted dialog.
            dialog->setProperty("selectedFolder", QUrl::fromLocalFile(folder.path()));
            QMetaObject::invokeMethod(dialog, "accept");
        } else {
            QMetaObject::invokeMethod(dialog, "reject");
        }
        QTRY_VERIFY_WITH_TIMEOUT(done, scaledMs(5000));
        if (accept)
            QCOMPARE(QDir(chosen.value_or(QString())), QDir(folder.path()));
        else
            QVERIFY(!chosen.has_value());
        // Once answered, the picker no longer reports an open dialog.
        QVERIFY(!picker.openDialog());
    }

    // A column of 20 focusable rows, 100 px each, in a 300 px high scroll view that is itself
    // a row of a horizontal one; the focus moves to `row` with the view scrolled to `startY`.
    void focusScrollsItsItemIntoView_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<qreal>("startY");
        QTest::addColumn<bool>("byMouse");
        QTest::addColumn<qreal>("expectedY");
        // Row n covers n * 100 to n * 100 + 100, and `room` is the margin kept beside the focused
        // row. Row 12 ends at 1300, so its bottom plus the margin meets the lower edge of the 300
        // px view at contentY 1300 + room - 300. Row 3 begins at 300, so coming from below the
        // view stops at 300 - room.
        const qreal room = design::spacingXl;
        // clang-format off
        QTest::newRow("below the fold: its bottom comes up, with room")
            << 12 << 0.0 << false << 1300 + room - 300;
        QTest::newRow("above: its top comes down, with room") << 3 << 1200.0 << false << 300 - room;
        QTest::newRow("already shown: nothing moves") << 1 << 0.0 << false << 0.0;
        // Row 19 ends at 2000, where the content ends too. With the margin the target would be
        // 1700 + room, which is held at the largest scroll position, 2000 - 300 = 1700.
        QTest::newRow("the last row: no further than the end") << 19 << 0.0 << false << 2000.0 - 300;
        // The top of row 0 less the margin would be negative, so the position is held at 0.
        QTest::newRow("the first row: no further than the start") << 0 << 500.0 << false << 0.0;
        // The same row and start as the first case; only the reason for the focus change differs,
        // and that alone must keep both views still.
        QTest::newRow("a mouse press: nothing moves under the pointer") << 12 << 0.0 << true << 0.0;
        // clang-format on
    }
    void focusScrollsItsItemIntoView() {
        QFETCH(int, row);
        QFETCH(qreal, startY);
        QFETCH(bool, byMouse);
        QFETCH(qreal, expectedY);
        QQuickView view;
        // The scene's root sets no size of its own. This makes the outer Flickable 400 by 300, the
        // viewport the expected positions are worked out from.
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(400, 300);
        // QQuickView takes its scene from a file only.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile scene(dir.filePath(QStringLiteral("Scrolling.qml")));
        QVERIFY(scene.open(QIODevice::WriteOnly));
        scene.write(QByteArrayLiteral(R"(import QtQuick
Flickable {
    objectName: "outer"
    contentWidth: 1400
    Flickable {
        objectName: "inner"
        x: 900
        width: 400
        height: 300
        contentHeight: 2000
        Column {
            Repeater {
                model: 20
                delegate: Rectangle {
                    required property int index
                    objectName: "row" + index
                    width: 300
                    height: 100
                    activeFocusOnTab: true
                }
            }
        }
    }
}
)"));
        scene.close();
        view.setSource(QUrl::fromLocalFile(scene.fileName()));
        QCOMPARE(view.status(), QQuickView::Ready);
        // Set as a child after construction, as QML does: it follows its window from then on.
        FocusScrollIntoView guard;
        // Only the item tree takes the guard in. It remains a local of this test, declared after
        // the view and so destroyed before it.
        guard.setParentItem(view.contentItem());
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view, scaledMs(20000)));
        // Delegates are children in the item tree only, so the search walks that tree.
        std::function<QQuickItem*(QQuickItem*, const QString&)> find = [&](QQuickItem* item,
                                                                           const QString& name) {
            if (item->objectName() == name)
                return item;
            // Depth first, by way of the std::function the lambda captures by reference, since a
            // lambda has no name of its own to call itself by.
            for (QQuickItem* child : item->childItems())
                if (QQuickItem* found = find(child, name))
                    return found;
            // The cast keeps every return of the same type. A bare nullptr would have the type
            // std::nullptr_t, and the lambda's return type could not be deduced.
            return static_cast<QQuickItem*>(nullptr);
        };
        QQuickItem* inner = find(view.rootObject(), QStringLiteral("inner"));
        QQuickItem* target = find(view.rootObject(), QStringLiteral("row%1").arg(row));
        QVERIFY(inner && target);
        // Set before the focus moves, so that the guard finds the view already scrolled to the
        // row's starting position.
        inner->setProperty("contentY", startY);
        if (byMouse) {
            // The button stays down while the focus moves and the events run, as with a real
            // press. The focus is given by hand because a plain Rectangle does not take it on a
            // click.
            QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(10, 10));
            target->forceActiveFocus(Qt::MouseFocusReason);
            QCoreApplication::processEvents();
            QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(10, 10));
        } else {
            target->forceActiveFocus(Qt::TabFocusReason);
        }
        QCOMPARE(view.activeFocusItem(), target);
        // The scroll follows once the turn of the event loop that moved the focus is over.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCOMPARE(inner->property("contentY").toReal(), expectedY);
        // The outer view brings the inner one, and so the row, into sight as well.
        QCOMPARE(view.rootObject()->property("contentX").toReal(),
                 byMouse ? 0.0 : 1200 + design::spacingXl - 400);
    }

    void messageBarShowsOneMessageAtATime() {
        MessageBarHost bars(nullptr);
        bars.show("first", 60ms);
        // A second message neither replaces nor shortens the first. It is queued, and waiting()
        // counts only what is queued and not the message on show, hence 1.
        bars.show("second", 60ms);
        QCOMPARE(bars.text(), QStringLiteral("first"));
        QCOMPARE(bars.waiting(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(bars.text(), QStringLiteral("second"), scaledMs(2000));
        QVERIFY(bars.isShowing());
        // With the queue empty by now, hiding the current message leaves the bar with nothing to
        // show.
        bars.hideCurrent();
        QVERIFY(!bars.isShowing());
    }

    void paletteFollowsTheRecordedBrightness() {
        QCOMPARE(AppColorPalette::light().background, QColor("#F2F1ED"));
        QCOMPARE(AppColorPalette::light().surfaceMuted, QColor("#E7E5E0"));
        QCOMPARE(AppColorPalette::light().border, QColor("#E4E1DA"));
        QCOMPARE(AppColorPalette::darkPalette().surfaceMuted, QColor("#2A3038"));
        QCOMPARE(AppColorPalette::darkPalette().border, QColor("#2E343C"));
        QCOMPARE(AppColorPalette::darkPalette().info, QColor("#60A5FA"));
        QCOMPARE(AppColorPalette::light().onPrimary, QColor("#FFFFFF"));

        // Before anything is recorded the system appearance decides, afterwards the theme.
        AppColors fresh(nullptr);
        AppColors* colors = &fresh;
        qputenv(Theme::appearanceVariable, "dark");
        // The variable is set first and then refresh() called, so that the theme takes up the new
        // appearance.
        Theme::instance()->refresh();
        QVERIFY(colors->isDark());
        // The variable still says dark here, so isDark() turning false shows that the recorded
        // brightness now outranks the system.
        colors->syncBrightness(false);
        QVERIFY(!colors->isDark());
        QCOMPARE(colors->background(), QColor("#F2F1ED"));
        // of() gives the palette for the brightness asked for and leaves the recorded one alone;
        // background() just above still answers with the light one.
        QCOMPARE(colors->of(true).background, QColor("#15181D"));
        qputenv(Theme::appearanceVariable, "light");
        Theme::instance()->refresh();
        // The same precedence the other way round: the system now says light, yet the recorded
        // dark palette is the one in use.
        colors->syncBrightness(true);
        QCOMPARE(colors->current().primary, QColor("#60A5FA"));
    }

    // An empty expected address means refused. An https address passes whatever its host, while
    // plain http passes only when the backend itself uses http and has the same host and port.
    // Bundled pictures are named by their "assets/" path and come back as qrc addresses.
    void mediaLoadsOnlyFromSafePlaces_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("expected");
        const QString https = "https://api.wendmark.com", local = "http://127.0.0.1:47805";
        // clang-format off
        QTest::newRow("https") << "https://cdn.example.test/logo.png" << https
                               << "https://cdn.example.test/logo.png";
        QTest::newRow("http from an https backend") << "http://cdn.example.test/logo.png" << https << "";
        QTest::newRow("http from an http backend")
            << "http://127.0.0.1:47805/logo.png" << local << "http://127.0.0.1:47805/logo.png";
        QTest::newRow("http from another host of an http backend")
            << "http://cdn.example.test/logo.png" << local << "";
        // The host matches and only the port differs, which is enough to refuse it.
        QTest::newRow("http from another port of an http backend")
            << "http://127.0.0.1:8080/logo.png" << local << "";
        QTest::newRow("file") << "file:///etc/passwd" << local << "";
        QTest::newRow("file with a host") << "file://localhost/etc/passwd" << https << "";
        // Schemes are matched without regard to letter case, so capitals make no difference to the
        // outcome.
        QTest::newRow("file in capitals") << "FILE:///etc/passwd" << local << "";
        // Resources are reached through "assets/" paths alone. A qrc address given outright is
        // refused, even one that names a bundled file.
        QTest::newRow("qrc") << "qrc:/Zevurar/Main.qml" << https << "";
        QTest::newRow("qrc with a host") << "qrc://Zevurar/assets/branding/x.svg" << https << "";
        QTest::newRow("other scheme") << "ftp://cdn.example.test/logo.png" << https << "";
        QTest::newRow("data") << "data:image/png;base64,AAAA" << https << "";
        QTest::newRow("relative path") << "media/logo.png" << https << "";
        QTest::newRow("absolute path") << "/etc/passwd" << https << "";
        QTest::newRow("scheme-relative") << "//cdn.example.test/logo.png" << https << "";
        QTest::newRow("asset") << "assets/branding/wendmark_lockup_on_light.svg" << https
                               << "qrc:/Zevurar/assets/branding/wendmark_lockup_on_light.svg";
        QTest::newRow("asset climbing out") << "assets/../Main.qml" << https << "";
        // %2e is an encoded dot, so this is the same climb as in the row above and has to be
        // caught in its encoded form too.
        QTest::newRow("asset climbing out encoded") << "assets/%2e%2e/Main.qml" << https << "";
        QTest::newRow("asset with a query") << "assets/branding/x.svg?../../Main.qml" << https << "";
        QTest::newRow("blank") << "  " << https << "";
        // clang-format on
    }
    void mediaLoadsOnlyFromSafePlaces() {
        QFETCH(QString, url);
        QFETCH(QString, backend);
        QFETCH(QString, expected);
        QCOMPARE(safeMediaSource(url, QUrl(backend)).toString(), expected);
    }

    // What the backend gives is made absolute against it first, then gated alike.
    void backendPicturesPassTheSameGate_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("expected");
        // clang-format off
        QTest::newRow("path on an https backend") << "/media/a.png" << "https://api.wendmark.com/"
                                                  << "https://api.wendmark.com/media/a.png";
        // Neither the path nor the backend brings a slash of its own, so the joining has to put
        // one between them.
        QTest::newRow("path on an http backend") << "media/a.png" << "http://127.0.0.1:47805"
                                                 << "http://127.0.0.1:47805/media/a.png";
        QTest::newRow("file") << "file:///etc/passwd" << "http://127.0.0.1:47805" << "";
        // An address that is already absolute is left as it is by the first step and then refused,
        // because its host is not the backend's.
        QTest::newRow("http elsewhere") << "http://cdn.example.test/a.png" << "http://127.0.0.1:47805" << "";
        QTest::newRow("no backend") << "/media/a.png" << "" << "";
        // A null QString stands for no value at all; the test turns it into std::nullopt, as a
        // plain column cannot carry an optional.
        QTest::newRow("none") << QString() << "https://api.wendmark.com" << "";
        // clang-format on
    }
    void backendPicturesPassTheSameGate() {
        QFETCH(QString, url);
        QFETCH(QString, backend);
        QFETCH(QString, expected);
        const std::optional<QString> given = url.isNull() ? std::nullopt : std::optional<QString>(url);
        QCOMPARE(backendMediaSource(given, backend).toString(), expected);
    }

    void versionDialogProgress_data() {
        // The state travels as an int, a type Qt Test can store without further registration, and
        // is cast back to AppUpdateState in the test.
        QTest::addColumn<int>("state");
        QTest::addColumn<qint64>("received");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<QString>("message");
        QTest::addColumn<double>("progress");
        QTest::addColumn<bool>("installing");
        QTest::addColumn<QString>("label");
        // clang-format off
        QTest::newRow("downloading") << int(AppUpdateState::downloading) << 25LL << 100LL << "" << 0.25
                                     << true << "Downloading update…";
        // With a total of 0 there is nothing to divide by, so the progress is -1, the value for
        // "not known".
        QTest::newRow("size unknown")
            << int(AppUpdateState::downloading) << 25LL << 0LL << "" << -1.0 << true << "Downloading update…";
        // 250 of 100 bytes would be 2.5; the progress stops at 1.
        QTest::newRow("beyond total") << int(AppUpdateState::downloading) << 250LL << 100LL << "" << 1.0
                                      << true << "Downloading update…";
        QTest::newRow("verifying") << int(AppUpdateState::verifying) << 0LL << 0LL << "" << -1.0 << true
                                   << "Verifying download…";
        QTest::newRow("installing") << int(AppUpdateState::installing) << 0LL << 0LL << "" << -1.0 << true
                                    << "Starting installer. The app will close shortly…";
        // The message text decides which failure label appears: "cancelled" has one of its own,
        // while another such as "checksum" gets the general advice to download by hand.
        QTest::newRow("cancelled") << int(AppUpdateState::failed) << 0LL << 0LL << "cancelled" << -1.0
                                   << false << "Update was cancelled.";
        QTest::newRow("failed") << int(AppUpdateState::failed) << 0LL << 0LL << "checksum" << -1.0 << false
                                << "Update could not be installed. Please use the manual download.";
        // clang-format on
    }
    void versionDialogProgress() {
        QFETCH(int, state);
        QFETCH(qint64, received);
        QFETCH(qint64, total);
        QFETCH(QString, message);
        QFETCH(double, progress);
        QFETCH(bool, installing);
        QFETCH(QString, label);
        Shell s;
        // Empty until startUpdateInstall() calls the factory below, so the push further down must
        // come after that call.
        std::shared_ptr<AppUpdateSession> session;
        VersionCheckResultDialogController dialog(
            resultWithInstaller(),
            [&](const RemoteAppUpdateAsset&) { return session = std::make_shared<AppUpdateSession>(); },
            s.opener, s.shell->messageBars());
        QVERIFY(!dialog.installStarted());
        dialog.startUpdateInstall();
        QVERIFY(dialog.isInstalling());
        QCOMPARE(dialog.progress(), -1.0);
        std::optional<QString> text;
        if (!message.isEmpty())
            text = message;
        session->push({AppUpdateState(state), received, total, text});
        // The pushed state may reach the dialog only on a later turn of the event loop, hence the
        // wait for both values together. qFuzzyCompare is no use against 0, but the rows expect
        // only 0.25, 1 and -1.
        QTRY_VERIFY_WITH_TIMEOUT(
            dialog.progressLabel() == label && qFuzzyCompare(dialog.progress(), progress), scaledMs(5000));
        QCOMPARE(dialog.isInstalling(), installing);
    }

    void versionDialogRetriesWithANewSessionAndCancelsOnClose() {
        Shell s;
        QList<std::shared_ptr<AppUpdateSession>> sessions;
        // Made with new so that the test can choose the moment it is destroyed; the deletion below
        // is itself under test.
        auto* dialog = new VersionCheckResultDialogController(
            resultWithInstaller(),
            [&](const RemoteAppUpdateAsset&) {
                sessions.append(std::make_shared<AppUpdateSession>());
                return sessions.last();
            },
            s.opener, s.shell->messageBars());
        dialog->startUpdateInstall();
        dialog->startUpdateInstall(); // ignored while installing
        QCOMPARE(sessions.size(), 1);
        // A failure ends the run and makes startUpdateInstall() work again, this time with a
        // second session from the factory.
        sessions[0]->push({AppUpdateState::failed, 0, 0, QStringLiteral("network")});
        QTRY_VERIFY_WITH_TIMEOUT(dialog->failed(), scaledMs(5000));
        dialog->startUpdateInstall();
        QCOMPARE(sessions.size(), 2);
        // A late event of the first run does not reach the dialog.
        sessions[0]->push({AppUpdateState::installing, 0, 0, std::nullopt});
        // 1 of 4 gives the 0.25 waited for below. It is pushed after the stale event, so both are
        // under way before the dialog is looked at.
        sessions[1]->push({AppUpdateState::downloading, 1, 4, std::nullopt});
        QTRY_COMPARE_WITH_TIMEOUT(dialog->progress(), 0.25, scaledMs(5000));
        // Gives the first session's late event every chance to arrive before the label is read;
        // had the dialog still listened, it would show the installer text.
        drainEvents();
        QCOMPARE(dialog->progressLabel(), QStringLiteral("Downloading update…"));
        delete dialog;
        // Closing the dialog during a download asks the running session to stop. A request is all
        // the dialog can make; the session itself lives on in the list.
        QVERIFY(sessions[1]->isCancelRequested());
        // Neither the failure nor the retry sends the user to the browser on its own.
        QVERIFY(s.opener.opened.isEmpty());
    }

    void versionDialogWithoutInstallerOpensTheDownloadPage() {
        Shell s;
        int installs = 0;
        VersionCheckResultDialogController dialog(
            {"1.0.0", "1.1.0", true, std::nullopt},
            [&](const RemoteAppUpdateAsset&) {
                ++installs;
                return std::make_shared<AppUpdateSession>();
            },
            s.opener, s.shell->messageBars());
        QCOMPARE(dialog.installLabel(), QStringLiteral("Download"));
        dialog.startUpdateInstall();
        dialog.openDownloadPage();
        QCOMPARE(installs, 0);
        // One opening comes from startUpdateInstall(), which falls back to the page when there is
        // no asset, and one from openDownloadPage().
        QCOMPARE(s.opener.opened.size(), 2);
        // The language segment follows the "en" set in initTestCase.
        QCOMPARE(s.opener.opened[0].path(), QStringLiteral("/en/downloads/"));
        QVERIFY(!s.shell->messageBars().isShowing());
        // From here on the opener reports failure. Only then does the dialog put up a message; the
        // two successful openings above left the bar empty.
        s.opener.result = false;
        dialog.openDownloadPage();
        QCOMPARE(s.shell->messageBars().text(), QStringLiteral("Download page could not be opened"));
    }
};

// Supplies main() with the application object that the windows and event loops above need. The moc
// output is included below because the Q_OBJECT class is defined in a .cpp file and not in a
// header.
QTEST_MAIN(UiShellTest)
#include "test_ui_shell.moc"
