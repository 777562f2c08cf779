#include "services/git/git_scope_block.h"

#include "models/workspace_project.h"
#include "services/git/git_commands.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <stdexcept>

namespace GitScopeBlock {

std::optional<QString> escapeSubsection(const QString& name) {
    if (GitCommands::hasLineBreakOrNul(name))
        return std::nullopt;
    QString escaped = name;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return escaped;
}

std::optional<QString> escapeValue(const QString& value) {
    if (GitCommands::hasLineBreakOrNul(value))
        return std::nullopt;
    const bool plain = value.trimmed() == value && !value.contains(QLatin1Char('"')) &&
                       !value.contains(QLatin1Char('\\')) && !value.contains(QLatin1Char('#')) &&
                       !value.contains(QLatin1Char(';'));
    if (plain)
        return value;
    QString escaped = value;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    escaped.replace(QLatin1Char('\t'), QStringLiteral("\\t"));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

namespace {
QString require(const std::optional<QString>& escaped, const char* what) {
    if (!escaped)
        throw std::invalid_argument(std::string("Git-Konfiguration: Zeilenumbruch in ") + what);
    return *escaped;
}
} // namespace

QString build(const QString& workspaceRoot, const QString& configFile, const QString& helper,
              const QString& webOrigin) {
    const QString root = require(
        escapeSubsection(QStringLiteral("gitdir:") + normalizeGitdirPath(workspaceRoot)), "workspace root");
    const QString path = require(escapeValue(normalizePathForGitConfig(configFile)), "configuration path");
    QStringList lines{kBegin, QStringLiteral("[includeIf \"") + root + QStringLiteral("\"]"),
                      QStringLiteral("\tpath = ") + path};
    const QString origin = trimWebOrigin(webOrigin);
    if (!origin.isEmpty()) {
        lines << QStringLiteral("[credential \"") + require(escapeSubsection(origin), "GitLab origin") +
                     QStringLiteral("\"]")
              << QStringLiteral("\thelper =")
              << QStringLiteral("\thelper = ") + require(escapeValue(helper), "helper")
              << QStringLiteral("\tusername = oauth2");
    }
    lines << kEnd;
    return lines.join(QLatin1Char('\n'));
}

namespace {
// git's own idea of white space between settings: ASCII only, so no byte of another encoding
// is ever taken for it.
bool isAsciiSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
QByteArray trimEnd(QByteArray text) {
    while (!text.isEmpty() && isAsciiSpace(text.back()))
        text.chop(1);
    return text;
}
QByteArray trimStart(const QByteArray& text) {
    qsizetype i = 0;
    while (i < text.size() && isAsciiSpace(text.at(i)))
        ++i;
    return text.mid(i);
}
} // namespace

QByteArray replace(const QByteArray& text, const QString& block) {
    const QByteArray begin = kBegin.toUtf8();
    const QByteArray end = kEnd.toUtf8();
    const QByteArray blockBytes = block.toUtf8();
    const qsizetype beginAt = text.indexOf(begin);
    const qsizetype endAt = text.indexOf(end);
    if (beginAt < 0 || endAt < 0 || beginAt >= endAt) {
        const QByteArray trimmed = trimStart(trimEnd(text));
        return trimmed.isEmpty() ? blockBytes + '\n' : trimmed + "\n\n" + blockBytes + '\n';
    }
    QByteArrayList parts;
    const QByteArray before = trimEnd(text.left(beginAt));
    const QByteArray after = trimStart(text.mid(endAt + end.size()));
    if (!before.isEmpty())
        parts << before;
    parts << blockBytes;
    if (!after.isEmpty())
        parts << after;
    return parts.join("\n\n") + '\n';
}

QString normalizePathForGitConfig(const QString& path) {
    QString absolute = QFileInfo(path).absoluteFilePath();
    absolute.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return absolute;
}

QString normalizeGitdirPath(const QString& path) {
    QString normalized = normalizePathForGitConfig(path);
    if (!normalized.endsWith(QLatin1Char('/')))
        normalized.append(QLatin1Char('/'));
    return normalized;
}

} // namespace GitScopeBlock
