#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <optional>

// An error-reporting address: <scheme>://<public key>@<host>[:port][/path]/<project id>.
struct SentryDsn {
    QString scheme;
    QString publicKey;
    QString host;
    int port = -1;
    QString pathPrefix; // without a trailing "/"
    QString projectId;

    // None for a blank value, "not-configured", or anything not of the form above.
    static std::optional<SentryDsn> parse(const QString& text);

    // Where envelopes go: <scheme>://<host>[:port]<prefix>/api/<project id>/envelope/
    QUrl envelopeUrl() const;
    // The X-Sentry-Auth header value.
    QByteArray authHeader(const QString& clientName) const;
};
