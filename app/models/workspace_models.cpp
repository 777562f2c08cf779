#include "models/workspace_models.h"

#include <QUrl>

QString stripGitPath(const QString& path) {
    QString result = path.trimmed();
    qsizetype start = 0;
    while (start < result.size() && result.at(start) == QLatin1Char('/'))
        ++start;
    result = result.mid(start);
    while (result.endsWith(QLatin1Char('/')))
        result.chop(1);
    if (result.endsWith(QLatin1String(".git")))
        result.chop(4);
    return result;
}

std::optional<ParsedGitRemote> parseGitRemote(const std::optional<QString>& remote) {
    const QString text = remote.value_or(QString()).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    if (text.startsWith(QLatin1String("git@")) && text.contains(QLatin1Char(':')) &&
        !text.contains(QLatin1String("://"))) {
        const qsizetype colon = text.indexOf(QLatin1Char(':'));
        const QString host = text.mid(4, colon - 4).trimmed();
        const QString path = stripGitPath(text.mid(colon + 1));
        if (host.isEmpty() || path.isEmpty())
            return std::nullopt;
        return ParsedGitRemote{host, path};
    }
    const QUrl url(text);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    const QString path = stripGitPath(url.path());
    if (path.isEmpty())
        return std::nullopt;
    return ParsedGitRemote{url.host().toLower(), path};
}

ProjectRecencyGroup projectRecencyGroup(const std::optional<QDateTime>& lastOpenedAt, const QDateTime& now) {
    if (!lastOpenedAt || !lastOpenedAt->isValid())
        return ProjectRecencyGroup::notOpened;
    const qint64 days = lastOpenedAt->toLocalTime().date().daysTo(now.toLocalTime().date());
    if (days < 1)
        return ProjectRecencyGroup::today;
    if (days <= 7)
        return ProjectRecencyGroup::last7Days;
    if (days <= 30)
        return ProjectRecencyGroup::last30Days;
    return ProjectRecencyGroup::older;
}

bool isProjectCloneFailureLogLine(const QString& line) {
    const QString trimmed = line.trimmed();
    return trimmed.startsWith(QStringLiteral("Klonen fehlgeschlagen")) ||
           trimmed.startsWith(QStringLiteral("Aktualisieren fehlgeschlagen"));
}

std::optional<InstallProgressStepStatus> cloneProgressStatusFromLine(const QString& trimmedLine) {
    if (trimmedLine.startsWith(QStringLiteral("Übersprungen")))
        return InstallProgressStepStatus::skipped;
    if (trimmedLine.contains(QStringLiteral("fehlgeschlagen")))
        return InstallProgressStepStatus::failed;
    if (trimmedLine.startsWith(QStringLiteral("Abgeschlossen")))
        return InstallProgressStepStatus::done;
    if (trimmedLine.startsWith(QStringLiteral("Klonen:")) ||
        trimmedLine.startsWith(QStringLiteral("Aktualisiere:")))
        return InstallProgressStepStatus::running;
    return std::nullopt;
}

std::optional<ProjectCloneProgressEvent> parseProjectCloneProgressLine(const QString& line,
                                                                       const QStringList& candidatePaths) {
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    QString best;
    for (const auto& candidate : candidatePaths)
        if (!candidate.isEmpty() && candidate.size() > best.size() && trimmed.contains(candidate))
            best = candidate;
    if (best.isEmpty())
        return std::nullopt;
    const auto status = cloneProgressStatusFromLine(trimmed);
    if (!status)
        return std::nullopt;
    return ProjectCloneProgressEvent{best, *status};
}

bool isPlainPathSegment(const QString& slug) {
    if (slug.isEmpty() || slug == QLatin1String(".") || slug == QLatin1String(".."))
        return false;
    for (const QChar c : slug)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            return false;
    return true;
}
