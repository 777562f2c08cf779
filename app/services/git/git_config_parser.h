#pragma once

#include <QByteArray>
#include <QList>
#include <optional>

// Reads git's configuration file format by git's own rules: sections with quoted or dotted
// subsections, case-insensitive section and key names, quoted values with \n \t \b \\ \"
// escapes, comments, continued lines and keys without a value.
namespace GitConfigParser {

struct Entry {
    // "section.subsection.key": section and key in lower case, the subsection as written
    // (lower case too in the old dotted header form).
    QByteArray key;
    // None for a key without "=" (git's "true" that some keys refuse).
    std::optional<QByteArray> value;

    bool operator==(const Entry&) const = default;
};

// The entries in file order, or none where git would refuse the file.
std::optional<QList<Entry>> parse(const QByteArray& text);

} // namespace GitConfigParser
