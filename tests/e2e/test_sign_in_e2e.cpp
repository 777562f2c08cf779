// Signs in against the demo platform running as its own process, the way a user does: the
// session opens the browser, the browser follows the provider's redirect to the app's
// loopback callback, and the session exchanges the code and loads the user's organizations.
#include "core/app_version_info.h"
#include "core/fk_logger.h"
#include "services/computer/developer_computer_service.h"
#include "services/session/auth_session_service.h"
#include "support/async_test.h"
#include "support/demo_platform_process.h"
#include "support/in_memory_credential_store.h"
#include "support/in_memory_preferences.h"
#include "support/test_browser.h"
#include "system/clock.h"
#include "system/http_client.h"
#include "system/url_opener.h"

#include <QtTest>

using namespace std::chrono_literals;

namespace {

struct App {
    HttpClient http;
    TestBrowser browser;
    AuthSessionService session;

    App(const QUrl& base, const QString& clientId, CredentialStore& credentials, Preferences& preferences)
        : session({&http, &credentials, &preferences, &browser, &Clock::system()},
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
        AppVersionInfo::setForTesting("1.0.0", "1");
        m_platform = new DemoPlatformProcess(QStringLiteral(DEMO_PLATFORM_EXECUTABLE));
        // Tokens that live a minute are already within the app's five-minute refresh margin,
        // so every authenticated request goes through the refresh grant as well.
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
        QTRY_COMPARE_WITH_TIMEOUT(first.browser.pagesLoaded, 1, 20000);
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

        // A second start of the app restores the session from the shared store; its tokens
        // are due, so it renews them first and the provider rotates the refresh token.
        App second(m_base, m_clientId, credentials, preferences);
        awaitTask(second.session.restoreSession(), 30s);
        QVERIFY(second.session.sessionRestored());
        QVERIFY2(second.session.isSessionComplete(), qPrintable(second.session.lastErrorText()));
        QCOMPARE(second.session.organizations().size(), 2);
        QVERIFY(credentials.entries.value("platform_refresh_token") != refreshAfterSignIn);
        QVERIFY(second.browser.opened.isEmpty());

        // The computer registers with the organization and its first heartbeat is accepted.
        DeveloperComputerService computer({&second.session, &second.http, &preferences, &credentials, HostInfo{}});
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
        QTRY_COMPARE_WITH_TIMEOUT(second.browser.pagesLoaded, 1, 20000);
        QCOMPARE(second.browser.finalStatus, 200);
    }
};

QTEST_GUILESS_MAIN(SignInEndToEndTest)
#include "test_sign_in_e2e.moc"
