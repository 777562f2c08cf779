/*
 * Checks a git credential helper against an in-memory store, from parsing the key=value request to
 * the reply and exit code. One test feeds raw bytes straight to GitCredentialRequest::parse; the
 * others pass an action and a request to GitCredentialHelper::run, wait with awaitTask, then look
 * at the reply or at store.entries. Tests that run the helper build their own store, so no entry
 * carries over, but the calls inside a test build on each other: a get or erase works on what the
 * store call before it left.
 */
#include "git_credential_helper.h"
#include "support/async_test.h"
#include "support/in_memory_credential_store.h"

#include <QtTest>

class GitCredentialHelperTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this first, then runs the test of the same name once per row. The host column
    // does not matter where readable is false, because the test compares it only after a
    // successful parse.
    void requestsAreReadLineByLine_data() {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<QString>("host");
        // clang-format off
        QTest::newRow("plain") << QByteArray("protocol=https\nhost=git.test:8443\nusername=oauth2\n\n")
                               << true << "git.test:8443";
        // The last line has neither a line break nor an empty line after it, and its host must
        // still be read.
        QTest::newRow("crlf, no end line")
            << QByteArray("protocol=https\r\nhost=git.test") << true << "git.test";
        // The line splits at its first = sign: host=a=b gives the key host and the value a=b.
        QTest::newRow("value with =") << QByteArray("host=a=b\n") << true << "a=b";
        QTest::newRow("stops at empty line") << QByteArray("protocol=https\n\nhost=later\n") << true << "";
        QTest::newRow("line without =") << QByteArray("protocol=https\nbroken\n") << false << "";
        // The length is passed because the constructor would otherwise stop at the NUL: 13 bytes
        // of host=git.test, then the NUL, x and the line break make 16. Without it the row would
        // hold a readable request.
        QTest::newRow("NUL") << QByteArray("host=git.test\0x\n", 16) << false << "";
        // clang-format on
    }

    void requestsAreReadLineByLine() {
        QFETCH(QByteArray, input);
        QFETCH(bool, readable);
        QFETCH(QString, host);
        const auto request = GitCredentialRequest::parse(input);
        QCOMPARE(request.has_value(), readable);
        if (request)
            QCOMPARE(request->value("host"), host.toUtf8());
    }

    void storeGetErase() {
        InMemoryCredentialStore store;
        GitCredentialHelper helper(store);
        const QByteArray target = "protocol=https\nhost=git.test\n";
        QCOMPARE(awaitTask(helper.run("store", target + "username=oauth2\npassword=tok\n\n")).exitCode, 0);
        // The key holds protocol and host but no user name. A get that names no user can therefore
        // find the entry, and a get for another user has to be told apart by what the entry
        // contains.
        QCOMPARE(store.entries.keys(), QStringList{"git:https://git.test"});
        QCOMPARE(awaitTask(helper.run("get", target + "\n")).output,
                 QByteArray("username=oauth2\npassword=tok\n"));
        QCOMPARE(awaitTask(helper.run("get", target + "username=oauth2\n\n")).output,
                 QByteArray("username=oauth2\npassword=tok\n"));
        // Another user, protocol or host learns nothing.
        QVERIFY(awaitTask(helper.run("get", target + "username=else\n\n")).output.isEmpty());
        QVERIFY(awaitTask(helper.run("get", "protocol=http\nhost=git.test\n\n")).output.isEmpty());
        // The port belongs to the host value, so git.test:444 is a different target from git.test.
        QVERIFY(awaitTask(helper.run("get", "protocol=https\nhost=git.test:444\n\n")).output.isEmpty());
        // Erase removes only the credential git names.
        awaitTask(helper.run("erase", target + "username=oauth2\npassword=other\n\n"));
        // The erase named the password other while tok is stored, so the entry stays. Matching on
        // host and user alone would lose a newer password when git rejects an old one.
        QCOMPARE(store.entries.size(), 1);
        awaitTask(helper.run("erase", target + "username=oauth2\npassword=tok\n\n"));
        QVERIFY(store.entries.isEmpty());
    }

    // git hands the bytes it was given and expects the same bytes back, UTF-8 or not.
    void valuesComeBackByteForByte_data() {
        QTest::addColumn<QByteArray>("username");
        QTest::addColumn<QByteArray>("password");
        // clang-format off
        QTest::newRow("Latin-1 password") << QByteArray("oauth2") << QByteArray("J\xfcrgen");
        QTest::newRow("Latin-1 user name") << QByteArray("J\xfcrgen") << QByteArray("tok");
        // The literal is split because b is a hex digit: written in one piece, the escape would be
        // read as \x80b.
        QTest::newRow("a lone continuation byte") << QByteArray("oauth2")
                                                  << QByteArray("a\x80"
                                                                "b");
        QTest::newRow("UTF-8 stays as it is") << QByteArray("J\xc3\xbcrgen") << QByteArray("p\xc3\xa4ss");
        // clang-format on
    }
    void valuesComeBackByteForByte() {
        QFETCH(QByteArray, username);
        QFETCH(QByteArray, password);
        InMemoryCredentialStore store;
        GitCredentialHelper helper(store);
        const QByteArray target = "protocol=https\nhost=git.test\n";
        QCOMPARE(awaitTask(
                     helper.run("store", target + "username=" + username + "\npassword=" + password + "\n\n"))
                     .exitCode,
                 0);
        QCOMPARE(awaitTask(helper.run("get", target + "\n")).output,
                 "username=" + username + "\npassword=" + password + "\n");
        QVERIFY(!awaitTask(helper.run("get", target + "username=" + username + "\n\n")).output.isEmpty());
        // Erase names the same bytes; a look-alike with U+FFFD is not the same credential.
        awaitTask(helper.run("erase", target + "username=" + username +
                                          "\npassword=" + QString::fromUtf8(password).toUtf8() + "\n\n"));
        // Decoding and encoding again turns the byte FC into EF BF BD, so for J\xfcrgen the erase
        // names another password and the entry must stay. For tok the bytes survive the round
        // trip, and the entry must be gone already.
        QCOMPARE(store.entries.isEmpty(), QString::fromUtf8(password).toUtf8() == password);
        awaitTask(helper.run("erase", target + "username=" + username + "\npassword=" + password + "\n\n"));
        QVERIFY(store.entries.isEmpty());
    }

    // A host that is not UTF-8 would be read with U+FFFD and could share an entry with another.
    void aHostThatIsNotUtf8IsIgnored() {
        InMemoryCredentialStore store;
        GitCredentialHelper helper(store);
        // All four fields are present, which leaves the bytes of the host as the one reason to
        // drop this request.
        awaitTask(helper.run("store", "protocol=https\nhost=g\xfct.test\nusername=u\npassword=p\n\n"));
        QVERIFY(store.entries.isEmpty());
    }

    // The two store rows lack one field each, while the list row is complete, so there it is the
    // action that gets the request ignored.
    void incompleteOrUnknownRequestsAreIgnored_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QByteArray>("input");
        // clang-format off
        QTest::newRow("store without password")
            << "store" << QByteArray("protocol=https\nhost=h\nusername=u\n\n");
        QTest::newRow("store without host")
            << "store" << QByteArray("protocol=https\nusername=u\npassword=p\n\n");
        QTest::newRow("unknown action")
            << "list" << QByteArray("protocol=https\nhost=h\nusername=u\npassword=p\n\n");
        // clang-format on
    }

    void incompleteOrUnknownRequestsAreIgnored() {
        QFETCH(QString, action);
        QFETCH(QByteArray, input);
        InMemoryCredentialStore store;
        GitCredentialHelper helper(store);
        const auto reply = awaitTask(helper.run(action, input));
        // Ignoring a request is not a failure: the exit code stays 0, unlike the 1 of a store that
        // cannot be reached.
        QCOMPARE(reply.exitCode, 0);
        QVERIFY(reply.output.isEmpty());
        QVERIFY(store.entries.isEmpty());
    }

    void anUnreachableStoreFailsWithoutAnswering() {
        InMemoryCredentialStore store;
        store.unavailable = true;
        GitCredentialHelper helper(store);
        const auto reply = awaitTask(helper.run("get", "protocol=https\nhost=h\n\n"));
        QCOMPARE(reply.exitCode, 1);
        QVERIFY(reply.output.isEmpty());
        QVERIFY(!reply.error.isEmpty());
    }
};

QTEST_GUILESS_MAIN(GitCredentialHelperTest)
#include "test_git_credential_helper.moc"
