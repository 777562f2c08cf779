#pragma once

#include <QUrl>
#include <optional>

class PlatformBackendClient;

// Where a picture the backend names (an organization logo, a project icon) may load from:
// https, or http only when the backend itself is http (a local development backend), or the
// app's own resources for "assets/...". Anything else (file://, other schemes, a path that
// climbs out with "..") gives an empty URL, and the view shows its placeholder.
QUrl safeMediaSource(const QString& resolvedUrl, const QUrl& backendUrl);
// The same for a URL or path as the backend gave it, resolved against the session's backend.
QUrl safeMediaSource(const PlatformBackendClient& backend, const std::optional<QString>& url);
