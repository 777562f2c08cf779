#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>
#include <stdexcept>

// A manifest could not be read: no answer, a body that is no JSON, a value of the wrong type.
class VersionManifestError : public std::runtime_error {
public:
    explicit VersionManifestError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// Reads of the small JSON version manifests on the homepage, which are looser than the
// backend's answers: numbers may come as text.
namespace ManifestFields {
// The text under `key`; none when absent or null; throws VersionManifestError for any other type.
std::optional<QString> text(const QJsonObject& object, const QString& key);
// `first`, or `second` when `first` is absent or null.
std::optional<QString> text(const QJsonObject& object, const QString& first, const QString& second);
// A JSON integer, or a text holding a decimal integer; anything else 0.
qint64 integer(const QJsonValue& value);
} // namespace ManifestFields
