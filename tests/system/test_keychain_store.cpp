/*
 * Takes one key through its whole life in the credential store, from absent to written,
 * overwritten and removed, awaiting each step so that the next one sees its outcome.
 */
#include "support/async_test.h"
#include "system/credential_store.h"

#include <QtTest>

// Runs against a real Secret Service in a private D-Bus session (see scripts/with-test-keyring).
class KeychainStoreTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void storesReadsAndRemoves() {
        // Skipping comes before the store is created, so a run without the variable leaves the
        // user's own keyring alone.
        if (qEnvironmentVariableIsEmpty("ZEVURAR_IN_TEST_KEYRING"))
            QSKIP("needs the private test keyring");
        KeychainCredentialStore store("wendmark-zevurar-test");
        QCOMPARE(awaitTask(store.read("platform_access_token")), std::nullopt);
        awaitTask(store.write("platform_access_token", "tok-1"));
        QCOMPARE(awaitTask(store.read("platform_access_token")), std::optional<QString>("tok-1"));
        awaitTask(store.write("platform_access_token", "tok-2"));
        QCOMPARE(awaitTask(store.read("platform_access_token")), std::optional<QString>("tok-2"));
        awaitTask(store.remove("platform_access_token"));
        // Removing a key that is already gone has to be harmless.
        awaitTask(store.remove("platform_access_token"));
        QCOMPARE(awaitTask(store.read("platform_access_token")), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(KeychainStoreTest)
#include "test_keychain_store.moc"
