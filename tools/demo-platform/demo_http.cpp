#include "demo_http.h"

#include <QJsonDocument>
#include <QRandomGenerator>

namespace demo {

HttpServerResponse json(int status, const QJsonObject& body) {
    auto response = HttpServerResponse::json(status, QJsonDocument(body).toJson(QJsonDocument::Compact));
    response.headers.append(qMakePair(QByteArray("Cache-Control"), QByteArray("no-store")));
    return response;
}

HttpServerResponse json(int status, const QJsonArray& body) {
    auto response = HttpServerResponse::json(status, QJsonDocument(body).toJson(QJsonDocument::Compact));
    response.headers.append(qMakePair(QByteArray("Cache-Control"), QByteArray("no-store")));
    return response;
}

HttpServerResponse backendError(int status, const QString& message) {
    return json(status,
                QJsonObject{{QStringLiteral("message"), message}, {QStringLiteral("statusCode"), status}});
}

HttpServerResponse oauthError(int status, const QString& error, const QString& description) {
    return json(status, QJsonObject{{QStringLiteral("error"), error},
                                    {QStringLiteral("error_description"), description}});
}

HttpServerResponse page(int status, const QString& title, const QString& text) {
    const QString html =
        QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%1</title></head>"
                       "<body style=\"font-family:sans-serif;padding:24px;\"><h2>%1</h2><p>%2</p>"
                       "</body></html>")
            .arg(title.toHtmlEscaped(), text.toHtmlEscaped());
    return HttpServerResponse::html(status, html.toUtf8());
}

QStringList pathSegments(const HttpServerRequest& request) {
    QByteArray raw = request.target;
    const qsizetype q = raw.indexOf('?');
    if (q >= 0)
        raw.truncate(q);
    QStringList segments;
    for (const QByteArray& piece : raw.split('/')) {
        if (!piece.isEmpty())
            segments.append(QUrl::fromPercentEncoding(piece));
    }
    return segments;
}

QMap<QString, QString> formFields(const QByteArray& body) {
    QByteArray raw = body;
    raw.replace('+', ' ');
    QMap<QString, QString> fields;
    for (const QByteArray& pair : raw.split('&')) {
        if (pair.isEmpty())
            continue;
        const qsizetype eq = pair.indexOf('=');
        const QString key = QUrl::fromPercentEncoding(eq < 0 ? pair : pair.left(eq));
        // A field sent twice is ambiguous; the first one counts, as most servers do.
        if (!fields.contains(key))
            fields.insert(key, eq < 0 ? QString() : QUrl::fromPercentEncoding(pair.mid(eq + 1)));
    }
    return fields;
}

QString bearerToken(const HttpServerRequest& request) {
    const QByteArray header = request.header("authorization").trimmed();
    if (!header.startsWith("Bearer "))
        return {};
    return QString::fromUtf8(header.mid(7).trimmed());
}

std::optional<QJsonObject> jsonBody(const HttpServerRequest& request) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(request.body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

bool constantTimeEquals(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(b[i]);
    return difference == 0;
}

QByteArray base64Url(const QByteArray& bytes) {
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QString randomToken(int bytes) {
    QByteArray buffer;
    buffer.reserve(bytes);
    while (buffer.size() < bytes) {
        const quint32 word = QRandomGenerator::system()->generate();
        buffer.append(reinterpret_cast<const char*>(&word), std::min<qsizetype>(4, bytes - buffer.size()));
    }
    return QString::fromLatin1(base64Url(buffer));
}

} // namespace demo
