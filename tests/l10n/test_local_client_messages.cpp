/*
 * Tests the functions that turn the state of developer tools, token lifetimes, roles and shell
 * actions into texts from the catalogue. A DeveloperToolStatus arrives with German texts from the
 * checks, and the functions recognise these, together with the executable and the metadata flags,
 * to pick the matching catalogue text. Version and info texts they do not recognise come back
 * unchanged, while an unknown action label becomes "Install". The rows build their statuses with
 * tool() and are held against the shared English catalogue, and in several tests the German one
 * too. Where a row takes its expected text from the catalogue itself, it checks which text is
 * chosen and not how it is worded.
 */
#include "l10n/local_client_messages.h"

#include <QTest>

using namespace LocalClientMessages;
using namespace std::chrono;

namespace {

using Metadata = QMap<QString, QString>;

// Builds a status from the fields a row cares about; the defaults describe a tool that is not
// installed and has no label, version or metadata. The info text is optional because having none
// is a case of its own: the hint is shown instead.
DeveloperToolStatus tool(const QString& executable, const QString& installLabel = {}, bool installed = false,
                         const QString& versionLabel = {}, const Metadata& metadata = {},
                         std::optional<QString> infoText = std::nullopt) {
    DeveloperToolStatus status;
    // The name differs from the executable on purpose, so an expected text shows which of the two
    // was filled in: "Tool nodejs" is the name, "nodejs" the executable or plugin.
    status.name = QStringLiteral("Tool ") + executable;
    status.executable = executable;
    status.installLabel = installLabel;
    status.installed = installed;
    status.versionLabel = versionLabel;
    // The same for every status. When it turns up as a result, no catalogue hint matched and the
    // status's own description was used.
    status.installHint = QStringLiteral("Eigene Beschreibung");
    status.infoText = std::move(infoText);
    status.metadata = metadata;
    return status;
}

// Created during static initialisation, before main() and before there is an application object.
// Both are used by the _data slots as well as the tests, and being const they cannot be swapped
// for another catalogue between tests.
const std::unique_ptr<AppLocalizations> en = lookupAppLocalizations(QLocale(QStringLiteral("en")));
const std::unique_ptr<AppLocalizations> de = lookupAppLocalizations(QLocale(QStringLiteral("de")));

} // namespace

// Lets QTest carry the struct in a data column. It has to stand outside any namespace and ahead of
// the first addColumn<DeveloperToolStatus>().
Q_DECLARE_METATYPE(DeveloperToolStatus)

class LocalClientMessagesTest : public QObject {
    Q_OBJECT

private slots:
    // The expected column is the English label. isStart is a column of its own because that answer
    // must not depend on the language, as the test checks with both catalogues.
    void installLabel_data() {
        QTest::addColumn<DeveloperToolStatus>("status");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("isStart");
        // clang-format off
        QTest::newRow("git installed") << tool("git", "Installieren", true) << "Configure" << false;
        QTest::newRow("git missing") << tool("git", "Konfigurieren", false) << "Install" << false;
        QTest::newRow("docker start") << tool("docker", "Docker Desktop starten") << "Start" << true;
        // For docker the word "starten" is matched with its case, so a capital S gives "Install".
        // The other tools are compared in lower case, see "Dienst Starten" below.
        QTest::newRow("docker capital Starten")
            << tool("docker", "Docker Desktop Starten") << "Install" << false;
        QTest::newRow("extension update")
            << tool("corvana-extension", "", true, "", {{"extension_update", "true"}}) << "Update" << false;
        // The flag has to be exactly "true". With "TRUE" the extension counts as installed without
        // an update, which gives "Reinstall".
        QTest::newRow("extension update flag not exactly true")
            << tool("corvana-extension", "", true, "", {{"extension_update", "TRUE"}}) << "Reinstall"
            << false;
        QTest::newRow("extension missing") << tool("corvana-extension", "", false) << "Install" << false;
        QTest::newRow("cv update") << tool("cv", "", true, "", {{"cv_update", "true"}}) << "Update" << false;
        // For cv the label is not read either: it says "Aktualisieren", but without the cv_update
        // flag the result is "Install".
        QTest::newRow("cv installed") << tool("cv", "Aktualisieren", true) << "Install" << false;
        // For the remaining tools the label decides. "starten" counts as the whole label or as a
        // word after a space, in any case, but not as the tail of another word: "Neustarten" gives
        // "Install".
        QTest::newRow("other Starten lower-cased") << tool("brew", "Dienst Starten") << "Start" << true;
        QTest::newRow("other starten alone") << tool("brew", "starten") << "Start" << true;
        QTest::newRow("other Neustarten") << tool("brew", "Neustarten") << "Install" << false;
        QTest::newRow("other aktualisieren") << tool("asdf", "Plugin aktualisieren") << "Update" << false;
        QTest::newRow("other neu konfigurieren") << tool("asdf", "Neu konfigurieren") << "Configure" << false;
        QTest::newRow("other Konfigurieren") << tool("asdf", "Konfigurieren") << "Configure" << false;
        // "konfigurieren" has to close the label. "Neu konfigurieren" passes, but with a word
        // after it the label is no longer recognised and falls back to "Install".
        QTest::newRow("other Konfigurieren lassen")
            << tool("asdf", "Konfigurieren lassen") << "Install" << false;
        QTest::newRow("other empty") << tool("idea", "") << "Install" << false;
        // clang-format on
    }
    void installLabel() {
        QFETCH(DeveloperToolStatus, status);
        QFETCH(QString, expected);
        QFETCH(bool, isStart);
        QCOMPARE(localizedToolInstallLabel(*en, status), expected);
        // Asked with both catalogues, because the answer has to come from the status and must be
        // the same when the label reads differently.
        QCOMPARE(toolIsStartAction(*en, status), isStart);
        QCOMPARE(toolIsStartAction(*de, status), isStart);
    }

    void versionLabel_data() {
        QTest::addColumn<DeveloperToolStatus>("status");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("german");
        // Both update flags are set too, and the row's label says "Installiert". "Not available"
        // is still expected, so platformUnavailable has to be looked at before anything else.
        const Metadata unavailable{
            {"platformUnavailable", "true"}, {"extension_update", "true"}, {"cv_update", "true"}};
        // clang-format off
        QTest::newRow("platform unavailable wins")
            << tool("claude-desktop", "", true, "Installiert", unavailable) << "Not available"
            << QString::fromUtf8("Nicht verfügbar");
        QTest::newRow("extension update") << tool("corvana-extension", "", true, "Installiert",
                                                  {{"extension_update", "true"},
                                                   {"extension_local_version", "1.0.0"},
                                                   {"extension_remote_version", "1.2.0"}})
                                          << QString::fromUtf8("Update available (1.0.0 → 1.2.0)")
                                          << QString::fromUtf8("Update verfügbar (1.0.0 → 1.2.0)");
        // Versions missing from the metadata are filled in as empty texts. The update is still
        // announced, with only the template's spaces left around the arrow.
        QTest::newRow("extension update without versions")
            << tool("corvana-extension", "", true, "", {{"extension_update", "true"}})
            << QString::fromUtf8("Update available ( → )") << QString::fromUtf8("Update verfügbar ( → )");
        // The flag alone decides, even though this status is marked as not installed, and the
        // versions come from the metadata and not from the version label.
        QTest::newRow("cv update") << tool("cv", "", false, "0.9.0",
                                           {{"cv_update", "true"},
                                            {"cv_local_version", "0.9.0"},
                                            {"cv_remote_version", "1.0.0"}})
                                   << QString::fromUtf8("Update available (0.9.0 → 1.0.0)")
                                   << QString::fromUtf8("Update verfügbar (0.9.0 → 1.0.0)");
        // Labels that are recognised only as a whole. The German catalogue has to give back
        // exactly the input, so a change to the German wording of one of these texts must be made
        // in the label and the catalogue together.
        const QList<std::pair<const char*, const char*>> exact{
            {"Nicht installiert", "Not installed"},
            {"asdf fehlt", "Requires asdf"},
            {"Shell-PATH fehlt", "Shell PATH missing"},
            {"Homebrew fehlt", "Requires Homebrew"},
            {"Git Bash fehlt", "Git Bash missing"},
            {"Name und E-Mail fehlen", "Name and email missing"},
            {"Plugin installiert", "Plugin installed"},
            {"Plugin fehlt", "Plugin missing"},
            {"Nicht gefunden", "Not found"},
            {"SDK unvollständig", "SDK incomplete"},
            {"Docker Desktop nicht gestartet", "Docker Desktop not running"},
            {"Nur Docker-CLI installiert", "Docker CLI only"},
            {"In allen Editoren installiert", "Installed in all editors"},
            {"Keine Editoren gefunden", "No editors found"},
            {"Versionen verwalten", "Manage versions"},
            {"Version installiert, nicht aktiv", "Version installed, not active"},
            {"1 Version installiert", "1 version installed"},
            {"Installiert", "Installed"},
        };
        // The German catalogue speaks the same words the checks write.
        for (const auto& [german, english] : exact)
            QTest::newRow(german) << tool("x", "", false, QString::fromUtf8(german)) << english
                                  << QString::fromUtf8(german);
        // The number is read from the label and goes through the plural rule again, so the faulty
        // plural "1 Versionen" comes out as a proper singular in both languages.
        QTest::newRow("1 Versionen") << tool("asdf", "", true, "1 Versionen installiert")
                                     << "1 version installed"
                                     << "1 Version installiert";
        QTest::newRow("12 Versionen")
            << tool("asdf", "", true, "12 Versionen installiert") << "12 versions installed"
            << "12 Versionen installiert";
        QTest::newRow("0 Versionen") << tool("asdf", "", true, "0 Versionen installiert")
                                     << "0 versions installed"
                                     << "0 Versionen installiert";
        // The number does not fit into 64 bits. The label is then passed on as it came, and not
        // with a cut-off or zero count.
        QTest::newRow("count too long")
            << tool("asdf", "", true, "99999999999999999999999 Versionen installiert")
            << "99999999999999999999999 Versionen installiert"
            << "99999999999999999999999 Versionen installiert";
        QTest::newRow("no count") << tool("asdf", "", true, "Versionen installiert")
                                  << "Versionen installiert"
                                  << "Versionen installiert";
        // Only the words in front are translated; " (1/3)" is carried over as it stands. The next
        // row shows that the capital T is needed for a match.
        QTest::newRow("partial") << tool("corvana-extension", "", true, "Teilweise installiert (1/3)")
                                 << "Partially installed (1/3)"
                                 << "Teilweise installiert (1/3)";
        QTest::newRow("partial lower case")
            << tool("corvana-extension", "", true, "teilweise installiert (1/3)")
            << "teilweise installiert (1/3)"
            << "teilweise installiert (1/3)";
        QTest::newRow("version line") << tool("git", "", true, "git version 2.43.0") << "git version 2.43.0"
                                      << "git version 2.43.0";
        // "In allen Editoren installiert" is in the list of whole labels above, but with a version
        // behind it the label no longer matches and stays German even in English.
        QTest::newRow("all editors with version")
            << tool("corvana-extension", "", true, "In allen Editoren installiert (v1.2.0)")
            << "In allen Editoren installiert (v1.2.0)"
            << "In allen Editoren installiert (v1.2.0)";
        QTest::newRow("not checked") << tool("x", "", false, QString::fromUtf8("Nicht geprüft"))
                                     << QString::fromUtf8("Nicht geprüft")
                                     << QString::fromUtf8("Nicht geprüft");
        // clang-format on
    }
    void versionLabel() {
        QFETCH(DeveloperToolStatus, status);
        QFETCH(QString, english);
        QFETCH(QString, german);
        QCOMPARE(localizedToolVersionLabel(*en, status), english);
        QCOMPARE(localizedToolVersionLabel(*de, status), german);
    }

    // The expected text is put together from the catalogue's own prefix, so this checks that the
    // rest of the label, " (2/3)", is kept in all seven languages, whatever the translations say.
    void partialPrefixInEveryLanguage() {
        for (const QString& code : QStringList{"de", "en", "es", "fr", "it", "nl", "pl"}) {
            const auto l10n = lookupAppLocalizations(QLocale(code));
            QCOMPARE(localizedToolVersionLabel(
                         *l10n, tool("corvana-extension", "", true, "Teilweise installiert (2/3)")),
                     l10n->local_tool_status_extension_partial_prefix() + " (2/3)");
        }
    }

    // The rows follow an order of precedence: the reason for an unavailable platform first, then
    // what the version label says is missing, then the info text, and the hint when there is no
    // info text.
    void infoText_data() {
        QTest::addColumn<DeveloperToolStatus>("status");
        QTest::addColumn<QString>("expected");
        // clang-format off
        QTest::newRow("asdf on windows") << tool("fvm", "", false, "Nicht installiert",
                                                 {{"platformUnavailableReason", "asdf-windows"}}, "Info")
                                         << en->local_tool_info_asdf_unsupported_windows();
        // The label says that asdf is missing, but the reason in the metadata wins: setting up
        // asdf would not help on a platform where the app cannot run.
        QTest::newRow("desktop app") << tool("claude-desktop", "", false, "asdf fehlt",
                                             {{"platformUnavailableReason", "desktop-app"}})
                                     << en->local_tool_info_desktop_app_unsupported();
        // Xcode's check finds no Homebrew either; that is not what keeps it away.
        QTest::newRow("xcode elsewhere") << tool("xcode", "", false, "Homebrew fehlt",
                                                 {{"platformUnavailableReason", "macos-only"}}, "Info")
                                         << en->local_tool_info_xcode_unsupported();
        // The plugin name only decides which sentence is used; the name filled in is that of the
        // tool, "Tool nodejs". An empty plugin name counts as none, as the next row shows.
        QTest::newRow("asdf missing for plugin")
            << tool("nodejs", "", false, "asdf fehlt", {{"pluginName", "nodejs"}})
            << "Install asdf first. Then the Tool nodejs plugin can be set up.";
        QTest::newRow("asdf missing, empty plugin name")
            << tool("nodejs", "", false, "asdf fehlt", {{"pluginName", ""}})
            << "Install asdf first. Then Tool nodejs can be set up.";
        // The same label leads to two texts, and the executable decides between them.
        QTest::newRow("shell path cv")
            << tool("cv", "", true, "Shell-PATH fehlt") << en->local_tool_info_cv_cli_shell_path();
        QTest::newRow("shell path asdf")
            << tool("asdf", "", true, "Shell-PATH fehlt") << en->local_tool_info_asdf_shell_path();
        // The status has an info text of its own, "Info", but the missing Homebrew is the more
        // pressing message and replaces it.
        QTest::newRow("homebrew missing") << tool("docker", "", false, "Homebrew fehlt", {}, "Info")
                                          << "Install Homebrew first. Then Tool docker can be set up.";
        QTest::newRow("no info text gives the hint")
            << tool("docker", "", true, "Installiert") << en->local_tool_hint_docker();
        // The git texts are recognised by a part of the German sentence, since the dots in these
        // rows stand where more text would follow. Changing the words kept here means changing the
        // recognition as well.
        QTest::newRow("git for windows")
            << tool("git", "", false, "", {}, "Installiere Git for Windows, dann ...")
            << en->local_tool_info_git_windows_missing();
        QTest::newRow("git missing") << tool("git", "", false, "", {}, "Git muss installiert sein, bevor ...")
                                     << en->local_tool_info_git_missing();
        QTest::newRow("git ready windows")
            << tool("git", "", true, "", {}, "Git und Git Bash sind installiert. ...")
            << en->local_tool_info_git_ready_windows();
        QTest::newRow("git ready") << tool("git", "", true, "", {}, "Nutze Konfigurieren, um ...")
                                   << en->local_tool_info_git_ready();
        QTest::newRow("git other") << tool("git", "", true, "", {}, "Etwas anderes") << "Etwas anderes";
        // Here the plugin name itself is filled in, "ruby" and not "Tool ruby". Without a plugin
        // name there is nothing to fill in, so the next row gets its German text back.
        QTest::newRow("plugin info")
            << tool("ruby", "", true, "", {{"pluginName", "ruby"}}, "Dieses asdf Plugin ...")
            << "This asdf plugin is required to install and manage tool versions for ruby.";
        QTest::newRow("plugin text without plugin name")
            << tool("ruby", "", true, "", {}, "Dieses asdf Plugin ...") << "Dieses asdf Plugin ...";
        QTest::newRow("other info unchanged") << tool("idea", "", true, "", {}, "Hinweis") << "Hinweis";
        // clang-format on
    }
    void infoText() {
        QFETCH(DeveloperToolStatus, status);
        QFETCH(QString, expected);
        QCOMPARE(localizedToolInfoText(*en, status), expected);
    }

    // The plugin name is asked first, then the executable, then the status's own hint. The plugin
    // rows use the executable git, which has a hint of its own, to show that the plugin wins.
    void installHint_data() {
        QTest::addColumn<DeveloperToolStatus>("status");
        QTest::addColumn<QString>("expected");
        const QList<std::pair<const char*, QString>> plugins{
            {"nodejs", en->local_tool_hint_plugin_nodejs()},
            {"flutter", en->local_tool_hint_plugin_flutter()},
            {"java", en->local_tool_hint_plugin_java()},
            {"hugo", en->local_tool_hint_plugin_hugo()},
            {"python", en->local_tool_hint_plugin_python()},
            {"php", en->local_tool_hint_plugin_php()},
            {"ruby", en->local_tool_hint_plugin_ruby()}};
        // clang-format off
        for (const auto& [plugin, hint] : plugins)
            QTest::newRow(plugin) << tool("git", "", false, "", {{"pluginName", plugin}}) << hint;
        QTest::newRow("unknown plugin falls to the tool")
            << tool("git", "", false, "", {{"pluginName", "golang"}}) << en->local_tool_hint_git();
        // The key is the executable and not the product name: "code" leads to the hint for VS Code
        // and "pod" to the one for CocoaPods.
        const QList<std::pair<const char*, QString>> tools{
            {"git", en->local_tool_hint_git()},
            {"brew", en->local_tool_hint_brew()},
            {"asdf", en->local_tool_hint_asdf()},
            {"docker", en->local_tool_hint_docker()},
            {"claude", en->local_tool_hint_claude()},
            {"claude-desktop", en->local_tool_hint_claude_desktop()},
            {"codex", en->local_tool_hint_codex()},
            {"codex-desktop", en->local_tool_hint_codex_desktop()},
            {"cursor", en->local_tool_hint_cursor()},
            {"antigravity", en->local_tool_hint_antigravity()},
            {"code", en->local_tool_hint_vscode()},
            {"idea", en->local_tool_hint_idea()},
            {"fvm", en->local_tool_hint_fvm()},
            {"nvm", en->local_tool_hint_nvm()},
            {"hvm", en->local_tool_hint_hvm()},
            {"pvm", en->local_tool_hint_pvm()},
            {"android-sdk", en->local_tool_hint_android_sdk()},
            {"xcode-clt", en->local_tool_hint_xcode_clt()},
            {"xcode", en->local_tool_hint_xcode()},
            {"pod", en->local_tool_hint_cocoapods()},
            {"corvana-extension", en->local_tool_hint_corvana_extension()},
            {"cv", en->local_tool_hint_cv_cli()}};
        for (const auto& [id, hint] : tools)
            QTest::newRow(id) << tool(id) << hint;
        // Neither a plugin nor a known executable, so the description set by tool() comes back
        // untranslated.
        QTest::newRow("unknown tool") << tool("chrome") << "Eigene Beschreibung";
        // clang-format on
    }
    void installHint() {
        QFETCH(DeveloperToolStatus, status);
        QFETCH(QString, expected);
        QCOMPARE(localizedToolInstallHint(*en, status), expected);
    }

    // The remaining time is shown in the largest unit that is reached, days, hours or minutes, and
    // always rounded down. The rows sit on both sides of each border.
    void tokenValidity_data() {
        QTest::addColumn<qint64>("microseconds");
        QTest::addColumn<QString>("expected");
        // Being a qint64 it makes the products below 64 bits wide. 30 days are 2,592,000,000,000
        // microseconds, far more than an int can hold.
        const qint64 second = 1'000'000;
        // clang-format off
        QTest::newRow("zero") << qint64(0) << "1 minute left";
        // Anything from zero up to a full minute is shown as 1 minute, so "0 minutes left" never
        // appears for a token that has not expired.
        QTest::newRow("1 us before expiry") << qint64(1) << "1 minute left";
        // One microsecond past the end already counts as expired. Cut down to whole minutes it
        // would be 0, the same as the row above, so the sign has to be looked at before the
        // conversion.
        QTest::newRow("1 us after expiry") << qint64(-1) << "Expired";
        QTest::newRow("119 s") << 119 * second << "1 minute left";
        QTest::newRow("120 s") << 120 * second << "2 minutes left";
        QTest::newRow("59 min 59 s") << (59 * 60 + 59) * second << "59 minutes left";
        QTest::newRow("1 h") << 3600 * second << "1 hour left";
        QTest::newRow("23 h 59 min") << (23 * 3600 + 59 * 60) * second << "23 hours left";
        QTest::newRow("1 day") << 86400 * second << "1 day left";
        // 47 hours are one day and 23 hours, and rounding down gives 1 day, with the singular that
        // belongs to it.
        QTest::newRow("47 h") << 47 * 3600 * second << "1 day left";
        QTest::newRow("30 days") << 30 * 86400 * second << "30 days left";
        // clang-format on
    }
    void tokenValidity() {
        QFETCH(qint64, microseconds);
        QFETCH(QString, expected);
        QCOMPARE(tokenValidityLabel(*en, std::chrono::microseconds(microseconds)), expected);
        // The texts with a remaining time are the English ones in German too; only "Expired" has a
        // German text of its own.
        QCOMPARE(tokenValidityLabel(*de, std::chrono::microseconds(microseconds)),
                 expected == "Expired" ? "Abgelaufen" : expected);
    }

    // Only the exact role names "admin" and "developer" are translated. Anything else, another
    // spelling included, is shown as it came, so a role unknown to the client still appears in the
    // line.
    void roleAndOrganizationLine() {
        QCOMPARE(roleLabel(*en, "admin"), "Admin");
        QCOMPARE(roleLabel(*de, "developer"), "Entwickler");
        QCOMPARE(roleLabel(*en, "Admin"), "Admin");
        QCOMPARE(roleLabel(*de, "Admin"), "Admin");
        QCOMPARE(roleLabel(*de, "owner"), "owner");
        QCOMPARE(organizationProjectLine(*en, "developer", 0), QString::fromUtf8("Developer · 0 projects"));
        QCOMPARE(organizationProjectLine(*de, "admin", 1), QString::fromUtf8("Admin · 1 Projekt"));
        const auto pl = lookupAppLocalizations(QLocale("pl"));
        // The parts are independent of each other: an unknown role stays as it is, while 22 still
        // takes the Polish form for few.
        QCOMPARE(organizationProjectLine(*pl, "owner", 22), QString::fromUtf8("owner · 22 projekty"));
    }

    // The expected texts name Finder, the file manager of macOS. Opening and failing to open have
    // separate texts, and the workspace folder has a failure message of its own.
    void shellActions() {
        QCOMPARE(openInTerminalLabel(*en), "Open in Terminal");
        QCOMPARE(openInFileManagerLabel(*en), "Open in Finder");
        QCOMPARE(openInTerminalFailureMessage(*en), "Terminal could not be opened");
        QCOMPARE(openInFileManagerFailureMessage(*en), "Folder could not be opened in Finder");
        QCOMPARE(workspaceRootOpenFailureMessage(*de),
                 "Workspace-Ordner konnte nicht im Finder geöffnet werden");
    }
};

// Has its own main(), so these tests build into a program separate from the catalogue tests. No
// window system is needed, since only texts are compared.
QTEST_GUILESS_MAIN(LocalClientMessagesTest)
#include "test_local_client_messages.moc"
