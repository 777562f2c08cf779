#include "demo_identity_provider.h"

#include "demo_http.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QRegularExpression>
#include <QUrlQuery>

namespace {

qint64 nowSeconds() { return QDateTime::currentSecsSinceEpoch(); }

// RFC 7636: 43 to 128 characters of the unreserved set.
bool isWellFormedPkceText(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9._~-]{43,128}$"));
    return pattern.match(text).hasMatch();
}

QString queryValue(const QUrlQuery& query, const QString& key) {
    return query.queryItemValue(key, QUrl::FullyDecoded);
}

} // namespace

DemoIdentityProvider::DemoIdentityProvider(QUrl issuer, DemoUser user, Settings settings)
    : m_issuer(std::move(issuer)), m_user(std::move(user)), m_settings(std::move(settings)),
      m_signingKey(demo::randomToken(32).toLatin1()) {}

QUrl DemoIdentityProvider::endpoint(const QString& path) const {
    QUrl url = m_issuer;
    url.setPath(path);
    return url;
}

QJsonObject DemoIdentityProvider::discovery() const {
    return QJsonObject{
        {QStringLiteral("issuer"), m_issuer.toString()},
        {QStringLiteral("authorization_endpoint"), endpoint(QStringLiteral("/oidc/authorize")).toString()},
        {QStringLiteral("token_endpoint"), endpoint(QStringLiteral("/oidc/token")).toString()},
        {QStringLiteral("userinfo_endpoint"), endpoint(QStringLiteral("/oidc/userinfo")).toString()},
        {QStringLiteral("end_session_endpoint"), endpoint(QStringLiteral("/oidc/end-session")).toString()},
        {QStringLiteral("response_types_supported"), QJsonArray{QStringLiteral("code")}},
        {QStringLiteral("grant_types_supported"),
         QJsonArray{QStringLiteral("authorization_code"), QStringLiteral("refresh_token")}},
        {QStringLiteral("code_challenge_methods_supported"), QJsonArray{QStringLiteral("S256")}},
        // Every authorization response names this provider (RFC 9207), so a client can tell
        // it apart from another one it signs in with.
        {QStringLiteral("authorization_response_iss_parameter_supported"), true},
        {QStringLiteral("subject_types_supported"), QJsonArray{QStringLiteral("public")}},
        {QStringLiteral("id_token_signing_alg_values_supported"), QJsonArray{QStringLiteral("HS256")}},
        {QStringLiteral("token_endpoint_auth_methods_supported"), QJsonArray{QStringLiteral("none")}},
        {QStringLiteral("scopes_supported"),
         QJsonArray{QStringLiteral("openid"), QStringLiteral("profile"), QStringLiteral("email"),
                    QStringLiteral("offline_access")}},
    };
}

QJsonObject DemoIdentityProvider::clientConfig() const {
    return QJsonObject{
        {QStringLiteral("authorizeUrl"), endpoint(QStringLiteral("/oidc/authorize")).toString()},
        {QStringLiteral("clientId"), m_settings.clientId},
        {QStringLiteral("logoutUrl"), endpoint(QStringLiteral("/oidc/end-session")).toString()},
        {QStringLiteral("scope"), QStringLiteral("openid profile email offline_access")},
        {QStringLiteral("tokenUrl"), endpoint(QStringLiteral("/oidc/token")).toString()},
    };
}

bool DemoIdentityProvider::isLoopbackRedirect(const QUrl& url) {
    if (!url.isValid() || url.scheme() != QLatin1String("http") || url.port() <= 0)
        return false;
    if (!url.userInfo().isEmpty() || url.hasFragment())
        return false;
    const QString host = url.host();
    if (host == QLatin1String("localhost"))
        return true;
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}

QByteArray DemoIdentityProvider::s256Challenge(const QString& verifier) {
    return demo::base64Url(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256));
}

void DemoIdentityProvider::dropExpiredCodes() {
    const qint64 now = nowSeconds();
    for (auto it = m_codes.begin(); it != m_codes.end();) {
        if (it->expiresAt <= now)
            it = m_codes.erase(it);
        else
            ++it;
    }
}

void DemoIdentityProvider::addIssuer(QUrlQuery& answer) const {
    answer.addQueryItem(QStringLiteral("iss"),
                        QString::fromLatin1(QUrl::toPercentEncoding(m_issuer.toString())));
}

HttpServerResponse DemoIdentityProvider::authorize(const HttpServerRequest& request) {
    const QUrlQuery query = request.query();
    const QString clientId = queryValue(query, QStringLiteral("client_id"));
    const QString redirectText = queryValue(query, QStringLiteral("redirect_uri"));
    const QUrl redirect(redirectText, QUrl::StrictMode);

    // Without a known client and a loopback redirect address nothing may be sent anywhere:
    // the answer is a page, not a redirect (an open redirect would hand codes to strangers).
    if (clientId != m_settings.clientId)
        return demo::page(400, QStringLiteral("Anmeldung abgelehnt"),
                          QStringLiteral("Unbekannte client_id."));
    if (!isLoopbackRedirect(redirect))
        return demo::page(
            400, QStringLiteral("Anmeldung abgelehnt"),
            QStringLiteral("redirect_uri muss eine http-Adresse auf einer Loopback-Adresse mit Port sein."));

    const QString state = queryValue(query, QStringLiteral("state"));
    auto fail = [&](const QString& error, const QString& description) {
        QUrl target = redirect;
        QUrlQuery answer(target);
        answer.addQueryItem(QStringLiteral("error"), error);
        answer.addQueryItem(QStringLiteral("error_description"), description);
        if (!state.isEmpty())
            answer.addQueryItem(QStringLiteral("state"), state);
        addIssuer(answer);
        target.setQuery(answer);
        return HttpServerResponse::redirect(target);
    };
    if (queryValue(query, QStringLiteral("response_type")) != QLatin1String("code"))
        return fail(QStringLiteral("unsupported_response_type"),
                    QStringLiteral("Only response_type=code is supported."));
    const QString challenge = queryValue(query, QStringLiteral("code_challenge"));
    if (queryValue(query, QStringLiteral("code_challenge_method")) != QLatin1String("S256") ||
        challenge.size() != 43 ||
        !QRegularExpression(QStringLiteral("^[A-Za-z0-9_-]{43}$")).match(challenge).hasMatch())
        return fail(QStringLiteral("invalid_request"),
                    QStringLiteral("PKCE with code_challenge_method=S256 is required."));
    if (!queryValue(query, QStringLiteral("scope")).split(u' ').contains(QStringLiteral("openid")))
        return fail(QStringLiteral("invalid_scope"), QStringLiteral("The scope must include openid."));

    dropExpiredCodes();
    const QString code = demo::randomToken(32);
    m_codes.insert(code,
                   PendingCode{clientId, redirectText, challenge, queryValue(query, QStringLiteral("nonce")),
                               nowSeconds() + m_settings.codeLifetime.count()});

    QUrl target = redirect;
    QUrlQuery answer(target);
    answer.addQueryItem(QStringLiteral("code"), code);
    if (!state.isEmpty())
        answer.addQueryItem(QStringLiteral("state"), state);
    addIssuer(answer);
    target.setQuery(answer);
    auto response = HttpServerResponse::redirect(target);
    response.headers.append(qMakePair(QByteArray("Cache-Control"), QByteArray("no-store")));
    response.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("text/html; charset=utf-8")));
    response.body =
        QStringLiteral("<!DOCTYPE html><html><body style=\"font-family:sans-serif;padding:24px;\">"
                       "<h2>Wendmark Demo</h2><p>%1 ist angemeldet. Weiter zur App&hellip;</p></body></html>")
            .arg(m_user.name.toHtmlEscaped())
            .toUtf8();
    return response;
}

HttpServerResponse DemoIdentityProvider::token(const HttpServerRequest& request) {
    if (!request.header("content-type").toLower().startsWith("application/x-www-form-urlencoded"))
        return demo::oauthError(400, QStringLiteral("invalid_request"),
                                QStringLiteral("The token request must be form-encoded."));
    const auto fields = demo::formFields(request.body);
    const QString grantType = fields.value(QStringLiteral("grant_type"));
    if (grantType == QLatin1String("authorization_code"))
        return exchangeCode(fields);
    if (grantType == QLatin1String("refresh_token"))
        return refresh(fields);
    return demo::oauthError(400, QStringLiteral("unsupported_grant_type"),
                            QStringLiteral("Unsupported grant_type."));
}

HttpServerResponse DemoIdentityProvider::exchangeCode(const QMap<QString, QString>& fields) {
    dropExpiredCodes();
    // A code is used once, whatever the outcome: a wrong verifier must not leave it for a retry.
    const auto pending = m_codes.take(fields.value(QStringLiteral("code")));
    if (pending.clientId.isEmpty())
        return demo::oauthError(400, QStringLiteral("invalid_grant"),
                                QStringLiteral("Unknown or expired code."));
    if (fields.value(QStringLiteral("client_id")) != pending.clientId)
        return demo::oauthError(400, QStringLiteral("invalid_grant"),
                                QStringLiteral("The code belongs to another client."));
    if (fields.value(QStringLiteral("redirect_uri")) != pending.redirectUri)
        return demo::oauthError(400, QStringLiteral("invalid_grant"),
                                QStringLiteral("redirect_uri differs."));
    const QString verifier = fields.value(QStringLiteral("code_verifier"));
    if (!isWellFormedPkceText(verifier) ||
        !demo::constantTimeEquals(s256Challenge(verifier), pending.challenge.toLatin1()))
        return demo::oauthError(400, QStringLiteral("invalid_grant"),
                                QStringLiteral("PKCE verification failed."));
    return demo::json(200, issueTokens(pending.clientId, pending.nonce));
}

HttpServerResponse DemoIdentityProvider::refresh(const QMap<QString, QString>& fields) {
    const QString presented = fields.value(QStringLiteral("refresh_token")).trimmed();
    const auto it = m_refreshTokens.constFind(presented);
    if (presented.isEmpty() || it == m_refreshTokens.cend())
        return demo::oauthError(400, QStringLiteral("invalid_grant"),
                                QStringLiteral("Unknown refresh token."));
    if (fields.value(QStringLiteral("client_id")) != it->clientId)
        return demo::oauthError(400, QStringLiteral("invalid_grant"),
                                QStringLiteral("The token belongs to another client."));
    const QString clientId = it->clientId;
    // Rotation: the presented token is spent and a new one comes with the answer.
    m_refreshTokens.remove(presented);
    return demo::json(200, issueTokens(clientId, QString()));
}

QJsonObject DemoIdentityProvider::issueTokens(const QString& clientId, const QString& nonce) {
    const qint64 now = nowSeconds();
    const qint64 expires = now + m_settings.tokenLifetime.count();
    QJsonObject common{{QStringLiteral("iss"), m_issuer.toString()},
                       {QStringLiteral("sub"), m_user.id},
                       {QStringLiteral("iat"), now},
                       {QStringLiteral("exp"), expires},
                       {QStringLiteral("email"), m_user.email},
                       {QStringLiteral("name"), m_user.name},
                       {QStringLiteral("preferred_username"), m_user.username}};
    QJsonObject idClaims = common;
    idClaims.insert(QStringLiteral("aud"), clientId);
    if (!nonce.isEmpty())
        idClaims.insert(QStringLiteral("nonce"), nonce);
    QJsonObject accessClaims = common;
    accessClaims.insert(QStringLiteral("aud"), QStringLiteral("wendmark-backend"));
    accessClaims.insert(QStringLiteral("scope"), QStringLiteral("openid profile email offline_access"));

    const QString refreshToken = demo::randomToken(32);
    m_refreshTokens.insert(refreshToken, Grant{clientId, m_user.id});
    return QJsonObject{{QStringLiteral("access_token"), signJwt(accessClaims)},
                       {QStringLiteral("id_token"), signJwt(idClaims)},
                       {QStringLiteral("refresh_token"), refreshToken},
                       {QStringLiteral("token_type"), QStringLiteral("Bearer")},
                       {QStringLiteral("expires_in"), static_cast<qint64>(m_settings.tokenLifetime.count())},
                       {QStringLiteral("scope"), QStringLiteral("openid profile email offline_access")}};
}

QString DemoIdentityProvider::signJwt(const QJsonObject& payload) const {
    const QByteArray header = demo::base64Url(R"({"alg":"HS256","typ":"JWT"})");
    const QByteArray body = demo::base64Url(QJsonDocument(payload).toJson(QJsonDocument::Compact));
    const QByteArray input = header + '.' + body;
    const QByteArray signature =
        QMessageAuthenticationCode::hash(input, m_signingKey, QCryptographicHash::Sha256);
    return QString::fromLatin1(input + '.' + demo::base64Url(signature));
}

std::optional<QJsonObject> DemoIdentityProvider::verifyJwt(const QString& token, bool checkExpiry) const {
    const QList<QByteArray> parts = token.toLatin1().split('.');
    if (parts.size() != 3)
        return std::nullopt;
    const QByteArray expected = demo::base64Url(QMessageAuthenticationCode::hash(
        parts[0] + '.' + parts[1], m_signingKey, QCryptographicHash::Sha256));
    if (!demo::constantTimeEquals(expected, parts[2]))
        return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(parts[1], QByteArray::Base64UrlEncoding);
    if (!decoded)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(*decoded);
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject claims = document.object();
    if (claims.value(QStringLiteral("iss")).toString() != m_issuer.toString())
        return std::nullopt;
    if (checkExpiry && claims.value(QStringLiteral("exp")).toInteger() <= nowSeconds())
        return std::nullopt;
    return claims;
}

std::optional<DemoUser> DemoIdentityProvider::userForBearer(const QString& token) const {
    const auto claims = verifyJwt(token, true);
    if (!claims || claims->value(QStringLiteral("sub")).toString() != m_user.id)
        return std::nullopt;
    return m_user;
}

HttpServerResponse DemoIdentityProvider::endSession(const HttpServerRequest& request) {
    const QUrlQuery query = request.query();
    // The hint may have expired by now; a valid signature is enough to know whose session ends.
    const auto claims = verifyJwt(queryValue(query, QStringLiteral("id_token_hint")), false);
    if (claims) {
        const QString subject = claims->value(QStringLiteral("sub")).toString();
        for (auto it = m_refreshTokens.begin(); it != m_refreshTokens.end();) {
            if (it->subject == subject)
                it = m_refreshTokens.erase(it);
            else
                ++it;
        }
    }
    return demo::page(
        200, QStringLiteral("Abgemeldet"),
        QStringLiteral(
            "Die Sitzung bei der Wendmark-Demo wurde beendet. Dieses Fenster kann geschlossen werden."));
}

HttpServerResponse DemoIdentityProvider::userInfo(const HttpServerRequest& request) const {
    const auto user = userForBearer(demo::bearerToken(request));
    if (!user) {
        auto response = demo::oauthError(401, QStringLiteral("invalid_token"),
                                         QStringLiteral("Missing or expired token."));
        response.headers.append(
            qMakePair(QByteArray("WWW-Authenticate"), QByteArray("Bearer error=\"invalid_token\"")));
        return response;
    }
    return demo::json(200, QJsonObject{{QStringLiteral("sub"), user->id},
                                       {QStringLiteral("email"), user->email},
                                       {QStringLiteral("email_verified"), true},
                                       {QStringLiteral("name"), user->name},
                                       {QStringLiteral("preferred_username"), user->username}});
}
