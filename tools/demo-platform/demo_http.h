#pragma once

#include "system/loopback_http_server.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QStringList>
#include <optional>

// Small helpers shared by the parts of the demo platform.
namespace demo {

HttpServerResponse json(int status, const QJsonObject& body);
HttpServerResponse json(int status, const QJsonArray& body);
// The backend's error shape: {"message": text}.
HttpServerResponse backendError(int status, const QString& message);
// The OAuth error shape: {"error": code, "error_description": text}.
HttpServerResponse oauthError(int status, const QString& error, const QString& description);
// A plain page; `title` and `text` are escaped.
HttpServerResponse page(int status, const QString& title, const QString& text);

// The path of a request split into its segments, each percent-decoded on its own, so an id
// that holds an encoded "/" stays one segment.
QStringList pathSegments(const HttpServerRequest& request);
// The fields of an application/x-www-form-urlencoded body ("+" is a space).
QMap<QString, QString> formFields(const QByteArray& body);
// The token of an "Authorization: Bearer ..." header, or empty.
QString bearerToken(const HttpServerRequest& request);
// The body as a JSON object; none when it is not one.
std::optional<QJsonObject> jsonBody(const HttpServerRequest& request);

// Compares two texts in time independent of where they differ.
bool constantTimeEquals(const QByteArray& a, const QByteArray& b);
// base64url without padding.
QByteArray base64Url(const QByteArray& bytes);
// A random token of `bytes` random bytes, base64url.
QString randomToken(int bytes = 32);

} // namespace demo
