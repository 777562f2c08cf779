#include "session_fixture.h"
#include "support/async_test.h"
#include "system/credential_store.h"

#include <QtTest>

// The real credential store (a throw-away Secret Service, see scripts/with-test-keyring)
// through the session's own store-and-restore path.
class AuthSessionKeychainTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void signInStoresAndAFreshServiceRestores() {
        if (qEnvironmentVariableIsEmpty("ZEVURAR_IN_TEST_KEYRING"))
            QSKIP("needs the private test keyring");
        KeychainCredentialStore keychain("wendmark-zevurar-session-test");
        SessionFixture f(SessionFixture::testLimits(), &keychain);
        f.scriptBackendSession();
        const QString idToken = SessionFixture::jwtExpiring(f.clock.now().addSecs(3600));
        f.scriptTokenAnswer({{"id_token", idToken}, {"refresh_token", "keychain-refresh"}});
        QVERIFY2(awaitTask(f.service->startSignIn()), qPrintable(f.service->lastErrorText()));
        QCOMPARE(awaitTask(keychain.read("platform_access_token")), std::optional<QString>(idToken));
        QCOMPARE(awaitTask(keychain.read("platform_refresh_token")),
                 std::optional<QString>("keychain-refresh"));
        for (const QString& key : f.preferences.keys())
            QVERIFY2(!key.contains("token"), qPrintable(key));

        // A new process: a new service over the same store and preferences.
        AuthSessionService::Dependencies dependencies{&f.http, &keychain, &f.preferences, &f.browser,
                                                      &f.clock};
        AuthSessionService::Config config;
        config.compiledBackendUrl = f.backend.url().toString();
        AuthSessionService restored(dependencies, config, SessionFixture::testLimits());
        f.backend.clearRequests();
        awaitTask(restored.restoreSession());
        QVERIFY(restored.isSessionComplete());
        QCOMPARE(f.backend.requests("GET", "/auth/me")[0].header("authorization"),
                 "Bearer " + idToken.toUtf8());

        awaitTask(restored.logout(false));
        QCOMPARE(awaitTask(keychain.read("platform_access_token")), std::nullopt);
        QCOMPARE(awaitTask(keychain.read("platform_refresh_token")), std::nullopt);
        QCOMPARE(awaitTask(keychain.read("platform_oidc_id_token")), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(AuthSessionKeychainTest)
#include "test_auth_session_keychain.moc"
