#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The marked block of the workspace git scope in ~/.gitconfig, and the git-config text rules it
// is written by.
namespace GitScopeBlock {

inline const QString kBegin = QStringLiteral("# BEGIN corvana workspace git scope");
inline const QString kEnd = QStringLiteral("# END corvana workspace git scope");

// The text of a quoted subsection name (`[section "<this>"]`); none when it cannot be written
// safely (a line feed, carriage return or NUL would end the header).
std::optional<QString> escapeSubsection(const QString& name);
// A value as git reads it back unchanged: quoted when it holds characters git would treat
// otherwise (comments, escapes, surrounding blanks); none for line breaks and NUL.
std::optional<QString> escapeValue(const QString& value);

// The path as a literal `gitdir:` pattern: git matches it with wildcards, so its own `*`, `?`,
// `[`, `]` and `\` are escaped to match only themselves.
QString escapeGitdirPattern(const QString& path);

// The block for the workspace root R, the platform configuration file C, the helper and the
// GitLab web origin O (empty: no credential section). Throws std::invalid_argument when a value
// cannot be written safely.
QString build(const QString& workspaceRoot, const QString& configFile, const QString& helper,
              const QString& webOrigin);
// The file's bytes with the block in place of the old one, or appended when there is none; every
// other byte stays as it was. Markers count only as whole lines, ended by LF or CR LF (a value
// may hold their text). None when they are not exactly one BEGIN line followed by one END line,
// or when a line reads as a marker without being it whole (blanks around it, a line end of CR
// alone): where a block ends is then a guess, and a wrong one would take the developer's
// settings with it or leave the old block in force beside a new one.
std::optional<QByteArray> replace(const QByteArray& text, const QString& block);

// The path made absolute, with "/" separators.
QString normalizePathForGitConfig(const QString& path);
// The same, ending with "/".
QString normalizeGitdirPath(const QString& path);

} // namespace GitScopeBlock
