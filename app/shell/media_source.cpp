/*
 * Turns a media address into a QUrl a view may load, or an empty one when it fails the checks. The
 * overload taking a PlatformBackendClient reads the backend URL from it, backendMediaSource
 * resolves the address against that URL, and the two-argument safeMediaSource makes the decision.
 */
#include "media_source.h"

#include "services/session/platform_backend_client.h"

#include <QRegularExpression>

namespace {
// Plain names only: a percent sign could spell the dots of a climb that QUrl decodes, and a
// query or fragment would reach the resource system as part of the name.
bool isCarriedAsset(const QString& value) {
    static const QRegularExpression plain(QStringLiteral("^assets/[A-Za-z0-9._/-]+$"));
    // `$` also matches before a final newline; the caller has already trimmed the value.
    if (!plain.match(value).hasMatch())
        return false;
    const QStringList segments = value.split(QLatin1Char('/'));
    // An empty segment comes from a doubled or trailing slash, so "assets//a.png" and "assets/a/"
    // are refused too.
    return !segments.contains(QStringLiteral("..")) && !segments.contains(QStringLiteral(".")) &&
           !segments.contains(QString());
}

bool isBackendsOwnHttp(const QUrl& url, const QUrl& backend) {
    return backend.scheme().toLower() == QLatin1String("http") && !backend.host().isEmpty() &&
           url.host().compare(backend.host(), Qt::CaseInsensitive) == 0 && url.port(80) == backend.port(80);
}
} // namespace

QUrl safeMediaSource(const QString& resolvedUrl, const QUrl& backendUrl) {
    const QString value = resolvedUrl.trimmed();
    if (value.isEmpty())
        return {};
    // Checked before the URL parse, because an asset path has no host and would be refused below.
    if (value.startsWith(QLatin1String("assets/")))
        return isCarriedAsset(value) ? QUrl(QStringLiteral("qrc:/Zevurar/") + value) : QUrl();
    const QUrl url(value, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return {};
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return url;
    if (scheme == QLatin1String("http") && isBackendsOwnHttp(url, backendUrl))
        return url;
    return {};
}

QUrl backendMediaSource(const std::optional<QString>& url, const QString& backendUrl) {
    return safeMediaSource(PlatformBackendClient::resolveBackendMediaUrl(url, backendUrl), QUrl(backendUrl));
}

QUrl safeMediaSource(const PlatformBackendClient& backend, const std::optional<QString>& url) {
    return backendMediaSource(url, backend.backendUrl());
}
