/*
 * Tests the path from a tool id to its status: the resolver finds a file, the command runner
 * executes it and cleans up the output, and the inspector turns that into a label, a path and
 * flags. A fixture supplies a fake root, a fake home and small shell scripts in place of real
 * programs, and it records how they were called. Tests plant files, ask, and often plant more and
 * ask the same object again, so the order of steps within a test matters. The sections climb from
 * lookup through commands to the checks for single tools.
 */
#include "support/async_test.h"
#include "tool_fixture.h"

#include <QElapsedTimer>
#include <QtTest>

#include <csignal>

using namespace std::chrono_literals;

namespace {
// The generic check hands this text back as both infoText and installHint, so the tests compare
// the two with one constant.
const QString kHint = QStringLiteral("Editor für Web-, Backend- und Script-Projekte");

// Runs the generic check with fixed VS Code texts, whatever the id. The label and category
// therefore come from these arguments and not from the catalogue.
DeveloperToolStatus generic(ToolFixture& f, const QString& id, bool required = false) {
    return awaitTask(f.inspector->inspectTool(DeveloperToolCategory::ide, id, kHint, "VS Code installieren",
                                              "VS Code", required));
}
} // namespace

class ToolChecksTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Lookup ---------------------------------------------------------------------------------

    void machineProgramsNeverAnswer() {
        // /usr/bin/git exists on this machine; the lookup must only see the fake root.
        ToolFixture f;
        QCOMPARE(awaitTask(f.resolver->resolve("git")), std::nullopt);
        // The same resolver is asked again after a miss, so the new file is found only if the miss
        // was not remembered.
        const auto path = f.addSystemProgram("/usr/bin/git", "echo 'git version 9.9'");
        QCOMPARE(awaitTask(f.resolver->resolve("git")), std::optional<QString>(path));
    }

    void candidatesFollowTheirOrder() {
        ToolFixture f;
        const QString home = f.home.home();
        // No docker file has been planted, so the list holds possible places and not files that
        // were found.
        const QStringList docker = f.resolver->knownExecutableCandidates("docker");
        QCOMPARE(docker.first(), home + "/.docker/bin/docker");
        QCOMPARE(docker[1], f.system("/Applications/Docker.app/Contents/Resources/bin/docker"));
        QCOMPARE(docker[2], f.system("/home/linuxbrew/.linuxbrew/bin") + "/docker");
        QCOMPARE(docker.last(), home + "/.asdf/shims/docker");

        const QStringList idea = f.resolver->knownExecutableCandidates("idea");
        // The count guards against the same path being listed twice, which contains would not
        // notice.
        QCOMPARE(idea.count(f.system("/Applications") + "/IntelliJ IDEA.app/Contents/MacOS/idea"), 1);
        QVERIFY(idea.contains(home + "/Library/Application Support/JetBrains/Zevurar/scripts/idea"));
        QCOMPARE(idea.last(), f.system("/var/lib/snapd/snap/bin/intellij-idea-ultimate"));

        // Bundles on disk add candidates of their own. The plain bundle leads to a path that is
        // already on the fixed list and must still appear once, while the versioned one is new.
        f.makeSystemFolder("/Applications/IntelliJ IDEA 2025.1.app");
        f.makeSystemFolder("/Applications/IntelliJ IDEA.app");
        const QStringList withBundles = f.resolver->knownExecutableCandidates("idea");
        QCOMPARE(withBundles.count(f.system("/Applications") + "/IntelliJ IDEA.app/Contents/MacOS/idea"), 1);
        QVERIFY(withBundles.contains(f.system("/Applications") +
                                     "/IntelliJ IDEA 2025.1.app/Contents/MacOS/idea"));
    }

    void goPathAndMissingHome() {
        ToolFixture f;
        // The spaces around the value must be trimmed, or the candidate would not be exactly
        // /opt/go/bin/cv.
        f.host.environment.insert("GOPATH", " /opt/go ");
        ExecutableResolver withGoPath(*f.runner, f.home.paths(), f.host);
        QVERIFY(withGoPath.knownExecutableCandidates("cv").contains("/opt/go/bin/cv"));
        // With no home directory the resolver falls back to ".", so home candidates become
        // relative, such as ./.asdf/shims/node.
        ExecutableResolver homeless(*f.runner, SystemPaths(QString(), f.home.root()), f.host);
        QCOMPARE(homeless.homeDirectory(), QString("."));
        QVERIFY(homeless.knownExecutableCandidates("node").contains("./.asdf/shims/node"));
    }

    void antigravityTriesItsIdeNameFirst() {
        ToolFixture f;
        // Both names exist, so the result depends on the order of the lookup and not on which file
        // is there.
        f.programs.answer("antigravity", "plain");
        const auto ide = f.programs.answer("antigravity-ide", "ide");
        QCOMPARE(awaitTask(f.resolver->resolve("antigravity")), std::optional<QString>(ide));
    }

    void bareNamesAreFoundOnTheSearchPath() {
        ToolFixture f;
        // The program is added under its bare name, without a system or home location, so the
        // search path has to find it.
        const auto claude = f.programs.answer("claude", "1.0.0 (Claude Code)");
        QCOMPARE(awaitTask(f.resolver->resolve("claude")), std::optional<QString>(claude));
    }

    void cacheDropsVanishedFilesAndNeverStoresMisses() {
        ToolFixture f;
        const auto path = f.addHomeProgram(".local/bin/wk", "echo wk");
        QCOMPARE(awaitTask(f.resolver->resolve("wk")), std::optional<QString>(path));
        QCOMPARE(f.resolver->cache().value("wk"), path);
        // The cached path now points to a file that is gone. The next lookup has to notice this,
        // drop the entry and report a miss instead of returning the old path.
        QFile::remove(path);
        QCOMPARE(awaitTask(f.resolver->resolve("wk")), std::nullopt);
        QVERIFY(!f.resolver->cache().contains("wk"));
        // Finding the program in its new place shows that the miss just before was not cached.
        const auto moved = f.addSystemProgram("/opt/homebrew/bin/wk", "echo wk");
        QCOMPARE(awaitTask(f.resolver->resolve("wk")), std::optional<QString>(moved));
    }

    void prefersGitForWindowsLines() {
        QCOMPARE(ExecutableResolver::pickPreferredGitExecutable({}), std::nullopt);
        // The mingw64 path comes first in the list and still loses to the cmd path, so preference
        // outweighs position.
        QCOMPARE(ExecutableResolver::pickPreferredGitExecutable(
                     {"C:/Program Files/Git/mingw64/bin/git.exe", "C:/Program Files/Git/cmd/git.exe"}),
                 std::optional<QString>("C:/Program Files/Git/cmd/git.exe"));
        QCOMPARE(ExecutableResolver::pickPreferredGitExecutable(
                     {"C:\\Git\\mingw64\\bin\\git.exe", "/usr/bin/git"}),
                 std::optional<QString>("/usr/bin/git"));
        // With nothing better on offer, the mingw64 path is still returned. An empty list, as in
        // the first case, is what gives no answer.
        QCOMPARE(ExecutableResolver::pickPreferredGitExecutable({"C:\\Git\\mingw64\\bin\\git.exe"}),
                 std::optional<QString>("C:\\Git\\mingw64\\bin\\git.exe"));
    }

    // Commands -------------------------------------------------------------------------------

    void decodesOutput() {
        // A lone E9 byte is not valid UTF-8, so the bytes are read as Latin-1. In the next case C3
        // A9 is valid UTF-8 and becomes a single é.
        QCOMPARE(CommandRunner::decodeOutputBytes("caf\xe9"), QString::fromLatin1("caf\xe9"));
        QCOMPARE(CommandRunner::decodeOutputBytes("caf\xc3\xa9"), QString::fromUtf8("café"));
        // Windows line ends become plain newlines, and blanks are cut at both ends of the whole
        // text.
        QCOMPARE(CommandRunner::decodeProcessOutput(QByteArray("  v1.2\r\nline two\r\n  ")),
                 QString("v1.2\nline two"));
        QCOMPARE(CommandRunner::decodeProcessOutput(std::optional<QString>()), QString());
    }

    void commandAnswersOnlyOnCleanExit() {
        ToolFixture f;
        // Prints its arguments joined by spaces and exits with 0 unless EXIT is set in its
        // environment.
        f.programs.add("tool", "echo \"args:$*\"; exit ${EXIT:-0}");
        QCOMPARE(awaitTask(f.commands->runCommand("tool", {"a", "b c"})),
                 std::optional<QString>("args:a b c"));
        // The text is printed, but exit code 1 discards it, so callers see the same empty answer
        // as for an absent program.
        f.programs.add("failing", "echo printed; exit 1");
        QCOMPARE(awaitTask(f.commands->runCommand("failing", {})), std::nullopt);
        QCOMPARE(awaitTask(f.commands->runCommand("absent", {})), std::nullopt);
        // A file that exists but cannot run counts as found and answers nothing.
        QDir().mkpath(f.system("/usr/local/bin"));
        QFile plain(f.system("/usr/local/bin/plain"));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        // Lookup and execution are checked apart: the file is found, so the empty answer below
        // comes from failing to run it.
        QVERIFY(awaitTask(f.resolver->resolve("plain")).has_value());
        QCOMPARE(awaitTask(f.commands->runCommand("plain", {})), std::nullopt);
    }

    void overrunningProbeLeavesNothingBehind() {
        // Long enough for the fake program to start and spawn its grandchild on a busy machine,
        // stretched with every other limit where the machine is busier still.
        ToolFixture f(HostPlatform::linux, scaled(1500ms));
        QTemporaryDir marker;
        const QString pidFile = marker.filePath("grandchild.pid");
        // The script starts a sleep in the background, writes down its pid, ignores TERM and
        // waits. Asking the shell politely to end is therefore not enough, and ending the shell
        // alone would leave the sleep running.
        f.programs.add("hang",
                       QString("/usr/bin/sleep 30 & echo $! > '%1'; trap '' TERM; wait").arg(pidFile));
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(awaitTask(f.commands->runCommand("hang", {"--version"})), std::nullopt);
        // The bound lies above the 1.5 s limit given to the fixture and well below the 30 s sleep,
        // so waiting for the sleep to finish would fail here.
        QVERIFY2(clock.elapsed() < scaledMs(8000), "the probe waited past its limit");
        QFile file(pidFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const pid_t grandchild = file.readAll().trimmed().toInt();
        // Unreadable text gives 0, and kill with pid 0 addresses the test's own process group,
        // which would make the check below meaningless.
        QVERIFY(grandchild > 0);
        // Signal 0 sends nothing and merely asks whether the process exists. The test polls
        // because a killed process keeps its pid until it is reaped, which can take a moment.
        QTRY_VERIFY_WITH_TIMEOUT(::kill(grandchild, 0) != 0, scaledMs(3000));
    }

    // Generic check --------------------------------------------------------------------------

    void genericCheck_data() {
        // The body is the shell script behind the fake program, and the label is the version text
        // expected from it.
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("label");
        // clang-format off
        QTest::newRow("version line") << "echo '  Version 1.96.2  '; echo commit" << "Version 1.96.2";
        // A program that is found but gives no usable version still counts as installed, with the
        // general label. The next row does print a version, but its exit code 1 makes the output
        // unusable.
        QTest::newRow("silent") << "exit 0" << "Installiert";
        QTest::newRow("fails") << "echo 'Version 1'; exit 1" << "Installiert";
        // The probe's output is trimmed as a whole, so a blank first line never reaches the label.
        QTest::newRow("blank first line") << "echo; echo 'Version 2'" << "Version 2";
        // clang-format on
    }
    void genericCheck() {
        QFETCH(QString, body);
        QFETCH(QString, label);
        ToolFixture f;
        const auto path = f.addSystemProgram("/usr/local/bin/code", body);
        // Passes required as true, so the check below shows that the flag is carried into the
        // status.
        const auto status = generic(f, "code", true);
        QVERIFY(status.installed);
        QCOMPARE(status.versionLabel, label);
        QCOMPARE(status.executablePath, std::optional<QString>(path));
        QCOMPARE(status.infoText, std::optional<QString>(kHint));
        QCOMPARE(status.installHint, kHint);
        QVERIFY(status.required && status.installEnabled && !status.needsAttention &&
                status.metadata.isEmpty());
        // The recorded call shows that the version was asked for with --version and no other
        // argument.
        QCOMPARE(f.programs.calls("code").last().arguments, QStringList{"--version"});
    }

    void genericCheckOfAMissingTool() {
        ToolFixture f;
        // Nothing is planted, so the path stays empty, while the install label and category still
        // come from the caller.
        const auto status = generic(f, "code");
        QVERIFY(!status.installed);
        QCOMPARE(status.versionLabel, QString("Nicht gefunden"));
        QCOMPARE(status.executablePath, std::nullopt);
        QCOMPARE(status.installLabel, QString("VS Code installieren"));
        QCOMPARE(status.category, DeveloperToolCategory::ide);
    }

    void ideaIsNeverProbed() {
        ToolFixture f;
        // If the script ran, its text would turn up as the version label and the call would be
        // recorded. Both are checked below.
        f.addSystemProgram("/Applications/IntelliJ IDEA.app/Contents/MacOS/idea", "echo should-not-run");
        const auto status = generic(f, "idea");
        QVERIFY(status.installed);
        QCOMPARE(status.versionLabel, QString("Installiert"));
        QVERIFY(f.programs.calls("idea").isEmpty());
    }

    // Desktop applications and Chrome ---------------------------------------------------------

    void desktopApplications() {
        ToolFixture f;
        // Holds the fixture by reference, so each call looks at the folders as they are at that
        // moment.
        const auto check = [&f](const QString& id) {
            return awaitTask(f.inspector->inspectDesktopApp(id, "hint", id + " installieren", id));
        };
        auto claude = check("claude-desktop");
        QVERIFY(!claude.installed);
        QCOMPARE(claude.versionLabel, QString("Nicht gefunden"));
        // A bundle folder or a plain file both count.
        QFile file(f.system("/Applications/Claude.app"));
        // Opening a file for writing does not create its parent folder, so that has to exist
        // first.
        QDir().mkpath(f.system("/Applications"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        claude = check("claude-desktop");
        QVERIFY(claude.installed);
        QCOMPARE(claude.versionLabel, QString("Installiert"));
        QCOMPARE(claude.executablePath, std::optional<QString>(f.system("/Applications/Claude.app")));
        QCOMPARE(claude.category, DeveloperToolCategory::aiApp);

        // ChatGPT.app is no Codex app unless its bundle says so; Codex.app is.
        f.makeSystemFolder("/Applications/ChatGPT.app");
        QVERIFY(!check("codex-desktop").installed);
        f.makeSystemFolder("/Applications/Codex.app");
        QCOMPARE(check("codex-desktop").executablePath,
                 std::optional<QString>(f.system("/Applications/Codex.app")));
    }

    void codexOnMacUsesBundleIdAndSpotlight() {
        ToolFixture f(HostPlatform::macos);
        f.makeSystemFolder("/Applications/ChatGPT.app");
        // ChatGPT.app exists but reports a different bundle id, and Spotlight finds nothing, so
        // both ways to a Codex app fail.
        f.programs.add("defaults", "echo com.openai.chat");
        f.programs.add("mdfind", "exit 0");
        QCOMPARE(awaitTask(f.applications->resolveDesktopAppPath("codex-desktop")), std::nullopt);
        // The path ends in Contents/Info without a file extension, a form that the defaults
        // command accepts.
        QCOMPARE(f.programs.calls("defaults").last().arguments,
                 (QStringList{"read", f.system("/Applications/ChatGPT.app") + "/Contents/Info",
                              "CFBundleIdentifier"}));
        QCOMPARE(f.programs.calls("mdfind").last().arguments,
                 QStringList{"kMDItemCFBundleIdentifier == 'com.openai.codex'"});

        f.makeSystemFolder("/Users/x/Apps/Codex Beta.app");
        // Replaces the earlier mdfind answer. The blank first line and the padding check that the
        // path is taken from a line with content and then trimmed.
        f.programs.add("mdfind",
                       QString("echo; echo '  %1  '").arg(f.system("/Users/x/Apps/Codex Beta.app")));
        QCOMPARE(awaitTask(f.applications->resolveDesktopAppPath("codex-desktop")),
                 std::optional<QString>(f.system("/Users/x/Apps/Codex Beta.app")));

        // Now the bundle id matches. Spotlight would still offer Codex Beta.app, so getting
        // ChatGPT.app shows that the known folder is preferred.
        f.programs.add("defaults", "echo com.openai.codex");
        QCOMPARE(awaitTask(f.applications->resolveDesktopAppPath("codex-desktop")),
                 std::optional<QString>(f.system("/Applications/ChatGPT.app")));
    }

    void chrome() {
        ToolFixture linux;
        auto status = awaitTask(linux.inspector->inspectChrome());
        QVERIFY(!status.installed);
        QCOMPARE(status.versionLabel, QString("Nicht installiert"));
        QCOMPARE(status.installLabel, QString("Google Chrome installieren"));
        // The bundle folder is enough: no program inside it is planted or run, which is why the
        // label carries no version.
        linux.makeSystemFolder("/Applications/Google Chrome.app");
        status = awaitTask(linux.inspector->inspectChrome());
        QVERIFY(status.installed);
        QCOMPARE(status.versionLabel, QString("Installiert"));
        QCOMPARE(status.executablePath,
                 std::optional<QString>(linux.system("/Applications/Google Chrome.app")));

        ToolFixture mac(HostPlatform::macos);
        // No Chrome folder is planted on this fixture, so the answer has to come from Spotlight.
        // Its path is taken over as printed, although the test created nothing there.
        mac.programs.add("mdfind", "echo '/Volumes/Apps/Google Chrome.app'");
        status = awaitTask(mac.inspector->inspectChrome());
        QVERIFY(status.installed);
        QCOMPARE(status.executablePath, std::optional<QString>("/Volumes/Apps/Google Chrome.app"));
        QCOMPARE(mac.programs.calls("mdfind").first().arguments,
                 QStringList{"kMDItemCFBundleIdentifier == 'com.google.Chrome'"});
        // Spotlight that cannot even start fails the check.
        ToolFixture noSpotlight(HostPlatform::macos);
        // No mdfind is planted here. A search tool that cannot start is an error, which is
        // different from one that runs and finds nothing.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, awaitTask(noSpotlight.inspector->inspectChrome()));
    }

    void codeServer() {
        ToolFixture f;
        auto status = awaitTask(f.inspector->inspectCodeServer());
        QVERIFY(!status.installed);
        QCOMPARE(status.versionLabel, QString("Nicht gefunden"));
        // The script prints two lines, and the first one becomes the label as a whole. The same
        // fixture reported the tool missing just before, so this also covers installing it later.
        const auto path =
            f.addHomeProgram(".local/bin/code-server", "echo '4.96.4 abc123 with Code 1.96.4'; echo x");
        status = awaitTask(f.inspector->inspectCodeServer());
        QVERIFY(status.installed);
        QCOMPARE(status.versionLabel, QString("4.96.4 abc123 with Code 1.96.4"));
        QCOMPARE(status.executablePath, std::optional<QString>(path));
        QCOMPARE(status.category, DeveloperToolCategory::ide);
        QCOMPARE(status.infoText,
                 std::optional<QString>(
                     "Startet VS Code im Browser für die lokale Remote-Entwicklung pro Projekt"));
    }

    // Docker ---------------------------------------------------------------------------------

    void docker_data() {
        QTest::addColumn<bool>("app");
        QTest::addColumn<QString>("dockerBody"); // empty: no docker command
        QTest::addColumn<bool>("installed");
        QTest::addColumn<QString>("installLabel");
        QTest::addColumn<QString>("versionLabel");
        QTest::addColumn<bool>("hasPath");
        QTest::addColumn<bool>("longInfo");
        QTest::addColumn<bool>("attention");
        // The scripts branch on their first argument: info stands for the daemon probe, anything
        // else for the version call. This one succeeds at both.
        const QString running =
            R"(if [ "$1" = info ]; then echo 27.3.1; exit 0; fi; echo 'Docker version 27.3.1, build ce12230')";
        // The command works and gives a version, but info fails, which is how a stopped daemon
        // looks.
        const QString down = R"(if [ "$1" = info ]; then exit 1; fi; echo 'Docker version 27.3.1')";
        // The daemon answers but the version call fails, so the label has to fall back to the
        // general text.
        const QString noVersion = R"(if [ "$1" = info ]; then exit 0; fi; exit 2)";
        // clang-format off
        QTest::newRow("daemon up") << true << running << true << "Docker Desktop installieren"
                                   << "Docker version 27.3.1, build ce12230" << true << false << false;
        // There is no app folder here, yet a reachable daemon alone makes Docker count as
        // installed.
        QTest::newRow("daemon up, version fails")
            << false << noVersion << true << "Docker Desktop installieren"
            << "Installiert" << true << false << false;
        // The app is there but stopped: it stays installed, asks for attention, and the button
        // offers to start it. No path is reported, even though the docker command exists.
        QTest::newRow("app, daemon down") << true << down << true << "Docker Desktop starten"
                                          << "Docker Desktop nicht gestartet" << false << false << true;
        // Without the app and with no daemon, the command alone does not count as installed. This
        // is the one row that expects the long info text.
        QTest::newRow("cli only") << false << down << false << "Docker Desktop installieren"
                                  << "Nur Docker-CLI installiert" << false << true << true;
        // With neither app nor command there is nothing to put right, so the attention flag stays
        // off.
        QTest::newRow("nothing") << false << "" << false << "Docker Desktop installieren"
                                 << "Nicht installiert" << false << false << false;
        // clang-format on
    }
    void docker() {
        QFETCH(bool, app);
        QFETCH(QString, dockerBody);
        ToolFixture f;
        // The app folder and the command are planted independently, which lets the data rows
        // combine them freely.
        if (app)
            f.makeSystemFolder("/Applications/Docker.app");
        if (!dockerBody.isEmpty())
            f.addSystemProgram("/opt/homebrew/bin/docker", dockerBody);
        const auto status = awaitTask(f.inspector->inspectDocker());
        // QTEST compares with the data column of the given name, so these strings must match the
        // columns declared above.
        QTEST(status.installed, "installed");
        QTEST(status.installLabel, "installLabel");
        QTEST(status.versionLabel, "versionLabel");
        QTEST(status.executablePath.has_value(), "hasPath");
        QTEST(status.infoText == ToolInspector::kDockerLongInfo, "longInfo");
        QTEST(status.needsAttention, "attention");
        QCOMPARE(status.name, QString("Docker Desktop"));
        QCOMPARE(status.installHint, QString("Startet lokale Container und Projekt-Services"));
        // Looks at the first recorded call, which pins the order: the daemon is probed before any
        // version is asked for.
        if (!dockerBody.isEmpty())
            QCOMPARE(f.programs.calls("docker").first().arguments,
                     (QStringList{"info", "--format", "{{.ServerVersion}}"}));
    }

    void dockerDaemonProbeHasItsOwnLimit() {
        // Commands may take 10 s in general, while the daemon probe gets 300 ms.
        ToolFixture f(HostPlatform::linux, 10s, 300ms);
        f.addSystemProgram("/usr/local/bin/docker",
                           R"(if [ "$1" = info ]; then /usr/bin/sleep 20; fi; echo v)");
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!awaitTask(f.inspector->dockerDaemonReachable()));
        // The info call would sleep for 20 s, and the general limit would stop it after 10 s.
        // Ending within this bound is therefore the work of the shorter probe limit.
        QVERIFY(clock.elapsed() < scaledMs(5000));
    }
};

// The moc include has to follow because the Q_OBJECT class is declared in a source file and not in
// a header.
QTEST_GUILESS_MAIN(ToolChecksTest)
#include "test_tool_checks.moc"
