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

QString escapeGitdirPattern(const QString& path) {
    QString escaped;
    escaped.reserve(path.size());
    for (const QChar c : path) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('*') || c == QLatin1Char('?') ||
            c == QLatin1Char('[') || c == QLatin1Char(']'))
            escaped.append(QLatin1Char('\\'));
        escaped.append(c);
    }
    return escaped;
}

QString build(const QString& workspaceRoot, const QString& configFile, const QString& helper,
              const QString& webOrigin) {
    const QString pattern =
        QStringLiteral("gitdir:") + escapeGitdirPattern(normalizeGitdirPath(workspaceRoot));
    const QString root = require(escapeSubsection(pattern), "workspace root");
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
bool isBlankOrTab(char c) { return c == ' ' || c == '\t'; }

// Whether a line (split at LF and at CR) holds a piece that, without the blanks and tabs around
// it, reads as `marker`.
bool readsAsMarker(QByteArrayView line, QByteArrayView marker) {
    qsizetype start = 0;
    while (start <= line.size()) {
        qsizetype stop = line.indexOf('\r', start);
        if (stop < 0)
            stop = line.size();
        QByteArrayView piece = line.sliced(start, stop - start);
        while (!piece.isEmpty() && isBlankOrTab(piece.front()))
            piece = piece.sliced(1);
        while (!piece.isEmpty() && isBlankOrTab(piece.back()))
            piece.chop(1);
        if (piece == marker)
            return true;
        start = stop + 1;
    }
    return false;
}
} // namespace

std::optional<QByteArray> replace(const QByteArray& text, const QString& block) {
    const QByteArray begin = kBegin.toUtf8();
    const QByteArray end = kEnd.toUtf8();
    // Each marker line: where it starts and where its text ends (before LF or CR LF).
    QList<std::pair<qsizetype, qsizetype>> begins;
    QList<std::pair<qsizetype, qsizetype>> ends;
    for (qsizetype start = 0; start < text.size();) {
        const qsizetype lineFeed = text.indexOf('\n', start);
        const qsizetype next = lineFeed < 0 ? text.size() : lineFeed + 1;
        qsizetype stop = lineFeed < 0 ? text.size() : lineFeed;
        if (stop > start && text.at(stop - 1) == '\r')
            --stop;
        const QByteArrayView line(text.constData() + start, stop - start);
        if (line == begin)
            begins.append({start, stop});
        else if (line == end)
            ends.append({start, stop});
        else if (readsAsMarker(line, begin) || readsAsMarker(line, end))
            return std::nullopt; // a marker with blanks around it or a line end of CR alone
        start = next;
    }

    const QByteArray blockBytes = block.toUtf8();
    if (begins.isEmpty() && ends.isEmpty()) {
        if (text.isEmpty())
            return blockBytes + '\n';
        // One empty line between the developer's settings and the block, as long as there is
        // none already.
        QByteArray appended = text;
        if (!appended.endsWith('\n'))
            appended += '\n';
        if (appended != "\n" && !appended.endsWith("\n\n") && !appended.endsWith("\n\r\n"))
            appended += '\n';
        return appended + blockBytes + '\n';
    }
    if (begins.size() != 1 || ends.size() != 1 || begins.first().first > ends.first().first)
        return std::nullopt;
    QByteArray updated = text;
    updated.replace(begins.first().first, ends.first().second - begins.first().first, blockBytes);
    return updated;
}

QString normalizePathForGitConfig(const QString& path) {
    // Only the platform's own separator is turned into "/": on macOS and Linux a "\" is part
    // of a name.
    return QDir::fromNativeSeparators(QFileInfo(path).absoluteFilePath());
}

QString normalizeGitdirPath(const QString& path) {
    QString normalized = normalizePathForGitConfig(path);
    if (!normalized.endsWith(QLatin1Char('/')))
        normalized.append(QLatin1Char('/'));
    return normalized;
}

} // namespace GitScopeBlock
