#include "services/tools/tool_status_cache.h"

#include "system/clock.h"
#include "system/preferences.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <exception>

namespace {
// One JSON value as compact text.
QByteArray jsonText(const QJsonValue& value) {
    return QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
}
} // namespace

ToolStatusCache::ToolStatusCache(Preferences& preferences, const Clock& clock, QString platformName,
                                 std::function<QString()> appVersion, ToolFilter omitHidden)
    : m_preferences(preferences), m_clock(clock), m_platformName(std::move(platformName)),
      m_appVersion(std::move(appVersion)), m_omitHidden(std::move(omitHidden)) {}

QCoro::Task<> ToolStatusCache::persistToolStatuses(QList<DeveloperToolStatus> tools) {
    m_cached = tools;
    m_loaded = true;
    const QDateTime now = m_clock.now().toLocalTime();
    m_savedAt = now;

    QJsonArray array;
    for (const auto& tool : tools)
        array.append(tool.toJson());
    // Written in this key order; QJsonObject would sort the keys.
    const QByteArray text =
        "{\"appVersion\":" + jsonText(m_appVersion()) + ",\"platform\":" + jsonText(m_platformName) +
        ",\"savedAt\":" + jsonText(now.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"))) +
        ",\"tools\":" + jsonText(array) + "}";
    m_preferences.setString(QString(kPreferenceKey), QString::fromUtf8(text));
    co_return;
}

QCoro::Task<std::optional<QList<DeveloperToolStatus>>> ToolStatusCache::loadPersistedToolStatuses() {
    if (!m_loaded) {
        m_cached = readStored();
        m_loaded = true;
    }
    // A copy on purpose: naming the member in co_return lets GCC 12 move it out.
    std::optional<QList<DeveloperToolStatus>> result = m_cached;
    co_return result;
}

QCoro::Task<bool> ToolStatusCache::hasPersistedToolStatuses() {
    const auto tools = co_await loadPersistedToolStatuses();
    co_return tools.has_value();
}

std::optional<QList<DeveloperToolStatus>> ToolStatusCache::readStored() {
    const QString text = m_preferences.getString(QString(kPreferenceKey)).value_or(QString());
    if (text.trimmed().isEmpty())
        return std::nullopt;
    try {
        const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
        if (!document.isObject())
            return std::nullopt;
        const QJsonObject root = document.object();
        if (root.value(QStringLiteral("platform")) != QJsonValue(m_platformName) ||
            root.value(QStringLiteral("appVersion")) != QJsonValue(m_appVersion()) ||
            !root.value(QStringLiteral("tools")).isArray())
            return std::nullopt;
        QList<DeveloperToolStatus> tools;
        for (const auto& element : root.value(QStringLiteral("tools")).toArray()) {
            if (!element.isObject())
                continue;
            DeveloperToolStatus status = DeveloperToolStatus::fromJson(element.toObject());
            if (!status.executable.isEmpty())
                tools.append(std::move(status));
        }
        if (m_omitHidden)
            tools = m_omitHidden(std::move(tools));
        if (tools.isEmpty())
            return std::nullopt;
        const QDateTime savedAt =
            QDateTime::fromString(root.value(QStringLiteral("savedAt")).toString(), Qt::ISODateWithMs);
        m_savedAt = savedAt.isValid() ? std::optional<QDateTime>(savedAt) : std::nullopt;
        return tools;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}
