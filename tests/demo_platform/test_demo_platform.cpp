#include "support/async_test.h"
#include "support/demo_platform_process.h"
#include "support/fake_http_server.h"
#include "system/http_client.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

using namespace std::chrono_literals;

namespace {

const QString kClientId = QStringLiteral("wendmark-zevurar-demo");
const QString kVerifier = QStringLiteral("Zq3v-8kz.Lr~0p_Gx4nY7aWm2Qe9TfHc6JdUb1sVo5RiAlKy3XgNhBwEtMuCjPzS");

QString challengeOf(const QString& verifier) {
    return QString::fromLatin1(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QUrlQuery form(std::initializer_list<std::pair<QString, QString>> fields) {
    QUrlQuery query;
    for (const auto& [key, value] : fields)
        query.addQueryItem(key, value);
    return query;
}

} // namespace

class DemoPlatformTest : public QObject {
    Q_OBJECT

    DemoPlatformProcess* m_platform = nullptr;
    HttpClient* m_http = nullptr;

    HttpResponse send(const HttpRequest& request) { return awaitTask(m_http->send(request)); }

    // Walks through the authorize step as a browser would and answers the code that reached
    // the callback, or an empty text.
    QString authorize(FakeHttpServer& callback) {
        QUrl url = m_platform->url(QStringLiteral("/oidc/authorize"));
        url.setQuery(form({{"client_id", kClientId},
                           {"redirect_uri", callback.url("/auth/callback").toString()},
                           {"response_type", "code"},
                           {"scope", "openid profile email offline_access"},
                           {"code_challenge", challengeOf(kVerifier)},
                           {"code_challenge_method", "S256"},
                           {"state", "s-123"}}));
        // A browser follows the provider's redirect to the loopback callback, another origin.
        HttpRequest browser = HttpRequest::get(url);
        browser.followRedirectsToOtherOrigins = true;
        send(browser);
        const auto hits = callback.requests("GET", "/auth/callback");
        if (hits.isEmpty())
            return {};
        if (hits.last().query().queryItemValue("state") != QLatin1String("s-123"))
            return {};
        // Every authorization response names the provider (RFC 9207).
        if (hits.last().query().queryItemValue("iss", QUrl::FullyDecoded) != m_platform->baseUrl().toString())
            return {};
        return hits.last().query().queryItemValue("code");
    }

    HttpResponse exchange(const QString& code, const QString& verifier, const QString& redirect) {
        return send(HttpRequest::form(m_platform->url(QStringLiteral("/oidc/token")),
                                      form({{"grant_type", "authorization_code"},
                                            {"client_id", kClientId},
                                            {"code", code},
                                            {"redirect_uri", redirect},
                                            {"code_verifier", verifier}})));
    }

private Q_SLOTS:
    void initTestCase() {
        m_http = new HttpClient(this);
        m_platform = new DemoPlatformProcess(QStringLiteral(DEMO_PLATFORM_EXECUTABLE));
        // The outer wait outlasts the start's own limit, so a slow start fails with its output.
        QVERIFY2(awaitTask(m_platform->start({QStringLiteral("--quiet")}), 40s),
                 qPrintable(m_platform->output()));
    }

    void cleanupTestCase() {
        awaitTask(m_platform->stop());
        delete m_platform;
    }

    void printsItsAddressesOnLoopback() {
        const QUrl base = m_platform->baseUrl();
        QCOMPARE(base.scheme(), QStringLiteral("http"));
        QCOMPARE(base.host(), QStringLiteral("127.0.0.1"));
        QVERIFY(base.port() > 0);
        QCOMPARE(m_platform->value("BACKEND_BASE_URL"), base.toString());
        QCOMPARE(m_platform->value("CUSTOMER_FRONTEND_URL"), base.toString() + "/app");
    }

    void discoveryDescribesTheProvider() {
        const auto response = send(HttpRequest::get(m_platform->url("/.well-known/openid-configuration")));
        QCOMPARE(response.status, 200);
        const QJsonObject discovery = response.json().object();
        const QString base = m_platform->baseUrl().toString();
        QCOMPARE(discovery["issuer"].toString(), base);
        QCOMPARE(discovery["authorization_endpoint"].toString(), base + "/oidc/authorize");
        QCOMPARE(discovery["token_endpoint"].toString(), base + "/oidc/token");
        QCOMPARE(discovery["end_session_endpoint"].toString(), base + "/oidc/end-session");
        QCOMPARE(discovery["code_challenge_methods_supported"].toArray(), QJsonArray{"S256"});
        QCOMPARE(discovery["authorization_response_iss_parameter_supported"], QJsonValue(true));

        // The backend hands the app the same endpoints.
        QUrl config = m_platform->url("/auth/oidc/config");
        config.setQuery("native=1");
        const QJsonObject client = send(HttpRequest::get(config)).json().object();
        QCOMPARE(client["authorizeUrl"].toString(), base + "/oidc/authorize");
        QCOMPARE(client["tokenUrl"].toString(), base + "/oidc/token");
        QCOMPARE(client["clientId"].toString(), kClientId);
    }

    void codeExchangeChecksPkce_data() {
        QTest::addColumn<QString>("verifier");
        QTest::addColumn<bool>("sameRedirect");
        QTest::addColumn<int>("status");
        // clang-format off
        QTest::newRow("right verifier") << kVerifier << true << 200;
        QTest::newRow("wrong verifier") << QString(kVerifier).replace(0, 1, "Y") << true << 400;
        QTest::newRow("no verifier") << QString() << true << 400;
        QTest::newRow("other redirect") << kVerifier << false << 400;
        // clang-format on
    }

    void codeExchangeChecksPkce() {
        QFETCH(QString, verifier);
        QFETCH(bool, sameRedirect);
        QFETCH(int, status);
        FakeHttpServer callback;
        callback.on("GET", "/auth/callback", HttpServerResponse::html(200, "done"));
        const QString code = authorize(callback);
        QVERIFY(!code.isEmpty());
        const QString redirect = callback.url(sameRedirect ? "/auth/callback" : "/other").toString();

        const auto first = exchange(code, verifier, redirect);
        QCOMPARE(first.status, status);
        if (status == 400) {
            QCOMPARE(first.json()["error"].toString(), QStringLiteral("invalid_grant"));
        } else {
            const QJsonObject tokens = first.json().object();
            QCOMPARE(tokens["id_token"].toString().count(u'.'), 2);
            QVERIFY(!tokens["refresh_token"].toString().isEmpty());
        }
        // A code is good for one attempt only, whatever that attempt's outcome.
        const auto again = exchange(code, kVerifier, callback.url("/auth/callback").toString());
        QCOMPARE(again.status, 400);
        QCOMPARE(again.json()["error"].toString(), QStringLiteral("invalid_grant"));
    }

    void authorizeRedirectsOnlyToLoopback_data() {
        QTest::addColumn<QString>("redirect");
        // clang-format off
        QTest::newRow("other host") << "http://attacker.example:8080/auth/callback";
        QTest::newRow("https") << "https://127.0.0.1:8080/auth/callback";
        QTest::newRow("no port") << "http://127.0.0.1/auth/callback";
        QTest::newRow("user info") << "http://evil@127.0.0.1:8080/auth/callback";
        QTest::newRow("custom scheme") << "zevurar://127.0.0.1:8080/cb";
        // clang-format on
    }

    void authorizeRedirectsOnlyToLoopback() {
        QFETCH(QString, redirect);
        QUrl url = m_platform->url("/oidc/authorize");
        url.setQuery(form({{"client_id", kClientId},
                           {"redirect_uri", redirect},
                           {"response_type", "code"},
                           {"scope", "openid"},
                           {"code_challenge", challengeOf(kVerifier)},
                           {"code_challenge_method", "S256"},
                           {"state", "s"}}));
        const auto response = send(HttpRequest::get(url));
        QCOMPARE(response.status, 400);
        QVERIFY(response.header("location").isEmpty());
    }

    void backendServesTheSignedInUser() {
        FakeHttpServer callback;
        callback.on("GET", "/auth/callback", HttpServerResponse::html(200, "done"));
        const QJsonObject tokens =
            exchange(authorize(callback), kVerifier, callback.url("/auth/callback").toString())
                .json()
                .object();
        const QString bearer = tokens["id_token"].toString();

        QCOMPARE(send(HttpRequest::get(m_platform->url("/my/organizations"))).status, 401);
        auto organizations = HttpRequest::get(m_platform->url("/my/organizations"));
        organizations.bearerToken = bearer;
        const QJsonArray list = send(organizations).json().array();
        QCOMPARE(list.size(), 2);

        // Registration, then a heartbeat with the agent token; a forged token is refused.
        const QString organizationId = list.first()["id"].toString();
        auto registration = HttpRequest::json(
            "POST", m_platform->url("/my/organizations/" + organizationId + "/computers/register"),
            QJsonDocument(QJsonObject{{"deviceId", "d-1-local-client"}, {"operatingSystem", "macos"}}));
        registration.bearerToken = bearer;
        const QJsonObject registered = send(registration).json().object();
        const QString computerId = registered["computer"]["id"].toString();
        const QString agentToken = registered["agentToken"].toString();
        QVERIFY(!computerId.isEmpty() && !agentToken.isEmpty());
        auto beat = [&](const QString& id, const QString& token) {
            return send(HttpRequest::json(
                            "POST", m_platform->url("/computer-agent/" + id + "/heartbeat"),
                            QJsonDocument(QJsonObject{{"agentToken", token}, {"version", "1.0.0-1"}})))
                .status;
        };
        QCOMPARE(beat(computerId, agentToken), 200);
        QCOMPARE(beat(computerId, "forged"), 401);
        QCOMPARE(beat("cmp-unknown", agentToken), 404);
        // The agent configuration answers the computer's own token only.
        auto agentConfig = [&](const QString& token) {
            auto request = HttpRequest::get(m_platform->url("/computer-agent/" + computerId + "/config"));
            request.headers.append(qMakePair(QByteArray("X-Computer-Agent-Token"), token.toUtf8()));
            return send(request);
        };
        const HttpResponse config = agentConfig(agentToken);
        QCOMPARE(config.status, 200);
        QVERIFY(config.json()["publicHostname"].toString().endsWith(".localhost"));
        QCOMPARE(agentConfig("forged").status, 401);

        // The GitLab token the backend hands out is the one the GitLab API accepts.
        auto ensure =
            HttpRequest::json("POST", m_platform->url("/my/gitlab-tokens/ensure-native-app"),
                              QJsonDocument(QJsonObject{{"hostname", "box"}, {"hasLocalToken", false}}));
        ensure.bearerToken = bearer;
        const QString gitToken = send(ensure).json()["token"].toString();
        QVERIFY(gitToken.startsWith("glpat-"));
        auto gitUser = [&](const QString& token) {
            auto request = HttpRequest::get(QUrl(m_platform->value("GIT_API_BASE_URL") + "/user"));
            request.headers.append(qMakePair(QByteArray("PRIVATE-TOKEN"), token.toUtf8()));
            return send(request).status;
        };
        QCOMPARE(gitUser(gitToken), 200);
        QCOMPARE(gitUser("glpat-forged"), 401);

        // Refresh tokens rotate: the spent one is refused.
        const auto refresh = [&](const QString& token) {
            return send(HttpRequest::form(
                m_platform->url("/oidc/token"),
                form({{"grant_type", "refresh_token"}, {"client_id", kClientId}, {"refresh_token", token}})));
        };
        const auto renewed = refresh(tokens["refresh_token"].toString());
        QCOMPARE(renewed.status, 200);
        QVERIFY(renewed.json()["refresh_token"].toString() != tokens["refresh_token"].toString());
        QCOMPARE(refresh(tokens["refresh_token"].toString()).status, 400);
    }

    void servesTheVersionManifests_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("key");
        // clang-format off
        QTest::newRow("app") << "/local-client-version.json" << "assets";
        QTest::newRow("cli") << "/cv-cli-version.json" << "downloads";
        QTest::newRow("extension") << "/vscode-plugin-version.json" << "download_url";
        // clang-format on
    }

    void servesTheVersionManifests() {
        QFETCH(QString, path);
        QFETCH(QString, key);
        const auto response = send(HttpRequest::get(m_platform->url(path)));
        QCOMPARE(response.status, 200);
        QVERIFY(!response.json()["version"].toString().isEmpty());
        QVERIFY(response.json().object().contains(key));
    }

    void refusesAnAddressOffLoopback() {
        DemoPlatformProcess other(QStringLiteral(DEMO_PLATFORM_EXECUTABLE));
        QVERIFY(!awaitTask(other.start({QStringLiteral("--host"), QStringLiteral("0.0.0.0")}), 40s));
        awaitTask(other.stop());
        QCOMPARE(other.process().exitCode(), 2);
    }
};

QTEST_GUILESS_MAIN(DemoPlatformTest)
#include "test_demo_platform.moc"
