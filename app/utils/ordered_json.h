#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <memory>
#include <optional>

// A JSON value that keeps the order of object members as they stand in the text. Qt's own
// QJsonObject sorts its keys, which would reshuffle files that people edit by hand (editor
// settings); numbers keep their original spelling for the same reason.
class OrderedJson {
public:
    enum class Kind { null, boolean, number, string, array, object };

    OrderedJson() = default;
    static OrderedJson null() { return {}; }
    static OrderedJson boolean(bool value);
    static OrderedJson string(const QString& value);
    static OrderedJson object();
    static OrderedJson array();

    // Strict JSON (no comments, no trailing commas); none for anything else.
    static std::optional<OrderedJson> parse(const QString& text);

    Kind kind() const { return m_kind; }
    bool isObject() const { return m_kind == Kind::object; }

    // Object members; the value of the first member with this key, or none.
    const OrderedJson* member(const QString& key) const;
    // Replaces the value in place, or appends the member at the end.
    void setMember(const QString& key, OrderedJson value);
    const QList<QPair<QString, OrderedJson>>& members() const { return m_members; }
    // Array items, in order.
    const QList<OrderedJson>& items() const { return m_items; }
    QList<OrderedJson>& items() { return m_items; }
    void append(OrderedJson value) { m_items.append(std::move(value)); }
    // The value of a string; none for every other kind.
    std::optional<QString> text() const {
        return m_kind == Kind::string ? std::optional<QString>(m_text) : std::nullopt;
    }

    // Same kind and same value; numbers compare by value.
    bool operator==(const OrderedJson& other) const;
    bool operator!=(const OrderedJson& other) const { return !(*this == other); }

    // Indented by `indent` spaces per level, members in their order.
    QString serialize(int indent = 2) const;
    // One line without any blank between tokens.
    QString serializeCompact() const;

private:
    friend class OrderedJsonParser;
    void write(QString& out, int indent, int level) const;
    void writeCompact(QString& out) const;

    Kind m_kind = Kind::null;
    bool m_bool = false;
    QString m_text; // string value, or the number as written
    QList<OrderedJson> m_items;
    QList<QPair<QString, OrderedJson>> m_members;
};
