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
QString trimEnd(QString text) {
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);
    return text;
}
QString trimStart(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    return text.mid(i);
}
} // namespace

QString replace(const QString& text, const QString& block) {
    const qsizetype begin = text.indexOf(kBegin);
    const qsizetype end = text.indexOf(kEnd);
    if (begin < 0 || end < 0 || begin >= end) {
        const QString trimmed = text.trimmed();
        return trimmed.isEmpty() ? block + QLatin1Char('\n')
                                 : trimmed + QStringLiteral("\n\n") + block + QLatin1Char('\n');
    }
    QStringList parts;
    const QString before = trimEnd(text.left(begin));
    const QString after = trimStart(text.mid(end + kEnd.size()));
    if (!before.isEmpty())
        parts << before;
    parts << block;
    if (!after.isEmpty())
        parts << after;
    return parts.join(QStringLiteral("\n\n")) + QLatin1Char('\n');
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
