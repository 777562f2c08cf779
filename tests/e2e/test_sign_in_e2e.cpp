// Signs in against the demo platform running as its own process, the way a user does: the
// session opens the browser, the browser follows the provider's redirect to the app's
// loopback callback, and the session exchanges the code and loads the user's organizations.
#include "core/app_version_info.h"
#include "core/fk_logger.h"
#include "services/computer/developer_computer_service.h"
#include "services/session/auth_session_service.h"
#include "services/session/oidc_protocol.h"
#include "support/async_test.h"
#include "support/demo_platform_process.h"
#include "support/in_memory_credential_store.h"
#include "support/in_memory_preferences.h"
#include "support/manual_clock.h"
#include "support/test_browser.h"
#include "system/clock.h"
#include "system/http_client.h"
#include "system/url_opener.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>
#include <QtTest>
#include <algorithm>
#include <functional>
#include <optional>

using namespace std::chrono_literals;

namespace {

QUrl withQueryItem(QUrl url, const QString& key, const std::optional<QString>& value) {
    QUrlQuery query(url);
    query.removeAllQueryItems(key);
    if (value)
        query.addQueryItem(key, QString::fromLatin1(QUrl::toPercentEncoding(*value)));
    url.setQuery(query);
    return url;
}

struct App {
    HttpClient http;
    TestBrowser browser;
    AuthSessionService session;

    App(const QUrl& base, const QString& clientId, CredentialStore& credentials, Preferences& preferences,
        Clock& clock = Clock::system())
        : session({&http, &credentials, &preferences, &browser, &clock},
                  {base.toString(), base.toString(), clientId}, {20s, 10s}) {}
};

} // namespace

class SignInEndToEndTest : public QObject {
    Q_OBJECT

    QUrl m_base;
    QString m_clientId;
    DemoPlatformProcess* m_platform = nullptr;

private Q_SLOTS:
    void initTestCase() {
        AppVersionInfo::setCurrent(AppVersion({"1.0.0", "1"}));
        m_platform = new DemoPlatformProcess(QStringLiteral(DEMO_PLATFORM_EXECUTABLE));
        // Tokens that live a minute, a common provider default: shorter than the app's refresh
        // margin, so only their half-life keeps the app from renewing them on every request.
        QVERIFY2(awaitTask(m_platform->start({"--quiet", "--token-lifetime", "60"}), 40s),
                 qPrintable(m_platform->output()));
        m_base = QUrl(m_platform->value("BACKEND_BASE_URL"));
        m_clientId = m_platform->value("OIDC_CLIENT_ID");
        QVERIFY(m_base.isValid() && !m_clientId.isEmpty());
    }

    void cleanupTestCase() {
        awaitTask(m_platform->stop());
        delete m_platform;
    }

    void signInRestoreAndSignOut() {
        InMemoryCredentialStore credentials;
        InMemoryPreferences preferences;

        App first(m_base, m_clientId, credentials, preferences);
        QVERIFY2(awaitTask(first.session.startSignIn(), 30s), qPrintable(first.session.lastErrorText()));
        QVERIFY(first.session.isSessionComplete());
        QCOMPARE(first.session.user()->name, QStringLiteral("Dana Demo"));
        QCOMPARE(first.session.organizations().size(), 2);
        QCOMPARE(first.session.selectedOrganizationId(), std::optional<QString>("org-nordlicht"));
        QCOMPARE(first.session.projects().size(), 3);

        // The browser went to the provider, was sent on to the app's loopback callback and
        // saw the completion page there.
        QCOMPARE(first.browser.opened.size(), 1);
        QCOMPARE(first.browser.opened[0].path(), QStringLiteral("/oidc/authorize"));
        QTRY_COMPARE_WITH_TIMEOUT(first.browser.pagesLoaded, 1, scaledMs(20000));
        QCOMPARE(first.browser.finalUrl.host(), QStringLiteral("127.0.0.1"));
        QCOMPARE(first.browser.finalUrl.path(), QStringLiteral("/auth/callback"));
        QVERIFY(first.browser.finalUrl.port() != m_base.port());
        QCOMPARE(first.browser.finalStatus, 200);
        QVERIFY(first.browser.finalBody.contains("Die Anmeldung wurde abgeschlossen."));

        // Tokens are in the credential store, none in the preferences.
        const QString refreshAfterSignIn = credentials.entries.value("platform_refresh_token");
        QVERIFY(!credentials.entries.value("platform_access_token").isEmpty());
        QVERIFY(!refreshAfterSignIn.isEmpty());
        for (const QString& key : preferences.keys())
            QVERIFY2(!key.contains("token"), qPrintable(key));

        // Fresh tokens are used as they are, however many requests follow (each renewal would
        // rotate the refresh token).
        awaitTask(first.session.refreshSession(), 30s);
        awaitTask(first.session.refreshSession(), 30s);
        QCOMPARE(credentials.entries.value("platform_refresh_token"), refreshAfterSignIn);

        // A second start of the app past the tokens' half-life restores the session from the
        // shared store and renews the tokens once: the renewed ones count from their own issue,
        // so the requests after that use them as they are.
        const auto issuedAt = OidcProtocol::jwtIat(credentials.entries.value("platform_access_token"));
        QVERIFY(issuedAt.has_value());
        QTest::qWait(2100); // the renewed tokens are issued whole seconds later
        ManualClock pastHalfLife(issuedAt->addSecs(31));
        App second(m_base, m_clientId, credentials, preferences, pastHalfLife);
        awaitTask(second.session.restoreSession(), 30s);
        QVERIFY(second.session.sessionRestored());
        QVERIFY2(second.session.isSessionComplete(), qPrintable(second.session.lastErrorText()));
        QCOMPARE(second.session.organizations().size(), 2);
        const QString refreshAfterRestore = credentials.entries.value("platform_refresh_token");
        QVERIFY(refreshAfterRestore != refreshAfterSignIn);
        awaitTask(second.session.refreshSession(), 30s);
        awaitTask(second.session.refreshSession(), 30s);
        QCOMPARE(credentials.entries.value("platform_refresh_token"), refreshAfterRestore);
        QVERIFY(second.browser.opened.isEmpty());

        // The computer registers with the organization and its first heartbeat is accepted.
        DeveloperComputerService computer({&second.session, &second.session.backend(), &second.http,
                                           &preferences, &credentials, HostInfo{}});
        QList<LogRecord> log;
        FkLogger::setListener([&log](const LogRecord& record) { log.append(record); });
        awaitTask(computer.announceSignedIn(QString()), 30s);
        FkLogger::setListener({});
        QVERIFY(computer.isPresenceHeartbeat());
        for (const auto& record : log)
            QVERIFY2(record.level == LogLevel::info, qPrintable(record.message));
        const auto registration = awaitTask(computer.loadRegistration());
        QVERIFY(registration && registration->id.startsWith("cmp-"));
        computer.stopPeriodicHeartbeat();

        // Signing out ends the session at the provider in the browser and forgets every token.
        awaitTask(second.session.logout(true), 30s);
        QVERIFY(!second.session.isSignedIn());
        QVERIFY(!credentials.entries.contains("platform_access_token"));
        QCOMPARE(second.browser.opened.size(), 1);
        QCOMPARE(second.browser.opened[0].path(), QStringLiteral("/oidc/end-session"));
        QTRY_COMPARE_WITH_TIMEOUT(second.browser.pagesLoaded, 1, scaledMs(20000));
        QCOMPARE(second.browser.finalStatus, 200);
    }

    void aRefusedCodeShowsTheFailurePage() {
        InMemoryCredentialStore credentials;
        InMemoryPreferences preferences;
        App app(m_base, m_clientId, credentials, preferences);
        const QString forged = QStringLiteral("forged-code-0123456789");
        app.browser.rewriteCallback = [forged](QUrl url) { return withQueryItem(url, "code", forged); };
        QList<LogRecord> log;
        FkLogger::setListener([&log](const LogRecord& record) { log.append(record); });
        const bool signedIn = awaitTask(app.session.startSignIn(), 30s);
        FkLogger::setListener({});

        QVERIFY(!signedIn);
        QCOMPARE(app.session.lastErrorText(),
                 QStringLiteral("Der Anmeldedienst hat die Anmeldung abgelehnt: Unknown or expired code."));
        QVERIFY(credentials.entries.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(app.browser.pagesLoaded, 1, scaledMs(20000));
        QCOMPARE(app.browser.finalUrl.path(), QStringLiteral("/auth/callback"));
        QCOMPARE(app.browser.finalStatus, 400);
        QVERIFY(app.browser.finalBody.contains("Die Anmeldung konnte nicht abgeschlossen werden."));
        QVERIFY(app.browser.finalBody.contains("Unknown or expired code."));
        QVERIFY(!app.browser.finalBody.contains("Die Anmeldung wurde abgeschlossen."));
        QVERIFY(!app.browser.finalBody.contains(forged.toUtf8()));
        const bool loggedTheError = std::any_of(log.cbegin(), log.cend(), [](const LogRecord& record) {
            return record.message.contains("invalid_grant");
        });
        QVERIFY(loggedTheError);
        for (const auto& record : log)
            QVERIFY2(!record.message.contains(forged), qPrintable(record.message));
    }

    void aResponseFromAnotherIssuerIsRefused_data() {
        QTest::addColumn<std::optional<QString>>("iss");
        // clang-format off
        QTest::newRow("another provider") << std::optional<QString>("https://idp.elsewhere.example");
        QTest::newRow("not exactly the issuer") << std::optional<QString>(m_base.toString() + "/");
        QTest::newRow("missing although promised") << std::optional<QString>();
        // clang-format on
    }
    void aResponseFromAnotherIssuerIsRefused() {
        QFETCH(std::optional<QString>, iss);
        InMemoryCredentialStore credentials;
        InMemoryPreferences preferences;
        App app(m_base, m_clientId, credentials, preferences);
        app.browser.rewriteCallback = [iss](QUrl url) { return withQueryItem(url, "iss", iss); };
        QVERIFY(!awaitTask(app.session.startSignIn(), 30s));
        QCOMPARE(app.session.lastErrorText(), QStringLiteral("Der Authentik-Login wurde nicht bestaetigt."));
        QVERIFY(credentials.entries.isEmpty());
        QVERIFY(preferences.keys().isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(app.browser.pagesLoaded, 1, scaledMs(20000));
        QCOMPARE(app.browser.finalStatus, 400);

        // The code never went to the provider: it is still unspent, so the provider judges the
        // verifier presented with it now instead of refusing a used code.
        const QUrlQuery callback(app.browser.callbackUrl);
        QUrl redirectUri = app.browser.callbackUrl;
        redirectUri.setQuery(QString());
        HttpClient http;
        const HttpResponse answer = awaitTask(
            http.send(HttpRequest::form(QUrl(m_base.toString() + "/oidc/token"),
                                        QList<QPair<QString, QString>>{
                                            {"grant_type", "authorization_code"},
                                            {"client_id", m_clientId},
                                            {"code", callback.queryItemValue("code", QUrl::FullyDecoded)},
                                            {"redirect_uri", redirectUri.toString()},
                                            {"code_verifier", QString(43, u'x')},
                                        })),
            30s);
        QCOMPARE(answer.status, 400);
        QCOMPARE(QJsonDocument::fromJson(answer.body).object().value("error_description").toString(),
                 QStringLiteral("PKCE verification failed."));
    }
};

QTEST_GUILESS_MAIN(SignInEndToEndTest)
#include "test_sign_in_e2e.moc"
