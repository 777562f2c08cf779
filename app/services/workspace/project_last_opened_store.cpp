#include "services/workspace/project_last_opened_store.h"

#include "system/clock.h"
#include "system/preferences.h"

#include <QRegularExpression>

ProjectLastOpenedStore::ProjectLastOpenedStore(Preferences& preferences, const Clock& clock)
    : m_preferences(preferences), m_clock(clock) {}

QString ProjectLastOpenedStore::formatLocal(const QDateTime& time) {
    // QDateTime keeps milliseconds only, so the microsecond digits are always zero and left out.
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

QDateTime ProjectLastOpenedStore::parse(const QString& text) {
    const QString trimmed = text.trimmed();
    // One per thread: a snapshot parses on the thread pool while the GUI thread may too.
    thread_local const QRegularExpression shape(QStringLiteral(
        R"(^(\d{4}-\d{2}-\d{2})[T ](\d{2}:\d{2}(?::\d{2})?)(?:[.,](\d+))?(Z|[+-]\d{2}:?\d{2})?$)"));
    const auto match = shape.match(trimmed);
    if (!match.hasMatch()) {
        // A bare date reads as its local midnight.
        const QDate date = QDate::fromString(trimmed, Qt::ISODate);
        return date.isValid() ? date.startOfDay() : QDateTime();
    }
    QString fraction = match.captured(3);
    QString normalized = match.captured(1) + QLatin1Char('T') + match.captured(2);
    if (!fraction.isEmpty())
        normalized += QLatin1Char('.') + (fraction + QStringLiteral("000")).left(3);
    normalized += match.captured(4);
    const QDateTime parsed = QDateTime::fromString(normalized, Qt::ISODateWithMs);
    if (!parsed.isValid())
        return {};
    return match.captured(4).isEmpty() ? parsed : parsed.toLocalTime();
}

QHash<QString, QString> ProjectLastOpenedStore::loadStoredTexts() const {
    // One pass over the stored keys rather than a read per project: an organization may list
    // tens of thousands of projects, few of them ever opened here, and every read of the
    // settings file costs a lock and a lookup.
    QHash<QString, QString> texts;
    for (const QString& key : m_preferences.keys()) {
        if (!key.startsWith(kKeyPrefix))
            continue;
        if (const auto text = m_preferences.getString(key))
            texts.insert(key.mid(kKeyPrefix.size()), *text);
    }
    return texts;
}

std::optional<QDateTime> ProjectLastOpenedStore::lastOpenedFrom(const QHash<QString, QString>& storedTexts,
                                                                const QString& projectId) {
    const auto text = storedTexts.constFind(projectId);
    if (text == storedTexts.constEnd())
        return std::nullopt;
    const QDateTime time = parse(*text);
    return time.isValid() ? std::optional<QDateTime>(time) : std::nullopt;
}

QHash<QString, QDateTime>
ProjectLastOpenedStore::loadProjectLastOpenedMap(const QStringList& projectIds) const {
    const QHash<QString, QString> texts = loadStoredTexts();
    QHash<QString, QDateTime> result;
    for (const auto& id : projectIds)
        if (const auto time = lastOpenedFrom(texts, id))
            result.insert(id, *time);
    return result;
}

void ProjectLastOpenedStore::markProjectOpened(const QString& projectId) {
    m_preferences.setString(QString(kKeyPrefix) + projectId, formatLocal(m_clock.now()));
}
