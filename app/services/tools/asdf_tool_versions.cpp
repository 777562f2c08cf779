#include "services/tools/asdf_tool_versions.h"

#include <QRegularExpression>
#include <QSet>

bool isSafeAsdfToken(const QString& text) {
    static const QRegularExpression safeAsdfToken(QStringLiteral("^[A-Za-z0-9._+:@-]+$"));
    return safeAsdfToken.match(text).hasMatch();
}

QList<AsdfToolVersion> parseAsdfToolVersionsFile(const QString& text) {
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"));
    QList<AsdfToolVersion> versions;
    for (const auto& rawLine : text.split(QLatin1Char('\n'))) {
        QString line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype comment = line.indexOf(QLatin1String(" #"));
        if (comment >= 0)
            line = line.left(comment).trimmed();
        const QStringList words = line.split(whiteSpace, Qt::SkipEmptyParts);
        if (words.size() < 2 || !isSafeAsdfToken(words.first()))
            continue;
        for (qsizetype i = 1; i < words.size(); ++i) {
            const QString& word = words[i];
            if (word.startsWith(QLatin1Char('#')) || !isSafeAsdfToken(word))
                break;
            versions.append({words.first(), word});
        }
    }
    return versions;
}

QList<AsdfToolVersion> dedupeAsdfToolVersions(const QList<AsdfToolVersion>& versions) {
    QSet<QString> seen;
    QList<AsdfToolVersion> unique;
    for (const auto& entry : versions) {
        const QString key = entry.plugin + QLatin1Char('\n') + entry.version;
        if (seen.contains(key))
            continue;
        seen.insert(key);
        unique.append(entry);
    }
    return unique;
}

QString textForm(AsdfInstallMarkerKind kind) {
    switch (kind) {
    case AsdfInstallMarkerKind::start:
        return QStringLiteral("AsdfInstallMarkerKind.start");
    case AsdfInstallMarkerKind::already:
        return QStringLiteral("AsdfInstallMarkerKind.already");
    case AsdfInstallMarkerKind::done:
        return QStringLiteral("AsdfInstallMarkerKind.done");
    case AsdfInstallMarkerKind::fail:
        return QStringLiteral("AsdfInstallMarkerKind.fail");
    case AsdfInstallMarkerKind::missing:
        break;
    }
    return QStringLiteral("AsdfInstallMarkerKind.missing");
}

std::optional<AsdfInstallMarker> parseAsdfInstallMarker(const QString& line) {
    if (!line.startsWith(QLatin1String("ASDF_TOOL_")))
        return std::nullopt;
    const QStringList fields = line.split(QLatin1Char('|'));
    const QString& head = fields.first();
    AsdfInstallMarkerKind kind;
    if (head == QLatin1String("ASDF_TOOL_START"))
        kind = AsdfInstallMarkerKind::start;
    else if (head == QLatin1String("ASDF_TOOL_ALREADY"))
        kind = AsdfInstallMarkerKind::already;
    else if (head == QLatin1String("ASDF_TOOL_DONE"))
        kind = AsdfInstallMarkerKind::done;
    else if (head == QLatin1String("ASDF_TOOL_FAIL"))
        kind = AsdfInstallMarkerKind::fail;
    else if (head == QLatin1String("ASDF_TOOL_MISSING"))
        return AsdfInstallMarker{AsdfInstallMarkerKind::missing, std::nullopt, std::nullopt};
    else
        return std::nullopt;
    if (fields.size() < 3 || !isSafeAsdfToken(fields[1]) || !isSafeAsdfToken(fields[2]))
        return std::nullopt;
    return AsdfInstallMarker{kind, fields[1], fields[2]};
}
