// The typed row lists QML reads: roles come from the row's properties, and a new list changes
// only the rows that changed, so views keep the delegates of the rows that stay.
#include "shell/row_list_model.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

namespace {

struct Row {
    Q_GADGET
    Q_PROPERTY(QString key MEMBER key)
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(int done MEMBER done)

public:
    QString key;
    QString label;
    int done = 0;

    bool operator==(const Row&) const = default;
};

// "a:x" is the row with key a and label x.
QList<Row> rows(const QString& spec) {
    QList<Row> result;
    for (const QString& part : spec.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList pieces = part.split(QLatin1Char(':'));
        result.append({pieces.value(0), pieces.value(1), 0});
    }
    return result;
}

QString keysOf(const QAbstractItemModel& model) {
    QStringList keys;
    for (int row = 0; row < model.rowCount(); ++row)
        keys.append(model.index(row, 0).data(Qt::UserRole + 1).toString() + QLatin1Char(':') +
                    model.index(row, 0).data(Qt::UserRole + 2).toString());
    return keys.join(QLatin1Char(' '));
}

// Every signal the model sent for one change, in order: "changed 2", "inserted 1-1",
// "removed 0-0", "reset".
struct Journal {
    QStringList entries;

    explicit Journal(QAbstractItemModel& model) {
        QObject::connect(&model, &QAbstractItemModel::dataChanged, &model,
                         [this](const QModelIndex& from, const QModelIndex& to) {
                             entries.append(
                                 from.row() == to.row()
                                     ? QStringLiteral("changed %1").arg(from.row())
                                     : QStringLiteral("changed %1-%2").arg(from.row()).arg(to.row()));
                         });
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, &model,
                         [this](const QModelIndex&, int first, int last) {
                             entries.append(QStringLiteral("inserted %1-%2").arg(first).arg(last));
                         });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, &model,
                         [this](const QModelIndex&, int first, int last) {
                             entries.append(QStringLiteral("removed %1-%2").arg(first).arg(last));
                         });
        QObject::connect(&model, &QAbstractItemModel::modelReset, &model,
                         [this] { entries.append(QStringLiteral("reset")); });
    }
};

} // namespace

class RowListModelTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void rolesAreTheRowsProperties() {
        GadgetListModel<Row> model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setRows({{QStringLiteral("a"), QStringLiteral("A"), 3}});
        const QHash<int, QByteArray> roles = model.roleNames();
        QCOMPARE(roles.value(Qt::UserRole + 1), QByteArray("key"));
        QCOMPARE(roles.value(Qt::UserRole + 2), QByteArray("label"));
        QCOMPARE(roles.value(Qt::UserRole + 3), QByteArray("done"));
        QCOMPARE(GadgetListModel<Row>::roleOf("done"), Qt::UserRole + 3);
        QCOMPARE(model.index(0, 0).data(Qt::UserRole + 3).toInt(), 3);
        QVERIFY(!model.index(0, 0).data(Qt::DisplayRole).isValid());
        QVERIFY(!model.index(0, 0).data(Qt::UserRole + 4).isValid());
    }

    void changesOnlyWhatChanged_data() {
        QTest::addColumn<bool>("keyed");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QStringList>("expected");

        // clang-format off
        QTest::newRow("same list") << true << "a:1 b:1" << "a:1 b:1" << QStringList{};
        QTest::newRow("one row changes") << true << "a:1 b:1 c:1"
                                         << "a:1 b:2 c:1" << QStringList{"changed 1"};
        QTest::newRow("two rows change") << true << "a:1 b:1 c:1"
                                         << "a:2 b:1 c:2" << QStringList{"changed 0", "changed 2"};
        QTest::newRow("row added in the middle") << true << "a:1 c:1"
                                                 << "a:1 b:1 c:1" << QStringList{"inserted 1-1"};
        QTest::newRow("row removed in the middle") << true << "a:1 b:1 c:1"
                                                   << "a:1 c:1" << QStringList{"removed 1-1"};
        QTest::newRow("removed, added and changed")
            << true << "a:1 b:1 c:1"
            << "b:2 c:1 d:1" << QStringList{"removed 0-0", "changed 0", "inserted 2-2"};
        QTest::newRow("first rows") << true << "" << "a:1 b:1" << QStringList{"inserted 0-0", "inserted 1-1"};
        QTest::newRow("emptied") << true << "a:1 b:1" << "" << QStringList{"removed 1-1", "removed 0-0"};
        QTest::newRow("new order") << true << "a:1 b:1" << "b:1 a:1" << QStringList{"reset"};
        QTest::newRow("duplicate keys") << true << "a:1" << "a:1 a:2" << QStringList{"reset"};
        QTest::newRow("by position: one changes") << false << "a:1 b:1"
                                                  << "a:1 b:2" << QStringList{"changed 1"};
        QTest::newRow("by position: longer") << false << "a:1"
                                             << "a:1 b:1 c:1" << QStringList{"inserted 1-2"};
        QTest::newRow("by position: shorter") << false << "a:1 b:1 c:1"
                                              << "a:2" << QStringList{"removed 1-2", "changed 0"};
        // clang-format on
    }
    void changesOnlyWhatChanged() {
        QFETCH(bool, keyed);
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(QStringList, expected);

        GadgetListModel<Row>::Key key;
        if (keyed)
            key = [](const Row& row) { return row.key; };
        GadgetListModel<Row> model(nullptr, key);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setRows(rows(before));
        QSignalSpy counts(&model, &RowListModel::countChanged);
        Journal journal(model);

        model.setRows(rows(after));

        QCOMPARE(journal.entries, expected);
        QCOMPARE(keysOf(model), rows(after).isEmpty() ? QString() : after);
        QCOMPARE(model.count(), int(rows(after).size()));
        QCOMPARE(counts.size(), rows(before).size() == rows(after).size() ? 0 : 1);
    }
};

QTEST_GUILESS_MAIN(RowListModelTest)
#include "test_row_list_model.moc"
