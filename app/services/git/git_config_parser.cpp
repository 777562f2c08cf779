#include "services/git/git_config_parser.h"

namespace GitConfigParser {
namespace {

// git's own character classes: ASCII only, so no byte of another encoding changes the meaning.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isKeyChar(char c) { return isAlpha(c) || (c >= '0' && c <= '9') || c == '-'; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

class Reader {
public:
    explicit Reader(const QByteArray& text) : m_text(text) {
        if (m_text.startsWith("\xEF\xBB\xBF"))
            m_pos = 3;
    }

    bool atEnd() const { return m_eof; }

    // As git reads: CR LF counts as LF, and the end of the text as one last LF.
    char next() {
        if (m_pos >= m_text.size()) {
            m_eof = true;
            return '\n';
        }
        char c = m_text.at(m_pos++);
        if (c == '\r' && m_pos < m_text.size() && m_text.at(m_pos) == '\n') {
            ++m_pos;
            c = '\n';
        }
        return c;
    }

private:
    const QByteArray& m_text;
    qsizetype m_pos = 0;
    bool m_eof = false;
};

// `[section "subsection"]` after the blank that follows the section name.
bool readSubsection(Reader& reader, QByteArray& name) {
    char c = 0;
    do {
        c = reader.next();
    } while (isSpace(c) && !reader.atEnd());
    if (c != '"')
        return false;
    name += '.';
    for (;;) {
        c = reader.next();
        if (c == '\n')
            return false;
        if (c == '"')
            break;
        if (c == '\\') {
            c = reader.next();
            if (c == '\n')
                return false;
        }
        name += c;
    }
    return reader.next() == ']';
}

bool readSection(Reader& reader, QByteArray& name) {
    name.clear();
    for (;;) {
        const char c = reader.next();
        if (reader.atEnd())
            return false;
        if (c == ']')
            return !name.isEmpty();
        if (isSpace(c))
            return readSubsection(reader, name);
        if (!isKeyChar(c) && c != '.')
            return false;
        name += lower(c);
    }
}

std::optional<QByteArray> readValue(Reader& reader) {
    QByteArray value;
    bool quoted = false;
    bool comment = false;
    int spaces = 0;
    for (;;) {
        char c = reader.next();
        if (c == '\n') {
            if (quoted)
                return std::nullopt;
            return value;
        }
        if (comment)
            continue;
        if (isSpace(c) && !quoted) {
            if (!value.isEmpty())
                ++spaces;
            continue;
        }
        if (!quoted && (c == ';' || c == '#')) {
            comment = true;
            continue;
        }
        for (; spaces > 0; --spaces)
            value += ' ';
        if (c == '\\') {
            c = reader.next();
            switch (c) {
            case '\n':
                continue;
            case 't':
                c = '\t';
                break;
            case 'b':
                c = '\b';
                break;
            case 'n':
                c = '\n';
                break;
            case '\\':
            case '"':
                break;
            default:
                return std::nullopt;
            }
            value += c;
            continue;
        }
        if (c == '"') {
            quoted = !quoted;
            continue;
        }
        value += c;
    }
}

} // namespace

std::optional<QList<Entry>> parse(const QByteArray& text) {
    Reader reader(text);
    QList<Entry> entries;
    QByteArray section;
    bool comment = false;
    for (;;) {
        char c = reader.next();
        if (c == '\n') {
            if (reader.atEnd())
                return entries;
            comment = false;
            continue;
        }
        if (comment || isSpace(c))
            continue;
        if (c == '#' || c == ';') {
            comment = true;
            continue;
        }
        if (c == '[') {
            if (!readSection(reader, section))
                return std::nullopt;
            continue;
        }
        if (!isAlpha(c))
            return std::nullopt;
        // A key before any section keeps its bare name, as git reads it.
        QByteArray key = section.isEmpty() ? QByteArray() : section + '.';
        key += lower(c);
        for (;;) {
            c = reader.next();
            if (reader.atEnd() || !isKeyChar(c))
                break;
            key += lower(c);
        }
        while (c == ' ' || c == '\t')
            c = reader.next();
        Entry entry{key, std::nullopt};
        if (c != '\n') {
            if (c != '=')
                return std::nullopt;
            entry.value = readValue(reader);
            if (!entry.value)
                return std::nullopt;
        }
        entries.append(std::move(entry));
        if (reader.atEnd())
            return entries;
    }
}

} // namespace GitConfigParser
