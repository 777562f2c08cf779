#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QMetaProperty>
#include <QSet>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <algorithm>
#include <functional>

// What QML sees of every typed row list: the rows as roles, and their number.
class RowListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A controller provides its rows")
    Q_PROPERTY(int count READ count NOTIFY countChanged FINAL)

public:
    using QAbstractListModel::QAbstractListModel;

    int count() const { return rowCount(); }

Q_SIGNALS:
    void countChanged();
};

// A list model over a Q_GADGET row type: one role per property of the row, named after it, in
// declaration order from Qt::UserRole + 1. `setRows` changes only what changed, so a view keeps
// the delegates of rows that stay: rows with a key are matched by key (removed, inserted and
// changed one by one, a new order resets the model); rows without one are compared by position
// (changed in place, added or removed at the end).
template <typename Row> class GadgetListModel : public RowListModel {
public:
    using Key = std::function<QString(const Row&)>;

    explicit GadgetListModel(QObject* parent = nullptr, Key key = {})
        : RowListModel(parent), m_key(std::move(key)) {}

    static int roleOf(const char* property) {
        const int index = Row::staticMetaObject.indexOfProperty(property);
        return index < 0 ? -1 : Qt::UserRole + 1 + index;
    }

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
            return {};
        const int property = role - Qt::UserRole - 1;
        if (property < 0 || property >= Row::staticMetaObject.propertyCount())
            return {};
        return Row::staticMetaObject.property(property).readOnGadget(&m_rows.at(index.row()));
    }

    QHash<int, QByteArray> roleNames() const override {
        QHash<int, QByteArray> names;
        for (int i = 0; i < Row::staticMetaObject.propertyCount(); ++i)
            names.insert(Qt::UserRole + 1 + i, Row::staticMetaObject.property(i).name());
        return names;
    }

    const QList<Row>& rows() const { return m_rows; }
    const Row& at(int row) const { return m_rows.at(row); }

    void setRows(QList<Row> rows) {
        const int before = static_cast<int>(m_rows.size());
        if (m_key)
            applyKeyed(std::move(rows));
        else
            applyByPosition(std::move(rows));
        if (static_cast<int>(m_rows.size()) != before)
            Q_EMIT countChanged();
    }

private:
    void replaceAt(int row, const Row& value) {
        if (m_rows.at(row) == value)
            return;
        m_rows[row] = value;
        Q_EMIT dataChanged(index(row), index(row));
    }

    void applyByPosition(QList<Row> rows) {
        const int oldCount = static_cast<int>(m_rows.size());
        const int newCount = static_cast<int>(rows.size());
        if (newCount < oldCount) {
            beginRemoveRows({}, newCount, oldCount - 1);
            m_rows.resize(newCount);
            endRemoveRows();
        }
        for (int row = 0; row < std::min(oldCount, newCount); ++row)
            replaceAt(row, rows.at(row));
        if (newCount > oldCount) {
            beginInsertRows({}, oldCount, newCount - 1);
            m_rows.append(rows.mid(oldCount));
            endInsertRows();
        }
    }

    void applyKeyed(QList<Row> rows) {
        QSet<QString> wanted;
        for (const Row& row : rows)
            wanted.insert(m_key(row));
        for (int row = static_cast<int>(m_rows.size()) - 1; row >= 0; --row) {
            if (wanted.contains(m_key(m_rows.at(row))))
                continue;
            beginRemoveRows({}, row, row);
            m_rows.removeAt(row);
            endRemoveRows();
        }
        // The rows that stay must keep their order; anything else is a new list.
        QSet<QString> kept;
        for (const Row& row : m_rows)
            kept.insert(m_key(row));
        QList<QString> keptOrder;
        for (const Row& row : rows) {
            if (kept.contains(m_key(row)))
                keptOrder.append(m_key(row));
        }
        bool sameOrder = keptOrder.size() == m_rows.size();
        for (int i = 0; sameOrder && i < keptOrder.size(); ++i)
            sameOrder = keptOrder.at(i) == m_key(m_rows.at(i));
        if (!sameOrder) {
            beginResetModel();
            m_rows = std::move(rows);
            endResetModel();
            return;
        }
        for (int row = 0; row < rows.size(); ++row) {
            if (row < m_rows.size() && m_key(m_rows.at(row)) == m_key(rows.at(row))) {
                replaceAt(row, rows.at(row));
                continue;
            }
            beginInsertRows({}, row, row);
            m_rows.insert(row, rows.at(row));
            endInsertRows();
        }
    }

    Key m_key;
    QList<Row> m_rows;
};
