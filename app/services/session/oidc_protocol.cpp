#include "services/session/oidc_protocol.h"

#include "models/backend_request_exception.h"
#include "models/json_fields.h"
#include "services/session/backend_response_decoder.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTimeZone>
#include <QUrlQuery>
#include <cmath>

using namespace JsonFields;

QString OidcClientConfig::defaultScope() { return QStringLiteral("openid profile email offline_access"); }

OidcClientConfig OidcClientConfig::fromJson(const QJsonObject& json) {
    OidcClientConfig config;
    config.authorizeUrl = optionalString(json, QStringLiteral("authorizeUrl")).value_or(QString());
    config.clientId = optionalString(json, QStringLiteral("clientId")).value_or(QString());
    config.logoutUrl = optionalString(json, QStringLiteral("logoutUrl")).value_or(QString());
    config.scope = optionalString(json, QStringLiteral("scope")).value_or(defaultScope());
    config.tokenUrl = optionalString(json, QStringLiteral("tokenUrl")).value_or(QString());
    config.issuer = optionalString(json, QStringLiteral("issuer")).value_or(QString());
    return config;
}

QString OidcProtocol::generateRandomString(int length) {
    static const QString alphabet =
        QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-._~");
    QString out;
    out.reserve(length);
    for (int i = 0; i < length; ++i)
        out.append(alphabet.at(QRandomGenerator::system()->bounded(alphabet.size())));
    return out;
}

QString OidcProtocol::codeChallenge(const QString& verifier) {
    const QByteArray digest = QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(
        digest.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QUrl OidcProtocol::authorizationUrl(const OidcClientConfig& config, const QString& redirectUri,
                                    const QString& challenge, const QString& state) {
    QUrl url(config.authorizeUrl);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("client_id"),
                       QString::fromLatin1(QUrl::toPercentEncoding(config.clientId)));
    query.addQueryItem(QStringLiteral("redirect_uri"),
                       QString::fromLatin1(QUrl::toPercentEncoding(redirectUri)));
    query.addQueryItem(QStringLiteral("response_type"), QStringLiteral("code"));
    query.addQueryItem(QStringLiteral("scope"), QString::fromLatin1(QUrl::toPercentEncoding(config.scope)));
    query.addQueryItem(QStringLiteral("code_challenge"), challenge);
    query.addQueryItem(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
    query.addQueryItem(QStringLiteral("state"), state);
    url.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return url;
}

std::optional<QUrl> OidcProtocol::endSessionUrl(const OidcClientConfig& config, const QString& idToken) {
    QUrl url(config.logoutUrl.trimmed(), QUrl::StrictMode);
    if (config.logoutUrl.trimmed().isEmpty() || !url.isValid() || url.host().isEmpty() ||
        (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")))
        return std::nullopt;
    QUrlQuery query(url);
    auto set = [&query](const QString& key, const QString& value) {
        query.removeAllQueryItems(key);
        query.addQueryItem(key, QString::fromLatin1(QUrl::toPercentEncoding(value)));
    };
    if (!config.clientId.isEmpty())
        set(QStringLiteral("client_id"), config.clientId);
    // The ID token is the backend's bearer token as well: it never travels in the clear.
    if (!idToken.trimmed().isEmpty() && isSafeEndpoint(url))
        set(QStringLiteral("id_token_hint"), idToken.trimmed());
    url.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return url;
}

QUrl OidcProtocol::discoveryUrl(const QString& issuer) {
    QString base = issuer.trimmed();
    while (base.endsWith(u'/'))
        base.chop(1);
    return QUrl(base + QStringLiteral("/.well-known/openid-configuration"));
}

bool OidcProtocol::isSafeEndpoint(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    if (url.scheme() != QLatin1String("http"))
        return false;
    if (url.host() == QLatin1String("localhost"))
        return true;
    const QHostAddress address(url.host());
    return !address.isNull() && address.isLoopback();
}

QString OidcProtocol::unsafeAddressText() {
    return QStringLiteral("Die Adresse des Anmeldedienstes ist nicht sicher.");
}

void OidcProtocol::requireSignInSettings(const OidcClientConfig& config) {
    if (config.authorizeUrl.isEmpty() || config.tokenUrl.isEmpty() || config.clientId.isEmpty())
        throw BackendRequestException(QStringLiteral("Der Authentik-Login ist nicht eingerichtet."));
    if (!isSafeEndpoint(QUrl(config.authorizeUrl, QUrl::StrictMode)))
        throw BackendRequestException(unsafeAddressText());
}

QUrl OidcProtocol::safeTokenUrl(const OidcClientConfig& config) {
    const QUrl url(config.tokenUrl, QUrl::StrictMode);
    if (!isSafeEndpoint(url))
        throw BackendRequestException(unsafeAddressText());
    return url;
}

HttpRequest OidcProtocol::tokenGrant(const QUrl& tokenUrl, const QList<QPair<QString, QString>>& fields) {
    HttpRequest request = HttpRequest::form(tokenUrl, fields);
    // The token endpoint is told the charset outright.
    for (auto& [name, value] : request.headers) {
        if (name == "Content-Type")
            value = "application/x-www-form-urlencoded; charset=utf-8";
    }
    return request;
}

void OidcProtocol::applyDiscovery(OidcClientConfig& config, const QJsonObject& document,
                                  const QString& issuer) {
    auto withoutSlash = [](QString text) {
        while (text.endsWith(u'/'))
            text.chop(1);
        return text;
    };
    if (withoutSlash(document.value(QStringLiteral("issuer")).toString()) != withoutSlash(issuer))
        throw BackendRequestException(
            QStringLiteral("Der Anmeldedienst hat sich nicht korrekt ausgewiesen."));
    auto fill = [&document](QString& field, const char* key) {
        if (field.isEmpty())
            field = document.value(QLatin1String(key)).toString();
    };
    config.discoveredIssuer = document.value(QStringLiteral("issuer")).toString();
    config.issParameterSupported =
        document.value(QStringLiteral("authorization_response_iss_parameter_supported")).toBool(false);
    fill(config.authorizeUrl, "authorization_endpoint");
    fill(config.tokenUrl, "token_endpoint");
    fill(config.logoutUrl, "end_session_endpoint");
}

std::optional<QJsonObject> OidcProtocol::jwtPayload(const QString& token) {
    const QStringList parts = token.split(u'.');
    if (parts.size() < 2)
        return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(
        parts.at(1).toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(*decoded, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

namespace {
// An integer claim of seconds since 1970 as an instant; none when absent, fractional or out of range.
std::optional<QDateTime> jwtInstant(const QString& token, const QString& claim) {
    const auto payload = OidcProtocol::jwtPayload(token);
    if (!payload)
        return std::nullopt;
    const QJsonValue value = payload->value(claim);
    if (!value.isDouble())
        return std::nullopt;
    const double seconds = value.toDouble();
    // Past the year 275000 QDateTime gives up; such an instant is none.
    if (!std::isfinite(seconds) || std::floor(seconds) != seconds || std::fabs(seconds) > 8.64e12)
        return std::nullopt;
    const QDateTime instant =
        QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(seconds) * 1000, QTimeZone::utc());
    if (!instant.isValid())
        return std::nullopt;
    return instant;
}
} // namespace

std::optional<QDateTime> OidcProtocol::jwtExp(const QString& token) {
    return jwtInstant(token, QStringLiteral("exp"));
}

std::optional<QDateTime> OidcProtocol::jwtIat(const QString& token) {
    return jwtInstant(token, QStringLiteral("iat"));
}

std::optional<QDateTime> OidcProtocol::refreshDueAt(const QString& token, std::chrono::seconds margin) {
    const auto expiry = jwtExp(token);
    if (!expiry)
        return std::nullopt;
    QDateTime due = expiry->addSecs(-margin.count());
    if (const auto issued = jwtIat(token); issued && *issued < *expiry) {
        const QDateTime halfLife = issued->addMSecs(issued->msecsTo(*expiry) / 2);
        if (halfLife > due)
            due = halfLife;
    }
    return due;
}

bool OidcProtocol::acceptsResponseIssuer(const OidcClientConfig& config, const std::optional<QString>& iss) {
    if (!iss)
        return !config.issParameterSupported;
    const QString expected = config.discoveredIssuer.isEmpty() ? config.issuer : config.discoveredIssuer;
    return expected.isEmpty() || *iss == expected;
}

OAuthErrorException::OAuthErrorException(QString error, const QString& description, int status)
    : BackendRequestException(
          [&description] {
              const QString text = description.simplified().left(300);
              return text.isEmpty()
                         ? QStringLiteral("Der Anmeldedienst hat die Anmeldung abgelehnt.")
                         : QStringLiteral("Der Anmeldedienst hat die Anmeldung abgelehnt: ") + text;
          }(),
          status),
      m_error(std::move(error)) {}

QJsonObject OidcProtocol::decodeTokenResponse(const HttpResponse& response) {
    if (!response.isSuccess()) {
        QJsonObject body;
        try {
            body = BackendResponseDecoder::parseJson(BackendResponseDecoder::bodyText(response)).toObject();
        } catch (const BackendFormatError&) {
            // Not an OAuth error answer; the general rules below report it.
        }
        const QJsonValue error = body.value(QStringLiteral("error"));
        if (error.isString() && !error.toString().trimmed().isEmpty())
            throw OAuthErrorException(error.toString().simplified().left(100),
                                      body.value(QStringLiteral("error_description")).toString(),
                                      response.status);
    }
    return BackendResponseDecoder::decodeObject(response);
}

bool OidcProtocol::jwtHasPlatformSession(const QString& token) {
    if (token.isEmpty())
        return false;
    const auto payload = jwtPayload(token);
    return payload && payload->value(QStringLiteral("platformSession")) == QJsonValue(true);
}
