/*
 * Plays the browser, backend and identity provider around a real AuthSessionService. When the
 * service opens the authorize address, TestBrowser records it and, from the event loop, loads it;
 * the idp handler answers with a redirect to the listener's redirect_uri, and what the listener
 * finally replies lands in lastStatus and lastBody. The constructor scripts both fake servers
 * before restart() builds the service, which holds plain pointers into the fixture. The handlers
 * read the fixture's public fields at request time, so a test sets those before it starts the
 * sign-in.
 */
#include "session_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QTimer>
#include <QUrlQuery>

using namespace std::chrono_literals;

bool TestBrowser::openUrl(const QUrl& url) {
    opened.append(url);
    // The URL is recorded even when opening is reported as failed. With follow off the service is
    // told the browser opened, but no callback ever arrives.
    if (!result || !follow)
        return result;
    // Runs after openUrl has returned, so the service is already waiting when the first request
    // reaches its listener.
    QTimer::singleShot(0, this, [this, url] {
        auto load = [this](const QByteArray& method, const QUrl& target,
                           std::function<void(int, QByteArray)> done, const QByteArray& host = {}) {
            QNetworkRequest request(target);
            // Only the header changes; the connection still goes to the target's address and port.
            if (!host.isEmpty())
                request.setRawHeader("Host", host);
            // Following redirects is what carries the authorize request on to the listener, so the
            // status handed to done is the last hop's.
            request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                 QNetworkRequest::NoLessSafeRedirectPolicy);
            QNetworkReply* reply = m_network.sendCustomRequest(request, method);
            connect(reply, &QNetworkReply::finished, this, [reply, done] {
                // The status is 0 when no HTTP answer came at all.
                done(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll());
                reply->deleteLater();
            });
        };
        // Stray requests go straight to the listener named in redirect_uri before the login.
        const QUrl redirect(
            QUrlQuery(url).queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
        auto proceed = [this, url, load] {
            load("GET", url, [this](int status, QByteArray body) {
                lastStatus = status;
                lastBody = body;
            });
        };
        // Without this branch an empty list would never count down to zero and the real request
        // would not start.
        if (strayRequestsFirst.isEmpty()) {
            proceed();
            return;
        }
        // The stray requests run side by side and share this counter; the last one to finish
        // starts the real login. Statuses are therefore appended in order of completion.
        auto remaining = std::make_shared<int>(strayRequestsFirst.size());
        for (const auto& [method, path] : std::as_const(strayRequestsFirst)) {
            QUrl target = redirect;
            target.setPath(path.section(u'?', 0, 0));
            // Splits at the first question mark: "/auth/callback?code=x" becomes the path
            // "/auth/callback" and the query "code=x". Without one, the null string leaves no
            // query.
            target.setQuery(path.contains(u'?') ? path.section(u'?', 1) : QString(), QUrl::StrictMode);
            QByteArray host = strayHost;
            host.replace("{port}", QByteArray::number(redirect.port()));
            load(
                method, target,
                [this, remaining, proceed](int status, QByteArray) {
                    strayStatuses.append(status);
                    if (--*remaining == 0)
                        proceed();
                },
                host);
        }
    });
    return true;
}

// Limits short enough that a hanging step fails the test within seconds; the remaining ones keep
// their defaults.
AuthSessionService::Limits SessionFixture::testLimits() {
    AuthSessionService::Limits limits;
    limits.signInCallback = 5s;
    limits.backend.backendRequest = 5s;
    return limits;
}

QString SessionFixture::jwt(const QJsonObject& payload) {
    // Only the middle part varies, in unpadded base64url; the first and last parts are constants,
    // so equal payloads give equal tokens.
    const QByteArray body = QJsonDocument(payload).toJson(QJsonDocument::Compact);
    return QStringLiteral("eyJhbGciOiJub25lIn0.") +
           QString::fromLatin1(
               body.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)) +
           QStringLiteral(".c2ln");
}

QString SessionFixture::jwtExpiring(const QDateTime& expiry, const QString& subject) {
    return jwt({{"sub", subject}, {"exp", expiry.toSecsSinceEpoch()}});
}

SessionFixture::SessionFixture(AuthSessionService::Limits limits, CredentialStore* store) {
    // The authorize and logout addresses already carry a query, so the service has to add its
    // parameters to it instead of replacing it.
    backend.onJson(
        "GET", "/auth/oidc/config", 200,
        QJsonDocument(QJsonObject{
                          {"authorizeUrl", idp.url("/application/o/authorize/").toString() + "?prompt=login"},
                          {"clientId", "zevurar-desktop"},
                          {"logoutUrl", idp.url("/application/o/end-session/").toString() + "?lang=de"},
                          {"tokenUrl", idp.url("/application/o/token/").toString()},
                      })
            .toJson());
    idp.on("GET", "/application/o/authorize/", [this](const HttpServerRequest& request) {
        const QUrlQuery query = request.query();
        QUrl callback(query.queryItemValue("redirect_uri", QUrl::FullyDecoded));
        QUrlQuery back;
        if (!omitCode)
            back.addQueryItem("code", callbackCode);
        const QString givenState = query.queryItemValue("state", QUrl::FullyDecoded);
        back.addQueryItem("state", givenState);
        // Items are added, not replaced: an extra "code" gives the callback two code parameters.
        for (const auto& [name, value] : std::as_const(extraCallbackItems))
            back.addQueryItem(name, value == QLatin1String("{state}") ? givenState : value);
        callback.setQuery(back);
        return HttpServerResponse::redirect(callback);
    });
    m_limits = limits;
    // A store passed in stays the caller's and must outlive the fixture.
    m_store = store ? store : &memoryStore;
    restart();
}

void SessionFixture::restart() {
    AuthSessionService::Dependencies dependencies;
    dependencies.http = &http;
    dependencies.credentials = m_store;
    dependencies.preferences = &preferences;
    dependencies.urlOpener = &browser;
    dependencies.clock = &clock;
    AuthSessionService::Config config;
    config.compiledBackendUrl = backend.url().toString();
    // The member order lets the service be destroyed before the fakes it points to.
    service = std::make_unique<AuthSessionService>(dependencies, config, m_limits);
    // Counting starts anew with each service; the old connection goes away with the old one.
    notifications = 0;
    QObject::connect(service.get(), &AuthSessionService::changed, [this] { ++notifications; });
}

void SessionFixture::scriptBackendSession() {
    backend.onJson("GET", "/auth/me", 200,
                   R"({"id":"u1","username":"ada","email":"ada@example.dev","name":"Ada Lovelace"})");
    backend.onJson("GET", "/my/organizations", 200,
                   R"([{"id":"o1","name":"Alpha","slug":"alpha","role":"owner","projectCount":2},
                       {"id":"o2","name":"Beta","slug":"beta","role":"member"}])");
    backend.onJson("GET", "/my/organizations/o1/projects", 200,
                   R"([{"id":"p1","name":"Shop","slug":"shop"},{"id":"p2","name":"App","slug":"app"}])");
    backend.onJson("GET", "/my/organizations/o2/projects", 200,
                   R"([{"id":"p3","name":"Beta site","slug":"site"}])");
}

// Calling it again in the middle of a test changes the answer for later token requests.
void SessionFixture::scriptTokenAnswer(const QJsonObject& json, int status) {
    idp.onJson("POST", "/application/o/token/", status, QJsonDocument(json).toJson());
}
