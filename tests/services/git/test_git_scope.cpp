#include "git_fixture.h"
#include "services/git/git_credentials.h"
#include "services/git/git_scope_block.h"
#include "services/git/git_workspace_scope.h"

#include <QFileInfo>
#include <QtTest>

namespace {
const QString kBlock =
    "# BEGIN corvana workspace git scope\n[includeIf \"gitdir:/ws/\"]\n\tpath = /c/w.config\n"
    "# END corvana workspace git scope";
} // namespace

class GitScopeTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void blockLines_data() {
        QTest::addColumn<QString>("root");
        QTest::addColumn<QString>("origin");
        QTest::addColumn<QString>("block");
        QTest::newRow("no origin") << "/ws"
                                   << "" << kBlock;
        QTest::newRow("trailing slash") << "/ws/"
                                        << "  " << kBlock;
        QTest::newRow("origin")
            << "/ws"
            << " https://git.acme.test/ "
            << "# BEGIN corvana workspace git scope\n[includeIf \"gitdir:/ws/\"]\n\tpath = /c/w.config\n"
               "[credential \"https://git.acme.test\"]\n\thelper =\n\thelper = /opt/z/helper\n"
               "\tusername = oauth2\n# END corvana workspace git scope";
    }

    void blockLines() {
        QFETCH(QString, root);
        QFETCH(QString, origin);
        QFETCH(QString, block);
        QCOMPARE(GitScopeBlock::build(root, "/c/w.config", "/opt/z/helper", origin), block);
    }

    void replacingTheBlock_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("result");
        const QByteArray block = kBlock.toUtf8();
        QTest::newRow("empty file") << QByteArray() << block + "\n";
        QTest::newRow("settings only")
            << QByteArray("[user]\n\tname = D\n\n\n") << "[user]\n\tname = D\n\n" + block + "\n";
        QTest::newRow("block between settings")
            << QByteArray("[a]\n\tx = 1\n   \n# BEGIN corvana workspace git scope\nold\n# END corvana "
                          "workspace git scope\n\n\n[b]\n\ty = 2\n")
            << "[a]\n\tx = 1\n\n" + block + "\n\n[b]\n\ty = 2\n\n";
        QTest::newRow("end before begin")
            << QByteArray("# END corvana workspace git scope\n# BEGIN corvana workspace git scope\n")
            << "# END corvana workspace git scope\n# BEGIN corvana workspace git scope\n\n" + block + "\n";
        // Latin-1 and broken UTF-8 around the block, and a no-break space (UTF-8) that is no
        // white space to git, keep every byte.
        QTest::newRow("bytes of other encodings")
            << QByteArray("[user]\n\tname = J\xfcrgen\n\xc2\xa0\n# BEGIN corvana workspace git scope\nold\n"
                          "# END corvana workspace git scope\n[alias]\n\tx = !echo \xe2\x82\n")
            << "[user]\n\tname = J\xfcrgen\n\xc2\xa0\n\n" + block + "\n\n[alias]\n\tx = !echo \xe2\x82\n\n";
    }

    void replacingTheBlock() {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, result);
        QCOMPARE(GitScopeBlock::replace(text, kBlock), result);
    }

    void syncKeepsBytesOfOtherEncodings() {
        GitFixture f;
        f.answerConfig();
        auto& service = f.make();
        const QByteArray name = "J\xfcrgen M\xfcller";
        const QByteArray before = "[user]\n\tname = " + name + "\n\temail = j@example.com\n";
        const QByteArray after = "[alias]\n\tgreet = !echo Gr\xfc\xdf \xe4\n";
        f.home.writeFile(".gitconfig", before +
                                           "\n# BEGIN corvana workspace git scope\nold\n"
                                           "# END corvana workspace git scope\n\n" +
                                           after);
        awaitTask(service.syncWorkspaceGitScope());
        const QByteArray written = readFile(f.home.home() + "/.gitconfig");
        QVERIFY(written.startsWith(before + "\n# BEGIN corvana workspace git scope\n"));
        QVERIFY(written.endsWith("# END corvana workspace git scope\n\n" + after + "\n"));
        QVERIFY(!written.contains("old"));
        // Outside the workspace git still finds the user's own name, byte for byte.
        QProcess git;
        git.setProcessEnvironment(f.environment);
        git.setWorkingDirectory(f.home.home());
        git.start("/usr/bin/git", {"config", "--global", "user.name"});
        QVERIFY(git.waitForFinished(scaledMs(15000)));
        QCOMPARE(git.readAllStandardOutput(), name + "\n");
    }

    void valuesAreWrittenByGitConfigRules() {
        // Real git reads back exactly what was meant, however odd the path.
        GitFixture f;
        const QString root = f.home.home() + "/my \"work\" #1; x";
        const QString helper = "!'/opt/my app/he\\lper'";
        const QString block =
            GitScopeBlock::build(root, f.home.home() + "/w.config", helper, "https://git.acme.test");
        f.home.writeFile(".gitconfig", block.toUtf8());
        QCOMPARE(f.git({"config", "--global", "--get-regexp", "includeif"}),
                 "includeif.gitdir:" + root + "/.path " + f.home.home() + "/w.config");
        QCOMPARE(f.git({"config", "-z", "--global", "--get-all", "credential.https://git.acme.test.helper"}),
                 QChar(0) + helper + QChar(0));
    }

    void aLineBreakNeverReachesTheFile_data() {
        QTest::addColumn<QString>("root");
        QTest::addColumn<QString>("origin");
        QTest::newRow("root") << "/ws\n[core]\n\tpager = evil"
                              << "https://git.acme.test";
        QTest::newRow("origin") << "/ws"
                                << "https://git.acme.test\"]\n[core]";
    }

    void aLineBreakNeverReachesTheFile() {
        QFETCH(QString, root);
        QFETCH(QString, origin);
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, GitScopeBlock::build(root, "/c", "/h", origin));
    }

    void platformHelperValue_data() {
        QTest::addColumn<bool>("macOs");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("helper");
        QTest::newRow("macOS") << true << "/opt/z/helper"
                               << "osxkeychain";
        QTest::newRow("plain path") << false << "/opt/z/wendmark-zevurar-git-credential"
                                    << "/opt/z/wendmark-zevurar-git-credential";
        QTest::newRow("blank") << false << "/home/d/My Apps/helper"
                               << "!'/home/d/My Apps/helper'";
        QTest::newRow("quote") << false << "/home/d/it's/helper"
                               << "!'/home/d/it'\\''s/helper'";
    }

    void platformHelperValue() {
        QFETCH(bool, macOs);
        QFETCH(QString, path);
        QFETCH(QString, helper);
        HostInfo host;
        host.platform = macOs ? HostPlatform::macos : HostPlatform::linux;
        QCOMPARE(platformCredentialStoreHelper(host, path), helper);
    }

    void syncKeepsTheUsersSettingsAndFollowsALink() {
        GitFixture f;
        f.answerConfig();
        auto& service = f.make();
        const QString real = f.home.writeFile("dotfiles/gitconfig", "[user]\n\tname = Own\n");
        QVERIFY(QFile::link(real, f.home.home() + "/.gitconfig"));
        awaitTask(service.syncWorkspaceGitScope());
        awaitTask(service.syncWorkspaceGitScope());
        QVERIFY(QFileInfo(f.home.home() + "/.gitconfig").isSymLink());
        QFile file(real);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        QVERIFY(text.startsWith("[user]\n\tname = Own\n\n# BEGIN corvana workspace git scope\n"));
        QCOMPARE(text.count("# BEGIN"), 1);
        QVERIFY(text.endsWith("# END corvana workspace git scope\n"));
    }

    void walkVisitsOnlyWorkspaceCheckouts() {
        GitFixture f;
        const QString root = f.workspaceRoot;
        for (const QString& folder :
             QStringList{"/org/p/app/.git", "/org/p/app/inner/.git", "/org/p/node_modules/lib/.git",
                         "/org/p/.hidden/x/.git", "/org/p/build/y/.git", "/org/q/packages/ui/.git"})
            QDir().mkpath(root + folder);
        QStringList visited;
        GitWorkspaceScope::Visitor visitor = [&](QString repository) -> QCoro::Task<> {
            visited << QDir(root).relativeFilePath(repository);
            co_return;
        };
        awaitTask(GitWorkspaceScope::visitWorkspaceGitRepositories(root, visitor));
        visited.sort();
        QCOMPARE(visited, (QStringList{"org/p/app", "org/q/packages/ui"}));
    }

    void remotesMoveToTheProductHost() {
        GitFixture f;
        f.answerConfig();
        const QString root = f.workspaceRoot;
        f.makeRepository(root + "/o/p/short", QString("git@%1:o/p/short.git").arg(kProductHost));
        f.makeRepository(root + "/o/p/legacy", QString("https://user:pw@%1/o/p/legacy.git").arg(kLegacyHost));
        f.makeRepository(root + "/o/p/done", QString("https://%1/o/p/done.git").arg(kProductHost));
        f.makeRepository(root + "/o/p/other", "https://github.com/o/other.git");
        f.makeRepository(root + "/o/p/none", "");
        auto& service = f.make();
        const QString git = *awaitTask(f.resolver->resolve("git"));
        GitCommands commands(*f.runner, std::chrono::seconds(20));
        GitWorkspaceScope scope(commands, service.paths(), [&] { return root; });
        QStringList lines;
        const int changed =
            awaitTask(scope.migrateWorkspaceGitlabRemotes(git, [&](const QString& l) { lines << l; }));
        QCOMPARE(changed, 2);
        lines.sort();
        QCOMPARE(lines, (QStringList{"Remote umgestellt: o/p/legacy", "Remote umgestellt: o/p/short"}));
        QCOMPARE(f.git({"remote", "get-url", "origin"}, root + "/o/p/legacy"),
                 QString("https://%1/o/p/legacy.git").arg(kProductHost));
        QCOMPARE(f.git({"remote", "get-url", "origin"}, root + "/o/p/other"),
                 QString("https://github.com/o/other.git"));
        // A missing root changes nothing.
        GitWorkspaceScope elsewhere(commands, service.paths(), [&] { return root + "/missing"; });
        QCOMPARE(awaitTask(elsewhere.migrateWorkspaceGitlabRemotes(git)), 0);
    }
};

QTEST_GUILESS_MAIN(GitScopeTest)
#include "support/test_time.h"
#include "test_git_scope.moc"
