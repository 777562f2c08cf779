/*
 * Splits a reporting address into its parts, refusing incomplete ones, and builds from them the
 * URL and header that SentryClient uses for its posts.
 */
#include "core/sentry_dsn.h"

std::optional<SentryDsn> SentryDsn::parse(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed == QLatin1String("not-configured"))
        return std::nullopt;
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    SentryDsn dsn;
    dsn.scheme = url.scheme().toLower();
    if (dsn.scheme != QLatin1String("https") && dsn.scheme != QLatin1String("http"))
        return std::nullopt;
    dsn.publicKey = url.userName();
    dsn.host = url.host();
    // -1 when the address names no port; envelopeUrl() passes that on and the URL then carries
    // none.
    dsn.port = url.port();
    QString path = url.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    // "/a/b/42/" is first cut to "/a/b/42"; the last slash is at 4, giving project "42" and prefix
    // "/a/b". For "/42" it is at 0 and the prefix stays empty.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    dsn.projectId = path.mid(slash + 1);
    dsn.pathPrefix = slash > 0 ? path.left(slash) : QString();
    if (dsn.publicKey.isEmpty() || dsn.host.isEmpty() || dsn.projectId.isEmpty())
        return std::nullopt;
    for (const QChar c : dsn.projectId)
        if (!c.isDigit())
            return std::nullopt;
    return dsn;
}

QUrl SentryDsn::envelopeUrl() const {
    QUrl url;
    url.setScheme(scheme);
    url.setHost(host);
    url.setPort(port);
    url.setPath(pathPrefix + QStringLiteral("/api/") + projectId + QStringLiteral("/envelope/"));
    return url;
}

QByteArray SentryDsn::authHeader(const QString& clientName) const {
    return QByteArrayLiteral("Sentry sentry_version=7, sentry_client=") + clientName.toUtf8() +
           QByteArrayLiteral(", sentry_key=") + publicKey.toUtf8();
}
