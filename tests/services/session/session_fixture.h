#pragma once

#include "services/session/auth_session_service.h"
#include "support/fake_http_server.h"
#include "support/in_memory_credential_store.h"
#include "support/in_memory_preferences.h"
#include "support/manual_clock.h"
#include "system/http_client.h"
#include "system/url_opener.h"

#include <QJsonObject>
#include <QNetworkAccessManager>
#include <memory>

// A stand-in for the user's browser: records every URL it is asked to open and, when told to,
// loads it and follows redirects (the identity provider's login that approves at once).
class TestBrowser final : public QObject, public UrlOpener {
    Q_OBJECT
public:
    QList<QUrl> opened;
    bool result = true;
    bool follow = true;
    // Requests made before the real one (for example a stray favicon fetch on the listener);
    // a path may carry a query after "?".
    QList<QPair<QByteArray, QString>> strayRequestsFirst;
    // The Host header the stray requests carry instead of the listener's own ("{port}" stands
    // for the listener's port), as a page that reached the port under another name sends it.
    QByteArray strayHost;
    int lastStatus = 0;
    QByteArray lastBody;
    QList<int> strayStatuses;

    bool openUrl(const QUrl& url) override;

private:
    QNetworkAccessManager m_network;
};

// A fake backend and identity provider on loopback, in-memory store and preferences, a manual
// clock, and the service wired to all of them.
class SessionFixture {
public:
    explicit SessionFixture(AuthSessionService::Limits limits = testLimits(),
                            CredentialStore* store = nullptr);

    static AuthSessionService::Limits testLimits();
    // An unsigned token with this payload.
    static QString jwt(const QJsonObject& payload);
    // A token that expires at `expiry`.
    static QString jwtExpiring(const QDateTime& expiry, const QString& subject = QStringLiteral("u1"));

    // The identity provider's authorize endpoint redirects to the listener with this code and
    // the state it was given.
    QString callbackCode = QStringLiteral("code-123");
    bool omitCode = false;
    // Appended to the callback after code and state; "{state}" stands for the state given.
    QList<QPair<QString, QString>> extraCallbackItems;

    // A new service on the same store, preferences and fakes: the app's next start.
    void restart();

    // Scripts /auth/me, /my/organizations and the projects of o1 and o2.
    void scriptBackendSession();
    // Scripts the token endpoint to answer `json`.
    void scriptTokenAnswer(const QJsonObject& json, int status = 200);
    // Counts of changed() signals.
    int notifications = 0;

    FakeHttpServer backend;
    FakeHttpServer idp;
    HttpClient http;
    InMemoryCredentialStore memoryStore;
    InMemoryPreferences preferences;
    TestBrowser browser;
    ManualClock clock{QDateTime(QDate(2026, 3, 14), QTime(11, 0), Qt::UTC)};
    std::unique_ptr<AuthSessionService> service;

private:
    AuthSessionService::Limits m_limits;
    CredentialStore* m_store = nullptr;
};
