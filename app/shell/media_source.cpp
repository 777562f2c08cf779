#include "media_source.h"

#include "services/session/platform_backend_client.h"

QUrl safeMediaSource(const QString& resolvedUrl, const QUrl& backendUrl) {
    const QString value = resolvedUrl.trimmed();
    if (value.isEmpty())
        return {};
    if (value.startsWith(QLatin1String("assets/"))) {
        const QStringList segments = value.split(QLatin1Char('/'));
        if (segments.contains(QStringLiteral("..")) || segments.contains(QStringLiteral(".")) ||
            segments.contains(QString()) || value.contains(QLatin1Char('\\')))
            return {};
        return QUrl(QStringLiteral("qrc:/Zevurar/") + value);
    }
    const QUrl url(value, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return {};
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return url;
    if (scheme == QLatin1String("http") && backendUrl.scheme().toLower() == QLatin1String("http"))
        return url;
    return {};
}

QUrl safeMediaSource(const PlatformBackendClient& backend, const std::optional<QString>& url) {
    return safeMediaSource(backend.resolveBackendMediaUrl(url), QUrl(backend.backendUrl()));
}
