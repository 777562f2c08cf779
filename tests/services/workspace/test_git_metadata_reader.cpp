#include "services/git/git_config_parser.h"
#include "services/workspace/git_checkout_files.h"
#include "services/workspace/git_metadata_reader.h"
#include "support/async_test.h"
#include "support/scripted_tool_commands.h"
#include "support/temp_home.h"
#include "system/process_batch.h"
#include "system/process_runner.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>
#include <algorithm>

using namespace std::chrono_literals;

namespace {

void writeFile(const QString& path, const QByteArray& text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

// Real repositories in a temporary HOME, with git run as the app runs it.
struct GitWorld {
    TempHome home;
    QProcessEnvironment env = makeEnvironment(home);
    ProcessRunner runner{env};
    QString base = home.home() + "/work";

    static QProcessEnvironment makeEnvironment(const TempHome& home) {
        QProcessEnvironment env = home.environment();
        // The machine's own /etc/gitconfig stays out; this one stands for it.
        env.insert("GIT_CONFIG_SYSTEM", home.root() + "/etc/gitconfig");
        return env;
    }

    GitWorld() {
        // Like the app's scope block: a conditional include that says nothing about remotes.
        writeFile(home.home() + "/.gitconfig",
                  "[user]\n\tname = Tester\n\temail = t@example.com\n[init]\n\tdefaultBranch = main\n"
                  "[protocol \"file\"]\n\tallow = always\n"
                  "[includeIf \"gitdir:" +
                      home.home().toUtf8() + "/elsewhere/\"]\n\tpath = ~/.scope\n");
        writeFile(home.home() + "/.scope", "[core]\n\thooksPath = /nowhere\n");
    }

    void git(const QString& folder, const QStringList& arguments) {
        QDir().mkpath(folder);
        QProcess process;
        process.setWorkingDirectory(folder);
        process.setProcessEnvironment(env);
        process.start("git", arguments);
        QVERIFY(process.waitForFinished(15000));
        QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0,
                 qPrintable(arguments.join(' ') + ": " + process.readAllStandardError()));
    }
    void commit(const QString& folder, const QString& message = "c") {
        git(folder, {"commit", "-q", "--allow-empty", "-m", message});
    }
    QString repository(const QString& name,
                       const QString& origin = "https://gitlab.wendmark.com/acme/app.git") {
        const QString folder = base + "/" + name;
        git(folder, {"init", "-q"});
        commit(folder);
        if (!origin.isEmpty())
            git(folder, {"remote", "add", "origin", origin});
        return folder;
    }

    // What the app read before: three commands, trimmed output on exit 0.
    QCoro::Task<std::optional<QString>> run(QStringList arguments) {
        ProcessRequest request;
        request.program = "git";
        request.arguments = arguments;
        const ProcessResult result = co_await runner.run(request);
        if (!result.ok())
            co_return std::nullopt;
        QString text = result.outputText();
        text.remove('\r');
        co_return text.trimmed();
    }
    QCoro::Task<std::optional<CachedGitMetadata>> threeCommands(QString path) {
        const QStringList branchArguments{"-C", path, "rev-parse", "--abbrev-ref", "HEAD"};
        const QStringList statusArguments{"-C", path, "status", "--porcelain"};
        const QStringList remoteArguments{"-C", path, "remote", "get-url", "origin"};
        const auto branch = co_await run(branchArguments);
        const auto status = co_await run(statusArguments);
        const auto remote = co_await run(remoteArguments);
        if (!branch && !status && !remote)
            co_return std::nullopt;
        CachedGitMetadata metadata;
        metadata.branch = branch && !branch->isEmpty() ? *branch : QString("unknown branch");
        metadata.hasLocalChanges = status && !status->isEmpty();
        metadata.browserUrl = remote;
        co_return metadata;
    }
};

// The origin as git prints it, so that the comparison sees every character of it.
std::optional<QString> rawRemote(const std::optional<QString>& remote) { return remote; }

using Setup = std::function<QString(GitWorld&)>;

QString describe(const std::optional<CachedGitMetadata>& metadata) {
    if (!metadata)
        return "none";
    return QString("branch %1, changes %2, origin %3")
        .arg(metadata->branch, metadata->hasLocalChanges ? "yes" : "no",
             metadata->browserUrl.value_or("none"));
}

QString describe(const std::optional<QList<GitConfigParser::Entry>>& entries) {
    if (!entries)
        return "refused";
    QStringList lines;
    for (const auto& entry : *entries)
        lines.append(QString::fromUtf8(entry.key) +
                     (entry.value ? "=" + QString::fromUtf8(*entry.value) : ""));
    return lines.join(" | ");
}

} // namespace

Q_DECLARE_METATYPE(Setup)

class GitMetadataReaderTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void oneProcessGivesWhatThreeCommandsGave_data() {
        QTest::addColumn<Setup>("setup");
        // Processes the new read may start; more only where files cannot settle the answer.
        QTest::addColumn<int>("processes");

        // clang-format off
        QTest::newRow("branch with origin") << Setup([](GitWorld& w) { return w.repository("plain"); }) << 1;
        QTest::newRow("detached head") << Setup([](GitWorld& w) {
            const QString r = w.repository("detached");
            w.commit(r);
            w.git(r, {"checkout", "-q", "--detach", "HEAD~1"});
            return r;
        }) << 1;
        QTest::newRow("no commit yet") << Setup([](GitWorld& w) {
            const QString r = w.base + "/unborn";
            w.git(r, {"init", "-q", "-b", "start"});
            w.git(r, {"remote", "add", "origin", "git@gitlab.wendmark.com:acme/unborn.git"});
            return r;
        }) << 1;
        QTest::newRow("ahead and behind its upstream") << Setup([](GitWorld& w) {
            const QString upstream = w.repository("upstream", "");
            const QString r = w.base + "/clone";
            w.git(w.base, {"clone", "-q", upstream, r});
            w.commit(upstream, "theirs");
            w.git(r, {"fetch", "-q"});
            w.commit(r, "mine");
            return r;
        }) << 1;
        QTest::newRow("changed file") << Setup([](GitWorld& w) {
            const QString r = w.repository("dirty");
            writeFile(r + "/a.txt", "a");
            w.git(r, {"add", "a.txt"});
            w.commit(r);
            writeFile(r + "/a.txt", "b");
            return r;
        }) << 1;
        QTest::newRow("untracked file") << Setup([](GitWorld& w) {
            const QString r = w.repository("untracked");
            writeFile(r + "/new file.txt", "x");
            return r;
        }) << 1;
        QTest::newRow("no origin") << Setup([](GitWorld& w) { return w.repository("lonely", ""); }) << 1;
        QTest::newRow("credentials in the origin") << Setup([](GitWorld& w) {
            return w.repository("secret", "https://oauth2:glpat-secret@gitlab.wendmark.com/acme/secret.git");
        }) << 1;
        QTest::newRow("linked worktree") << Setup([](GitWorld& w) {
            const QString r = w.repository("main-tree");
            w.git(r, {"worktree", "add", "-q", "-b", "side", w.base + "/side-tree"});
            return w.base + "/side-tree";
        }) << 1;
        QTest::newRow("submodule") << Setup([](GitWorld& w) {
            const QString library = w.repository("library", "");
            const QString r = w.repository("super");
            w.git(r, {"submodule", "add", "-q", library, "lib"});
            w.git(r + "/lib", {"remote", "set-url", "origin", "https://gitlab.wendmark.com/acme/lib.git"});
            return r + "/lib";
        }) << 1;
        QTest::newRow("origin rewritten by insteadOf") << Setup([](GitWorld& w) {
            writeFile(w.home.root() + "/etc/gitconfig",
                      "[url \"ssh://git@gitlab.wendmark.com/\"]\n\tinsteadOf = https://gitlab.wendmark.com/\n"
                      "[url \"ssh://git@gitlab.wendmark.com/acme/\"]\n\tinsteadOf = "
                      "https://gitlab.wendmark.com/acme/\n");
            return w.repository("rewritten");
        }) << 1;
        QTest::newRow("origin in the global settings comes first") << Setup([](GitWorld& w) {
            const QString r = w.repository("second");
            QFile global(w.home.home() + "/.gitconfig");
            if (!global.open(QIODevice::Append))
                return QString();
            global.write("[remote \"origin\"]\n\turl = https://gitlab.wendmark.com/global/first.git\n");
            return r;
        }) << 1;
        QTest::newRow("quoted origin with comment and include") << Setup([](GitWorld& w) {
            const QString r = w.repository("quoted", "");
            writeFile(r + "/.git/remote.inc", "[remote \"origin\"] ; a comment\n  URL = "
                                              "\"https://gitlab.wendmark.com/acme/a\\\"b.git\"  # c\n");
            QFile config(r + "/.git/config");
            if (!config.open(QIODevice::Append))
                return QString();
            config.write("[include]\n\tpath = remote.inc\n");
            return r;
        }) << 1;
        QTest::newRow("conditional include naming the origin") << Setup([](GitWorld& w) {
            const QString r = w.repository("conditional", "");
            writeFile(w.home.home() + "/origin.inc",
                      "[remote \"origin\"]\n\turl = https://gitlab.wendmark.com/acme/c.git\n");
            QFile config(r + "/.git/config");
            if (!config.open(QIODevice::Append))
                return QString();
            config.write("[includeIf \"onbranch:main\"]\n\tpath = ~/origin.inc\n");
            return r;
        }) << 2;
        QTest::newRow("tag named like the branch") << Setup([](GitWorld& w) {
            const QString r = w.repository("tagged");
            w.git(r, {"tag", "main"});
            w.git(r, {"pack-refs", "--all"});
            return r;
        }) << 2;
        QTest::newRow("damaged index") << Setup([](GitWorld& w) {
            const QString r = w.repository("damaged");
            writeFile(r + "/.git/index", "not an index");
            return r;
        }) << 3;
        QTest::newRow("empty git folder") << Setup([](GitWorld& w) {
            QDir().mkpath(w.base + "/hollow/.git");
            return w.base + "/hollow";
        }) << 3;
        // clang-format on
    }

    void oneProcessGivesWhatThreeCommandsGave() {
        QFETCH(Setup, setup);
        QFETCH(int, processes);
        GitWorld world;
        const QString path = setup(world);
        QVERIFY(!QTest::currentTestFailed() && !path.isEmpty());

        const std::optional<CachedGitMetadata> expected = awaitTask(world.threeCommands(path), 30s);
        int started = 0;
        const ScriptedToolCommands git([&](QStringList arguments) {
            ++started;
            return world.run(std::move(arguments));
        });
        GitMetadataReader reader(git, rawRemote,
                                 GitCheckoutFiles(world.env, world.home.root() + "/not-read"));
        const auto actual = awaitTask(reader.read(path, "unknown branch", std::nullopt), 30s);
        QVERIFY2(actual == expected, qPrintable(describe(actual) + "\n   expected: " + describe(expected)));
        QVERIFY2(started <= processes, qPrintable(QString("%1 processes").arg(started)));
    }

    // Read in one batch with another checkout, every case answers as a read of its own; only
    // what the files leave open costs a process more than the batch's status.
    void aBatchReadsAsOneProcessDoes_data() { oneProcessGivesWhatThreeCommandsGave_data(); }
    void aBatchReadsAsOneProcessDoes() {
        QFETCH(Setup, setup);
        QFETCH(int, processes);
        GitWorld world;
        const QString path = setup(world);
        QVERIFY(!QTest::currentTestFailed() && !path.isEmpty());
        const QString plain = world.repository("plain-neighbour");
        QVERIFY(!QTest::currentTestFailed());

        const std::optional<CachedGitMetadata> expected = awaitTask(world.threeCommands(path), 30s);
        const std::optional<CachedGitMetadata> expectedPlain = awaitTask(world.threeCommands(plain), 30s);
        int started = 0;
        int batched = 0;
        const QProcessEnvironment env = world.env;
        const ScriptedToolCommands git(
            [&](QStringList arguments) {
                ++started;
                return world.run(std::move(arguments));
            },
            [&batched, env]() -> QCoro::Task<std::optional<ToolCommands::BatchRun>> {
                ToolCommands::BatchRun run = [&batched, env](const QList<QStringList>& lists,
                                                             const std::atomic<bool>& stopped,
                                                             const ProcessBatchOutput& onOutput) {
                    batched += int(lists.size());
                    ProcessBatchRequest request;
                    request.program = ProcessRunner::findExecutable("git", env);
                    request.argumentLists = lists;
                    request.environment = env;
                    runProcessBatch(request, onOutput, &stopped);
                };
                co_return run;
            });
        GitMetadataReader reader(git, rawRemote,
                                 GitCheckoutFiles(world.env, world.home.root() + "/not-read"));
        const QList<GitMetadataReader::Checkout> checkouts{{path, "unknown branch", std::nullopt},
                                                           {plain, "unknown branch", std::nullopt}};
        const auto actual = awaitTask(reader.readAll(checkouts), 30s);
        QCOMPARE(actual.size(), 2);
        QVERIFY2(actual.at(0) == expected,
                 qPrintable(describe(actual.at(0)) + "\n   expected: " + describe(expected)));
        QVERIFY2(actual.at(1) == expectedPlain, qPrintable(describe(actual.at(1))));
        QCOMPARE(batched, 2);
        QVERIFY2(1 + started <= processes, qPrintable(QString("%1 processes").arg(1 + started)));
        // Read once: a second batch finds in the cache what git answered (a checkout it said
        // nothing about is asked again).
        const auto again = awaitTask(reader.readAll(checkouts), 30s);
        QCOMPARE(again, actual);
        QCOMPARE(batched, 2 + int(std::count(actual.cbegin(), actual.cend(), std::nullopt)));
    }

    // git itself is the judge of its file format: `git config --list` of the same text.
    void configTextReadsAsGitReadsIt_data() {
        QTest::addColumn<QByteArray>("text");
        // clang-format off
        QTest::newRow("sections and keys")
            << QByteArray("[Core]\n\tBare = false\n[remote \"Or\\\"ig\"]\nurl=x\n");
        QTest::newRow("dotted header") << QByteArray("[Remote.Origin]\n url = a\n");
        QTest::newRow("key without value") << QByteArray("[a]\n\tflag\n\tother = \n");
        QTest::newRow("quotes escapes comments")
            << QByteArray("[a]\nk = \" x ; y \" z\\t\\\\ # c\nl = a  \t b  \n");
        QTest::newRow("continued line and CRLF") << QByteArray("[a]\r\nk = one\\\ntwo\r\n");
        QTest::newRow("setting after header") << QByteArray("[a] k = v\n");
        QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBF[a]\nk=v");
        QTest::newRow("unknown escape") << QByteArray("[a]\nk = \\q\n");
        QTest::newRow("open quote") << QByteArray("[a]\nk = \"open\n");
        QTest::newRow("key before any section") << QByteArray("k = v\n");
        QTest::newRow("broken header") << QByteArray("[a \"b\n");
        QTest::newRow("key with a dot") << QByteArray("[a]\nk.x = v\n");
        // clang-format on
    }

    void configTextReadsAsGitReadsIt() {
        QFETCH(QByteArray, text);
        TempHome home;
        const QString file = home.writeFile("settings", text);
        QProcess git;
        QProcessEnvironment env = home.environment();
        env.insert("GIT_CONFIG_NOSYSTEM", "1");
        git.setProcessEnvironment(env);
        git.start("git", {"config", "--file", file, "--list", "-z"});
        QVERIFY(git.waitForFinished(15000));
        std::optional<QList<GitConfigParser::Entry>> expected;
        if (git.exitStatus() == QProcess::NormalExit && git.exitCode() == 0) {
            expected.emplace();
            for (const QByteArray& item : git.readAllStandardOutput().split('\0')) {
                if (item.isEmpty())
                    continue;
                const qsizetype newline = item.indexOf('\n');
                if (newline < 0)
                    expected->append({item, std::nullopt});
                else
                    expected->append({item.left(newline), item.mid(newline + 1)});
            }
        }
        const auto actual = GitConfigParser::parse(text);
        QVERIFY2(actual == expected, qPrintable(describe(actual) + "\n   expected: " + describe(expected)));
    }
};

QTEST_GUILESS_MAIN(GitMetadataReaderTest)
#include "test_git_metadata_reader.moc"
