#include "core/fk_logger.h"
#include "shell/platform_notifications.h"
#include "shell/platform_toast_controller.h"
#include "support/async_test.h"
#include "support/fake_programs.h"
#include "support/temp_home.h"
#include "system/process_runner.h"
#include "utils/apple_script.h"

#include <QAccessible>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QtTest>

using namespace std::chrono_literals;

namespace {
std::shared_ptr<PlatformToast> toast(const QString& message, QStringList* events = nullptr,
                                     std::chrono::milliseconds duration = 10s) {
    return PlatformToast::make(
        QStringLiteral("Title"), message,
        [events, message] {
            if (events)
                events->append("open " + message);
        },
        [events, message] {
            if (events)
                events->append("closed " + message);
        },
        duration);
}

QStringList messages(const PlatformToastController& controller) {
    QStringList result;
    for (const auto& t : controller.toasts())
        result.append(t->message());
    return result;
}

// Delegates of a Repeater are visual children, not QObject children.
QList<QQuickItem*> itemsNamed(QQuickItem* root, const QString& name) {
    QList<QQuickItem*> found;
    for (auto* child : root->childItems()) {
        if (child->objectName() == name)
            found.append(child);
        found += itemsNamed(child, name);
    }
    return found;
}

struct LogCapture {
    QList<LogRecord> records;
    LogCapture() {
        FkLogger::setListener([this](const LogRecord& record) { records.append(record); });
    }
    ~LogCapture() { FkLogger::setListener({}); }
    int warnings() const {
        return static_cast<int>(std::count_if(records.cbegin(), records.cend(), [](const LogRecord& r) {
            return r.level == LogLevel::warning;
        }));
    }
};

// A macOS machine under a temporary root, with osascript as a fake program.
struct MacFixture {
    TempHome home;
    FakePrograms programs;
    ProcessRunner runner{programs.environment()};
    PlatformToastController controller{nullptr};
    HostInfo host;
    std::unique_ptr<PlatformNotifications> notifications;

    explicit MacFixture(bool inForeground = false, HostPlatform platform = HostPlatform::macos) {
        host.platform = platform;
        host.environment = home.environment();
        notifications = std::make_unique<PlatformNotifications>(
            &controller, &runner, host, home.paths(),
            PlatformNotifications::Limits{
                .toastDuration = 10s, .nativeDisplay = 100ms, .osascriptTimeout = 5s});
        notifications->setForegroundTest([inForeground] { return inForeground; });
    }
    QString osascript(const QString& body) {
        return programs.addAt(home.root() + "/usr/bin/osascript", body);
    }
};
// The toast layer alone in an 800×600 window, shown.
bool showToastLayer(QQuickView& view) {
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(800, 600);
    view.setInitialProperties({{"closeText", "Close"}});
    // The module's own components (the focus ring) come through its import, as in the app.
    view.engine()->addImportPath(QStringLiteral("qrc:/"));
    view.setSource(QUrl("qrc:/Zevurar/shell/PlatformToastLayer.qml"));
    if (view.status() != QQuickView::Ready)
        return false;
    view.show();
    return QTest::qWaitForWindowExposed(&view, scaledMs(20000));
}

} // namespace

class NotificationsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fifthToastPushesOutTheOldest() {
        PlatformToastController controller{nullptr};
        QStringList events;
        QSignalSpy changed(&controller, &PlatformToastController::changed);
        for (const char* name : {"a", "b", "c", "d"})
            controller.show(toast(name, &events));
        QCOMPARE(messages(controller), (QStringList{"d", "c", "b", "a"}));
        QVERIFY(events.isEmpty());

        controller.show(toast("e", &events));
        QCOMPARE(messages(controller), (QStringList{"e", "d", "c", "b"}));
        QCOMPARE(events, QStringList{"closed a"});
        QCOMPARE(changed.count(), 5);
        QCOMPARE(controller.rowCount(), 4);
        QCOMPARE(controller.data(controller.index(0), PlatformToastController::MessageRole).toString(),
                 QString("e"));
    }

    void idsAreUniqueAndCountUp() {
        const auto first = toast("a");
        const auto second = toast("b");
        QVERIFY(first->id().startsWith("toast-"));
        QCOMPARE(second->id().mid(6).toULongLong(), first->id().mid(6).toULongLong() + 1);
    }

    void dismissOpensOrCompletesOnce() {
        PlatformToastController controller{nullptr};
        QStringList events;
        const auto a = toast("a", &events);
        const auto b = toast("b", &events);
        controller.show(a);
        controller.show(b);
        QSignalSpy changed(&controller, &PlatformToastController::changed);

        controller.dismiss("toast-unknown");
        QCOMPARE(changed.count(), 0);

        controller.dismiss(a->id(), true);
        QCOMPARE(events, (QStringList{"open a", "closed a"}));
        controller.dismiss(b->id());
        QCOMPARE(events, (QStringList{"open a", "closed a", "closed b"}));
        QCOMPARE(changed.count(), 2);
        b->complete();
        b->open();
        QCOMPARE(events.count("closed b"), 1);
    }

    void dismissAllCompletesEveryToastInOrder() {
        PlatformToastController controller{nullptr};
        QSignalSpy changed(&controller, &PlatformToastController::changed);
        controller.dismissAll();
        QCOMPARE(changed.count(), 0);

        QStringList events;
        controller.show(toast("a", &events));
        controller.show(toast("b", &events));
        changed.clear();
        controller.dismissAll();
        QCOMPARE(changed.count(), 1);
        QCOMPARE(controller.count(), 0);
        QCOMPARE(events, (QStringList{"closed b", "closed a"}));
    }

    void throwingCallbackIsContained() {
        PlatformToastController controller{nullptr};
        LogCapture log;
        auto t = PlatformToast::make(
            "T", "m", [] { throw std::runtime_error("boom"); }, {}, 10s);
        controller.show(t);
        controller.dismiss(t->id(), true);
        QVERIFY(t->isCompleted());
        QCOMPARE(log.records.size(), 1);
        QCOMPARE(log.records[0].level, LogLevel::error);
    }

    void countdownEndsTheToast() {
        PlatformToastController controller{nullptr};
        QStringList events;
        controller.show(toast("a", &events, 60ms));
        QCOMPARE(controller.count(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(controller.count(), 0, scaledMs(2000));
        QCOMPARE(events, QStringList{"closed a"});
    }

    void hoverPausesTheCountdown() {
        PlatformToastController controller{nullptr};
        QStringList events;
        const auto t = toast("a", &events, 800ms);
        controller.show(t);
        spinFor(100ms);
        controller.pause(t->id());
        const qint64 left =
            controller.data(controller.index(0), PlatformToastController::RemainingMsRole).toLongLong();
        QVERIFY2(left > 0 && left <= 720, qPrintable(QString::number(left)));
        QVERIFY(controller.data(controller.index(0), PlatformToastController::PausedRole).toBool());

        spinFor(1000ms); // longer than the whole duration
        QCOMPARE(controller.count(), 1);
        QVERIFY(events.isEmpty());

        QElapsedTimer clock;
        clock.start();
        controller.resume(t->id());
        QVERIFY(!controller.data(controller.index(0), PlatformToastController::PausedRole).toBool());
        QTRY_COMPARE_WITH_TIMEOUT(controller.count(), 0, scaledMs(3000));
        // It ran out after what was left, not after a fresh full duration or at once. A coarse
        // timer, as Qt's are by default, may fire up to 5 % of its interval early.
        QVERIFY2(clock.elapsed() >= left * 95 / 100 - 20, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(events, QStringList{"closed a"});
    }

    void appleScriptQuoting_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("quoted");
        // clang-format off
        QTest::newRow("plain") << "Git" << "\"Git\"";
        QTest::newRow("double quote") << "say \"hi\"" << "\"say \\\"hi\\\"\"";
        QTest::newRow("backslash") << "C:\\tools" << "\"C:\\\\tools\"";
        QTest::newRow("backslash before quote") << "a\\\" & do shell script \"x"
                                                << "\"a\\\\\\\" & do shell script \\\"x\"";
        QTest::newRow("trailing backslash") << "end\\" << "\"end\\\\\"";
        QTest::newRow("empty") << "" << "\"\"";
        // clang-format on
    }
    void appleScriptQuoting() {
        QFETCH(QString, text);
        QFETCH(QString, quoted);
        QCOMPARE(appleScriptString(text), quoted);
    }

    void backgroundNotificationGoesThroughOsascript() {
        MacFixture f;
        f.osascript("exit 0");
        awaitTask(f.notifications->setupNative());
        QVERIFY(f.notifications->nativeEnabled());
        QStringList events;
        f.notifications->show(
            "Tool \"x\" \\ y", [&events] { events << "open"; },
            "Installed:", [&events] { events << "closed"; });
        QTRY_COMPARE_WITH_TIMEOUT(f.programs.calls("osascript").size(), 1, scaledMs(5000));
        QCOMPARE(
            f.programs.calls("osascript")[0].arguments,
            (QStringList{"-e", "display notification \"Tool \\\"x\\\" \\\\ y\" with title \"Installed:\""}));
        QTRY_COMPARE_WITH_TIMEOUT(events, QStringList{"closed"}, scaledMs(5000));
        QCOMPARE(f.controller.count(), 0);
    }

    void failedOsascriptFallsBackWithoutWarning() {
        MacFixture f;
        f.osascript("exit 1");
        awaitTask(f.notifications->setupNative());
        LogCapture log;
        f.notifications->show("m", {}, "t");
        QTRY_COMPARE_WITH_TIMEOUT(f.controller.count(), 1, scaledMs(5000));
        QCOMPARE(log.warnings(), 0);
    }

    void missingOsascriptWarnsOnce() {
        MacFixture f; // no osascript under the root
        awaitTask(f.notifications->setupNative());
        LogCapture log;
        f.notifications->show("first", {}, "t");
        QTRY_COMPARE_WITH_TIMEOUT(f.controller.count(), 1, scaledMs(5000));
        f.notifications->show("second", {}, "t");
        QTRY_COMPARE_WITH_TIMEOUT(f.controller.count(), 2, scaledMs(5000));
        QCOMPARE(log.warnings(), 1);
        QVERIFY(
            log.records[0].message.startsWith("[notifications] Native Benachrichtigung fehlgeschlagen: "));
    }

    void dismissalWhileOsascriptRunsKeepsItOutOfTheApp() {
        MacFixture f;
        const QString ended = f.home.tempDir() + "/osascript-ended";
        f.osascript("sleep 0.3; : > '" + ended + "'; exit 1");
        awaitTask(f.notifications->setupNative());
        QStringList events;
        f.notifications->show("m", {}, "t", [&events] { events << "closed"; });
        QTRY_COMPARE_WITH_TIMEOUT(f.programs.calls("osascript").size(), 1, scaledMs(5000));
        f.notifications->dismissAll();
        QCOMPARE(events, QStringList{"closed"});
        // Its failure arrives after the dismissal, however long a loaded machine takes to get
        // there; then the app has a moment to (wrongly) show the fallback.
        QVERIFY(waitFor([&] { return QFileInfo::exists(ended); }, 10000));
        spinFor(300ms);
        QCOMPARE(f.controller.count(), 0);
        QCOMPARE(events, QStringList{"closed"});
    }

    void foregroundAndLinuxStayInApp_data() {
        QTest::addColumn<bool>("inForeground");
        QTest::addColumn<bool>("linux");
        // clang-format off
        QTest::newRow("foreground") << true << false;
        QTest::newRow("linux") << false << true;
        // clang-format on
    }
    void foregroundAndLinuxStayInApp() {
        QFETCH(bool, inForeground);
        QFETCH(bool, linux);
        MacFixture f(inForeground, linux ? HostPlatform::linux : HostPlatform::macos);
        f.osascript("exit 0");
        awaitTask(f.notifications->setupNative());
        QCOMPARE(f.notifications->nativeEnabled(), !linux);
        f.notifications->show("m", {}, "t");
        QCOMPARE(f.controller.count(), 1);
        spinFor(100ms);
        QCOMPARE(f.programs.calls("osascript").size(), 0);
    }

    void cardShowsTextsAndPausesOnHover() {
        auto* controller = PlatformToastController::instance();
        controller->dismissAll();
        QStringList events;
        const auto first = toast("Docker Desktop", &events, 30s);
        controller->show(first);
        controller->show(toast("Git", &events, 30s));

        QQuickView view;
        QVERIFY(showToastLayer(view));

        auto* root = qobject_cast<QQuickItem*>(view.rootObject());
        QTRY_COMPARE_WITH_TIMEOUT(itemsNamed(root, "platform_toast_card").size(), 2, scaledMs(5000));
        auto cards = itemsNamed(root, "platform_toast_card");
        std::sort(cards.begin(), cards.end(), [](QQuickItem* a, QQuickItem* b) { return a->y() < b->y(); });
        QCOMPARE(cards[0]->property("message").toString(), QString("Git"));
        QCOMPARE(cards[1]->property("message").toString(), QString("Docker Desktop"));
        for (auto* card : cards) {
            QVERIFY(card->width() >= 220 && card->width() <= 320);
            const QPointF topRight = card->mapToScene(QPointF(card->width(), 0));
            QCOMPARE(qRound(topRight.x()), 800 - 16);
        }

        const QPointF centre = cards[1]->mapToScene(QPointF(cards[1]->width() / 3, cards[1]->height() / 2));
        QTest::mouseMove(&view, centre.toPoint());
        QTRY_VERIFY_WITH_TIMEOUT(
            controller->data(controller->index(1), PlatformToastController::PausedRole).toBool(),
            scaledMs(5000));
        QTest::mouseClick(&view, Qt::LeftButton, {}, centre.toPoint());
        QTRY_COMPARE_WITH_TIMEOUT(controller->count(), 1, scaledMs(5000));
        QCOMPARE(events, (QStringList{"open Docker Desktop", "closed Docker Desktop"}));

        const auto closeButtons = itemsNamed(cards[0], "platform_toast_close");
        QCOMPARE(closeButtons.size(), 1);
        auto* close = closeButtons[0];
        const QPointF closeCentre = close->mapToScene(QPointF(close->width() / 2, close->height() / 2));
        // The close button is part of the card: resting on it keeps the countdown stopped.
        const QPointF onCard = cards[0]->mapToScene(QPointF(cards[0]->width() / 3, cards[0]->height() / 2));
        QTest::mouseMove(&view, onCard.toPoint());
        QTRY_VERIFY_WITH_TIMEOUT(
            controller->data(controller->index(0), PlatformToastController::PausedRole).toBool(),
            scaledMs(5000));
        QTest::mouseMove(&view, closeCentre.toPoint());
        spinFor(100ms);
        QVERIFY(controller->data(controller->index(0), PlatformToastController::PausedRole).toBool());
        QTest::mouseClick(&view, Qt::LeftButton, {}, closeCentre.toPoint());
        QTRY_COMPARE_WITH_TIMEOUT(controller->count(), 0, scaledMs(5000));
        QCOMPARE(events.last(), QString("closed Git"));
        QVERIFY(!view.rootObject()->isVisible());
    }

    // A screen reader user opens what the toast tells about as a mouse user does by a click.
    void toastOpensThroughTheAccessibilityTree() {
        auto* controller = PlatformToastController::instance();
        controller->dismissAll();
        QStringList events;
        controller->show(toast("Homebrew", &events, 30s));

        QQuickView view;
        QVERIFY(showToastLayer(view));
        auto* root = qobject_cast<QQuickItem*>(view.rootObject());
        QTRY_COMPARE_WITH_TIMEOUT(itemsNamed(root, "platform_toast_area").size(), 1, scaledMs(5000));

        QAccessibleInterface* open =
            QAccessible::queryAccessibleInterface(itemsNamed(root, "platform_toast_area")[0]);
        QVERIFY(open && open->actionInterface());
        QCOMPARE(open->role(), QAccessible::Button);
        QCOMPARE(open->text(QAccessible::Name), QString("Title Homebrew"));
        // Its close button says which notification it closes, as several may be open.
        QCOMPARE(QAccessible::queryAccessibleInterface(itemsNamed(root, "platform_toast_close")[0])
                     ->text(QAccessible::Name),
                 QString("Close Title Homebrew"));
        open->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_COMPARE_WITH_TIMEOUT(controller->count(), 0, scaledMs(5000));
        QCOMPARE(events, (QStringList{"open Homebrew", "closed Homebrew"}));
    }
};

QTEST_MAIN(NotificationsTest)
#include "test_notifications.moc"
