/*
 * Starts project launches against fake programs and checks what those programs received. Fixture
 * stands in for the installed-app test and hands the launcher a real ProcessRunner, a temporary
 * home and a table of resolved executables. A launch therefore runs a real child process, and the
 * test then reads the recorded arguments and working directory back from FakePrograms. Editors,
 * terminal agents and desktop links each have their own tests, several of them with a folder name
 * full of shell syntax. Fakes have to be added before the launch that needs them.
 */
#include "services/workspace/project_launch_tool_option.h"
#include "services/workspace/project_launcher.h"
#include "support/async_test.h"
#include "support/fake_programs.h"
#include "support/fake_tool_executables.h"
#include "support/temp_home.h"
#include "system/process_runner.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace std::chrono_literals;

namespace {
// A folder name that would run `touch` and a second command if any layer read it as shell.
const QString kNastyName = QStringLiteral("a'b \"q\" \\x $(touch PWNED) && touch PWNED2 `touch PWNED3`");

// Answers every desktop application as `desktopInstalled` says.
struct Fixture final : InstalledToolTest {
    // Must stay above runner: members are initialised in the order they are declared, and runner's
    // initialiser calls programs.environment().
    FakePrograms programs;
    TempHome home;
    QTemporaryDir work;
    ProcessRunner runner{programs.environment()};
    FakeToolExecutables executables;
    bool desktopInstalled = true;

    // Builds a fresh launcher that refers back to this fixture as its installed-app test. The long
    // default wait lets a fake's exit code be seen even on a slow machine; a test that wants the
    // wait to run out passes a short one.
    ProjectLauncher launcher(HostPlatform platform, std::chrono::milliseconds wait = 20s) {
        return ProjectLauncher(runner, platform, home.home(), executables, *this,
                               ProjectLauncher::Limits{wait});
    }
    // Reads the flag when the task runs, so a test can change desktopInstalled at any point before
    // the launch.
    QCoro::Task<bool> toolIsInstalled(QString) const override { co_return desktopInstalled; }

    // Creates the folder on disk, because some launches use it as a working directory. The name
    // must hold no slash if a single folder is wanted; kNastyName has none.
    QString folder(const QString& name) {
        const QString path = work.filePath(name);
        QDir().mkpath(path);
        return path;
    }

    // A relative `touch` leaves its file in the working directory of the shell that ran it. The
    // search therefore covers the fixture's work folder and the directory the test itself runs in.
    bool nothingInjected() const {
        for (const char* marker : {"PWNED", "PWNED2", "PWNED3"}) {
            if (QFile::exists(work.filePath(marker)) || QFile::exists(QDir::current().filePath(marker)))
                return false;
        }
        return true;
    }
};

// Reads an AppleScript string literal back, as osascript would.
QString unescapeAppleScript(const QString& literal) {
    QString out;
    // Starts at 1 and stops before the last character, which drops the surrounding quotes. For the
    // six characters "a\"b" the loop copies a, skips the backslash, copies the inner quote and
    // then b, giving a"b.
    for (qsizetype i = 1; i + 1 < literal.size(); ++i) {
        if (literal[i] == QLatin1Char('\\') && i + 2 < literal.size())
            ++i;
        out += literal[i];
    }
    return out;
}
} // namespace

class ProjectLauncherTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The order is part of the contract as well as the contents: the index 7 below depends on it,
    // and the ids are compared as a list, not as a set.
    void optionTable() {
        const auto& options = projectLaunchToolOptions();
        QCOMPARE(options.size(), 8);
        QStringList ids;
        for (const auto& option : options)
            ids.append(option.executable);
        QCOMPARE(ids, (QStringList{"cursor", "antigravity", "claude-desktop", "claude", "codex-desktop",
                                   "codex", "code", "idea"}));
        QCOMPARE(options[7].label, QString("IntelliJ IDEA Ultimate Edition"));
        // An id outside the table gives an empty optional rather than some default option.
        QCOMPARE(projectLaunchToolOption("pod"), std::nullopt);
        // Every option's picture is one the app carries (views load it below qrc:/Zevurar/).
        for (const auto& option : options)
            QVERIFY2(QFile::exists(QStringLiteral(":/Zevurar/") + option.asset), qPrintable(option.asset));
    }

    void editorOpensExactlyTheFolder_data() {
        // The platform travels through the data table as an int, and the test casts it back to
        // HostPlatform.
        QTest::addColumn<int>("platform");
        // clang-format off
        QTest::newRow("macos") << int(HostPlatform::macos);
        QTest::newRow("linux") << int(HostPlatform::linux);
        // clang-format on
    }

    // Both platforms must deliver the same four arguments, although macOS goes through a shell and
    // Linux starts the editor directly. A quoting mistake would split or change the last one.
    void editorOpensExactlyTheFolder() {
        QFETCH(int, platform);
        Fixture f;
        f.executables.paths.insert("cursor", f.programs.add("cursor", "cd \"$HOME\" 2>/dev/null; exit 0"));
        const QString folder = f.folder(kNastyName + " with blanks");
        QVERIFY(awaitTask(f.launcher(HostPlatform(platform)).launchToolForProject("cursor", folder)));
        const auto calls = f.programs.calls("cursor");
        // QCOMPARE leaves the test function when it fails, so calls[0] below is not reached with
        // an empty list.
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls[0].arguments,
                 (QStringList{"--disable-workspace-trust", "--new-window", "--classic", folder}));
        QVERIFY(f.nothingInjected());
        // The trust settings were written before the editor started.
        const QString settings = platform == int(HostPlatform::macos)
                                     ? "/Library/Application Support/Cursor/User/settings.json"
                                     : "/.config/Cursor/User/settings.json";
        QVERIFY(QFile::exists(f.home.home() + settings));
    }

    // Looks at the built command without starting anything. Inside single quotes sh has no escape,
    // so the quote in it's is written by closing the string, adding the quote in double quotes and
    // opening a new string: '/w/it' then "'" then 's'.
    void macEditorGoesThroughShellWithEveryWordQuoted() {
        Fixture f;
        const auto command =
            f.launcher(HostPlatform::macos)
                .editorCommand("/Apps/Code.app/bin/code", {"--disable-workspace-trust"}, "/w/it's");
        QCOMPARE(command.program, QString("/bin/sh"));
        QCOMPARE(
            command.arguments,
            (QStringList{"-c", "'/Apps/Code.app/bin/code' '--disable-workspace-trust' '/w/it'\"'\"'s'"}));
        // Without a shell in between, each argument reaches the program as it is, so the folder
        // must stay unquoted here. Added quotes would become part of the path.
        const auto linux = f.launcher(HostPlatform::linux).editorCommand("/usr/bin/code", {"--x"}, "/w/it's");
        QCOMPARE(linux, (LaunchCommand{"/usr/bin/code", {"--x", "/w/it's"}, {}}));
    }

    // None of the window or trust flags that cursor receives may appear here: the folder is the
    // whole argument list.
    void ideaTakesOnlyTheFolder() {
        Fixture f;
        f.executables.paths.insert("idea", f.programs.add("idea", "exit 0"));
        const QString folder = f.folder("proj");
        QVERIFY(awaitTask(f.launcher(HostPlatform::macos).launchToolForProject("idea", folder)));
        QCOMPARE(f.programs.calls("idea").at(0).arguments, QStringList{folder});
    }

    void failuresGiveFalse() {
        Fixture f;
        const QString folder = f.folder("proj");
        // Not resolvable: nothing starts.
        QVERIFY(!awaitTask(f.launcher(HostPlatform::macos).launchToolForProject("code", folder)));
        // Guards against a fallback that would start the program by its bare name after the lookup
        // found nothing.
        QVERIFY(f.programs.calls("code").isEmpty());
        // Non-zero exit.
        f.executables.paths.insert("code", f.programs.add("code", "exit 3"));
        // The fake exits well within the default wait, so its code 3 is seen and the launch counts
        // as failed.
        QVERIFY(!awaitTask(f.launcher(HostPlatform::linux).launchToolForProject("code", folder)));
        // A resolved path that cannot be started.
        f.executables.paths.insert("antigravity", f.work.filePath("missing/antigravity"));
        // The folder "missing" is never created, so the lookup succeeds but the process cannot
        // start. This is a different failure from the unresolved id above.
        QVERIFY(!awaitTask(f.launcher(HostPlatform::linux).launchToolForProject("antigravity", folder)));
    }

    void launcherThatKeepsRunningCountsAsStartedAndIsNotStopped() {
        Fixture f;
        // The tool runs until the test lets it go (or a minute passes), so a launch that ends first
        // did not wait for it.
        const QString go = f.work.filePath("go");
        // The fake writes this file as its last step. While it is absent the fake is still
        // running; once it appears, the fake has survived the launch.
        const QString marker = f.work.filePath("still-alive");
        // Passing both paths to one arg() call fills the two places in a single pass, so a percent
        // sign in the first path is not taken for a placeholder. 1200 rounds of 0.05 seconds make
        // the upper limit of 60 seconds.
        f.executables.paths.insert(
            "idea",
            f.programs.add(
                "idea", QString("for i in $(seq 1200); do [ -e '%1' ] && break; sleep 0.05; done; touch '%2'")
                            .arg(go, marker)));
        // The 150 ms wait runs out while the fake is still looping, and that must count as a
        // successful start.
        QVERIFY(
            awaitTask(f.launcher(HostPlatform::linux, 150ms).launchToolForProject("idea", f.folder("p"))));
        QVERIFY(!QFile::exists(marker));
        QFile goFile(go);
        // Opening for writing creates the empty file, and its existence is what ends the fake's
        // loop.
        QVERIFY(goFile.open(QIODevice::WriteOnly));
        goFile.close();
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker), scaledMs(5000));
    }

    // Works in two stages. The fake osascript first records the script instead of opening
    // Terminal; the shell command inside that script is then unpacked and run in bash, to see
    // where the agent ends up.
    void macTerminalAgentRunsOnlyTheAgentInTheFolder() {
        Fixture f;
        f.programs.add("osascript", "exit 0");
        // Nothing exists at this path. The lookup has to succeed for the launch to go on, but the
        // script calls the agent by its name, which is how the fake claude added later is found.
        f.executables.paths.insert("claude", "/somewhere/claude");
        const QString folder = f.folder(kNastyName);
        QVERIFY(awaitTask(f.launcher(HostPlatform::macos).launchToolForProject("claude", folder)));
        const auto calls = f.programs.calls("osascript");
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls[0].arguments.size(), 2);
        QCOMPARE(calls[0].arguments[0], QString("-e"));
        const QString script = calls[0].arguments[1];
        const QString prefix = "tell application \"Terminal\" to do script ";
        QVERIFY(script.startsWith(prefix));
        const QString literal = script.mid(prefix.size());
        // The literal has no unescaped double quote inside it.
        QVERIFY(!literal.mid(1, literal.size() - 2).contains(QRegularExpression(R"((?<!\\)(\\\\)*")")));
        // Run the shell command that Terminal would get, with a fake agent.
        f.programs.add("claude", "exit 0");
        ProcessRunner runner(f.programs.environment());
        ProcessRequest agentRun;
        agentRun.program = "/bin/bash";
        agentRun.arguments = QStringList{"-c", unescapeAppleScript(literal)};
        const auto result = awaitTask(runner.run(std::move(agentRun)));
        QVERIFY(result.ok());
        const auto agent = f.programs.calls("claude");
        QCOMPARE(agent.size(), 1);
        // Shows that the folder name came through the AppleScript and shell quoting unchanged, as
        // bash had to change into exactly this directory before the agent started.
        QCOMPARE(agent[0].workingDirectory, folder);
        QVERIFY(agent[0].arguments.isEmpty());
        QVERIFY(f.nothingInjected());
        // The editors' trust settings are written for an agent launch too.
        QVERIFY(QFile::exists(f.home.home() + "/Library/Application Support/Cursor/User/settings.json"));
    }

    // Spells out the full script for a harmless path. The single quotes keep the blank inside one
    // shell word and need no escape within AppleScript's double quotes; && keeps the agent from
    // starting if cd fails.
    void macTerminalScriptForAPlainFolder() {
        Fixture f;
        const auto command = f.launcher(HostPlatform::macos).terminalAgentCommand("codex", "/Users/me/a b");
        QCOMPARE(command,
                 (LaunchCommand{
                     "osascript",
                     {"-e", "tell application \"Terminal\" to do script \"cd '/Users/me/a b' && codex\""},
                     {}}));
    }

    // Here the folder is the working directory of the started process and not part of a command
    // text, so its quotes and dollar signs need no escaping.
    void linuxTerminalAgentUsesTheTerminalEmulator() {
        Fixture f;
        f.programs.add("x-terminal-emulator", "exit 0");
        f.executables.paths.insert("codex", "/usr/bin/codex");
        const QString folder = f.folder(kNastyName);
        QVERIFY(awaitTask(f.launcher(HostPlatform::linux).launchToolForProject("codex", folder)));
        const auto calls = f.programs.calls("x-terminal-emulator");
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls[0].arguments, (QStringList{"-e", "codex"}));
        QCOMPARE(calls[0].workingDirectory, folder);
        QVERIFY(f.programs.calls("osascript").isEmpty());
    }

    void desktopAppsOpenTheirDeepLink_data() {
        QTest::addColumn<int>("platform");
        QTest::addColumn<QString>("opener");
        QTest::addColumn<QString>("id");
        // The expected links use percent-encoded UTF-8: a slash becomes %2F, a blank %20 and ä the
        // two bytes %C3%A4, while '()!~*-_. stay as they are. The query key also differs, folder
        // for claude and path for codex.
        QTest::addColumn<QString>("link");
        // clang-format off
        QTest::newRow("claude macos") << int(HostPlatform::macos) << "open"
                                      << "claude-desktop"
                                      << "claude://code/new?folder=%2Fw%2Fa%20b%2F%C3%A4'(x)!~*-_.";
        QTest::newRow("codex linux") << int(HostPlatform::linux) << "xdg-open"
                                     << "codex-desktop"
                                     << "codex://threads/new?path=%2Fw%2Fa%20b%2F%C3%A4'(x)!~*-_.";
        // clang-format on
    }

    void desktopAppsOpenTheirDeepLink() {
        QFETCH(int, platform);
        QFETCH(QString, opener);
        QFETCH(QString, id);
        QFETCH(QString, link);
        Fixture f;
        f.programs.add(opener, "exit 0");
        QVERIFY(awaitTask(f.launcher(HostPlatform(platform)).launchToolForProject(id, "/w/a b/ä'(x)!~*-_.")));
        QCOMPARE(f.programs.calls(opener).at(0).arguments, QStringList{link});
        // Desktop apps are decided by the installed-app test alone, so the executable lookup must
        // not be consulted.
        QVERIFY(f.executables.asked.isEmpty());
        // Checked for Linux alone, since on macOS `open` is the very program that is expected to
        // run.
        if (platform == int(HostPlatform::linux))
            QVERIFY(f.programs.calls("open").isEmpty());
    }

    // The opener is present and would succeed, so the false result can come only from the
    // installed-app answer.
    void desktopAppNotInstalledIsNotOpened() {
        Fixture f;
        f.programs.add("open", "exit 0");
        f.desktopInstalled = false;
        QVERIFY(!awaitTask(f.launcher(HostPlatform::macos).launchToolForProject("codex-desktop", "/w")));
        QVERIFY(f.programs.calls("open").isEmpty());
    }

    void relativeFolderIsMadeAbsoluteForLinks() {
        // Left bare, these characters would change how the link is read: & and = would split the
        // query and # would end it.
        QCOMPARE(ProjectLauncher::encodeUriComponent("a+b&c=d#e"), QString("a%2Bb%26c%3Dd%23e"));
        Fixture f;
        f.programs.add("open", "exit 0");
        // A relative path would mean nothing to the app that receives the link, so it is resolved
        // against the launching process's current directory before it is encoded.
        QVERIFY(awaitTask(f.launcher(HostPlatform::macos).launchToolForProject("claude-desktop", "rel/p")));
        QCOMPARE(f.programs.calls("open").at(0).arguments,
                 QStringList{"claude://code/new?folder=" +
                             ProjectLauncher::encodeUriComponent(QDir::currentPath() + "/rel/p")});
    }
};

// Runs without a GUI application object, so no display is needed. The moc include that follows is
// required because the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(ProjectLauncherTest)
#include "test_project_launcher.moc"
