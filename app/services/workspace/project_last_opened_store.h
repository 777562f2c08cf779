#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

class Clock;
class Preferences;

// When each project was last opened in a tool from this computer, one preference per project.
class ProjectLastOpenedStore {
public:
    static constexpr QLatin1StringView kKeyPrefix{"platform_project_last_opened_"};

    ProjectLastOpenedStore(Preferences& preferences, const Clock& clock);

    // Ids without a readable value are left out.
    QHash<QString, QDateTime> loadProjectLastOpenedMap(const QStringList& projectIds) const;
    // Every stored value as its text, by project id, for `lastOpenedFrom`.
    QHash<QString, QString> loadStoredTexts() const;
    // The project's time from those texts; none when absent or unreadable. Touches no
    // preference, so it may run on any thread.
    static std::optional<QDateTime> lastOpenedFrom(const QHash<QString, QString>& storedTexts,
                                                   const QString& projectId);
    // Stores the current local time for the project.
    void markProjectOpened(const QString& projectId);

    // Local time as "yyyy-MM-ddTHH:mm:ss.mmm", microseconds added only when not zero.
    static QString formatLocal(const QDateTime& time);
    // An ISO 8601 text, read as local time when it names no zone; invalid when unreadable.
    static QDateTime parse(const QString& text);

private:
    Preferences& m_preferences;
    const Clock& m_clock;
};
