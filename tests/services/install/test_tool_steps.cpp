/*
 * Checks the shell steps that install and remove developer tools, on two levels. The table tests
 * compare step titles and script text without running anything. The rest runs the generated
 * scripts through ToolStepFixture, in a throw-away HOME where fake programs stand in for asdf,
 * brew, curl and others, and then checks the exit code, the printed lines, the recorded calls and
 * the files left behind. Most of those tests run a script a second time, or under a changed
 * condition, in the same fixture, so files, environment and call logs carry over from one run to
 * the next and the order of statements matters. The German messages are compared word for word, so
 * a changed wording in a script has to be changed here too.
 */
#include "generated/localizations/app_localizations.h"
#include "services/cli/cv_cli_install_steps.h"
#include "services/cli/cv_cli_tool.h"
#include "services/install/asdf_install_scripts.h"
#include "services/install/asdf_project_versions.h"
#include "services/install/code_server_install_script.h"
#include "services/install/install_step_resolver.h"
#include "services/install/mobile_setup_scripts.h"
#include "services/install/tool_install_step_provider.h"
#include "services/install/tool_install_steps.h"
#include "services/install/tool_uninstall_steps.h"
#include "services/tools/asdf_shell_config.h"
#include "services/workspace/developer_workspace_service.h"
#include "support/fake_tool_executables.h"
#include "support/test_time.h"
#include "support/workspace_fixture.h"
#include "tool_step_fixture.h"
#include "utils/login_shell.h"

#include <QCryptographicHash>
#include <QtTest>

#include <sys/stat.h>

namespace {
// Joins the titles so that a data row can state a whole list, order included, as one string. An
// empty list gives an empty string, which is how rows say that a tool has no steps at all.
QString titles(const QList<InstallStep>& steps) {
    QStringList list;
    for (const auto& step : steps)
        list.append(step.title);
    return list.join(QLatin1Char('|'));
}

// Options with a stub in place of the cv CLI's own steps. The callback returns two steps whose
// script is just "true", so the "cv" row tests that the table passes on what it is given, and a
// change in the real cv CLI steps does not reach it.
ToolInstallSteps::Options options(HostPlatform platform = HostPlatform::macos) {
    ToolInstallSteps::Options result;
    result.platform = platform;
    result.cvCliInstallationSteps = [] {
        return QList<InstallStep>{InstallStep::shell("cv CLI installieren", "true"),
                                  InstallStep::shell("cv CLI in der Standard-Shell einrichten", "true")};
    };
    return result;
}

// A fake asdf that keeps its plug-ins and installed versions in files under HOME.
const char* kStatefulAsdf = R"BASH(state="$HOME/.fake-asdf"
mkdir -p "$state/installed"
touch "$state/plugins"
case "$1 $2" in
  "plugin list") cat "$state/plugins" ;;
  "plugin add") [ "${FAIL_ADD:-}" = "$3" ] && exit 1; [ -n "${SILENT_ADD:-}" ] || printf '%s\n' "$3" >> "$state/plugins" ;;
  "plugin remove") [ "${REMOVE_EXIT:-0}" = 0 ] || exit "$REMOVE_EXIT"; grep -vx -- "$3" "$state/plugins" > "$state/p" || true; mv "$state/p" "$state/plugins" ;;
  *)
    case "$1" in
      where) [ -e "$state/installed/$2-$3" ] ;;
      install) [ "${FAIL_INSTALL:-}" = "$2" ] && { echo "build of $2 $3 failed"; exit 1; }; touch "$state/installed/$2-$3" ;;
      --version) echo "v0.16.7" ;;
      *) exit 0 ;;
    esac
    ;;
esac
)BASH";

// The two steps that put a folder on the login shell's PATH, and what each writes and reads.
struct PathStep {
    QString script;
    QString label;                                // of the printed lines ("asdf shims" ...)
    // Held without the line breaks around it. The step writes one line break before the block and
    // one after it, so the tests compare with "\n" + posixBlock + "\n".
    QString posixBlock;                           // the block for bash, zsh and other POSIX shells
    bool (*configured)(const QString&) = nullptr; // the status check's test of a file
};
// Picks the step by the name used in the data rows; whatever is not "cv" gets the asdf step. The
// cv block is spelled out here as literal text, while the asdf block comes from the production
// helper. A changed cv marker or export line therefore has to be repeated here, whereas for asdf
// these tests follow along.
PathStep pathStep(const QString& which) {
    if (which == QLatin1String("cv"))
        return {CvCliInstallSteps::ensureCvCliShellPathStep().script, QStringLiteral("cv CLI"),
                QStringLiteral("# cv CLI (Corvana)\nexport PATH=\"$HOME/.local/bin:$PATH\""),
                &CvCliTool::shellRcHasCvCliPath};
    return {ToolInstallSteps::ensureAsdfShellPathStep().script, QStringLiteral("asdf shims"),
            AsdfInstallScripts::posixShimsBlock(), &asdfShimsPathIsConfigured};
}

// Lower-case hex, the form in which the download tests hand their checksums to the scripts.
QByteArray sha256Hex(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// A fake curl that serves one local file for any address and records the address.
QString fakeCurl(const QString& served) {
    // The loop takes -o together with its value, drops other dash options one at a time and keeps
    // the last plain word as the address. The value of another option lands in url too, but is
    // overwritten because the address comes last. The served path sits in single quotes, so it
    // must not contain one itself. The exit status is that of cp, which lets a script go on as
    // after a good download.
    return QStringLiteral("out=\"\"; url=\"\"\n"
                          "while [ $# -gt 0 ]; do case \"$1\" in -o) out=\"$2\"; shift 2 ;; -*) shift ;; *) "
                          "url=\"$1\"; shift ;; esac; done\n"
                          "cp '%1' \"$out\"\n")
        .arg(served);
}
} // namespace

// Qt Test runs each private slot as a test. A slot named like a test with _data behind it supplies
// the rows, and the test then runs once for each row and reads its columns with QFETCH. Fixtures
// are locals of the tests, so no state passes from one slot to another.
class ToolStepsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The tables -----------------------------------------------------------------------------------

    void installTable_data() {
        // The second column holds the expected titles in the form that titles() builds: joined by
        // a bar, in the order in which the steps run.
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("steps");
        // clang-format off
        QTest::newRow("xcode-clt") << "xcode-clt" << "Xcode Command Line Tools sicherstellen";
        QTest::newRow("brew") << "brew" << "Homebrew sicherstellen";
        QTest::newRow("git") << "git" << "Homebrew sicherstellen|Git installieren";
        // The tool needs a third step because asdf puts its programs into a shims folder that the
        // login shell has to search. The tests of the shell block below run that step's script.
        QTest::newRow("asdf")
            << "asdf"
            << "Homebrew sicherstellen|asdf über Brew installieren|asdf in der Standard-Shell einrichten";
        QTest::newRow("cv") << "cv" << "cv CLI installieren|cv CLI in der Standard-Shell einrichten";
        QTest::newRow("code-server") << "code-server" << "Code-Server installieren";
        QTest::newRow("ruby plug-in") << "asdf-plugin-ruby"
                                      << "Homebrew sicherstellen|asdf sicherstellen|Ruby Plugin installieren";
        QTest::newRow("docker") << "docker"
                                << "Homebrew sicherstellen|Docker Desktop installieren und starten";
        QTest::newRow("idea") << "idea"
                              << "Homebrew sicherstellen|IntelliJ IDEA Ultimate Edition installieren";
        QTest::newRow("claude")
            << "claude"
            << "Homebrew sicherstellen|asdf und Plugins sicherstellen|Node Runtime über asdf "
               "sicherstellen|Claude Code CLI installieren";
        QTest::newRow("codex-desktop") << "codex-desktop"
                                       << "Homebrew sicherstellen|ChatGPT Desktop installieren";
        QTest::newRow("android-sdk")
            << "android-sdk"
            << "Homebrew sicherstellen|Android Studio installieren|asdf sicherstellen|Java "
               "Plugin installieren|Java für Android-Builds einrichten|Android SDK und "
               "Emulator einrichten";
        QTest::newRow("xcode") << "xcode" << "Homebrew sicherstellen|Xcode und iOS-Tools installieren";
        QTest::newRow("pod") << "pod" << "Homebrew sicherstellen|CocoaPods installieren";
        // An id the table does not know gives an empty list and no error.
        QTest::newRow("unknown") << "rust" << "";
        // clang-format on
    }
    void installTable() {
        // This asks the table directly, with macOS options. The Command Line Tools do not show up
        // in front of the other tools here, because InstallStepResolver adds them, which has its
        // own test below.
        QFETCH(QString, id);
        QFETCH(QString, steps);
        QCOMPARE(titles(ToolInstallSteps(options()).unixInstallationStepsFor(id)), steps);
    }

    // Looks past the titles at what a step carries. Some steps have a script of their own, while
    // others hold a marker such as macOsBrewEnsure with an empty script, so a caller must look at
    // the marker before it runs the script. isPlainScript() tells the two kinds apart.
    void stepsCarryTheirMarkersAndCommands() {
        const ToolInstallSteps table(options());
        const auto docker = table.unixInstallationStepsFor("docker");
        QVERIFY(docker[0].macOsBrewEnsure && docker[0].script.isEmpty());
        QVERIFY(docker[1].macOsDockerInstall && docker[1].script.isEmpty());
        QVERIFY(table.unixInstallationStepsFor("git")[1].isPlainScript());
        QCOMPARE(table.unixInstallationStepsFor("codex-desktop")[1].script,
                 QString("brew install --cask 'chatgpt'"));
        QCOMPARE(table.unixInstallationStepsFor("chrome")[1].script,
                 QString("brew install --cask 'google-chrome'"));
        // The line break directly after 'hugo' is part of the check: it proves that no repository
        // address follows. The php plug-in below gets its address as a second argument.
        QVERIFY(table.unixInstallationStepsFor("asdf-plugin-hugo")[2].script.contains(
            "asdf plugin add 'hugo'\n"));
        QVERIFY(table.unixInstallationStepsFor("asdf-plugin-php")[2].script.contains(
            "asdf plugin add 'php' 'https://github.com/asdf-community/asdf-php.git'"));
        // Only install steps may install asdf.
        QVERIFY(table.unixInstallationStepsFor("asdf-plugin-php")[1].script.contains("|| brew install asdf"));
        // Tools that run on asdf runtimes share one step that adds a fixed set of plug-ins. Ruby
        // is left out of the set and has its own plug-in step in the table.
        const QString plugins = table.unixInstallationStepsFor("claude")[1].script;
        for (const char* plugin : {"nodejs", "flutter", "java", "hugo", "python", "php"})
            QVERIFY2(plugins.contains(QStringLiteral("asdf plugin add '%1'").arg(plugin)), plugin);
        QVERIFY(!plugins.contains("ruby"));
    }

    // Puts the provider's table behind the resolver and compares the two platforms. The resolver
    // is what adds the Command Line Tools step, so the numbers here are those of the table plus
    // one on macOS and at most those of the table on Linux.
    void theResolutionPutsTheCommandLineToolsFirstOnMacOsOnly() {
        auto provider = std::make_shared<ToolInstallStepProvider>(options(), "/Applications");
        FakeToolExecutables exists;
        // Both programs are reported as present, yet the Linux list below still starts with the
        // steps that ensure Homebrew and asdf. Presence does not shorten the list at this level.
        exists.paths = {{"brew", "/opt/homebrew/bin/brew"}, {"asdf", "/opt/homebrew/bin/asdf"}};
        InstallStepResolver mac(HostPlatform::macos, exists, provider);
        // Six steps from the table plus the Command Line Tools in front make seven; for xcode it
        // is two plus one.
        QCOMPARE(awaitTask(mac.resolveInstallationSteps("android-sdk")).size(), 7);
        QCOMPARE(awaitTask(mac.resolveInstallationSteps("xcode")).size(), 3);
        // Asked for on its own, the Command Line Tools step must not also be put in front of
        // itself, so the list has one entry and not two.
        QCOMPARE(titles(awaitTask(mac.resolveInstallationSteps("xcode-clt"))),
                 QString("Xcode Command Line Tools sicherstellen"));
        QCOMPARE(titles(mac.resolveUninstallationSteps("asdf-plugin-php")),
                 QString("asdf Plugin php entfernen"));

        auto linuxProvider =
            std::make_shared<ToolInstallStepProvider>(options(HostPlatform::linux), "/Applications");
        InstallStepResolver linux(HostPlatform::linux, exists, linuxProvider);
        // The two steps from the table and nothing in front of them. The two ids that exist for
        // macOS alone give an empty list below.
        QCOMPARE(awaitTask(linux.resolveInstallationSteps("git")).size(), 2);
        QVERIFY(awaitTask(linux.resolveInstallationSteps("xcode")).isEmpty());
        QVERIFY(awaitTask(linux.resolveInstallationSteps("xcode-clt")).isEmpty());
        // The Linux list is the table's without the Android Studio step: six titles become five,
        // and the rest keep their order.
        QCOMPARE(
            titles(awaitTask(linux.resolveInstallationSteps("android-sdk"))),
            QString(
                "Homebrew sicherstellen|asdf sicherstellen|Java Plugin installieren|Java für Android-Builds "
                "einrichten|Android SDK und Emulator einrichten"));
    }

    // An installed cv CLI can supply its own steps, which replace those of the table. The stub
    // counts how often it is asked, so the test can also show that another tool's lookup does not
    // go to it.
    void theInstalledCommandLineToolOverridesOnlyItsOwnSteps() {
        struct Installed final : InstalledCvCliSteps {
            // Mutable because the interface method is const, yet has to count its calls.
            mutable int asked = 0;
            QCoro::Task<std::optional<QList<InstallStep>>> installedCvCliSteps() const override {
                ++asked;
                co_return QList<InstallStep>{InstallStep::shell("cv CLI aktualisieren", "true")};
            }
        } installed;
        // The provider gets a plain pointer, so the stub has to outlive it; declaring the stub
        // first sees to that.
        ToolInstallStepProvider provider(options(HostPlatform::linux), "/Applications", &installed);
        QCOMPARE(titles(*awaitTask(provider.overridingInstallationSteps("cv"))),
                 QString("cv CLI aktualisieren"));
        QVERIFY(!awaitTask(provider.overridingInstallationSteps("git")));
        // Two lookups were made, for cv and for git, but one question was asked. The id is checked
        // before the installed tool is consulted.
        QCOMPARE(installed.asked, 1);
        // Without an installed tool to ask there is no override, even for cv, and the caller is
        // left with the table's steps.
        ToolInstallStepProvider without(options(HostPlatform::linux), "/Applications");
        QVERIFY(!awaitTask(without.overridingInstallationSteps("cv")));
    }

    void uninstallTable_data() {
        // Same layout as the install table. The three rows with an empty string are tools that
        // this program offers no removal for.
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("steps");
        // clang-format off
        QTest::newRow("plug-in") << "asdf-plugin-php" << "asdf Plugin php entfernen";
        QTest::newRow("android") << "android-sdk" << "Android Studio deinstallieren|Android SDK entfernen";
        QTest::newRow("cv") << "cv" << "cv CLI entfernen";
        QTest::newRow("codex-desktop") << "codex-desktop" << "Codex Desktop deinstallieren";
        QTest::newRow("nvm") << "nvm" << "NVM entfernen";
        QTest::newRow("xcode") << "xcode" << "";
        QTest::newRow("xcode-clt") << "xcode-clt" << "";
        QTest::newRow("brew") << "brew" << "";
        // clang-format on
    }
    void uninstallTable() {
        QFETCH(QString, id);
        QFETCH(QString, steps);
        const auto list = ToolUninstallSteps().resolveUninstallationSteps(id);
        QCOMPARE(titles(list), steps);
        // Removal steps have to be plain scripts. None of them may rely on one of the markers that
        // some install steps carry in place of a script.
        for (const auto& step : list)
            QVERIFY(step.isPlainScript());
    }

    // Runs a removal through the whole service and not just its script: the lookup of the steps,
    // the session with its progress events, and the final state. The fake asdf keeps its plug-ins
    // in a file, so the effect can be read afterwards: "php" is gone and "nodejs" is still there.
    void theServiceRemovesAPluginWithTheseSteps() {
        ToolStepFixture f;
        f.programs.add("asdf", kStatefulAsdf);
        writeFile(f.homePath(".fake-asdf/plugins"), "php\nnodejs\n");
        HostInfo host;
        host.platform = HostPlatform::linux;
        // With the fixture's environment the service finds the fake asdf and the throw-away HOME,
        // and not those of the machine that runs the test.
        host.environment = f.environment;
        DeveloperWorkspaceService service(workspaceTestDependencies(f.home.paths(), host));
        QVERIFY(service.supportsToolUninstall("asdf-plugin-php"));
        QVERIFY(!service.supportsToolUninstall("xcode"));
        QStringList messages;
        // The callback writes into a local list, which is fine because awaitTask returns after the
        // session has ended.
        const auto outcome = awaitTask(ToolInstallSession::outcome(
            service.uninstallTool("asdf-plugin-php"),
            [&messages](const ToolInstallProgress& event) { messages.append(event.message); }));
        QCOMPARE(outcome, DeveloperToolInstallState::success);
        QCOMPARE(messages.first(), QString("Starte: asdf Plugin php entfernen"));
        QCOMPARE(messages.last(), QString("Deinstallation abgeschlossen."));
        QCOMPARE(readFile(f.homePath(".fake-asdf/plugins")), QByteArray("nodejs\n"));
    }

    // asdf shell block ----------------------------------------------------------------------------

    void shellBlockGoesWhereTheLoginShellReads_data() {
        QTest::addColumn<QString>("shell");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("firstLine");
        // clang-format off
        QTest::newRow("zsh") << "/bin/zsh" << QStringList{".zshrc"}
                             << "Standard-Shell: zsh — trage asdf shims in ~/.zshrc ein";
        // The shell is recognised by its file name with a version suffix taken off, so "zsh-5.9"
        // counts as zsh and has the same file and first line as the row above.
        QTest::newRow("zsh with a version") << "/usr/local/bin/zsh-5.9" << QStringList{".zshrc"}
                                            << "Standard-Shell: zsh — trage asdf shims in ~/.zshrc ein";
        QTest::newRow("fish") << "/usr/local/bin/fish" << QStringList{".config/fish/config.fish"}
                              << "Standard-Shell: fish — trage asdf shims in config.fish ein";
        // Bash gets two files because a login shell reads ~/.bash_profile, while an interactive
        // shell that is not a login shell reads ~/.bashrc. With just one of them, the shims would
        // be missing in some terminals.
        QTest::newRow("bash")
            << "/bin/bash" << QStringList{".bash_profile", ".bashrc"}
            << "Standard-Shell: bash — trage asdf shims in ~/.bash_profile und ~/.bashrc ein";
        // Upper case and the .exe ending must both be ignored for this name to count as
        // PowerShell.
        QTest::newRow("pwsh") << "/usr/bin/PWSH.exe" << QStringList{".config/powershell/profile.ps1"}
                              << "Standard-Shell: PowerShell — trage asdf shims in profile.ps1 ein";
        QTest::newRow("sh") << "/bin/sh" << QStringList{".profile"}
                            << "Standard-Shell: sh — trage asdf shims in ~/.profile ein";
        // Neither SHELL nor the account names a shell, so the step falls back on bash and writes
        // both of its files.
        QTest::newRow("no SHELL, no passwd entry")
            << "" << QStringList{".bash_profile", ".bashrc"}
            << "Standard-Shell: bash — trage asdf shims in ~/.bash_profile und "
               "~/.bashrc ein";
        // clang-format on
    }
    // Runs the step twice in the same HOME. The first run has to create the files and write the
    // block, and the second has to find it and leave the files alone.
    void shellBlockGoesWhereTheLoginShellReads() {
        QFETCH(QString, shell);
        QFETCH(QStringList, files);
        QFETCH(QString, firstLine);
        ToolStepFixture f;
        f.setEnv("SHELL", shell);
        // The account lookup is made to fail: getent prints nothing and exits with 2, its code for
        // a key that was not found, and id returns a name without an entry. This matters for the
        // row with an empty SHELL, which would otherwise depend on the account that runs the
        // tests.
        f.programs.answer("getent", "", 2);
        f.programs.answer("id", "nobody-zevurar");
        const auto first = f.run(ToolInstallSteps::ensureAsdfShellPathStep().script);
        QCOMPARE(first.exitCode, 0);
        QCOMPARE(first.lines.value(0), firstLine);
        // The three shells' syntaxes differ, so the expected block goes by the ending of the file.
        // Bash's two files both get the POSIX block, which is why looking at the first file is
        // enough.
        const QString block = files.first().endsWith(".fish")  ? AsdfInstallScripts::fishShimsBlock()
                              : files.first().endsWith(".ps1") ? AsdfInstallScripts::powerShellShimsBlock()
                                                               : AsdfInstallScripts::posixShimsBlock();
        for (const auto& file : files) {
            // The file did not exist before, so it holds the block and nothing else. The leading
            // line break is written even into a new file.
            QCOMPARE(readFile(f.homePath(file)), ("\n" + block + "\n").toUtf8());
            QVERIFY(first.printed("asdf shims PATH in " + f.homePath(file) + " eingetragen"));
        }
        const auto second = f.run(ToolInstallSteps::ensureAsdfShellPathStep().script);
        QCOMPARE(second.exitCode, 0);
        for (const auto& file : files) {
            // Counting the marker catches a block that was added a second time; the message below
            // alone would not.
            QCOMPARE(readFile(f.homePath(file)).count("# asdf shims (Corvana)"), 1);
            QVERIFY(second.printed("asdf shims PATH bereits in " + f.homePath(file)));
        }
        // The status check reads what the step wrote, or asdf would stay unconfigured for ever.
        QVERIFY(defaultShellRcMatches(f.home.home(), shell, &asdfShimsPathIsConfigured));
    }

    // Both PATH steps meet an awkward start-up file with the same check and the same words.
    void unusableStartUpFileGetsAClearMessage_data() {
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("setup");  // "folder", "fifo" or a link's target
        QTest::addColumn<QString>("reason"); // empty: the step succeeds
        for (const char* step : {"asdf", "cv"}) {
            // Puts the step's name into the row's name, so that both steps can share one list of
            // cases. It returns the row by reference, which lets the columns be streamed into it
            // directly.
            const auto row = [step](const char* name) -> QTestData& {
                return QTest::addRow("%s: %s", step, name);
            };
            // The target is relative, so it is resolved against the folder that holds the link,
            // which is HOME. The message shows the resolved path, with %HOME% filled in by the
            // test because the folder differs from run to run.
            row("dangling link, folder missing")
                << step << "gone/zshrc"
                << "der symbolische Link zeigt auf %HOME%/gone/zshrc, dessen Ordner fehlt. Bitte den Link "
                   "reparieren oder entfernen und erneut versuchen.";
            // The test body links loop-b back to .zshrc, so .zshrc leads to loop-b and from there
            // to .zshrc again.
            row("link loop") << step << "loop-b"
                             << "ihre symbolischen Links führen im Kreis. Bitte den Link reparieren "
                                "und erneut versuchen.";
            row("folder") << step << "folder"
                          << "%HOME%/.zshrc ist ein Ordner. Bitte den Ordner umbenennen oder entfernen "
                             "und erneut versuchen.";
            // Nothing would be written, and the step would say it was.
            row("link to /dev/null") << step << "/dev/null"
                                     << "/dev/null ist keine gewöhnliche Datei.";
            // Writing would wait for a reader for ever.
            row("FIFO") << step << "fifo"
                        << "%HOME%/.zshrc ist keine gewöhnliche Datei.";
            // The file a link names may be new; the link stays and the file gets the block.
            row("dangling link, folder there") << step << "dotfiles/zshrc"
                                               << "";
        }
    }
    // Builds the start-up file that the row describes, runs the step and compares the complete
    // output. For a refusal, the names in HOME must also be the same before and after.
    void unusableStartUpFileGetsAClearMessage() {
        QFETCH(QString, step);
        QFETCH(QString, setup);
        QFETCH(QString, reason);
        const PathStep path = pathStep(step);
        ToolStepFixture f;
        f.setEnv("SHELL", "/bin/zsh");
        const QString rc = f.homePath(".zshrc");
        if (setup == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(rc));
        } else if (setup == QLatin1String("fifo")) {
            // mkfifo needs the path in the file system's encoding, and it returns 0 when the pipe
            // has been made.
            QCOMPARE(::mkfifo(QFile::encodeName(rc).constData(), 0600), 0);
        } else {
            // QFile::link takes the target first and the link second. The loop-b link and the
            // dotfiles folder are made for every link row, though one row each depends on them;
            // the others just find them in the listing before and after.
            QVERIFY(QFile::link(setup, rc));
            QVERIFY(QFile::link(".zshrc", f.homePath("loop-b")));
            QVERIFY(QDir().mkpath(f.homePath("dotfiles")));
        }
        // QDir::System is needed here: without it Qt leaves pipes and broken links out of the
        // listing, and those are the very entries most rows set up. Hidden is needed for names
        // such as .zshrc.
        const QStringList before =
            QDir(f.home.home())
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        const auto run = f.run(path.script);
        const QString first = "Standard-Shell: zsh — trage " + path.label + " in ~/.zshrc ein";
        if (reason.isEmpty()) {
            QCOMPARE(run.exitCode, 0);
            // The step has to write through the link. Replacing .zshrc with a new file would also
            // configure the shell, but would cut it off from the file in dotfiles.
            QVERIFY(QFileInfo(rc).isSymLink());
            QCOMPARE(readFile(f.homePath("dotfiles/zshrc")), ("\n" + path.posixBlock + "\n").toUtf8());
            return;
        }
        QCOMPARE(run.exitCode, 1);
        // The step's own words, and no raw error of bash or a tool.
        reason.replace("%HOME%", f.home.home());
        // The whole list is compared and not searched, so one stray line, such as an error printed
        // by bash itself, fails the test. Exactly two lines are allowed: the announcement and the
        // reason.
        QCOMPARE(run.lines, (QStringList{first, "Shell-Konfiguration " + rc +
                                                    " kann nicht geändert werden: " + reason}));
        // Nothing was made or left behind, neither beside the file nor where a link points.
        QCOMPARE(QDir(f.home.home())
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 before);
    }

    // A write that fails half-way (a full disk: here a file size limit with its signal ignored,
    // so writes fail as on a full disk) or cannot start (a read-only HOME: here a mktemp that
    // fails there) leaves the start-up file as it was, and the step says so in its own words.
    void aStartUpFileThatCannotBeWrittenStaysAsItWas_data() {
        // Two steps times two conditions give four rows.
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("condition");
        // clang-format off
        for (const char* step : {"asdf", "cv"})
            for (const char* condition : {"full disk", "read-only home"})
                QTest::addRow("%s: %s", step, condition) << step << condition;
        // clang-format on
    }
    void aStartUpFileThatCannotBeWrittenStaysAsItWas() {
        QFETCH(QString, step);
        QFETCH(QString, condition);
        const PathStep path = pathStep(step);
        ToolStepFixture f;
        f.setEnv("SHELL", "/bin/zsh");
        // Just short of the 1 KiB limit, so that the block would fit only in part.
        const QByteArray mine = QByteArray("# mine\n").repeated(150).left(1000);
        // The file is needed with its path as well as its content, because the message names the
        // path and the test reads the file again after each run.
        const QString rc = f.home.writeFile(".zshrc", mine);
        QString script = path.script;
        // The message names the folder where writing failed, and that differs. With the size
        // limit, the new text already fails in the temporary folder; with the read-only HOME, the
        // temporary folder works and the failure comes at the file that is to be made in HOME.
        QString unwritable = f.home.tempDir();
        if (condition == QLatin1String("full disk")) {
            // Past the limit the kernel sends XFSZ, which would end the process. Ignored, as here,
            // the signal makes the write fail with an error that the script can handle, and
            // programs started by the script inherit this. For cv the new file would have 1000 +
            // 57 = 1057 bytes against a limit of 1024.
            script.prepend("ulimit -f 1\ntrap '' XFSZ\n");
        } else {
            // A mktemp that refuses when HOME occurs in its arguments and otherwise hands over to
            // the real one. It calls the real program by the path its link in systemTools points
            // to; called by name, it would find this fake again.
            f.programs.add("mktemp", QStringLiteral("case \"$*\" in\n"
                                                    "  *\"$HOME\"*) echo \"mktemp: failed to create file via "
                                                    "template '$1': Read-only file system\" >&2; exit 1 ;;\n"
                                                    "esac\n"
                                                    "exec %1 \"$@\"")
                                         .arg(QFile::symLinkTarget(f.systemTools.filePath("mktemp"))));
            unwritable = f.home.home();
        }
        const auto run = f.run(script);
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.lines,
                 (QStringList{"Standard-Shell: zsh — trage " + path.label + " in ~/.zshrc ein",
                              "Shell-Konfiguration " + rc + " kann nicht geändert werden: in " + unwritable +
                                  " kann nicht geschrieben werden (schreibgeschützt oder kein Platz frei). "
                                  "Die Datei bleibt, wie sie war."}));
        QCOMPARE(readFile(rc), mine);
        // A partly written block could satisfy the status check and hide the failure from the
        // user. The check must still report the shell as not configured.
        QVERIFY(!path.configured(QString::fromUtf8(readFile(rc))));
        // Neither a copy nor a half-written neighbour such as .zshrc.something may remain in HOME,
        // and the next check asks the same of the temporary folder.
        QCOMPARE(QDir(f.home.home()).entryList({".zshrc*"}, QDir::AllEntries | QDir::Hidden),
                 QStringList{".zshrc"});
        QVERIFY(QDir(f.home.tempDir()).isEmpty());

        // Once there is room, the block goes in once and whole.
        f.programs.add(
            "mktemp",
            QStringLiteral("exec %1 \"$@\"").arg(QFile::symLinkTarget(f.systemTools.filePath("mktemp"))));
        // This runs the script from the step itself and not the local copy, so the size limit put
        // in front of that copy is gone.
        QCOMPARE(f.run(path.script).exitCode, 0);
        // The old text is cut at 1000 bytes: 142 whole lines of 7 bytes make 994, and the
        // remaining 6 are "# mine" without its line break. The single line break in front of the
        // block ends that open line, so the marker starts on a line of its own.
        QCOMPARE(readFile(rc), mine + "\n" + path.posixBlock.toUtf8() + "\n");
    }

    // SHELL set but empty: both steps and both checks take the account's shell. (An unset one
    // bash itself sets to the account's shell before the step starts.)
    void anEmptyShellMeansTheAccountsShellForStepsAndChecks_data() {
        QTest::addColumn<QString>("step");
        // clang-format off
        QTest::newRow("asdf") << "asdf";
        QTest::newRow("cv") << "cv";
        // clang-format on
    }
    // Follows the path from an empty SHELL to the account's entry: id gives the user name, getent
    // gives the entry for it, and the last field of the entry names the shell. Step and status
    // check have to agree, or the step would write one file and the check would look at another.
    void anEmptyShellMeansTheAccountsShellForStepsAndChecks() {
        QFETCH(QString, step);
        const PathStep path = pathStep(step);
        ToolStepFixture f;
        f.setEnv("SHELL", "");
        f.programs.answer("id", "tester");
        // Answers for "passwd tester" alone and fails for anything else, so the test also shows
        // that the step asks for the name that id returned. The home folder in the entry is not
        // the fixture's, and the block still has to land in the fixture's HOME.
        f.programs.add(
            "getent",
            "[ \"$1 $2\" = \"passwd tester\" ] && echo 'tester:x:1000:1000::/home/tester:/usr/bin/zsh'");
        const auto run = f.run(path.script);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.lines.value(0), "Standard-Shell: zsh — trage " + path.label + " in ~/.zshrc ein");
        QCOMPARE(readFile(f.homePath(".zshrc")), ("\n" + path.posixBlock + "\n").toUtf8());
        // The check is given the same two facts as the step: no SHELL and an account with zsh. It
        // has to arrive at .zshrc and find the block there.
        QVERIFY(
            defaultShellRcMatches(f.home.home(), loginShellPath(QString(), "/usr/bin/zsh"), path.configured));
    }

    // The user's text has a CR LF line end and a last line without any line end, and the real file
    // sits behind a link with permissions of its own. None of this may change when the block is
    // added.
    void theUsersOwnLinesStayByteForByte() {
        ToolStepFixture f;
        f.setEnv("SHELL", "/bin/zsh");
        const QByteArray mine = "alias ll='ls -l'\r\nexport EDITOR=vim";
        writeFile(f.homePath("dotfiles/zshrc"), mine);
        // Owner may read and write, the group may read. A file written anew would normally get
        // other permissions, so the step has to carry these over.
        QFile::setPermissions(f.homePath("dotfiles/zshrc"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
        QVERIFY(QFile::link("dotfiles/zshrc", f.homePath(".zshrc")));
        QCOMPARE(f.run(ToolInstallSteps::ensureAsdfShellPathStep().script).exitCode, 0);
        QVERIFY(QFileInfo(f.homePath(".zshrc")).isSymLink());
        QCOMPARE(readFile(f.homePath("dotfiles/zshrc")),
                 mine + "\n" + AsdfInstallScripts::posixShimsBlock().toUtf8() + "\n");
        // Qt reports the rights of the current user in addition to those of the owner. Both are
        // expected here because the test owns the file.
        QCOMPARE(QFile::permissions(f.homePath("dotfiles/zshrc")), QFile::ReadOwner | QFile::WriteOwner |
                                                                       QFile::ReadUser | QFile::WriteUser |
                                                                       QFile::ReadGroup);
        // The step must not leave a working file beside the link's target either.
        QCOMPARE(QDir(f.homePath("dotfiles")).entryList(QDir::Files | QDir::Hidden), QStringList{"zshrc"});

        // A line of the user's own that already names the shims is enough.
        ToolStepFixture g;
        g.setEnv("SHELL", "/bin/zsh");
        const QByteArray own = ". $HOME/.asdf/asdf.sh\nexport PATH=\"$HOME/.asdf/shims:$PATH\"\n";
        writeFile(g.homePath(".zshrc"), own);
        // Calls the script helper directly. The file has no marker at all, but its export line
        // names the shims folder, and this must count as configured; a second entry would put the
        // folder on PATH twice.
        const auto run = g.run(AsdfInstallScripts::ensureShellPathScript());
        QVERIFY(run.printed("asdf shims PATH bereits in " + g.homePath(".zshrc")));
        QCOMPARE(readFile(g.homePath(".zshrc")), own);
    }

    // A line that reads as a marker of the block but is not it whole (blanks around it, a line
    // end of CR alone) is a block the step cannot place: it stops with a message naming the
    // file, which stays as it was. A CR LF line end still counts as whole.
    void markerLikeLinesThatAreNotWholeChangeNothing_data() {
        QTest::addColumn<QString>("step");
        QTest::addColumn<QByteArray>("marker");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("refused");
        for (const char* step : {"asdf", "cv"}) {
            // The refusal has to quote the marker of the step that ran, so the marker is a column
            // of its own.
            const QByteArray marker =
                qstrcmp(step, "asdf") == 0 ? "# asdf shims (Corvana)" : "# cv CLI (Corvana)";
            // One line that names both folders serves both steps. It also makes the refusals
            // stricter: in the row with trailing blanks the folder is already on PATH by a line of
            // its own, and the step must refuse all the same because the damaged marker counts
            // first.
            const QByteArray path = "export PATH=\"$HOME/.asdf/shims:$HOME/.local/bin:$PATH\"";
            // clang-format off
            QTest::addRow("%s: trailing blanks", step)
                << step << marker << "export A=1\n" + marker + " \t\n" + path + "\n" << true;
            QTest::addRow("%s: CR-only line ends", step)
                << step << marker << "export A=1\r" + marker + "\r" + path + "\r" << true;
            QTest::addRow("%s: indented", step) << step << marker << "  " + marker + "\n" + path + "\n" << true;
            QTest::addRow("%s: CR LF line ends", step)
                << step << marker << "export A=1\r\n" + marker + "\r\n" + path + "\r\n" << false;
            // clang-format on
        }
        // The cv step also knows an older marker and applies the same rule to it. The message has
        // to quote this older line, since that is the one the user must correct.
        QTest::newRow("cv: an earlier release's marker with a blank")
            << "cv" << QByteArray("# added by Corvana local client")
            << QByteArray("# added by Corvana local client \nexport PATH=\"$HOME/.local/bin:$PATH\"\n")
            << true;
    }
    void markerLikeLinesThatAreNotWholeChangeNothing() {
        QFETCH(QString, step);
        QFETCH(QByteArray, marker);
        QFETCH(QByteArray, text);
        QFETCH(bool, refused);
        const PathStep path = pathStep(step);
        ToolStepFixture f;
        f.setEnv("SHELL", "/bin/zsh");
        const QString rc = f.home.writeFile(".zshrc", text);
        const auto run = f.run(path.script);
        // Checked ahead of the branch because it holds for both outcomes: a refusal changes
        // nothing, and a block that is already in place needs no change.
        QCOMPARE(readFile(rc), text);
        if (!refused) {
            QCOMPARE(run.exitCode, 0);
            QVERIFY(run.printed(path.label + " PATH bereits in " + rc));
            return;
        }
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(
            run.lines,
            (QStringList{"Standard-Shell: zsh — trage " + path.label + " in ~/.zshrc ein",
                         "Shell-Konfiguration " + rc + " kann nicht geändert werden: die Zeile „" +
                             QString::fromUtf8(marker) +
                             "“ steht dort nicht als ganze Zeile (Leerzeichen davor oder dahinter oder "
                             "ein Zeilenende nur aus CR). Bitte die Zeile korrigieren oder entfernen und "
                             "erneut versuchen."}));
    }

    // asdf plug-ins and agents --------------------------------------------------------------------

    void pluginNamesReachAsdfAsOneArgument() {
        // Uses a plug-in name that ends a single-quoted string and then runs a command, and an
        // address with a semicolon. If the script did not quote them properly, the shell would
        // create the file "pwned" or split the arguments.
        ToolStepFixture f;
        f.programs.add("asdf", kStatefulAsdf);
        f.programs.add("brew", "exit 0");
        const QString tricky = QStringLiteral("x';touch \"$HOME/pwned\";'");
        const auto step =
            ToolInstallSteps::addAsdfPluginStep("Plugin", tricky, QStringLiteral("https://e/x;y.git"));
        const auto run = f.run(step.script);
        QCOMPARE(run.exitCode, 0);
        QVERIFY(!QFile::exists(f.homePath("pwned")));
        // Collects what followed "plugin add" in each call. Joined by '#', name and address stay
        // apart in the comparison, so an argument that had been split up would show.
        QStringList adds;
        for (const auto& call : f.programs.calls("asdf"))
            if (call.arguments.value(1) == "add")
                adds.append(call.arguments.mid(2).join('#'));
        QCOMPARE(adds, QStringList{tricky + "#https://e/x;y.git"});
        QVERIFY(f.programs.calls("brew").size() <= 1); // `brew --prefix asdf` only
        // This step may look asdf up through brew but must not install it. That belongs to the
        // install steps.
        for (const auto& call : f.programs.calls("brew"))
            QVERIFY(!call.arguments.contains("install"));

        // Added once: a second run finds it listed.
        QCOMPARE(f.run(step.script).exitCode, 0);
        // The call log keeps growing over both runs, so this is the total of the two. An extra
        // lookup or a repeated add in either run changes it.
        QCOMPARE(f.programs.calls("asdf").size(), 3 + 2);

        // A plug-in asdf accepts but does not list fails the step.
        f.setEnv("SILENT_ADD", "1");
        // With SILENT_ADD the fake exits with 0 but does not write the name to its list. The step
        // therefore has to read the list again after adding and cannot rely on the exit code.
        // Passing std::nullopt adds the plug-in by name, without an address.
        QCOMPARE(f.run(ToolInstallSteps::addAsdfPluginStep("Plugin", "ruby", std::nullopt).script).exitCode,
                 1);
    }

    void npmAgentsNeedNpm() {
        ToolStepFixture f;
        f.programs.add("asdf", kStatefulAsdf);
        // Index 3 is the last of the tool's four steps, after Homebrew, the plug-ins and the Node
        // runtime. Run on its own, it meets a PATH without npm.
        const QString script = ToolInstallSteps(options()).unixInstallationStepsFor("claude")[3].script;
        const auto without = f.run(script);
        // 127 is the shell's own code for a command that was not found.
        QCOMPARE(without.exitCode, 127);
        QVERIFY(without.printed("npm nicht im PATH (asdf shims fehlen)"));
        f.programs.answer("npm", "added 1 package");
        QCOMPARE(f.run(script).exitCode, 0);
        QCOMPARE(f.programs.calls("npm").value(0).arguments,
                 (QStringList{"install", "-g", "@anthropic-ai/claude-code"}));
        // Has to be the last call. asdf creates its shims from what is installed at that moment,
        // so a program that npm has just added becomes reachable after the reshim.
        QCOMPARE(f.programs.calls("asdf").last().arguments, (QStringList{"reshim", "nodejs"}));
    }

    // The first half follows the Node step call by call; the second half runs the Java step twice,
    // with a suitable version listed and then without one. The fake's list shows the selected
    // version with a star in front, as asdf does, and the step has to see past that star.
    void runtimeStepsInstallUnderTheLockOnlyWhatIsMissing() {
        ToolStepFixture f;
        f.programs.add("asdf",
                       QStringLiteral("[ \"$1 $2\" = \"list java\" ] && printf '  temurin-21\\n *%s\\n' "
                                      "\"$JAVA_LISTED\"\n[ \"$1 $2\" = \"set -u\" ] && exit 1\nexit 0"));
        f.programs.answer("node", "v22.14.0");
        f.programs.answer("npm", "10.9.2");
        f.programs.answer("java", "openjdk 17.0.13");
        // The fake refuses "set -u", so the step has to go on to the older "global" form. The
        // exact list of calls below shows both in this order, with the reshim at the end.
        const auto node = f.run(ToolInstallSteps::ensureNodeRuntimeStep().script);
        QCOMPARE(node.exitCode, 0);
        QVERIFY(node.printed("v22.14.0"));
        // The lock file stays after the run. Its presence is what shows that the install took the
        // lock.
        QVERIFY(QFile::exists(f.homePath(".cache/corvana/asdf-install.lock")));
        QStringList calls;
        for (const auto& call : f.programs.calls("asdf"))
            calls.append(call.arguments.join(' '));
        QCOMPARE(calls, (QStringList{"install nodejs 22.14.0", "set -u nodejs 22.14.0",
                                     "global nodejs 22.14.0", "reshim nodejs"}));

        f.setEnv("JAVA_LISTED", "temurin-17.0.13+11");
        // Index 4 is the step that sets up Java for Android builds, after Homebrew, Android
        // Studio, asdf and the Java plug-in. The index holds for the macOS options used here; the
        // Linux list has no Android Studio step and would be one shorter.
        const QString java = ToolInstallSteps(options()).androidSdkInstallationSteps()[4].script;
        QCOMPARE(f.run(java).exitCode, 0);
        QVERIFY(!f.programs.calls("asdf").last().arguments.contains("install"));
        int installs = 0;
        for (const auto& call : f.programs.calls("asdf"))
            installs += call.arguments.value(0) == "install" && call.arguments.value(1) == "java";
        QCOMPARE(installs, 0);
        // Now the list holds version 21 alone, which does not do for a step that wants 17, so one
        // install has to follow.
        f.setEnv("JAVA_LISTED", "temurin-21.0.1");
        QCOMPARE(f.run(java).exitCode, 0);
        // Goes through the whole log again and adds to the same counter. This works because the
        // counter was just shown to be 0, so the 1 comes from the last run.
        for (const auto& call : f.programs.calls("asdf"))
            installs += call.arguments.value(0) == "install" && call.arguments.value(1) == "java";
        QCOMPARE(installs, 1);
    }

    // Two situations with one script. Without asdf the removal fails with a message and does not
    // fetch asdf through brew, although a working brew is there. With asdf, a failed "plugin
    // remove" is followed by the older "plugin-remove".
    void pluginRemovalTriesBothFormsAndNeverInstalls() {
        ToolStepFixture f;
        f.programs.add("brew", "exit 0");
        const QString name = QStringLiteral("ph'p;x");
        const QString script = ToolUninstallSteps::removeAsdfPluginStep(name).script;
        const auto missing = f.run(script);
        QCOMPARE(missing.exitCode, 1);
        QVERIFY(missing.printed("asdf nicht gefunden"));
        for (const auto& call : f.programs.calls("brew"))
            QVERIFY2(!call.arguments.contains("install"), "a removal must never install asdf");

        f.programs.add("asdf", kStatefulAsdf);
        // Makes "plugin remove" fail. The hyphenated command matches no special case in the fake
        // and exits with 0, so the step as a whole succeeds.
        f.setEnv("REMOVE_EXIT", "1");
        QCOMPARE(f.run(script).exitCode, 0);
        const auto calls = f.programs.calls("asdf");
        QCOMPARE(calls.size(), 2);
        // The name holds a quote and a semicolon and must arrive unchanged as one argument in both
        // forms.
        QCOMPARE(calls[0].arguments, (QStringList{"plugin", "remove", name}));
        QCOMPARE(calls[1].arguments, (QStringList{"plugin-remove", name}));
    }

    void codexDesktopIsRemovedByItsOwnCaskFirst() {
        ToolStepFixture f;
        f.programs.add("brew", "exit 0");
        QCOMPARE(f.run(ToolUninstallSteps().resolveUninstallationSteps("codex-desktop")[0].script).exitCode,
                 0);
        // When the first cask can be removed, the second must not be tried.
        QCOMPARE(f.programs.calls("brew").size(), 1);
        QCOMPARE(f.programs.calls("brew")[0].arguments, (QStringList{"uninstall", "--cask", "chatgpt"}));
        // The third argument is the cask's name, so this brew fails for the first cask and
        // succeeds for the next. The step has to try the older cask and take its result as its
        // own.
        f.programs.add("brew", "[ \"$3\" = chatgpt ] && exit 1; exit 0");
        QCOMPARE(f.run(ToolUninstallSteps().resolveUninstallationSteps("codex-desktop")[0].script).exitCode,
                 0);
        QCOMPARE(f.programs.calls("brew").last().arguments,
                 (QStringList{"uninstall", "--cask", "codex-app"}));
    }

    // Android removal -------------------------------------------------------------------------------

    void androidRemovalStripsOnlyItsBlock() {
        // The start-up files are laid out to catch a removal that takes too much. .zshrc has a
        // complete block followed by a second END line that belongs to no block, and .bashrc has a
        // BEGIN without an END.
        ToolStepFixture f;
        const QString apps = f.home.root() + "/Applications";
        QDir().mkpath(apps);
        // The SDK is put in both of its usual places, the one of macOS and the one of Linux. Both
        // have to go, whatever system the test runs on.
        writeFile(f.homePath("Library/Android/sdk/platform-tools/adb"), "x");
        writeFile(f.homePath("Android/Sdk/platforms/android-35/a"), "x");
        const QByteArray before = "export A=1\n\n";
        const QByteArray block =
            "# BEGIN corvana android-sdk\nexport ANDROID_HOME='/x'\n# END corvana android-sdk\n";
        // The stray END line and the last line without a line break belong to the text that has to
        // survive byte for byte.
        const QByteArray after = "# END corvana android-sdk\nalias x=y";
        writeFile(f.homePath(".zshrc"), before + block + after);
        // Cutting from BEGIN to the end of the file would take the user's lines along. A block
        // without an end therefore stays as it is, and the step still succeeds.
        const QByteArray bashrc = "export B=2\n# BEGIN corvana android-sdk\nno end here\n";
        writeFile(f.homePath(".bashrc"), bashrc);
        const auto run = f.run(ToolUninstallSteps(apps).androidSdkRemovalStep().script);
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.printed("Entfernt: " + f.homePath("Library/Android/sdk")));
        QVERIFY(run.printed("Android SDK entfernt."));
        QVERIFY(!QFile::exists(f.homePath("Android/Sdk")));
        QCOMPARE(readFile(f.homePath(".zshrc")), before + after);
        QCOMPARE(readFile(f.homePath(".bashrc")), bashrc);
        // The working copies made while the files are rewritten have to be gone as well.
        QVERIFY(QDir(f.home.home()).entryList({"*.corvana.*"}, QDir::Files | QDir::Hidden).isEmpty());

        // A marker with a blank behind it is no block the step can take out; it says so.
        const QByteArray blank =
            "# BEGIN corvana android-sdk \nexport ANDROID_HOME='/x'\n# END corvana android-sdk\n";
        writeFile(f.homePath(".zshrc"), blank);
        // The SDK folders are gone since the first run, so the failure comes from the start-up
        // file alone.
        const auto refused = f.run(ToolUninstallSteps(apps).androidSdkRemovalStep().script);
        QCOMPARE(refused.exitCode, 1);
        QVERIFY(
            refused.printed("Shell-Konfiguration " + f.homePath(".zshrc") +
                            " kann nicht geändert werden: die Zeile „# BEGIN corvana android-sdk“ steht dort "
                            "nicht als ganze Zeile (Leerzeichen davor oder dahinter oder ein Zeilenende nur "
                            "aus CR). Bitte die Zeile korrigieren oder entfernen und erneut versuchen."));
        QCOMPARE(readFile(f.homePath(".zshrc")), blank);
    }

    // The variables that name the SDK's place can point anywhere. Here they name HOME and the root
    // folder, which the step must refuse to delete, telling the user about each one. It then fails
    // as a whole, because something was left in place.
    void androidRemovalKeepsHomeAndReportsWhatRemains() {
        ToolStepFixture f;
        const QString apps = f.home.root() + "/Applications";
        writeFile(f.homePath("keep.txt"), "mine");
        f.setEnv("ANDROID_HOME", f.home.home());
        f.setEnv("ANDROID_SDK_ROOT", "/");
        QDir().mkpath(apps + "/Android Studio.app");
        const auto run = f.run(ToolUninstallSteps(apps).androidSdkRemovalStep().script);
        QCOMPARE(run.exitCode, 1);
        QVERIFY(run.printed("Nicht entfernt (geschützter Ordner): " + f.home.home()));
        QVERIFY(run.printed("Nicht entfernt (geschützter Ordner): /"));
        QVERIFY(run.printed("Android Studio ist weiterhin vorhanden."));
        QCOMPARE(readFile(f.homePath("keep.txt")), QByteArray("mine"));

        // Brew fails while the application is still there, so the step has to report a failure.
        f.programs.answer("brew", "Error: cask not installed", 1);
        const auto studio = f.run(ToolUninstallSteps(apps).androidStudioUninstallStep().script);
        QCOMPARE(studio.exitCode, 1);
        QVERIFY(studio.printed("Android Studio konnte nicht deinstalliert werden."));
        QDir(apps + "/Android Studio.app").removeRecursively();
        QCOMPARE(f.run(ToolUninstallSteps(apps).androidStudioUninstallStep().script).exitCode, 0);
        // Still the one call from the failed attempt. With the application gone, the step succeeds
        // without asking brew again.
        QCOMPARE(f.programs.calls("brew").size(), 1);
    }

    // Downloads -----------------------------------------------------------------------------------

    void androidCommandLineToolsAreVerifiedBeforeUse() {
        // Builds a small archive in the form the script expects and serves it through the fake
        // curl. The script is run with wrong checksums first and right ones afterwards, then once
        // more over the finished installation, and at last over a start-up file with damaged
        // markers.
        ToolStepFixture f;
        QTemporaryDir work;
        // An archive as the download site serves it, with a sdkmanager that records its calls.
        const QString sdkmanager = work.filePath("cmdline-tools/bin/sdkmanager");
        writeFile(sdkmanager,
                  "#!/bin/bash\nprintf '%s\\n' \"$*\" >> \"$HOME/sdkmanager.log\"\n"
                  "if [ \"$1\" = --install ]; then sdk=\"$(cd \"$(dirname \"$0\")/../../..\" && pwd)\";\n"
                  "  mkdir -p \"$sdk/platform-tools\"; printf '#!/bin/sh\\necho \"Android Debug Bridge "
                  "1.0.41\"\\n' "
                  "> \"$sdk/platform-tools/adb\"; chmod +x \"$sdk/platform-tools/adb\"; fi\n");
        QFile::setPermissions(sdkmanager, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcess zip;
        zip.setWorkingDirectory(work.path());
        // Packing is left to Python's zipfile module, so python3 has to be on the machine that
        // runs the test.
        zip.start("python3", {"-m", "zipfile", "-c", "tools.zip", "cmdline-tools"});
        QVERIFY(zip.waitForFinished(scaledMs(20000)) && zip.exitCode() == 0);
        const QByteArray archive = readFile(work.filePath("tools.zip"));
        f.programs.add("curl", fakeCurl(work.filePath("tools.zip")));
        f.programs.answer("java", "openjdk 17");

        // Both checksums belong to other content, so the download must be refused whichever of the
        // two archives the script picks.
        AndroidCommandLineToolsDownload download{
            "https://dl.example/", "mac.zip", QString(sha256Hex("other")),
            "commandlinetools-linux-1_latest.zip", QString(sha256Hex("other"))};
        const auto refused = f.run(DeveloperMobileSetupScripts::androidSdkBootstrapScript(download));
        QCOMPARE(refused.exitCode, 1);
        QVERIFY(!QFile::exists(f.homePath("Library/Android/sdk/cmdline-tools/latest/bin/sdkmanager")));
        // The refused archive must not stay behind in the temporary folder.
        QVERIFY(QDir(f.home.tempDir()).isEmpty());

        // From here on both platforms carry the checksum of the same local archive. The fake curl
        // serves that one file under either name.
        download.linuxSha256 = QString(sha256Hex(archive));
        download.macSha256 = download.linuxSha256;
        const QString script = DeveloperMobileSetupScripts::androidSdkBootstrapScript(download);
        const auto first = f.run(script);
        QCOMPARE(first.exitCode, 0);
        QVERIFY(first.printed("Android Debug Bridge 1.0.41"));
        QCOMPARE(f.programs.calls("curl").last().arguments.last(),
                 QString("https://dl.example/android/repository/commandlinetools-linux-1_latest.zip"));
        // This is the value of curl's protocol option: with the equals sign, https is the one
        // protocol allowed, so a redirect to plain http fails.
        QVERIFY(f.programs.calls("curl").last().arguments.contains("=https"));
        const QString log = QString::fromUtf8(readFile(f.homePath("sdkmanager.log")));
        QVERIFY(log.contains("--licenses"));
        QVERIFY(log.contains("\"platform-tools\"") == false);
        QVERIFY(log.contains("--install platform-tools tools build-tools;33.0.2"));
        QVERIFY(log.contains("emulator system-images;android-35;google_apis;"));
        QVERIFY(QDir(f.home.tempDir()).isEmpty());

        QCOMPARE(f.run(script).exitCode, 0);
        const QByteArray profile = readFile(f.homePath(".zshrc"));
        // The second run has to replace the block and not add another. The count is taken after
        // that run for this reason.
        QCOMPARE(profile.count("# BEGIN corvana android-sdk"), 1);
        const QString sdk = f.homePath("Library/Android/sdk");
        QVERIFY(profile.contains("export ANDROID_HOME='" + sdk.toUtf8() + "'\n"));

        // Its markers with a trailing blank: a second block would leave the first in force.
        QByteArray blanks = profile;
        // Puts a blank behind both markers, so that neither is a whole line any more. The rest of
        // the file stays as the step wrote it.
        blanks.replace("# BEGIN corvana android-sdk\n", "# BEGIN corvana android-sdk \n");
        blanks.replace("# END corvana android-sdk\n", "# END corvana android-sdk \n");
        writeFile(f.homePath(".zshrc"), blanks);
        const auto refusedProfile = f.run(script);
        QCOMPARE(refusedProfile.exitCode, 1);
        QVERIFY(
            refusedProfile.printed("Shell-Konfiguration " + f.homePath(".zshrc") +
                                   " kann nicht geändert werden: die Zeile „# BEGIN corvana android-sdk“ "
                                   "steht dort nicht als ganze Zeile (Leerzeichen davor oder dahinter oder "
                                   "ein Zeilenende nur aus CR). Bitte die Zeile korrigieren oder entfernen "
                                   "und erneut versuchen."));
        QCOMPARE(readFile(f.homePath(".zshrc")), blanks);
    }

    // Goes through the three states of a checksum: none on record, a wrong one, and the right one.
    // Only the last may lead to an installation.
    void codeServerComesFromItsPinnedArchive() {
        ToolStepFixture f;
        QTemporaryDir work;
        QProcess uname;
        uname.start("uname", {"-m"});
        uname.waitForFinished();
        // The script picks the archive by the machine's type, so the test has to name its folder
        // the same way: on aarch64 it is code-server-4.0.1-linux-arm64, and on other machines the
        // name ends in linux-amd64.
        const QString machine = QString::fromUtf8(uname.readAll()).trimmed();
        const QString platform = machine == "aarch64" ? "linux-arm64" : "linux-amd64";
        const QString folder = "code-server-4.0.1-" + platform;
        writeFile(work.filePath(folder + "/bin/code-server"), "#!/bin/sh\necho 4.0.1\n");
        QFile::setPermissions(work.filePath(folder + "/bin/code-server"), QFile::ReadOwner | QFile::ExeOwner);
        QProcess tar;
        tar.setWorkingDirectory(work.path());
        tar.start("tar", {"-czf", "cs.tar.gz", folder});
        QVERIFY(tar.waitForFinished(scaledMs(20000)) && tar.exitCode() == 0);
        f.programs.add("curl", fakeCurl(work.filePath("cs.tar.gz")));

        // The four empty fields are the checksums. Without one for this platform the script has to
        // stop before it downloads, which the empty call log of curl proves.
        CodeServerDownload download{"https://cs.example/releases/", "4.0.1", {}, {}, {}, {}};
        const auto unpinned = f.run(codeServerInstallScript(download, {}));
        QCOMPARE(unpinned.exitCode, 1);
        QVERIFY(unpinned.printed("Für code-server 4.0.1 (" + platform + ") ist keine Prüfsumme hinterlegt."));
        QVERIFY(f.programs.calls("curl").isEmpty());

        // A wrong checksum is noticed after the download. The link in .local/bin must not exist
        // then.
        download.sha256LinuxAmd64 = download.sha256LinuxArm64 = QString(sha256Hex("x"));
        QCOMPARE(f.run(codeServerInstallScript(download, {})).exitCode, 1);
        QVERIFY(!QFile::exists(f.homePath(".local/bin/code-server")));

        download.sha256LinuxAmd64 = download.sha256LinuxArm64 =
            QString(sha256Hex(readFile(work.filePath("cs.tar.gz"))));
        // The script calls a shell function that its caller supplies as text. This stub prints a
        // word, so the test can see that the function was called, and no start-up file is touched.
        const QString functions = "_unix_ensure_local_bin_in_path() { echo \"PATH-Block\"; }";
        const auto run = f.run(codeServerInstallScript(download, functions));
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.printed("PATH-Block"));
        QVERIFY(run.printed("4.0.1"));
        QCOMPARE(f.programs.calls("curl").last().arguments.last(),
                 "https://cs.example/releases/v4.0.1/" + folder + ".tar.gz");
        // The command is a link into a folder that carries the version in its name.
        QCOMPARE(QFileInfo(f.homePath(".local/bin/code-server")).symLinkTarget(),
                 f.homePath(".local/lib/code-server-4.0.1/bin/code-server"));
        QVERIFY(QDir(f.home.tempDir()).isEmpty());
    }

    // Project tool versions ---------------------------------------------------------------------------

    void projectVersionsInstallWithProgress() {
        // Runs the project installation four times: with one tool that fails, without asdf, with a
        // cancel in the middle, and on a folder without version files. The callbacks write into
        // local lists, which are cleared before each further run.
        ToolStepFixture f;
        f.programs.add("asdf", kStatefulAsdf);
        const QString project = f.homePath("ws/acme/shop");
        // This file and the one in api both ask for nodejs 22.14.0, which must become a single
        // step. The text behind # is a comment and not part of the version.
        writeFile(project + "/.tool-versions", "nodejs 22.14.0\nhugo 0.140.0 # site\n");
        writeFile(project + "/api/.tool-versions", "nodejs 22.14.0\njava 21\n");
        // Files inside node_modules belong to packages and are skipped, so ruby must not show up
        // below.
        writeFile(project + "/node_modules/x/.tool-versions", "ruby 3.3.0\n");
        // Marks the limit of the search: this file lies seven folders deep and is not found, while
        // the next one, six folders deep, is. Of the two, python appears among the steps and php
        // does not.
        writeFile(project + "/a/b/c/d/e/f/g/.tool-versions", "php 8.3\n");
        writeFile(project + "/a/b/c/d/e/f/.tool-versions", "python 3.12.1\n");
        // hugo is prepared as both listed and installed, so it needs neither an add nor an install
        // and ends in the "already installed" message.
        writeFile(f.homePath(".fake-asdf/plugins"), "hugo\n");
        writeFile(f.homePath(".fake-asdf/installed/hugo-0.140.0"), "");
        f.setEnv("FAIL_INSTALL", "java");

        QStringList messages;
        QList<QPair<QString, InstallProgressStepStatus>> statuses;
        QList<InstallProgressStep> replaced;
        AsdfProjectVersions::Callbacks callbacks;
        callbacks.isCancelled = [] { return false; };
        callbacks.publish = [&messages](const QString& message, DeveloperToolInstallState) {
            messages.append(message);
        };
        callbacks.onProcess = [](RunningProcess&) {};
        // Replaces the one placeholder step with a step for each version. QCOMPARE leaves the
        // lambda when it fails, and not the test, so the list would then stay empty and the later
        // comparison would fail too.
        callbacks.replaceStep = [&replaced](const QString& id, const QList<InstallProgressStep>& steps) {
            QCOMPARE(id, QString("asdf-tools"));
            replaced = steps;
        };
        callbacks.setStepStatus = [&statuses](const QString& id, InstallProgressStepStatus status) {
            statuses.append({id, status});
        };
        const auto german = lookupAppLocalizations(QLocale("de"));
        const ShellScriptRunner runner{ProcessRunner(f.environment)};
        const int code = awaitTask(
            AsdfProjectVersions::installClonedProjectAsdfVersions(runner, callbacks, project, *german));
        // One failed version makes the whole result 1, although the others were installed.
        QCOMPARE(code, 1);
        QStringList ids;
        for (const auto& step : replaced)
            ids.append(step.id + "=" + step.label);
        // Sorted, so that the comparison does not depend on the order in which the files were
        // found. An entry reads asdf, tool and version joined by colons, then the label shown to
        // the user.
        ids.sort();
        QCOMPARE(ids,
                 (QStringList{"asdf:hugo:0.140.0=hugo 0.140.0", "asdf:java:21=java 21",
                              "asdf:nodejs:22.14.0=nodejs 22.14.0", "asdf:python:3.12.1=python 3.12.1"}));
        QVERIFY(messages.contains("Suche Tool-Versionen in .tool-versions..."));
        QVERIFY(messages.contains("Installiere nodejs 22.14.0"));
        QVERIFY(messages.contains("nodejs 22.14.0 installiert"));
        QVERIFY(messages.contains("hugo 0.140.0 ist bereits installiert"));
        QVERIFY(messages.contains("java 21 konnte nicht installiert werden"));
        QVERIFY(messages.contains("build of java 21 failed"));
        // python comes after the java version that fails and still ends as done, so one failure
        // does not stop the versions behind it.
        QCOMPARE(statuses.last(), qMakePair(QString("asdf:python:3.12.1"), InstallProgressStepStatus::done));
        QVERIFY(statuses.contains(qMakePair(QString("asdf:java:21"), InstallProgressStepStatus::failed)));
        QCOMPARE(statuses.first(), qMakePair(QString("asdf-tools"), InstallProgressStepStatus::running));
        // Known plug-ins come from their repository, others by name.
        QStringList adds;
        // Looks at the plug-ins that were added. nodejs has to come with its repository address,
        // and hugo must be absent because the fake listed it from the start.
        for (const auto& call : f.programs.calls("asdf"))
            if (call.arguments.value(1) == "add")
                adds.append(call.arguments.mid(2).join(' '));
        QVERIFY(adds.contains("nodejs https://github.com/asdf-vm/asdf-nodejs.git"));
        QVERIFY(!adds.join(' ').contains("hugo"));

        // Without asdf every version fails and the missing text shows once.
        ToolStepFixture g;
        // No asdf in this fixture, and a brew that fails when asked for it. The script then ends
        // with 127, and the versions found in the project are marked as failed.
        g.programs.add("brew", "exit 1");
        messages.clear();
        statuses.clear();
        const ShellScriptRunner bare{ProcessRunner(g.environment)};
        QCOMPARE(awaitTask(AsdfProjectVersions::installClonedProjectAsdfVersions(bare, callbacks, project,
                                                                                 *german)),
                 127);
        // Four versions fail for the same reason, but the explanation must not be repeated for
        // each of them.
        QCOMPARE(messages.count(
                     "asdf ist nicht installiert. Die Tool-Versionen konnten nicht eingerichtet werden."),
                 1);
        QCOMPARE(statuses.count(qMakePair(QString("asdf:nodejs:22.14.0"), InstallProgressStepStatus::failed)),
                 1);

        // A cancel while the script runs: its lines are dropped and no step changes after it.
        bool cancelled = false;
        // A copy with two callbacks replaced; the others still write into the same lists. The
        // cancel is set when the process is handed over, so it arrives after the script has
        // started and before its lines are handled.
        AsdfProjectVersions::Callbacks cancelling = callbacks;
        cancelling.isCancelled = [&cancelled] { return cancelled; };
        cancelling.onProcess = [&cancelled](RunningProcess&) { cancelled = true; };
        messages.clear();
        statuses.clear();
        // 130 is the shell's usual code for a run that was interrupted, 128 plus signal number 2.
        QCOMPARE(awaitTask(AsdfProjectVersions::installClonedProjectAsdfVersions(runner, cancelling, project,
                                                                                 *german)),
                 130);
        // The one status left is the running placeholder that was set before the script started.
        QCOMPARE(statuses.size(), 1);
        QCOMPARE(messages, QStringList{"Suche Tool-Versionen in .tool-versions..."});

        // Nothing pinned: skipped, no process.
        messages.clear();
        statuses.clear();
        // The folder was never created, which counts as having no version files and is not an
        // error. The fixture without asdf is used on purpose: had the script been started, the
        // result would be 127 as above and not 0.
        QCOMPARE(awaitTask(AsdfProjectVersions::installClonedProjectAsdfVersions(
                     bare, callbacks, f.homePath("empty"), *german)),
                 0);
        QCOMPARE(statuses.last(), qMakePair(QString("asdf-tools"), InstallProgressStepStatus::skipped));
        QCOMPARE(messages.last(), QString("Keine .tool-versions im Projekt gefunden."));
    }
};

// Starts the tests with a core application and no graphical one, so they run without a display.
// The include of the .moc file below belongs to this: the class with Q_OBJECT is defined in a
// source file, so its generated code has to be pulled in here.
QTEST_GUILESS_MAIN(ToolStepsTest)
#include "test_tool_steps.moc"
