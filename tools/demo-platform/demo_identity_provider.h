#pragma once

#include "system/loopback_http_server.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QUrl>
#include <QUrlQuery>
#include <chrono>
#include <optional>

struct DemoUser {
    QString id;
    QString username;
    QString email;
    QString name;
};

// The sign-in side of the demo platform: an OpenID Connect provider for one public client
// that signs the demo user in at once. It still checks what a real provider checks (a
// loopback redirect address, PKCE with S256, single-use codes, rotating refresh tokens),
// so the app's sign-in is exercised against the same rules.
class DemoIdentityProvider {
public:
    struct Settings {
        QString clientId = QStringLiteral("wendmark-zevurar-demo");
        std::chrono::seconds tokenLifetime = std::chrono::hours(1);
        std::chrono::seconds codeLifetime = std::chrono::seconds(60);
    };

    DemoIdentityProvider(QUrl issuer, DemoUser user, Settings settings);

    const DemoUser& user() const { return m_user; }
    const Settings& settings() const { return m_settings; }

    QJsonObject discovery() const;
    // The settings the backend hands the app for its sign-in.
    QJsonObject clientConfig() const;

    HttpServerResponse authorize(const HttpServerRequest& request);
    HttpServerResponse token(const HttpServerRequest& request);
    HttpServerResponse endSession(const HttpServerRequest& request);
    HttpServerResponse userInfo(const HttpServerRequest& request) const;

    // The user a bearer token (ID or access token of this provider) belongs to, when its
    // signature holds and it has not expired.
    std::optional<DemoUser> userForBearer(const QString& token) const;

    // An http address on a loopback host with a port, and nothing that could carry it elsewhere.
    static bool isLoopbackRedirect(const QUrl& url);
    // base64url(SHA-256(verifier)) without padding.
    static QByteArray s256Challenge(const QString& verifier);

private:
    struct PendingCode {
        QString clientId;
        QString redirectUri;
        QString challenge;
        QString nonce;
        qint64 expiresAt = 0;
    };
    struct Grant {
        QString clientId;
        QString subject;
    };

    QUrl endpoint(const QString& path) const;
    // The provider's issuer as the `iss` of an authorization response (RFC 9207).
    void addIssuer(QUrlQuery& answer) const;
    QJsonObject issueTokens(const QString& clientId, const QString& nonce);
    QString signJwt(const QJsonObject& payload) const;
    std::optional<QJsonObject> verifyJwt(const QString& token, bool checkExpiry) const;
    HttpServerResponse exchangeCode(const QMap<QString, QString>& fields);
    HttpServerResponse refresh(const QMap<QString, QString>& fields);
    void dropExpiredCodes();

    QUrl m_issuer;
    DemoUser m_user;
    Settings m_settings;
    QByteArray m_signingKey;
    QHash<QString, PendingCode> m_codes;
    QHash<QString, Grant> m_refreshTokens;
};
