#pragma once

#include "models/manifest_fields.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>
#include <QUrl>
#include <chrono>
#include <optional>

class HttpClient;

// Reads the small JSON version manifests on the homepage.
class VersionManifestFetcher {
public:
    // The decoded object of a 200 answer. None for any other status or a JSON value that is
    // no object; throws VersionManifestError when no answer arrives within `limit` or the
    // body is no JSON at all.
    static QCoro::Task<std::optional<QJsonObject>> fetch(HttpClient& client, QUrl url,
                                                         std::chrono::milliseconds limit);
};
