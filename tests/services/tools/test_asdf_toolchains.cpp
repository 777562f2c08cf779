#include "services/tools/android_sdk_inspector.h"
#include "services/tools/asdf_inspector.h"
#include "services/tools/asdf_shell_config.h"
#include "services/tools/asdf_tool_versions.h"
#include "services/tools/managed_tool_versions.h"
#include "services/tools/tool_check_runner.h"
#include "services/tools/tool_checks.h"
#include "services/tools/xcode_inspector.h"
#include "services/workspace/developer_workspace_service.h"
#include "support/async_test.h"
#include "support/test_files.h"
#include "support/workspace_fixture.h"
#include "tool_fixture.h"

#include <QtTest>

namespace {
// The tool fixture with the asdf, Xcode and Android checks on top; `rebuild` after changing
// the environment, since the lookup keeps its own copy.
struct ToolchainFixture : ToolFixture {
    std::unique_ptr<AsdfInspector> asdf;
    std::unique_ptr<XcodeInspector> xcode;
    std::unique_ptr<AndroidSdkInspector> android;
    std::unique_ptr<ManagedToolVersions> managed;

    explicit ToolchainFixture(HostPlatform platform = HostPlatform::linux) : ToolFixture(platform) {
        rebuild();
    }

    void setEnv(const QString& name, const QString& value) {
        host.environment.insert(name, value);
        rebuild();
    }

    void rebuild() {
        runner = std::make_unique<ProcessRunner>(host.environment);
        resolver =
            std::make_unique<ExecutableResolver>(*runner, home.paths(), host, std::chrono::seconds(10));
        commands = std::make_unique<CommandRunner>(*runner, *resolver, std::chrono::seconds(10));
        asdf = std::make_unique<AsdfInspector>(*resolver, *commands);
        xcode = std::make_unique<XcodeInspector>(*resolver, *commands);
        android = std::make_unique<AndroidSdkInspector>(*resolver, *commands);
        managed = std::make_unique<ManagedToolVersions>(*commands, *asdf);
    }

    QString homePath(const QString& relative) const { return home.home() + QLatin1Char('/') + relative; }
    void makeHomeFolder(const QString& relative) const { QDir().mkpath(homePath(relative)); }
    void touchHome(const QString& relative) const { home.writeFile(relative, "#!/bin/sh\n"); }
};

QStringList callArguments(const FakePrograms& programs, const QString& name) {
    QStringList all;
    for (const auto& call : programs.calls(name))
        all.append(call.arguments.join(QLatin1Char(' ')));
    return all;
}

const QString kNodeHint = QStringLiteral("Wird für Backend-Services, Build-Tools und KI-CLIs benötigt");
} // namespace

class AsdfToolchainsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Shell configuration ---------------------------------------------------------------------

    void shellKindFollowsTheLoginShell_data() {
        QTest::addColumn<QString>("shell");
        QTest::addColumn<bool>("absent");
        QTest::addColumn<QString>("kind");
        // clang-format off
        QTest::newRow("zsh") << "/bin/zsh" << false << "AsdfManagedShell.zsh";
        QTest::newRow("zsh with a version") << "/usr/local/bin/zsh-5.9" << false << "AsdfManagedShell.zsh";
        QTest::newRow("name only containing zsh")
            << "/usr/bin/zsh-wrapper" << false << "AsdfManagedShell.posix";
        QTest::newRow("fish") << "/usr/local/bin/fish" << false << "AsdfManagedShell.fish";
        QTest::newRow("pwsh.exe, backslashes")
            << "C:\\Program Files\\PowerShell\\7\\PWSH.EXE" << false << "AsdfManagedShell.powershell";
        QTest::newRow("bash") << "/opt/homebrew/bin/bash" << false << "AsdfManagedShell.bash";
        QTest::newRow("sh") << "/bin/sh" << false << "AsdfManagedShell.posix";
        QTest::newRow("empty") << "  " << false << "AsdfManagedShell.bash";
        QTest::newRow("absent") << "" << true << "AsdfManagedShell.bash";
        // clang-format on
    }
    void shellKindFollowsTheLoginShell() {
        QFETCH(QString, shell);
        QFETCH(bool, absent);
        QFETCH(QString, kind);
        const auto path = absent ? std::nullopt : std::optional<QString>(shell);
        QCOMPARE(textForm(detectAsdfManagedShell(path)), kind);
    }

    void startUpFilesAndTheShimsTest() {
        QCOMPARE(asdfShellRcAbsolutePaths("/Users/a/", AsdfManagedShell::zsh),
                 QStringList{"/Users/a/.zshrc"});
        QCOMPARE(asdfShellRcAbsolutePaths("/Users/a", AsdfManagedShell::bash),
                 (QStringList{"/Users/a/.bash_profile", "/Users/a/.bashrc"}));
        QCOMPARE(asdfShellRcAbsolutePaths("/h", AsdfManagedShell::fish),
                 QStringList{"/h/.config/fish/config.fish"});
        QCOMPARE(asdfShellRcAbsolutePaths("/h", AsdfManagedShell::posix), QStringList{"/h/.profile"});
        QVERIFY(asdfShimsPathIsConfigured("export PATH=\"$HOME/.asdf/shims:$PATH\""));
        QVERIFY(asdfShimsPathIsConfigured("# set -gx PATH $ASDF_DATA_DIR/shims $PATH"));
        QVERIFY(asdfShimsPathIsConfigured("# asdf shims (Corvana)\n"));
        QVERIFY(!asdfShimsPathIsConfigured(". /opt/homebrew/opt/asdf/libexec/asdf.sh # asdf"));
    }

    // .tool-versions and markers ----------------------------------------------------------------

    void toolVersionsGrammar_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("pins");
        // clang-format off
        QTest::newRow("one pin, inline comment") << "nodejs 22.14.0 # LTS" << QStringList{"nodejs=22.14.0"};
        QTest::newRow("comment and empty lines") << "# tools\n\n   \n#nodejs 1.0" << QStringList{};
        QTest::newRow("plug-in without version") << "ruby\nruby   " << QStringList{};
        QTest::newRow("unsafe word ends the line")
            << "java temurin-17.0.13+11 x;rm 21.0.1" << QStringList{"java=temurin-17.0.13+11"};
        QTest::newRow("two versions, tabs, CRLF")
            << "python\t3.12.1  3.11.7\r\nhugo extended_0.140.0\r\n"
            << QStringList{"python=3.12.1", "python=3.11.7", "hugo=extended_0.140.0"};
        QTest::newRow("unsafe plug-in") << "no$de 1.0\n../x 1.0\nnode-js 1" << QStringList{"node-js=1"};
        QTest::newRow("hash word stops") << "golang 1.22.0 #1.21" << QStringList{"golang=1.22.0"};
        QTest::newRow("the documented example")
            << "nodejs 20.11.1 # pinned\n# comment\n\nruby\njava 21.0.2 21;touch\n"
            << QStringList{"nodejs=20.11.1", "java=21.0.2"};
        // clang-format on
    }
    void toolVersionsGrammar() {
        QFETCH(QString, text);
        QFETCH(QStringList, pins);
        QStringList parsed;
        for (const auto& pin : parseAsdfToolVersionsFile(text))
            parsed.append(pin.plugin + QLatin1Char('=') + pin.version);
        QCOMPARE(parsed, pins);
    }

    void dedupeKeepsTheFirstInOrder() {
        const QList<AsdfToolVersion> pins{
            {"nodejs", "20"}, {"java", "21"}, {"nodejs", "20"}, {"nodejs", "22"}};
        QCOMPARE(dedupeAsdfToolVersions(pins),
                 (QList<AsdfToolVersion>{{"nodejs", "20"}, {"java", "21"}, {"nodejs", "22"}}));
    }

    void installMarkers_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("parsed");
        // clang-format off
        QTest::newRow("start") << "ASDF_TOOL_START|nodejs|22.14.0"
                               << "AsdfInstallMarkerKind.start nodejs 22.14.0";
        QTest::newRow("done, fourth field") << "ASDF_TOOL_DONE|java|21|extra"
                                            << "AsdfInstallMarkerKind.done java 21";
        QTest::newRow("already") << "ASDF_TOOL_ALREADY|ruby|3.3.0"
                                 << "AsdfInstallMarkerKind.already ruby 3.3.0";
        QTest::newRow("fail") << "ASDF_TOOL_FAIL|php|8.3" << "AsdfInstallMarkerKind.fail php 8.3";
        QTest::newRow("missing with fields") << "ASDF_TOOL_MISSING|x|y" << "AsdfInstallMarkerKind.missing";
        QTest::newRow("plug-in only") << "ASDF_TOOL_DONE|nodejs" << "none";
        QTest::newRow("space in name") << "ASDF_TOOL_DONE|node js|1.0" << "none";
        QTest::newRow("unknown kind") << "ASDF_TOOL_SKIP|nodejs|1" << "none";
        QTest::newRow("not a marker") << "Downloading node 22..." << "none";
        // clang-format on
    }
    void installMarkers() {
        QFETCH(QString, line);
        QFETCH(QString, parsed);
        const auto marker = parseAsdfInstallMarker(line);
        QString text = QStringLiteral("none");
        if (marker) {
            QStringList parts{textForm(marker->kind)};
            if (marker->plugin)
                parts << *marker->plugin << marker->version.value_or("?");
            text = parts.join(' ');
        }
        QCOMPARE(text, parsed);
    }

    // Version managers ----------------------------------------------------------------------------

    void versionManagerListings_data() {
        QTest::addColumn<QString>("manager");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QStringList>("versions");
        // clang-format off
        QTest::newRow("fvm") << "fvm"
                             << "Cache directory: /x/fvm\n● 3.24.5\n  stable\n  3.19.0 \n"
                             << QStringList{"3.24.5", "3.19.0"};
        QTest::newRow("hvm") << "hvm"
                             << "Default version: v0.140.0\n\nCached versions of the Hugo executable:\n\n"
                                "  v0.140.0\n  v0.139.4\n\n  v0.1.0\n"
                             << QStringList{"v0.140.0", "v0.139.4"};
        QTest::newRow("hvm, cache line ends")
            << "hvm"
            << "Cached versions of the Hugo executable:\nv0.1.0\nCache directory: x\nv0.2.0"
            << QStringList{"v0.1.0"};
        QTest::newRow("hvm without header") << "hvm" << "v0.140.0\nv0.139.0" << QStringList{};
        QTest::newRow("pvm") << "pvm"
                             << "  * 8.3.12 (x64)\n    8.2\n none here" << QStringList{"8.3.12", "8.2"};
        QTest::newRow("nvm") << "nvm"
                             << "  * 20.11.1 (Currently using 64-bit executable)\n    18.19.0\n"
                                "This is prose 1.2\n"
                             << QStringList{"20.11.1", "18.19.0"};
        // clang-format on
    }
    void versionManagerListings() {
        QFETCH(QString, manager);
        QFETCH(QString, output);
        QFETCH(QStringList, versions);
        QStringList parsed;
        if (manager == "fvm")
            parsed = parseFvmInstalledVersions(output);
        else if (manager == "hvm")
            parsed = parseHvmInstalledVersions(output);
        else if (manager == "pvm")
            parsed = parsePvmInstalledVersions(output);
        else
            parsed = parseNvmInstalledVersions(output);
        QCOMPARE(parsed, versions);
    }

    void normalizeNvmVersion_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("version");
        // clang-format off
        QTest::newRow("v and second line") << "v20.11.1\nsomething" << "20.11.1";
        QTest::newRow("unknown") << "UnKnown" << "";
        QTest::newRow("no current version") << "No current version set 1.2" << "";
        QTest::newRow("word then two parts") << "node 18.19" << "18.19";
        QTest::newRow("empty") << "  \n" << "";
        // clang-format on
    }
    void normalizeNvmVersion() {
        QFETCH(QString, text);
        QFETCH(QString, version);
        QCOMPARE(::normalizeNvmVersion(text).value_or(QString()), version);
    }

    void managedVersionsPickTheirManager() {
        ToolchainFixture f;
        f.programs.answer("fvm", "3.24.5\n3.22.0");
        f.programs.add("asdf", "printf '  20.1.0\\n *22.14.0\\n'");
        DeveloperToolStatus bare;
        QCOMPARE(awaitTask(f.managed->loadManagedToolVersions(bare)), QStringList{});
        QVERIFY(f.programs.calls("asdf").isEmpty());

        DeveloperToolStatus fvm;
        fvm.metadata = {{"manager", "fvm"}, {"pluginName", "flutter"}};
        QCOMPARE(awaitTask(f.managed->loadManagedToolVersions(fvm)), (QStringList{"3.24.5", "3.22.0"}));
        QVERIFY(f.programs.calls("asdf").isEmpty());

        DeveloperToolStatus node;
        node.metadata = {{"pluginName", "nodejs"}};
        QCOMPARE(awaitTask(f.managed->loadManagedToolVersions(node)), (QStringList{"20.1.0", "22.14.0"}));
        QCOMPARE(callArguments(f.programs, "asdf"), QStringList{"list nodejs"});
    }

    // asdf checks ---------------------------------------------------------------------------------

    void withoutAsdfNothingRuns() {
        ToolchainFixture f;
        const auto status = awaitTask(f.asdf->inspectAsdf());
        QCOMPARE(status.versionLabel, QString("Nicht gefunden"));
        QVERIFY(!status.installed);
        QCOMPARE(status.installLabel, QString("asdf installieren"));
        const auto lookup = awaitTask(f.asdf->lookupPlugins());
        QVERIFY(!lookup.asdfFound);
        const auto plugin =
            awaitTask(f.asdf->inspectAsdfPlugin(false, kNodeHint, {}, "Node.js Plugin", "nodejs"));
        QCOMPARE(plugin.versionLabel, QString("asdf fehlt"));
        QVERIFY(!plugin.installEnabled);
        QCOMPARE(plugin.infoText,
                 std::optional<QString>("Installiere zuerst asdf. Danach kann das Node.js Plugin-Plugin "
                                        "eingerichtet werden."));
        QCOMPARE(plugin.metadata, (QMap<QString, QString>{{"pluginName", "nodejs"}, {"manager", "asdf"}}));
        QCOMPARE(plugin.executable, QString("asdf-plugin-nodejs"));
    }

    void asdfShimsDecideTheStatus_data() {
        QTest::addColumn<QString>("shell");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("accountShell"); // the passwd entry's
        // clang-format off
        QTest::newRow("zsh configured") << "/bin/zsh" << ".zshrc" << "asdf v0.16.7" << "";
        QTest::newRow("zsh, only bashrc") << "/bin/zsh" << ".bashrc" << "Shell-PATH fehlt" << "";
        QTest::newRow("no SHELL, bashrc") << "" << ".bashrc" << "asdf v0.16.7" << "";
        // The PATH step writes where the account's shell reads when SHELL is empty.
        QTest::newRow("empty SHELL, account's zsh") << "<empty>"
                                                    << ".zshrc"
                                                    << "asdf v0.16.7"
                                                    << "/usr/bin/zsh";
        QTest::newRow("empty SHELL, account's zsh, only bashrc") << "<empty>"
                                                                 << ".bashrc"
                                                                 << "Shell-PATH fehlt"
                                                                 << "/usr/bin/zsh";
        QTest::newRow("fish config") << "/usr/bin/fish" << ".config/fish/config.fish" << "asdf v0.16.7" << "";
        // clang-format on
    }
    void asdfShimsDecideTheStatus() {
        QFETCH(QString, shell);
        QFETCH(QString, file);
        QFETCH(QString, label);
        QFETCH(QString, accountShell);
        ToolchainFixture f;
        f.host.accountShell = accountShell;
        f.rebuild();
        if (!shell.isEmpty())
            f.setEnv("SHELL", shell == QLatin1String("<empty>") ? QString() : shell);
        f.programs.answer("asdf", "asdf v0.16.7\nrevision abc");
        f.home.writeFile(file, "export PATH=\"${ASDF_DATA_DIR:-$HOME/.asdf}/shims:$PATH\"\n");
        const auto status = awaitTask(f.asdf->inspectAsdf());
        QVERIFY(status.installed);
        QCOMPARE(status.versionLabel, label);
        const bool missing = label == QLatin1String("Shell-PATH fehlt");
        QCOMPARE(status.needsAttention, missing);
        QCOMPARE(status.installLabel, missing ? QString("Konfigurieren") : QString("asdf installieren"));
        QCOMPARE(status.executablePath, std::optional<QString>(f.programs.binDir() + "/asdf"));
    }

    void pluginStatusCountsVersions() {
        ToolchainFixture f;
        f.programs.add("asdf", "case \"$2\" in\n"
                               "  nodejs) printf '  20.11.1\\n *22.14.0\\n' ;;\n"
                               "  java) printf 'temurin-21\\n' ;;\n"
                               "  *) exit 0 ;;\n"
                               "esac");
        const QSet<QString> installed{"nodejs", "java", "ruby"};
        const auto node =
            awaitTask(f.asdf->inspectAsdfPlugin(true, kNodeHint, installed, "Node.js Plugin", "nodejs"));
        QCOMPARE(node.versionLabel, QString("2 Versionen installiert"));
        QVERIFY(node.installed);
        const auto java = awaitTask(f.asdf->inspectAsdfPlugin(true, "j", installed, "Java Plugin", "java"));
        QCOMPARE(java.versionLabel, QString("1 Version installiert"));
        const auto ruby = awaitTask(f.asdf->inspectAsdfPlugin(true, "r", installed, "Ruby Plugin", "ruby"));
        QCOMPARE(ruby.versionLabel, QString("Plugin installiert"));
        const int before = f.programs.calls("asdf").size();
        const auto php = awaitTask(f.asdf->inspectAsdfPlugin(true, "p", installed, "PHP Plugin", "php"));
        QCOMPARE(php.versionLabel, QString("Plugin fehlt"));
        QVERIFY(php.installEnabled && !php.installed);
        QCOMPARE(f.programs.calls("asdf").size(), before);
    }

    void pluginNamesFallBackToTheDataFolder() {
        ToolchainFixture f;
        f.programs.answer("asdf", "", 1);
        f.makeHomeFolder(".asdf/plugins/nodejs");
        f.makeHomeFolder(".asdf/plugins/java");
        QFile::link(f.homePath(".asdf/plugins/java"), f.homePath(".asdf/plugins/ruby"));
        f.touchHome(".asdf/plugins/README");
        QCOMPARE(awaitTask(f.asdf->loadInstalledAsdfPluginNames()),
                 (QSet<QString>{"nodejs", "java", "ruby"}));

        // A configured data folder is where asdf keeps them.
        QDir().mkpath(f.home.tempDir() + "/asdf-data/plugins/flutter");
        f.setEnv("ASDF_DATA_DIR", f.home.tempDir() + "/asdf-data");
        QCOMPARE(f.asdf->loadInstalledAsdfPluginNamesFromDisk(), QSet<QString>{"flutter"});
    }

    void pluginListLinesGiveNames() {
        QCOMPARE(AsdfInspector::parseAsdfPluginNames(
                     std::optional<QString>("nodejs  https://x/asdf-nodejs.git\n\n java\n")),
                 (QSet<QString>{"nodejs", "java"}));
        QCOMPARE(AsdfInspector::parseAsdfPluginNames(std::nullopt), QSet<QString>{});
    }

    void directRunGetsThePreparedEnvironment() {
        ToolchainFixture f;
        f.programs.answer("asdf", "");
        QCOMPARE(awaitTask(f.asdf->runAsdfCommand({"current"})), std::optional<QString>(QString()));
        const auto calls = f.programs.calls("asdf");
        QCOMPARE(calls.size(), 1); // an empty answer is an answer: no bash fallback
        const QString home = f.home.home();
        QCOMPARE(calls[0].environment.value("ASDF_DATA_DIR"), home + "/.asdf");
        const QStringList path = calls[0].environment.value("PATH").split(':');
        QCOMPARE(path.mid(0, 3),
                 (QStringList{home + "/.asdf/shims", home + "/.asdf/bin", f.programs.binDir()}));
        QCOMPARE(path[3], f.system("/opt/homebrew/opt/asdf/libexec/bin"));
        QCOMPARE(path.last(), f.programs.binDir());
    }

    void bashFallbackQuotesEveryArgumentAndInstallsNothing() {
        ToolchainFixture f;
        // The first (direct) run fails, the second (through bash) answers.
        f.programs.add("asdf", "read -r n < \"$HOME/asdf-runs\" 2>/dev/null || n=0\n"
                               "echo $((n + 1)) > \"$HOME/asdf-runs\"\n"
                               "[ \"$n\" -ge 1 ] || exit 3\n"
                               "printf '%s\\n' \"$@\"");
        f.programs.add("brew", "exit 0");
        const QString tricky = QStringLiteral("x';touch \"$HOME/pwned\";'");
        const auto output = awaitTask(f.asdf->runAsdfCommand({"list", tricky}));
        QCOMPARE(output, std::optional<QString>("list\n" + tricky));
        QVERIFY(!QFile::exists(f.homePath("pwned")));
        for (const auto& call : f.programs.calls("brew"))
            QVERIFY2(!call.arguments.contains("install"), "a look-up must never install asdf");
    }

    // Xcode -----------------------------------------------------------------------------------------

    void onMacOsTheCommandLineToolsAreWhatXcodeSelectNames() {
        ToolchainFixture f(HostPlatform::macos);
        f.programs.answer("xcode-select", "/Library/Developer/CommandLineTools");
        f.programs.answer("xcodebuild", "xcode-select: error: tool 'xcodebuild' requires Xcode", 1);
        const auto clt = awaitTask(f.xcode->inspectXcodeCommandLineTools());
        QVERIFY(clt.installed);
        QCOMPARE(clt.versionLabel, QString("Installiert"));
        QCOMPARE(clt.executablePath, std::optional<QString>("/Library/Developer/CommandLineTools"));
        QVERIFY(clt.required);
        const auto xcode = awaitTask(f.xcode->inspectXcode());
        QVERIFY(!xcode.installed);
        QCOMPARE(xcode.versionLabel, QString("Nicht installiert"));
    }

    void xcodeSelectedOutsideApplicationsCounts() {
        ToolchainFixture f(HostPlatform::macos);
        f.programs.answer("xcode-select", "/Users/a/Downloads/Xcode.app/Contents/Developer");
        f.programs.add("xcodebuild", "[ \"$DEVELOPER_DIR\" = \"" +
                                         f.system(XcodeInspector::kDeveloperFolder) +
                                         "\" ] || exit 1\nprintf 'Xcode 26.5\\nBuild version 17A1\\n'");
        f.programs.answer("xcodes", "1.6.0");
        auto xcode = awaitTask(f.xcode->inspectXcode());
        QVERIFY(xcode.installed);
        QCOMPARE(xcode.versionLabel, QString("Xcode 26.5"));
        QCOMPARE(xcode.executablePath, std::optional<QString>(f.programs.binDir() + "/xcodes"));

        f.programs.answer("xcodebuild", "", 1);
        xcode = awaitTask(f.xcode->inspectXcode());
        QCOMPARE(xcode.versionLabel, QString("Installiert"));
        QVERIFY(xcode.installed);
    }

    void elsewhereNoApplePrograms() {
        ToolchainFixture f(HostPlatform::linux);
        f.programs.answer("xcode-select", "/Applications/Xcode.app/Contents/Developer");
        f.makeSystemFolder(XcodeInspector::kDeveloperFolder);
        QVERIFY(!awaitTask(f.xcode->inspectXcode()).installed);
        QCOMPARE(awaitTask(f.xcode->inspectXcodeCommandLineTools()).versionLabel,
                 QString("Nicht installiert"));
        f.programs.answer("cc", "cc (Debian 12.2.0-14) 12.2.0\nCopyright");
        const auto clt = awaitTask(f.xcode->inspectXcodeCommandLineTools());
        QVERIFY(clt.installed);
        QCOMPARE(clt.versionLabel, QString("cc (Debian 12.2.0-14) 12.2.0"));
        QCOMPARE(clt.executablePath, std::optional<QString>(f.programs.binDir()));
        QVERIFY(f.programs.calls("xcode-select").isEmpty());
    }

    // Android SDK -----------------------------------------------------------------------------------

    void androidSdkFolderAndCompleteness_data() {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("androidHome");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("adb");
        // clang-format off
        QTest::newRow("nothing") << QStringList{} << "" << "Nicht installiert" << "";
        QTest::newRow("only adb") << QStringList{"Library/Android/sdk/platform-tools/adb"} << ""
                                  << "SDK unvollständig"
                                  << "Library/Android/sdk";
        QTest::newRow("adb and a platform")
            << QStringList{"Android/Sdk/platform-tools/adb", "Android/Sdk/platforms/android-35/"} << ""
            << "Android Debug Bridge version 1.0.41"
            << "Android/Sdk";
        QTest::newRow("sdkmanager in a versioned folder")
            << QStringList{"Android/Sdk/platform-tools/adb", "Android/Sdk/cmdline-tools/12.0/bin/sdkmanager"}
            << ""
            << "Android Debug Bridge version 1.0.41"
            << "Android/Sdk";
        QTest::newRow("ANDROID_HOME without adb loses to the default")
            << QStringList{"custom-sdk/cmdline-tools/latest/bin/sdkmanager",
                           "Library/Android/sdk/platform-tools/adb",
                           "Library/Android/sdk/tools/bin/sdkmanager"}
            << "custom-sdk"
            << "Android Debug Bridge version 1.0.41"
            << "Library/Android/sdk";
        QTest::newRow("only sdkmanager")
            << QStringList{"custom-sdk/cmdline-tools/latest/bin/sdkmanager"} << "custom-sdk"
            << "SDK unvollständig"
            << "";
        // clang-format on
    }
    void androidSdkFolderAndCompleteness() {
        QFETCH(QStringList, files);
        QFETCH(QString, androidHome);
        QFETCH(QString, label);
        QFETCH(QString, adb);
        ToolchainFixture f;
        if (!androidHome.isEmpty())
            f.setEnv("ANDROID_HOME", f.homePath(androidHome));
        for (const auto& file : files) {
            if (file.endsWith('/'))
                f.makeHomeFolder(file);
            else if (file.endsWith("/adb"))
                f.addHomeProgram(file, "echo 'Android Debug Bridge version 1.0.41'; echo 'Version 35.0.2'");
            else
                f.touchHome(file);
        }
        const auto status = awaitTask(f.android->inspectAndroidSdk());
        QCOMPARE(status.versionLabel, label);
        QCOMPARE(status.installed, label.startsWith("Android Debug Bridge"));
        const auto expectedAdb =
            adb.isEmpty() ? std::nullopt : std::optional<QString>(f.homePath(adb) + "/platform-tools/adb");
        QCOMPARE(status.executablePath, expectedAdb);
    }

    void catalogueRowsUseTheirOwnChecksAndShareOneLookup() {
        ToolchainFixture f;
        f.setEnv("SHELL", "/bin/zsh");
        f.home.writeFile(".zshrc", "# asdf shims (Corvana)\n");
        f.programs.add("asdf", "case \"$1 $2\" in\n"
                               "  '--version ') echo 'v0.16.7' ;;\n"
                               "  'plugin list') printf 'nodejs\\njava  https://x/asdf-java.git\\n' ;;\n"
                               "  'list nodejs') printf '  22.14.0\\n' ;;\n"
                               "esac");
        f.addHomeProgram("Android/Sdk/platform-tools/adb", "echo 'Android Debug Bridge version 1.0.41'");
        f.makeHomeFolder("Android/Sdk/platforms/android-36");
        DeveloperWorkspaceService service(workspaceTestDependencies(f.home.paths(), f.host));
        const auto statuses =
            awaitTask(ToolCheckRunner::inspectTools(service.toolChecks().entries(std::nullopt), {}));
        QMap<QString, QString> labels;
        for (const auto& status : statuses)
            labels.insert(status.executable, status.versionLabel);
        QCOMPARE(labels["asdf"], QString("v0.16.7"));
        QCOMPARE(labels["asdf-plugin-nodejs"], QString("1 Version installiert"));
        QCOMPARE(labels["asdf-plugin-java"], QString("Plugin installiert"));
        QCOMPARE(labels["asdf-plugin-ruby"], QString("Plugin fehlt"));
        QCOMPARE(labels["android-sdk"], QString("Android Debug Bridge version 1.0.41"));
        QCOMPARE(labels["xcode"], QString("Nicht installiert"));
        QCOMPARE(callArguments(f.programs, "asdf").count("plugin list"), 1);

        DeveloperToolStatus node;
        node.metadata = {{"manager", "asdf"}, {"pluginName", "nodejs"}};
        QCOMPARE(awaitTask(service.loadManagedToolVersions(node)), QStringList{"22.14.0"});
    }

    void androidCandidatesAreAbsoluteAndUnique() {
        ToolchainFixture f;
        f.setEnv("ANDROID_HOME", " " + f.homePath("Android/Sdk") + " ");
        f.setEnv("ANDROID_SDK_ROOT", "   ");
        QCOMPARE(f.android->androidSdkHomeCandidates(),
                 (QStringList{f.homePath("Android/Sdk"), f.homePath("Library/Android/sdk")}));
    }
};

QTEST_GUILESS_MAIN(AsdfToolchainsTest)
#include "test_asdf_toolchains.moc"
