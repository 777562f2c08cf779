/*
 * Runs the real git program with the credential helper and checks the result in the Secret
 * Service, so it needs /usr/bin/git and a working keyring. The function git() passes one action
 * and its request to "git credential" and returns what git printed. The tests approve a
 * credential, fill it back, reject it, and read the same entry through KeychainCredentialStore to
 * see that it is gone.
 */
#include "support/async_test.h"
#include "system/credential_store.h"

#include <QDir>
#include <QProcess>
#include <QtTest>

namespace {
// Debian's git in the test's HOME (no system or user settings), asking only our helper.
QByteArray git(const QStringList& action, const QByteArray& input, int* exitCode = nullptr) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("GIT_CONFIG_NOSYSTEM", "1");
    // Without a prompt, a fill that finds no password fails instead of waiting for someone to type
    // one.
    environment.insert("GIT_TERMINAL_PROMPT", "0");
    process.setProcessEnvironment(environment);
    QStringList arguments{"-c", "credential.helper=", "-c",
                          QString("credential.helper=") + GIT_CREDENTIAL_HELPER, "credential"};
    arguments << action;
    process.start("/usr/bin/git", arguments);
    process.write(input);
    // The end of input tells git that no more request lines follow.
    process.closeWriteChannel();
    if (!process.waitForFinished(scaledMs(30000)))
        qFatal("git credential did not finish");
    if (exitCode)
        *exitCode = process.exitCode();
    return process.readAllStandardOutput();
}
} // namespace

class GitCredentialKeyringTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void gitKeepsAndFindsTheTokenInTheSecretService() {
        const QByteArray target = "protocol=https\nhost=gitlab.wendmark.test\nusername=oauth2\n";
        int code = -1;
        git({"approve"}, target + "password=glpat-keyring\n\n", &code);
        QCOMPARE(code, 0);
        QVERIFY(git({"fill"}, target + "\n").contains("password=glpat-keyring\n"));

        // The entry sits under the app's service name, readable by the app's own store.
        KeychainCredentialStore store("com.wendmark.zevurar");
        const auto entry = awaitTask(store.read("git:https://gitlab.wendmark.test"));
        QVERIFY(entry && entry->contains("password=glpat-keyring"));

        git({"reject"}, target + "password=glpat-keyring\n\n", &code);
        // This overwrites the exit code of reject; the check below is about fill, which must fail
        // now that no helper has a password.
        git({"fill"}, target + "\n", &code);
        QVERIFY(code != 0);
        QVERIFY(!awaitTask(store.read("git:https://gitlab.wendmark.test")).has_value());
    }

    // A password that is not UTF-8 reaches git again byte for byte.
    void gitGetsThePasswordBytesItStored() {
        // A host of its own keeps this entry apart from the one in the test above, since the key
        // is made from protocol and host.
        const QByteArray target = "protocol=https\nhost=bytes.wendmark.test\nusername=oauth2\n";
        int code = -1;
        git({"approve"}, target + "password=J\xfcrgen\n\n", &code);
        QCOMPARE(code, 0);
        QVERIFY(git({"fill"}, target + "\n").contains("password=J\xfcrgen\n"));
        git({"reject"}, target + "password=J\xfcrgen\n\n", &code);
        KeychainCredentialStore store("com.wendmark.zevurar");
        QVERIFY(!awaitTask(store.read("git:https://bytes.wendmark.test")).has_value());
    }
};

QTEST_GUILESS_MAIN(GitCredentialKeyringTest)
#include "test_git_credential_keyring.moc"
