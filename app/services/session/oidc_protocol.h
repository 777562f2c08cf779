#pragma once

#include "models/backend_request_exception.h"
#include "system/http_client.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <chrono>
#include <optional>

// Identity provider settings for one sign-in, refresh or sign-out; read anew each time.
struct OidcClientConfig {
    QString authorizeUrl;
    QString clientId;
    QString logoutUrl;
    QString scope;
    QString tokenUrl;
    // Where the provider's discovery document lives, when the settings name one.
    QString issuer;
    // From the discovery document, when one was read: the issuer exactly as the provider
    // writes it, and whether it names itself in every authorization response.
    QString discoveredIssuer;
    bool issParameterSupported = false;

    static QString defaultScope();
    // Throws JsonTypeError for a present member that is not text.
    static OidcClientConfig fromJson(const QJsonObject& json);
};

// The token endpoint refused a grant with an OAuth error answer. The message names the
// provider's own description for the user; `error` is the machine-readable code for the log.
class OAuthErrorException : public BackendRequestException {
public:
    OAuthErrorException(QString error, const QString& description, int status);
    const QString& error() const { return m_error; }

private:
    QString m_error;
};

// The pure parts of OpenID Connect with PKCE: random texts, the S256 challenge, the addresses
// handed to the browser and the two claims read from a bearer token (unverified; the backend
// checks the signature).
class OidcProtocol {
public:
    // Characters drawn uniformly from the 66 unreserved URL characters by the system's secure source.
    static QString generateRandomString(int length);
    // base64url(SHA-256(verifier)) without padding.
    static QString codeChallenge(const QString& verifier);
    // `authorizeUrl` with its query replaced by the seven sign-in parameters, in their fixed order.
    static QUrl authorizationUrl(const OidcClientConfig& config, const QString& redirectUri,
                                 const QString& codeChallenge, const QString& state);
    // The end-session address, or none when `logoutUrl` is no usable URL. The ID token goes
    // along as a hint only to an address that may receive secrets.
    static std::optional<QUrl> endSessionUrl(const OidcClientConfig& config, const QString& idToken);
    // The provider's discovery document address for an issuer.
    static QUrl discoveryUrl(const QString& issuer);
    // Whether secrets may be sent to this address: https, or http on the loopback host only.
    static bool isSafeEndpoint(const QUrl& url);

    // Refuses settings that cannot start a sign-in, or whose login page is no web page (the
    // browser must never be handed another scheme that could start a program).
    static void requireSignInSettings(const OidcClientConfig& config);
    // The token endpoint, when codes, verifiers and refresh tokens may go there.
    static QUrl safeTokenUrl(const OidcClientConfig& config);
    // A form-encoded POST of the fields, in their order.
    static HttpRequest tokenGrant(const QUrl& tokenUrl, const QList<QPair<QString, QString>>& fields);
    // Fills the endpoints `config` lacks from the provider's discovery document; refuses a
    // document that speaks for another issuer.
    static void applyDiscovery(OidcClientConfig& config, const QJsonObject& document, const QString& issuer);
    static QString unsafeAddressText();

    // Whether the authorization response may be taken as coming from this provider: an `iss`
    // it carries, or one the provider promised, must be the provider's own issuer, compared
    // exactly in the form of its discovery document. Without any known issuer nothing can be
    // compared and only a promised `iss` that is missing is refused.
    static bool acceptsResponseIssuer(const OidcClientConfig& config, const std::optional<QString>& iss);

    // The token endpoint's answer as a JSON object. An OAuth error answer raises
    // OAuthErrorException with the provider's own description; other failures as the backend's.
    static QJsonObject decodeTokenResponse(const HttpResponse& response);

    // When a bearer token is due for renewal: `margin` before its expiry, but never before half
    // of its lifetime has passed, so short-lived tokens are not renewed on every request. None
    // when the token has no readable expiry.
    static std::optional<QDateTime> refreshDueAt(const QString& token, std::chrono::seconds margin);

    static std::optional<QJsonObject> jwtPayload(const QString& token);
    static std::optional<QDateTime> jwtExp(const QString& token);
    static std::optional<QDateTime> jwtIat(const QString& token);
    static bool jwtHasPlatformSession(const QString& token);
};
