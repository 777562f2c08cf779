#include "utils/ordered_json.h"

namespace {
void writeString(QString& out, const QString& value) {
    out += QLatin1Char('"');
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '"':
            out += QLatin1String("\\\"");
            break;
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case '\b':
            out += QLatin1String("\\b");
            break;
        case '\f':
            out += QLatin1String("\\f");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        case '\t':
            out += QLatin1String("\\t");
            break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += QLatin1Char('"');
}
} // namespace

class OrderedJsonParser {
public:
    explicit OrderedJsonParser(const QString& text) : m_text(text) {}

    std::optional<OrderedJson> parseDocument() {
        auto value = parseValue(0);
        if (!value)
            return std::nullopt;
        skipSpace();
        if (m_pos != m_text.size())
            return std::nullopt;
        return value;
    }

private:
    static constexpr int kMaxDepth = 512;

    static bool isHexDigit(QChar c) {
        return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
               (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
               (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
    }

    void skipSpace() {
        while (m_pos < m_text.size()) {
            const QChar c = m_text[m_pos];
            if (c != QLatin1Char(' ') && c != QLatin1Char('\t') && c != QLatin1Char('\n') &&
                c != QLatin1Char('\r'))
                break;
            ++m_pos;
        }
    }

    bool consume(const QLatin1String& word) {
        if (QStringView(m_text).mid(m_pos).startsWith(word)) {
            m_pos += word.size();
            return true;
        }
        return false;
    }

    std::optional<OrderedJson> parseValue(int depth) {
        if (depth > kMaxDepth)
            return std::nullopt;
        skipSpace();
        if (m_pos >= m_text.size())
            return std::nullopt;
        const QChar c = m_text[m_pos];
        if (c == QLatin1Char('{'))
            return parseObject(depth);
        if (c == QLatin1Char('['))
            return parseArray(depth);
        if (c == QLatin1Char('"')) {
            auto text = parseString();
            if (!text)
                return std::nullopt;
            return OrderedJson::string(*text);
        }
        if (consume(QLatin1String("true")))
            return OrderedJson::boolean(true);
        if (consume(QLatin1String("false")))
            return OrderedJson::boolean(false);
        if (consume(QLatin1String("null")))
            return OrderedJson::null();
        return parseNumber();
    }

    std::optional<OrderedJson> parseNumber() {
        const qsizetype start = m_pos;
        auto digits = [this] {
            const qsizetype from = m_pos;
            while (m_pos < m_text.size() && m_text[m_pos].isDigit() && m_text[m_pos].unicode() < 128)
                ++m_pos;
            return m_pos - from;
        };
        if (m_pos < m_text.size() && m_text[m_pos] == QLatin1Char('-'))
            ++m_pos;
        const qsizetype intStart = m_pos;
        if (digits() == 0)
            return std::nullopt;
        if (m_text[intStart] == QLatin1Char('0') && m_pos - intStart > 1)
            return std::nullopt;
        if (m_pos < m_text.size() && m_text[m_pos] == QLatin1Char('.')) {
            ++m_pos;
            if (digits() == 0)
                return std::nullopt;
        }
        if (m_pos < m_text.size() &&
            (m_text[m_pos] == QLatin1Char('e') || m_text[m_pos] == QLatin1Char('E'))) {
            ++m_pos;
            if (m_pos < m_text.size() &&
                (m_text[m_pos] == QLatin1Char('+') || m_text[m_pos] == QLatin1Char('-')))
                ++m_pos;
            if (digits() == 0)
                return std::nullopt;
        }
        OrderedJson value;
        value.m_kind = OrderedJson::Kind::number;
        value.m_text = m_text.mid(start, m_pos - start);
        return value;
    }

    std::optional<QString> parseString() {
        ++m_pos; // opening quote
        QString out;
        while (m_pos < m_text.size()) {
            const QChar c = m_text[m_pos++];
            if (c == QLatin1Char('"'))
                return out;
            if (c.unicode() < 0x20)
                return std::nullopt;
            if (c != QLatin1Char('\\')) {
                out += c;
                continue;
            }
            if (m_pos >= m_text.size())
                return std::nullopt;
            const QChar e = m_text[m_pos++];
            switch (e.unicode()) {
            case '"':
                out += QLatin1Char('"');
                break;
            case '\\':
                out += QLatin1Char('\\');
                break;
            case '/':
                out += QLatin1Char('/');
                break;
            case 'b':
                out += QLatin1Char('\b');
                break;
            case 'f':
                out += QLatin1Char('\f');
                break;
            case 'n':
                out += QLatin1Char('\n');
                break;
            case 'r':
                out += QLatin1Char('\r');
                break;
            case 't':
                out += QLatin1Char('\t');
                break;
            case 'u': {
                if (m_pos + 4 > m_text.size())
                    return std::nullopt;
                // toUShort alone would also take blanks, a sign or a "0x" prefix.
                for (qsizetype i = m_pos; i < m_pos + 4; ++i) {
                    if (!isHexDigit(m_text[i]))
                        return std::nullopt;
                }
                bool ok = false;
                const ushort code = m_text.mid(m_pos, 4).toUShort(&ok, 16);
                if (!ok)
                    return std::nullopt;
                m_pos += 4;
                out += QChar(code);
                break;
            }
            default:
                return std::nullopt;
            }
        }
        return std::nullopt;
    }

    std::optional<OrderedJson> parseArray(int depth) {
        ++m_pos;
        OrderedJson value;
        value.m_kind = OrderedJson::Kind::array;
        skipSpace();
        if (m_pos < m_text.size() && m_text[m_pos] == QLatin1Char(']')) {
            ++m_pos;
            return value;
        }
        while (true) {
            auto item = parseValue(depth + 1);
            if (!item)
                return std::nullopt;
            value.m_items.append(std::move(*item));
            skipSpace();
            if (m_pos >= m_text.size())
                return std::nullopt;
            const QChar c = m_text[m_pos++];
            if (c == QLatin1Char(']'))
                return value;
            if (c != QLatin1Char(','))
                return std::nullopt;
        }
    }

    std::optional<OrderedJson> parseObject(int depth) {
        ++m_pos;
        OrderedJson value = OrderedJson::object();
        skipSpace();
        if (m_pos < m_text.size() && m_text[m_pos] == QLatin1Char('}')) {
            ++m_pos;
            return value;
        }
        while (true) {
            skipSpace();
            if (m_pos >= m_text.size() || m_text[m_pos] != QLatin1Char('"'))
                return std::nullopt;
            auto key = parseString();
            if (!key)
                return std::nullopt;
            skipSpace();
            if (m_pos >= m_text.size() || m_text[m_pos] != QLatin1Char(':'))
                return std::nullopt;
            ++m_pos;
            auto item = parseValue(depth + 1);
            if (!item)
                return std::nullopt;
            value.setMember(*key, std::move(*item));
            skipSpace();
            if (m_pos >= m_text.size())
                return std::nullopt;
            const QChar c = m_text[m_pos++];
            if (c == QLatin1Char('}'))
                return value;
            if (c != QLatin1Char(','))
                return std::nullopt;
        }
    }

    const QString& m_text;
    qsizetype m_pos = 0;
};

OrderedJson OrderedJson::boolean(bool value) {
    OrderedJson json;
    json.m_kind = Kind::boolean;
    json.m_bool = value;
    return json;
}

OrderedJson OrderedJson::string(const QString& value) {
    OrderedJson json;
    json.m_kind = Kind::string;
    json.m_text = value;
    return json;
}

OrderedJson OrderedJson::object() {
    OrderedJson json;
    json.m_kind = Kind::object;
    return json;
}

OrderedJson OrderedJson::array() {
    OrderedJson json;
    json.m_kind = Kind::array;
    return json;
}

std::optional<OrderedJson> OrderedJson::parse(const QString& text) {
    return OrderedJsonParser(text).parseDocument();
}

const OrderedJson* OrderedJson::member(const QString& key) const {
    for (const auto& entry : m_members) {
        if (entry.first == key)
            return &entry.second;
    }
    return nullptr;
}

void OrderedJson::setMember(const QString& key, OrderedJson value) {
    for (auto& entry : m_members) {
        if (entry.first == key) {
            entry.second = std::move(value);
            return;
        }
    }
    m_members.append({key, std::move(value)});
}

bool OrderedJson::operator==(const OrderedJson& other) const {
    if (m_kind != other.m_kind)
        return false;
    switch (m_kind) {
    case Kind::null:
        return true;
    case Kind::boolean:
        return m_bool == other.m_bool;
    case Kind::number:
        return m_text == other.m_text || m_text.toDouble() == other.m_text.toDouble();
    case Kind::string:
        return m_text == other.m_text;
    case Kind::array:
        return m_items == other.m_items;
    case Kind::object:
        return m_members == other.m_members;
    }
    return false;
}

QString OrderedJson::serializeCompact() const {
    QString out;
    writeCompact(out);
    return out;
}

void OrderedJson::writeCompact(QString& out) const {
    switch (m_kind) {
    case Kind::array:
        out += QLatin1Char('[');
        for (qsizetype i = 0; i < m_items.size(); ++i) {
            if (i > 0)
                out += QLatin1Char(',');
            m_items[i].writeCompact(out);
        }
        out += QLatin1Char(']');
        return;
    case Kind::object:
        out += QLatin1Char('{');
        for (qsizetype i = 0; i < m_members.size(); ++i) {
            if (i > 0)
                out += QLatin1Char(',');
            writeString(out, m_members[i].first);
            out += QLatin1Char(':');
            m_members[i].second.writeCompact(out);
        }
        out += QLatin1Char('}');
        return;
    default:
        write(out, 0, 0);
        return;
    }
}

QString OrderedJson::serialize(int indent) const {
    QString out;
    write(out, indent, 0);
    return out;
}

void OrderedJson::write(QString& out, int indent, int level) const {
    const QString inner(indent * (level + 1), QLatin1Char(' '));
    const QString outer(indent * level, QLatin1Char(' '));
    switch (m_kind) {
    case Kind::null:
        out += QLatin1String("null");
        return;
    case Kind::boolean:
        out += m_bool ? QLatin1String("true") : QLatin1String("false");
        return;
    case Kind::number:
        out += m_text;
        return;
    case Kind::string:
        writeString(out, m_text);
        return;
    case Kind::array:
        if (m_items.isEmpty()) {
            out += QLatin1String("[]");
            return;
        }
        out += QLatin1String("[\n");
        for (qsizetype i = 0; i < m_items.size(); ++i) {
            out += inner;
            m_items[i].write(out, indent, level + 1);
            out += i + 1 < m_items.size() ? QLatin1String(",\n") : QLatin1String("\n");
        }
        out += outer + QLatin1Char(']');
        return;
    case Kind::object:
        if (m_members.isEmpty()) {
            out += QLatin1String("{}");
            return;
        }
        out += QLatin1String("{\n");
        for (qsizetype i = 0; i < m_members.size(); ++i) {
            out += inner;
            writeString(out, m_members[i].first);
            out += QLatin1String(": ");
            m_members[i].second.write(out, indent, level + 1);
            out += i + 1 < m_members.size() ? QLatin1String(",\n") : QLatin1String("\n");
        }
        out += outer + QLatin1Char('}');
        return;
    }
}
