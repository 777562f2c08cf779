#include "models/developer_tool_status.h"

#include "models/json_type_error.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <array>

namespace {
constexpr std::array kCategories{
    std::pair{DeveloperToolCategory::system, "system"},
    std::pair{DeveloperToolCategory::remoteDevelopment, "remoteDevelopment"},
    std::pair{DeveloperToolCategory::asdfPlugin, "asdfPlugin"},
    std::pair{DeveloperToolCategory::versionManager, "versionManager"},
    std::pair{DeveloperToolCategory::mobile, "mobile"},
    std::pair{DeveloperToolCategory::aiApp, "aiApp"},
    std::pair{DeveloperToolCategory::aiTerminal, "aiTerminal"},
    std::pair{DeveloperToolCategory::ide, "ide"},
};

[[noreturn]] void wrongKind(const QString& key, const char* expected) {
    throw JsonTypeError(
        QStringLiteral("DeveloperToolStatus: \"%1\" is not %2").arg(key, QLatin1String(expected)));
}

QString textOrEmpty(const QJsonObject& json, const QString& key) {
    const QJsonValue value = json.value(key);
    if (value.isUndefined() || value.isNull())
        return {};
    if (!value.isString())
        wrongKind(key, "text");
    return value.toString();
}

std::optional<QString> optionalText(const QJsonObject& json, const QString& key) {
    const QJsonValue value = json.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString())
        wrongKind(key, "text");
    return value.toString();
}

bool boolOr(const QJsonObject& json, const QString& key, bool fallback) {
    const QJsonValue value = json.value(key);
    if (value.isUndefined() || value.isNull())
        return fallback;
    if (!value.isBool())
        wrongKind(key, "a boolean");
    return value.toBool();
}

// Stored metadata may hold non-text values written by older versions; their text form is
// what the flags compare against ("true").
QString jsonTextForm(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        const double number = value.toDouble();
        if (number == static_cast<double>(static_cast<qint64>(number)))
            return QString::number(static_cast<qint64>(number));
        return QString::number(number, 'g', 17);
    }
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Array:
    case QJsonValue::Object:
    case QJsonValue::Undefined:
        break;
    }
    const QJsonDocument document =
        value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
    return QString::fromUtf8(document.toJson(QJsonDocument::Compact));
}
} // namespace

QString developerToolCategoryName(DeveloperToolCategory category) {
    for (const auto& [value, name] : kCategories)
        if (value == category)
            return QLatin1String(name);
    return QStringLiteral("system");
}

QString textForm(DeveloperToolCategory category) {
    return QStringLiteral("DeveloperToolCategory.") + developerToolCategoryName(category);
}

DeveloperToolCategory developerToolCategoryFromName(const QString& name) {
    for (const auto& [value, text] : kCategories)
        if (name == QLatin1String(text))
            return value;
    return DeveloperToolCategory::system;
}

bool DeveloperToolStatus::hasUpdateAvailable() const {
    return metadata.value(QStringLiteral("cv_update")) == QLatin1String("true") ||
           metadata.value(QStringLiteral("extension_update")) == QLatin1String("true");
}

bool DeveloperToolStatus::platformUnavailable() const {
    return metadata.value(QStringLiteral("platformUnavailable")) == QLatin1String("true");
}

QJsonObject DeveloperToolStatus::toJson() const {
    // Optional fields are left out rather than written as null, so a stored list stays small.
    QJsonObject json;
    json.insert(QStringLiteral("name"), name);
    json.insert(QStringLiteral("executable"), executable);
    json.insert(QStringLiteral("category"), developerToolCategoryName(category));
    json.insert(QStringLiteral("installLabel"), installLabel);
    json.insert(QStringLiteral("installed"), installed);
    json.insert(QStringLiteral("versionLabel"), versionLabel);
    json.insert(QStringLiteral("installHint"), installHint);
    json.insert(QStringLiteral("required"), required);
    json.insert(QStringLiteral("installEnabled"), installEnabled);
    if (executablePath)
        json.insert(QStringLiteral("executablePath"), *executablePath);
    if (infoText)
        json.insert(QStringLiteral("infoText"), *infoText);
    json.insert(QStringLiteral("needsAttention"), needsAttention);
    if (!metadata.isEmpty()) {
        QJsonObject meta;
        for (auto it = metadata.cbegin(); it != metadata.cend(); ++it)
            meta.insert(it.key(), it.value());
        json.insert(QStringLiteral("metadata"), meta);
    }
    return json;
}

DeveloperToolStatus DeveloperToolStatus::fromJson(const QJsonObject& json) {
    DeveloperToolStatus status;
    status.name = textOrEmpty(json, QStringLiteral("name"));
    status.executable = textOrEmpty(json, QStringLiteral("executable"));
    status.category = developerToolCategoryFromName(textOrEmpty(json, QStringLiteral("category")));
    status.installLabel = textOrEmpty(json, QStringLiteral("installLabel"));
    status.installed = boolOr(json, QStringLiteral("installed"), false);
    status.versionLabel = textOrEmpty(json, QStringLiteral("versionLabel"));
    status.installHint = textOrEmpty(json, QStringLiteral("installHint"));
    status.required = boolOr(json, QStringLiteral("required"), false);
    status.installEnabled = boolOr(json, QStringLiteral("installEnabled"), true);
    status.executablePath = optionalText(json, QStringLiteral("executablePath"));
    status.infoText = optionalText(json, QStringLiteral("infoText"));
    status.needsAttention = boolOr(json, QStringLiteral("needsAttention"), false);
    const QJsonValue meta = json.value(QStringLiteral("metadata"));
    if (meta.isObject()) {
        const QJsonObject object = meta.toObject();
        for (auto it = object.constBegin(); it != object.constEnd(); ++it)
            status.metadata.insert(it.key(), jsonTextForm(it.value()));
    }
    return status;
}
