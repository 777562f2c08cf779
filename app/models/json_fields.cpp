#include "models/json_fields.h"

#include <QJsonValue>
#include <cmath>

namespace JsonFields {

namespace {
JsonTypeError typeError(const QString& key) {
    return JsonTypeError(QStringLiteral("Unexpected JSON type for \"%1\".").arg(key));
}
bool isNone(const QJsonValue& value) { return value.isUndefined() || value.isNull(); }
} // namespace

QString requiredString(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    if (!value.isString())
        throw typeError(key);
    return value.toString();
}

std::optional<QString> optionalString(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    if (isNone(value))
        return std::nullopt;
    if (!value.isString())
        throw typeError(key);
    return value.toString();
}

std::optional<QString> optionalStringEither(const QJsonObject& object, const QString& key,
                                            const QString& fallbackKey) {
    if (auto first = optionalString(object, key))
        return first;
    return optionalString(object, fallbackKey);
}

std::optional<bool> optionalBool(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    if (isNone(value))
        return std::nullopt;
    if (!value.isBool())
        throw typeError(key);
    return value.toBool();
}

std::optional<bool> optionalBoolEither(const QJsonObject& object, const QString& key,
                                       const QString& fallbackKey) {
    if (auto first = optionalBool(object, key))
        return first;
    return optionalBool(object, fallbackKey);
}

std::optional<qint64> optionalInteger(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    if (isNone(value))
        return std::nullopt;
    if (!value.isDouble())
        throw typeError(key);
    const double number = value.toDouble();
    if (!std::isfinite(number) || std::floor(number) != number || std::fabs(number) > 9007199254740991.0)
        throw typeError(key);
    return static_cast<qint64>(number);
}

QJsonObject asObject(const QJsonValue& value, const QString& what) {
    if (!value.isObject())
        throw typeError(what);
    return value.toObject();
}

} // namespace JsonFields
