#pragma once

#include "models/developer_tool_status.h"
#include "services/tools/tool_status_store.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

class Clock;
class Preferences;

// The last tool statuses: in memory for the life of the process and in one preference that
// survives restarts. A stored list counts only when the same app version on the same
// platform wrote it.
class ToolStatusCache final : public ToolStatusStore {
public:
    static constexpr QLatin1StringView kPreferenceKey{"platform_tool_status_cache"};

    using ToolFilter = std::function<QList<DeveloperToolStatus>(QList<DeveloperToolStatus>)>;

    // `platformName` is "macos" or "linux"; `appVersion` gives the running version;
    // `omitHidden` drops tools that are not offered on this platform.
    ToolStatusCache(Preferences& preferences, const Clock& clock, QString platformName,
                    std::function<QString()> appVersion, ToolFilter omitHidden = {});

    // Memory first, so a load right after sees the list even if the store fails.
    QCoro::Task<> persistToolStatuses(QList<DeveloperToolStatus> tools) override;
    // None when nothing valid is stored. The store is read once per process.
    QCoro::Task<std::optional<QList<DeveloperToolStatus>>> loadPersistedToolStatuses();
    QCoro::Task<bool> hasPersistedToolStatuses();

    std::optional<QDateTime> savedAt() const { return m_savedAt; }

private:
    std::optional<QList<DeveloperToolStatus>> readStored();

    Preferences& m_preferences;
    const Clock& m_clock;
    QString m_platformName;
    std::function<QString()> m_appVersion;
    ToolFilter m_omitHidden;
    std::optional<QList<DeveloperToolStatus>> m_cached;
    bool m_loaded = false;
    std::optional<QDateTime> m_savedAt;
};
