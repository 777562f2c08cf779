#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QString>
#include <QUrl>
#include <chrono>
#include <optional>
#include <stdexcept>

class HttpClient;

// A manifest could not be read: no answer, a body that is no JSON, a value of the wrong type.
class VersionManifestError : public std::runtime_error {
public:
    explicit VersionManifestError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// Reads the small JSON version manifests on the homepage.
class VersionManifestFetcher {
public:
    // The decoded object of a 200 answer. None for any other status or a JSON value that is
    // no object; throws VersionManifestError when no answer arrives within `limit` or the
    // body is no JSON at all.
    static QCoro::Task<std::optional<QJsonObject>> fetch(HttpClient& client, QUrl url,
                                                         std::chrono::milliseconds limit);

    // The text under `key`; none when absent or null; throws for any other JSON type.
    static std::optional<QString> text(const QJsonObject& object, const QString& key);
    // `first`, or `second` when `first` is absent or null.
    static std::optional<QString> text(const QJsonObject& object, const QString& first, const QString& second);
    // A JSON integer, or a text holding a decimal integer; anything else 0.
    static qint64 integer(const QJsonValue& value);
};
