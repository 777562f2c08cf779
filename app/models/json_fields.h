#pragma once

#include "models/json_type_error.h"

#include <QJsonObject>
#include <QString>
#include <optional>

// Typed reads of JSON members: absent and null count as "none"; any other type than the one
// asked for, or a missing required text, throws JsonTypeError naming the key (never the value).
namespace JsonFields {
QString requiredString(const QJsonObject& object, const QString& key);
std::optional<QString> optionalString(const QJsonObject& object, const QString& key);
// The first key when it holds a value, else the second (the older spelling of the same member).
std::optional<QString> optionalStringEither(const QJsonObject& object, const QString& key,
                                            const QString& fallbackKey);
std::optional<bool> optionalBool(const QJsonObject& object, const QString& key);
std::optional<bool> optionalBoolEither(const QJsonObject& object, const QString& key,
                                       const QString& fallbackKey);
// Whole numbers only: 2.5 is a type error.
std::optional<qint64> optionalInteger(const QJsonObject& object, const QString& key);
// The element as an object; other kinds throw JsonTypeError naming `what`.
QJsonObject asObject(const QJsonValue& value, const QString& what);
} // namespace JsonFields
