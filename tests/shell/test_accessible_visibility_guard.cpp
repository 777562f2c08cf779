// The guard that keeps hidden items off the accessibility tree: items inside a section that
// hides and shows again, with some of them hidden on their own in the same turn.
#include "shell/accessible_visibility_guard.h"
#include "shell/quick_accessible_attached.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickView>
#include <QtTest>

namespace {

constexpr auto kTree = R"(
import QtQuick
Item {
    Item {
        objectName: "section"
        Item {
            objectName: "group"
            Accessible.role: Accessible.Grouping
            Accessible.name: "group"
            Item {
                objectName: "card"
                Accessible.role: Accessible.Button
                Accessible.name: "card"
            }
        }
        Item {
            objectName: "other"
            Accessible.role: Accessible.Button
            Accessible.name: "other"
        }
    }
}
)";

bool ignored(QQuickItem* root, const char* name) {
    auto* item = root->findChild<QQuickItem*>(QString::fromLatin1(name));
    return item && accessibleAttachedOf(item)->property("ignored").toBool();
}

} // namespace

class TestAccessibleVisibilityGuard : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void followsWhatIsShown_data();
    void followsWhatIsShown();
};

void TestAccessibleVisibilityGuard::followsWhatIsShown_data() {
    // Items hidden in one turn, then items shown in the next; the names that end up ignored.
    QTest::addColumn<QStringList>("hidden");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QStringList>("ignoredAfter");
    const QStringList all{QStringLiteral("group"), QStringLiteral("card"), QStringLiteral("other")};
    QTest::newRow("section hidden") << QStringList{QStringLiteral("section")} << QStringList{} << all;
    QTest::newRow("section hidden and shown")
        << QStringList{QStringLiteral("section")} << QStringList{QStringLiteral("section")} << QStringList{};
    QTest::newRow("a group inside hidden with it, section shown")
        << QStringList{QStringLiteral("group"), QStringLiteral("section")}
        << QStringList{QStringLiteral("section")}
        << QStringList{QStringLiteral("group"), QStringLiteral("card")};
    QTest::newRow("a group inside shown with it")
        << QStringList{QStringLiteral("group"), QStringLiteral("section")}
        << QStringList{QStringLiteral("section"), QStringLiteral("group")} << QStringList{};
    QTest::newRow("a group hidden alone") << QStringList{QStringLiteral("group")} << QStringList{}
                                          << QStringList{QStringLiteral("group"), QStringLiteral("card")};
}

void TestAccessibleVisibilityGuard::followsWhatIsShown() {
    QFETCH(QStringList, hidden);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, ignoredAfter);

    QQuickView view;
    QQmlComponent component(view.engine());
    component.setData(kTree, QUrl());
    std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem*>(component.create()));
    QVERIFY2(root, qPrintable(component.errorString()));
    root->setParentItem(view.contentItem());
    AccessibleVisibilityGuard guard;
    guard.setParentItem(view.contentItem());
    const auto item = [&](const QString& name) { return root->findChild<QQuickItem*>(name); };
    const auto settled = [&](const QStringList& expected) {
        for (const char* name : {"group", "card", "other"})
            if (ignored(root.get(), name) != expected.contains(QString::fromLatin1(name)))
                return false;
        return true;
    };
    QTRY_VERIFY_WITH_TIMEOUT(settled({}), 5000);

    for (const QString& name : std::as_const(hidden))
        item(name)->setVisible(false);
    if (!shown.isEmpty()) {
        QTRY_VERIFY_WITH_TIMEOUT(ignored(root.get(), "other") || !hidden.contains(QStringLiteral("section")),
                                 5000);
        for (const QString& name : std::as_const(shown))
            item(name)->setVisible(true);
    }
    QTRY_VERIFY_WITH_TIMEOUT(settled(ignoredAfter), 5000);
}

QTEST_MAIN(TestAccessibleVisibilityGuard)
#include "test_accessible_visibility_guard.moc"
