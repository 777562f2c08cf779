#include "git_fixture.h"
#include "services/git/git_credentials.h"
#include "services/git/git_scope_block.h"
#include "services/git/git_workspace_scope.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QtTest>
#include <sys/stat.h>

namespace {
// Changes when a file is replaced, not when it is left alone.
ino_t inodeOf(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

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
        // clang-format off
        QTest::newRow("no origin") << "/ws" << "" << kBlock;
        QTest::newRow("trailing slash") << "/ws/" << "  " << kBlock;
        QTest::newRow("origin")
            << "/ws"
            << " https://git.acme.test/ "
            << "# BEGIN corvana workspace git scope\n[includeIf \"gitdir:/ws/\"]\n\tpath = /c/w.config\n"
               "[credential \"https://git.acme.test\"]\n\thelper =\n\thelper = /opt/z/helper\n"
               "\tusername = oauth2\n# END corvana workspace git scope";
        // clang-format on
    }

    void blockLines() {
        QFETCH(QString, root);
        QFETCH(QString, origin);
        QFETCH(QString, block);
        QCOMPARE(GitScopeBlock::build(root, "/c/w.config", "/opt/z/helper", origin), block);
    }

    // Every byte outside the block stays; a null result: the markers are refused.
    void replacingTheBlock_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("result");
        const QByteArray block = kBlock.toUtf8();
        const QByteArray begin = "# BEGIN corvana workspace git scope";
        const QByteArray end = "# END corvana workspace git scope";
        // clang-format off
        QTest::newRow("empty file") << QByteArray() << block + "\n";
        QTest::newRow("settings only")
            << QByteArray("[user]\n\tname = D\n") << "[user]\n\tname = D\n\n" + block + "\n";
        QTest::newRow("settings ending in blank lines")
            << QByteArray("[user]\n\tname = D\n\n\n") << "[user]\n\tname = D\n\n\n" + block + "\n";
        QTest::newRow("settings without a last line feed")
            << QByteArray("[user]\n\tname = D") << "[user]\n\tname = D\n\n" + block + "\n";
        QTest::newRow("block between settings")
            << "\n[a]\n\tx = 1\n   \n" + begin + "\nold\n" + end + "\n\n\n[b]\n\ty = 2\n"
            << "\n[a]\n\tx = 1\n   \n" + block + "\n\n\n[b]\n\ty = 2\n";
        QTest::newRow("blank lines before the block") << "\n\n" + begin + "\nold\n" + end + "\n"
                                                      << "\n\n" + block + "\n";
        QTest::newRow("CR LF lines") << "[a]\r\n" + begin + "\r\nold\r\n" + end + "\r\n[b]\r\n"
                                     << "[a]\r\n" + block + "\r\n[b]\r\n";
        QTest::newRow("block at the very end") << "[a]\n" + begin + "\n" + end << "[a]\n" + block;
        QTest::newRow("marker text inside values")
            << "[alias]\n\tb = \"!echo '" + begin + "'\"\n\te = !echo " + end + "\n"
            << "[alias]\n\tb = \"!echo '" + begin + "'\"\n\te = !echo " + end + "\n\n" + block + "\n";
        QTest::newRow("indented marker") << "  " + begin + "\n" + end + "\n" << QByteArray();
        QTest::newRow("begin without end") << begin + "\n[user]\n\tname = D\n" << QByteArray();
        QTest::newRow("end before begin") << end + "\n" + begin + "\n" << QByteArray();
        QTest::newRow("two blocks") << begin + "\n" + end + "\n" + begin + "\n" + end + "\n" << QByteArray();
        // Latin-1 and broken UTF-8 around the block, and a no-break space (UTF-8) that is no
        // white space to git, keep every byte.
        QTest::newRow("bytes of other encodings")
            << "[user]\n\tname = J\xfcrgen\n\xc2\xa0\n" + begin + "\nold\n" + end +
                   "\n[alias]\n\tx = !echo \xe2\x82\n"
            << "[user]\n\tname = J\xfcrgen\n\xc2\xa0\n" + block + "\n[alias]\n\tx = !echo \xe2\x82\n";
        // clang-format on
    }

    void replacingTheBlock() {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, result);
        QCOMPARE(GitScopeBlock::replace(text, kBlock).value_or(QByteArray()), result);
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
        QVERIFY(written.endsWith("# END corvana workspace git scope\n\n" + after));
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
        // clang-format off
        QTest::newRow("root") << "/ws\n[core]\n\tpager = evil" << "https://git.acme.test";
        QTest::newRow("origin") << "/ws" << "https://git.acme.test\"]\n[core]";
        // clang-format on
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
        // clang-format off
        QTest::newRow("macOS") << true << "/opt/z/helper" << "osxkeychain";
        QTest::newRow("plain path") << false << "/opt/z/wendmark-zevurar-git-credential"
                                    << "/opt/z/wendmark-zevurar-git-credential";
        QTest::newRow("blank") << false << "/home/d/My Apps/helper" << "!'/home/d/My Apps/helper'";
        QTest::newRow("quote") << false << "/home/d/it's/helper" << "!'/home/d/it'\\''s/helper'";
        // clang-format on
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

    // Marker lines that do not form one block leave the file as it was: guessing where the
    // block ends would take the developer's settings with it.
    void malformedMarkersChangeNothing_data() {
        QTest::addColumn<QByteArray>("text");
        const QByteArray begin = "# BEGIN corvana workspace git scope\n";
        const QByteArray end = "# END corvana workspace git scope\n";
        const QByteArray user = "[user]\n\tname = Own\n";
        // clang-format off
        QTest::newRow("begin without end") << "[core]\n\teditor = vi\n" + begin + user;
        QTest::newRow("end before begin") << end + user + begin;
        QTest::newRow("end alone") << user + end;
        QTest::newRow("two blocks") << begin + "[a]\n\tx = 1\n" + end + user + begin + end;
        // Lines that read as the markers but are not them whole: appending a second block would
        // leave the old one's settings in force.
        QTest::newRow("trailing blanks on both")
            << user + "# BEGIN corvana workspace git scope \n[credential]\n\thelper = old\n"
                      "# END corvana workspace git scope\t\n";
        QTest::newRow("CR-only line ends")
            << QByteArray("[user]\r\tname = Own\r# BEGIN corvana workspace git scope\r[credential]\r\thelper = old\r"
               "# END corvana workspace git scope\r");
        QTest::newRow("one whole, one with a blank")
            << user + begin + "[a]\n\tx = 1\n" + "# END corvana workspace git scope \n";
        // clang-format on
    }
    void malformedMarkersChangeNothing() {
        QFETCH(QByteArray, text);
        GitFixture f;
        f.answerConfig();
        auto& service = f.make();
        const QString path = f.home.writeFile(".gitconfig", text);
        for (int sync = 0; sync < 3; ++sync) {
            try {
                awaitTask(service.syncWorkspaceGitScope());
                QFAIL("the sync went ahead");
            } catch (const std::runtime_error& error) {
                const QString message = QString::fromUtf8(error.what());
                QVERIFY2(message.contains("~/.gitconfig") &&
                             message.contains("# END corvana workspace git scope"),
                         error.what());
            }
        }
        QCOMPARE(readFile(path), text);
        QCOMPARE(f.git({"config", "--global", "user.name"}), QString("Own"));
    }

    void markerTextInsideAValueIsNoMarker() {
        GitFixture f;
        f.answerConfig();
        auto& service = f.make();
        const QByteArray text = "[alias]\n\tb = \"!echo '# BEGIN corvana workspace git scope'\"\n"
                                "[user]\n\tname = Own\n"
                                "[alias]\n\te = \"!echo '# END corvana workspace git scope'\"\n";
        const QString path = f.home.writeFile(".gitconfig", text);
        awaitTask(service.syncWorkspaceGitScope());
        awaitTask(service.syncWorkspaceGitScope());
        const QByteArray written = readFile(path);
        QVERIFY2(written.startsWith(text + "\n# BEGIN corvana workspace git scope\n"), written.constData());
        QCOMPARE(written.count("# BEGIN corvana workspace git scope\n"), 1);
        QCOMPARE(f.git({"config", "--global", "user.name"}), QString("Own"));
        QCOMPARE(f.git({"config", "--global", "alias.b"}),
                 QString("!echo '# BEGIN corvana workspace git scope'"));
    }

    // Blank lines, line ends and what git appends after the block keep their bytes; a sync with
    // nothing to change leaves the file alone.
    void onlyTheBlockChanges() {
        GitFixture f;
        f.answerConfig();
        auto& service = f.make();
        const QByteArray head = "\n\n[user]\r\n\tname = Own\r\n\n";
        const QByteArray tail = "\n[alias]\n\tco = checkout\n\n";
        const QString path = f.home.writeFile(".gitconfig", head +
                                                                "# BEGIN corvana workspace git scope\nold\n"
                                                                "# END corvana workspace git scope" +
                                                                tail);
        const QByteArray block =
            GitScopeBlock::build(f.workspaceRoot, f.configFile(), service.platformCredentialHelper(),
                                 "https://gitlab.wendmark.test")
                .toUtf8();
        awaitTask(service.syncWorkspaceGitScope());
        QCOMPARE(readFile(path), head + block + tail);
        const auto written = inodeOf(path);
        for (int sync = 0; sync < 10; ++sync)
            awaitTask(service.syncWorkspaceGitScope());
        QCOMPARE(readFile(path), head + block + tail);
        QCOMPARE(inodeOf(path), written);

        QCOMPARE(f.git({"config", "--global", "alias.st", "status"}), QString());
        const QByteArray withAlias = readFile(path);
        QVERIFY(withAlias.endsWith("\tco = checkout\n\tst = status\n\n"));
        awaitTask(service.syncWorkspaceGitScope());
        QCOMPARE(readFile(path), withAlias);
    }

    // git's own writes to ~/.gitconfig while the app syncs: each one takes git's lock, and so
    // does the sync, so none is lost.
    void concurrentGitConfigWritesSurvive() {
        GitFixture f;
        f.answerConfig();
        auto& service = f.make();
        const QString path = f.home.writeFile(".gitconfig", "[user]\n\tname = Own\n");
        awaitTask(service.syncWorkspaceGitScope());
        // As a developer's script would, each write is tried again while the file is locked.
        QProcess writer;
        writer.setProcessEnvironment(f.environment);
        writer.start("/bin/bash", {"-c", "for i in $(seq 1 60); do n=0; "
                                         "until /usr/bin/git config --global alias.a$i v$i 2>/dev/null; do "
                                         "n=$((n+1)); [ $n -lt 1000 ] || exit 1; done; done"});
        QVERIFY(writer.waitForStarted(scaledMs(5000)));
        QElapsedTimer clock;
        clock.start();
        int syncs = 0;
        while (writer.state() != QProcess::NotRunning) {
            QVERIFY2(clock.elapsed() < scaledMs(60000), "the writer did not finish");
            awaitTask(service.syncWorkspaceGitScope());
            ++syncs;
            QCoreApplication::processEvents();
        }
        QCOMPARE(writer.exitStatus(), QProcess::NormalExit);
        QCOMPARE(writer.exitCode(), 0);
        QVERIFY(syncs > 1);
        const QStringList aliases = f.git({"config", "--global", "--get-regexp", "^alias\\."}).split('\n');
        QCOMPARE(aliases.size(), 60);
        QCOMPARE(f.git({"config", "--global", "user.name"}), QString("Own"));
        QCOMPARE(readFile(path).count("# BEGIN corvana workspace git scope\n"), 1);
        QVERIFY(!QFileInfo::exists(path + ".lock"));
    }

    // A lock someone else holds (git at work, or one left behind by a crash) is never taken
    // over: the sync gives up with a message naming it, and goes ahead once it is gone.
    void aLockHeldElsewhereIsRespected_data() {
        QTest::addColumn<bool>("linked");
        // clang-format off
        QTest::newRow("file") << false;
        QTest::newRow("link to a dotfiles folder") << true;
        // clang-format on
    }
    void aLockHeldElsewhereIsRespected() {
        QFETCH(bool, linked);
        GitFixture f;
        f.answerConfig();
        auto& service = f.make();
        const QByteArray text = "[user]\n\tname = Own\n";
        QString path = f.home.home() + "/.gitconfig";
        if (linked) {
            path = f.home.writeFile("dotfiles/gitconfig", text);
            QVERIFY(QFile::link(path, f.home.home() + "/.gitconfig"));
        } else {
            f.home.writeFile(".gitconfig", text);
        }
        const QString lock = path + ".lock";
        writeFile(lock, "[user]\n\tname = Half written\n");
        try {
            awaitTask(service.syncWorkspaceGitScope());
            QFAIL("the sync went ahead");
        } catch (const std::runtime_error& error) {
            QVERIFY2(QString::fromUtf8(error.what()).contains(lock), error.what());
        }
        QCOMPARE(readFile(path), text);
        QCOMPARE(readFile(lock), QByteArray("[user]\n\tname = Half written\n"));
        QVERIFY(QFile::remove(lock));
        awaitTask(service.syncWorkspaceGitScope());
        QVERIFY(readFile(path).startsWith(text + "\n# BEGIN corvana workspace git scope\n"));
        QVERIFY(!QFileInfo::exists(lock));
    }

    // git matches the includeIf rule as a wildcard pattern: the root's own characters must
    // match only themselves.
    void workspaceRootIsMatchedLiterally_data() {
        QTest::addColumn<QString>("root");
        QTest::addColumn<QString>("other"); // a folder beside it that the rule must not cover
        // clang-format off
        QTest::newRow("brackets") << "ws[ab]" << "wsa";
        QTest::newRow("star") << "ws*" << "ws-other";
        QTest::newRow("question mark") << "ws?" << "wsx";
        QTest::newRow("backslash") << "ws\\x" << "ws/x";
        QTest::newRow("closing bracket") << "ws]" << "ws";
        QTest::newRow("all at once") << "my [x]*?\\ ws" << "my x";
        // clang-format on
    }
    void workspaceRootIsMatchedLiterally() {
        QFETCH(QString, root);
        QFETCH(QString, other);
        GitFixture f;
        f.answerConfig();
        f.workspaceRoot = f.home.home() + "/" + root;
        auto& service = f.make();
        f.makeRepository(f.workspaceRoot + "/repo", QString());
        f.makeRepository(f.home.home() + "/" + other + "/repo", QString());
        QVERIFY(service.paths().ensureDirectory());
        f.git({"config", "--file", f.configFile(), "user.email", "work@example.com"});
        awaitTask(service.syncWorkspaceGitScope());
        QCOMPARE(f.git({"config", "user.email"}, f.workspaceRoot + "/repo"), QString("work@example.com"));
        QCOMPARE(f.git({"config", "--show-origin", "user.email"}, f.workspaceRoot + "/repo"),
                 "file:" + f.configFile() + "\twork@example.com");
        QCOMPARE(f.git({"config", "user.email"}, f.home.home() + "/" + other + "/repo"), QString());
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
        GitWorkspaceScope scope(
            commands, service.paths(), [&] { return root; }, GitConfigLock::Limits{});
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
        GitWorkspaceScope elsewhere(
            commands, service.paths(), [&] { return root + "/missing"; }, GitConfigLock::Limits{});
        QCOMPARE(awaitTask(elsewhere.migrateWorkspaceGitlabRemotes(git)), 0);
    }
};

QTEST_GUILESS_MAIN(GitScopeTest)
#include "support/test_time.h"
#include "test_git_scope.moc"
