#include "models/manifest_fields.h"

#include <cmath>

std::optional<QString> ManifestFields::text(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString())
        throw VersionManifestError(QStringLiteral("Manifest value \"%1\" must be a text.").arg(key));
    return value.toString();
}

std::optional<QString> ManifestFields::text(const QJsonObject& object, const QString& first,
                                            const QString& second) {
    const QJsonValue value = object.value(first);
    if (value.isUndefined() || value.isNull())
        return text(object, second);
    return text(object, first);
}

qint64 ManifestFields::integer(const QJsonValue& value) {
    if (value.isDouble()) {
        const double number = value.toDouble();
        // A fraction is no integer; JSON cannot tell 12 from 12.0, both count as 12.
        if (std::isfinite(number) && number == std::floor(number) && std::fabs(number) < 9.0e15)
            return static_cast<qint64>(number);
        return 0;
    }
    if (value.isString()) {
        bool ok = false;
        const qint64 parsed = value.toString().trimmed().toLongLong(&ok, 10);
        return ok ? parsed : 0;
    }
    return 0;
}
