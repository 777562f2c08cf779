#pragma once

#include <QString>
#include <QUrl>
#include <optional>

class PlatformBackendClient;

// The one gate every picture address from outside (an organization logo, a project icon, an
// avatar) passes before a view may load it: https from any host; http only from the backend's
// own origin when the backend itself is http (a local development backend); or one of the
// app's own resources for "assets/...". Anything else (file:, qrc:, data:, other schemes, http
// from another host, a relative form, an asset path that climbs out or hides its dots) gives
// an empty URL, and the view shows its placeholder. Pure: it may run on a worker.
QUrl safeMediaSource(const QString& resolvedUrl, const QUrl& backendUrl);
// A URL or path as the backend gave it, made absolute against `backendUrl`, then gated.
QUrl backendMediaSource(const std::optional<QString>& url, const QString& backendUrl);
// The same against the session's backend.
QUrl safeMediaSource(const PlatformBackendClient& backend, const std::optional<QString>& url);
