// The pictures that screens are compared by: taken once the window has come to rest, whatever
// kind of motion was under way, and the same on every run.
#include "support/screen_harness.h"
#include "support/test_time.h"

#include <QQuickView>
#include <QTemporaryDir>
#include <QtTest>

using namespace std::chrono_literals;

namespace {

// A red square that `shown` brings in over a white ground; `motion` is how it comes in.
QByteArray scene(const QByteArray& motion) {
    return R"(import QtQuick
Rectangle {
    id: root
    property bool shown: false
    width: 80; height: 80; color: "white"
    Rectangle { id: box; anchors.fill: parent; color: "red"; opacity: 0 }
)" + motion +
           "\n}\n";
}

class StillPictureTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    std::unique_ptr<QQuickView> show(const QByteArray& qml) {
        const QString path = m_dir.filePath(QStringLiteral("Scene%1.qml").arg(++m_scenes));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(qml) != qml.size())
            return nullptr;
        file.close();
        auto view = std::make_unique<QQuickView>();
        view->setSource(QUrl::fromLocalFile(path));
        if (view->status() != QQuickView::Ready)
            return nullptr;
        view->show();
        if (!QTest::qWaitForWindowExposed(view.get(), scaledMs(20000)))
            return nullptr;
        return view;
    }

    int m_scenes = 0;

private Q_SLOTS:
    // A pause at the start of each motion leaves two frames in a row equal while it is still
    // under way: only knowing what moves tells it from rest.
    void waitsForEveryKindOfMotion_data() {
        QTest::addColumn<QByteArray>("motion");
        QTest::newRow("behaviour") << QByteArray(R"(
    Rectangle {
        anchors.fill: parent; color: "red"; opacity: root.shown ? 1 : 0
        Behavior on opacity {
            SequentialAnimation { PauseAnimation { duration: 300 } NumberAnimation { duration: 100 } }
        }
    })");
        QTest::newRow("transition") << QByteArray(R"(
    states: State { name: "in"; when: root.shown; PropertyChanges { box.opacity: 1 } }
    transitions: Transition {
        SequentialAnimation {
            PauseAnimation { duration: 300 }
            NumberAnimation { target: box; property: "opacity"; duration: 100 }
        }
    })");
        QTest::newRow("animation") << QByteArray(R"(
    onShownChanged: fadeIn.start()
    SequentialAnimation {
        id: fadeIn
        PauseAnimation { duration: 300 }
        NumberAnimation { target: box; property: "opacity"; to: 1; duration: 100 }
    })");
        // A fade that ends at full opacity leaves no shade of its last frame behind.
        QTest::newRow("fade") << QByteArray(R"(
    onShownChanged: fadeIn.start()
    NumberAnimation {
        id: fadeIn; target: box; property: "opacity"; to: 1; duration: 300; easing.type: Easing.OutCubic
    })");
    }
    void waitsForEveryKindOfMotion() {
        QFETCH(QByteArray, motion);
        std::unique_ptr<QQuickView> view = show(scene(motion));
        QVERIFY(view);
        view->rootObject()->setProperty("shown", true);
        const QImage picture = stillPicture(*view);
        QVERIFY(!picture.isNull());
        QCOMPARE(picture.pixelColor(40, 40), QColor(Qt::red));
    }

    // Spinners turn for ever: every picture shows them at their first frame.
    void endlessAnimationsAreShownAtTheirFirstFrame() {
        std::unique_ptr<QQuickView> view = show(scene(R"(
    Rectangle {
        width: 60; height: 8; anchors.centerIn: parent; color: "blue"
        RotationAnimator on rotation { from: 0; to: 360; duration: 700; loops: Animation.Infinite }
    }
    Rectangle {
        width: 8; height: 8; color: "green"
        NumberAnimation on x { from: 0; to: 70; duration: 500; loops: Animation.Infinite }
    })"));
        QVERIFY(view);
        const QImage first = stillPicture(*view);
        QTest::qWait(170);
        const QImage second = stillPicture(*view);
        QVERIFY(!first.isNull());
        QVERIFY(first == second);
    }

    // A window that never rests gives no picture, and says what kept changing.
    void aWindowThatNeverRestsGivesNoPicture() {
        std::unique_ptr<QQuickView> view = show(scene(R"(
    Timer {
        property int ticks: 0
        interval: 10; repeat: true; running: true
        onTriggered: { ticks += 1; box.opacity = 1; box.color = Qt.hsla(ticks % 97 / 97, 1, 0.5, 1) }
    })"));
        QVERIFY(view);
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("did not come to rest.*picture")));
        QVERIFY(stillPicture(*view, 300ms).isNull());
    }
};

} // namespace

QTEST_MAIN(StillPictureTest)
#include "test_still_picture.moc"
