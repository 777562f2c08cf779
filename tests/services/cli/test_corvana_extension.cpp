/*
 * Tests the extension from finding the editors to the messages a user sees. The early tests call
 * the service directly and compare its result lines, its progress lines and the versions left in
 * the fake tools' state files. The later ones go through the catalogue tool, whose sessions turn
 * the same work into events and one outcome. Most tests build their own fixture, set up editors
 * and homepage first and then run the service, so nothing carries over between them. Download
 * rules are checked twice: end to end against loopback servers and directly on the policy class.
 */
#include "extension_fixture.h"
#include "services/cli/corvana_extension_tool.h"
#include "services/cli/download_policy.h"
#include "services/updates/vscode_plugin_version_check_service.h"
#include "support/async_test.h"

#include <QCryptographicHash>
#include <QtTest>

using namespace std::chrono_literals;

namespace {
// Keeps the events of a session in the order they arrived, next to its outcome. The outcome starts
// as running, which none of the tests accept as an end.
struct SessionLog {
    QList<ToolInstallProgress> events;
    DeveloperToolInstallState outcome = DeveloperToolInstallState::running;
    QStringList messages() const {
        QStringList list;
        for (const auto& event : events)
            list.append(event.message);
        return list;
    }
};

// Takes the session over and waits for its end. The callback refers to the local log, so the log
// has to be alive until awaitTask has returned.
SessionLog follow(ToolInstallSession session) {
    SessionLog log;
    log.outcome = awaitTask(ToolInstallSession::outcome(
        std::move(session), [&log](const ToolInstallProgress& event) { log.events.append(event); }));
    return log;
}

// Joins each call's arguments with spaces, so a test can compare or filter a whole command line as
// one string. An argument that holds a space can't be told from two arguments here.
QStringList callArguments(const FakePrograms& programs, const QString& name) {
    QStringList lines;
    for (const auto& call : programs.calls(name))
        lines.append(call.arguments.join(QLatin1Char(' ')));
    return lines;
}
} // namespace

class CorvanaExtensionTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Finding the editors' tools --------------------------------------------------------------

    void findsAntigravityAtAFixedPlaceAndByItsSecondName() {
        ExtensionFixture fx;
        // The tool lies outside the search path, so the service can find it only by trying this
        // fixed place under the test root.
        fx.addEditorAt(QStringLiteral("/opt/homebrew/bin/antigravity"), QStringLiteral("antigravity"));
        auto service = fx.service({QStringLiteral("antigravity")});
        auto statuses = awaitTask(service->inspectEditors()).statuses;
        QCOMPARE(statuses.size(), 1);
        QCOMPARE(statuses[0].cliPath,
                 fx.home.paths().system(QStringLiteral("/opt/homebrew/bin/antigravity")));

        // Only a login shell knows antigravity-ide.
        ExtensionFixture other;
        // The apps folder is neither on the search path nor among the places set up above. The
        // script keeps its state under the name antigravity, since the second name belongs to the
        // same editor.
        const QString ide =
            other.programs.addAt(QDir(other.home.home()).filePath(QStringLiteral("apps/antigravity-ide")),
                                 other.editorBody(QStringLiteral("antigravity")));
        // This fake shell answers exactly one question, a login shell asked for antigravity-ide,
        // and fails for anything else. The path can thus only come from the login shell, and only
        // after the first name has found nothing there.
        other.programs.add(QStringLiteral("sh"),
                           QStringLiteral("[ \"$1\" = -lc ] && [ \"$2\" = \"command -v 'antigravity-ide'\" ] "
                                          "&& echo %1 && exit 0\nexit 1")
                               .arg(ExtensionFixture::quote(ide)));
        auto second = other.service({QStringLiteral("antigravity")});
        statuses = awaitTask(second->inspectEditors()).statuses;
        QCOMPARE(statuses[0].cliPath, ide);
        QVERIFY(statuses[0].cliFound);
    }

    void runsABundleLauncherThroughBash() {
        ExtensionFixture fx;
        const QString bundled = fx.addEditorAt(
            QStringLiteral("/Applications/Visual Studio Code.app/Contents/Resources/app/bin/code"),
            QStringLiteral("code"));
        // Copied launchers can lose their execute bit; bash runs them all the same.
        QFile::setPermissions(bundled, QFile::ReadOwner | QFile::WriteOwner);
        fx.setDefaultVersion(QStringLiteral("code"), QStringLiteral("1.2.0"));
        auto service = fx.service({QStringLiteral("code")});
        // A version can be read only if the launcher really ran, so this proves the start through
        // bash as well as the finding.
        QCOMPARE(awaitTask(service->inspectEditors()).highestVersion,
                 std::optional<QString>(QStringLiteral("1.2.0")));
    }

    // An empty expected version stands for "no value", because the test turns a missing result
    // into an empty string before comparing.
    void versionFromListing_data() {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("version");
        // clang-format off
        QTest::newRow("plain") << "ms-python.python@1.0.0\nfennick.corvana@1.3.0\n" << "1.3.0";
        // The identifier is matched without regard to case, and blanks around the line are
        // dropped.
        QTest::newRow("mixed case") << "  Fennick.Corvana@1.4.2  \n" << "1.4.2";
        QTest::newRow("first wins") << "fennick.corvana@1.0.0\nfennick.corvana@2.0.0" << "1.0.0";
        // The identifier has to end at the @, so a longer name that merely starts with it does not
        // count.
        QTest::newRow("other extension with the prefix") << "fennick.corvana-tools@9.9.9" << "";
        QTest::newRow("no version") << "fennick.corvana" << "";
        // clang-format on
    }
    void versionFromListing() {
        QFETCH(QString, output);
        QFETCH(QString, version);
        QCOMPARE(CorvanaExtensionService::versionFromListing(output).value_or(QString()), version);
    }

    // code-server and the shared extensions folder -------------------------------------------

    void codeServerUsesTheSharedFolderAndMovesALegacyInstallation() {
        ExtensionFixture fx;
        fx.codeServerControllerRegistered = true;
        fx.addCodeServerInHome();
        // The old copy sits in code-server's default folder, which is what the tool uses when no
        // extensions folder is given.
        fx.setDefaultVersion(QStringLiteral("code-server"), QStringLiteral("1.3.0"));
        fx.servePackage(QStringLiteral("1.3.0"));
        auto service = fx.service({QStringLiteral("code-server")});

        auto statuses = awaitTask(service->inspectEditors()).statuses;
        QVERIFY(statuses[0].extensionInstalled); // found in code-server's own folder
        // Inspecting creates the shared folder but installs nothing into it; the copy arrives only
        // with the move below.
        QVERIFY(QFileInfo(fx.sharedFolder()).isDir());
        QVERIFY(!fx.sharedVersion());

        awaitTask(service->migrateLegacyCodeServerExtensionIfNeeded());
        QCOMPARE(fx.sharedVersion(), std::optional<QString>(QStringLiteral("1.3.0")));
        // The move installs a fresh package into the shared folder and leaves the old copy where
        // it was.
        QCOMPARE(fx.defaultVersion(QStringLiteral("code-server")),
                 std::optional<QString>(QStringLiteral("1.3.0")));
        const QStringList calls = callArguments(fx.programs, QStringLiteral("code-server"));
        // value(0) gives an empty string when there was no install, so the checks below fail
        // cleanly instead of reading past the end.
        const QString install = calls.filter(QStringLiteral("--install-extension")).value(0);
        QVERIFY(install.startsWith(QStringLiteral("--extensions-dir ") + fx.sharedFolder() +
                                   QStringLiteral(" --install-extension ")));
        QVERIFY(install.endsWith(QStringLiteral(" --force")));
        QCOMPARE(fx.codeServerController.stopped.size(), 1); // running instances stopped before the install
        QVERIFY(fx.leftoverDownloadFolders().isEmpty());

        // Once moved, nothing more happens.
        const int before = calls.size();
        // The second run still asks the tool for its extensions, so the number of calls grows, but
        // the number of installs stays at one. The filter "--install" does not match
        // "--uninstall-extension".
        awaitTask(service->migrateLegacyCodeServerExtensionIfNeeded());
        QCOMPARE(callArguments(fx.programs, QStringLiteral("code-server"))
                     .filter(QStringLiteral("--install"))
                     .size(),
                 1);
        QVERIFY(callArguments(fx.programs, QStringLiteral("code-server")).size() > before);
    }

    void withoutControllerCodeServerCommandsCarryNoFolder() {
        ExtensionFixture fx;
        fx.addCodeServerInHome();
        fx.servePackage(QStringLiteral("1.3.0"));
        auto service = fx.service({QStringLiteral("code-server")});
        // With no controller registered the lambda returns null, so there is no shared folder to
        // name and the package goes into code-server's default folder.
        const QStringList lines = awaitTask(service->installInAvailableEditors());
        QCOMPARE(lines, QStringList{QStringLiteral("code-server: Corvana-Extension installiert.")});
        for (const QString& call : callArguments(fx.programs, QStringLiteral("code-server")))
            QVERIFY2(!call.contains(QStringLiteral("--extensions-dir")), qPrintable(call));
        QCOMPARE(fx.defaultVersion(QStringLiteral("code-server")),
                 std::optional<QString>(QStringLiteral("1.3.0")));
    }

    void aRefusedStopFailsOnlyCodeServer() {
        ExtensionFixture fx;
        fx.codeServerControllerRegistered = true;
        // The refusal is thrown by stopAllLocal(), which runs before the install. Its text has to
        // show up in code-server's line while the other editor's install stands.
        fx.codeServerController.stopFails = true;
        fx.addCodeServerInHome();
        fx.addEditor(QStringLiteral("code"));
        fx.servePackage(QStringLiteral("1.3.0"));
        // All default editors are asked for, but those without a tool leave no result line: two
        // lines come back, not four.
        auto service = fx.service();
        const QStringList lines = awaitTask(service->installInAvailableEditors());
        QCOMPARE(lines, (QStringList{QStringLiteral("code: Corvana-Extension installiert."),
                                     QStringLiteral(
                                         "code-server: Extension-Installation fehlgeschlagen (Projektaktion "
                                         "wurde vom Wendmark CLI abgelehnt: busy)")}));
    }

    // Installing ------------------------------------------------------------------------------

    void skipsEditorsThatAreCurrentUnlessForced() {
        ExtensionFixture fx;
        fx.addEditor(QStringLiteral("code"));
        fx.addEditor(QStringLiteral("cursor"));
        fx.setDefaultVersion(QStringLiteral("code"), QStringLiteral("1.2.0"));
        // 1.1.9 is older than the served 1.2.0, so cursor is due while code is already current.
        fx.setDefaultVersion(QStringLiteral("cursor"), QStringLiteral("1.1.9"));
        fx.servePackage(QStringLiteral("1.2.0"));
        auto service = fx.service();
        QStringList progress;
        QStringList lines = awaitTask(service->installInAvailableEditors(
            std::nullopt, false, [&](const QString& line) { progress.append(line); }));
        QCOMPARE(lines, (QStringList{QStringLiteral("code: Corvana-Extension ist bereits aktuell (1.2.0)."),
                                     QStringLiteral("cursor: Corvana-Extension installiert.")}));
        // The order matters here: all editors are searched before the manifest's version is
        // reported, and the download starts only when the first editor needs the package. Editors
        // that were not found appear in the progress but not in the result lines.
        QCOMPARE(progress, (QStringList{
                               QStringLiteral("code: Suche Editor-CLI..."),
                               QStringLiteral("cursor: Suche Editor-CLI..."),
                               QStringLiteral("antigravity: Suche Editor-CLI..."),
                               QStringLiteral("antigravity: Editor-CLI nicht gefunden."),
                               QStringLiteral("code-server: Suche Editor-CLI..."),
                               QStringLiteral("code-server: Editor-CLI nicht gefunden."),
                               QStringLiteral("Aktuelle Extension-Version: 1.2.0."),
                               QStringLiteral("code: Corvana-Extension ist bereits aktuell (1.2.0)."),
                               QStringLiteral("Lade Corvana-Extension herunter..."),
                               QStringLiteral("Corvana-Extension heruntergeladen."),
                               QStringLiteral("cursor: Installiere Extension..."),
                               QStringLiteral("cursor: Corvana-Extension installiert."),
                           }));
        QCOMPARE(fx.defaultVersion(QStringLiteral("cursor")),
                 std::optional<QString>(QStringLiteral("1.2.0")));

        // Forcing skips the comparison of versions, so both editors get the package although both
        // now hold 1.2.0.
        lines = awaitTask(service->installInAvailableEditors(std::nullopt, true));
        QCOMPARE(lines, (QStringList{QStringLiteral("code: Corvana-Extension installiert."),
                                     QStringLiteral("cursor: Corvana-Extension installiert.")}));
        QVERIFY(fx.leftoverDownloadFolders().isEmpty());
    }

    void anEmptyManifestVersionCountsEveryInstalledCopyAsCurrent() {
        ExtensionFixture fx;
        fx.addEditor(QStringLiteral("code"));
        fx.addEditor(QStringLiteral("cursor"));
        fx.setDefaultVersion(QStringLiteral("code"), QStringLiteral("0.0.1"));
        // With no version to compare against, even 0.0.1 counts as current. The null address means
        // that no package can be fetched for the editor that has no copy.
        fx.serveManifest(R"({"version":"","download_url":null})");
        auto service = fx.service();
        const QStringList lines = awaitTask(service->installInAvailableEditors());
        QCOMPARE(lines.value(0), QStringLiteral("code: Corvana-Extension ist bereits aktuell (0.0.1)."));
        // cursor has none and must be installed, but there is no package to be had.
        QVERIFY(lines.value(1).startsWith(QStringLiteral("cursor: Extension-Installation fehlgeschlagen (")));
    }

    void withoutAnyPackageEveryEditorFails() {
        ExtensionFixture fx;
        fx.addEditor(QStringLiteral("code"));
        fx.addEditor(QStringLiteral("cursor"));
        // The manifest names a version but no package address, so the download fails before any
        // editor is touched.
        fx.serveManifest(R"({"version":"1.3.0"})");
        auto service = fx.service();
        QStringList progress;
        const QStringList lines = awaitTask(service->installInAvailableEditors(
            std::nullopt, false, [&](const QString& line) { progress.append(line); }));
        QCOMPARE(lines.size(), 2);
        for (const QString& line : lines)
            QVERIFY2(line.contains(QStringLiteral(": Extension-Installation fehlgeschlagen (")),
                     qPrintable(line));
        // The download's failure is the last progress line. The editors' own failures are told in
        // the result lines only.
        QVERIFY(progress.last().startsWith(QStringLiteral("VSIX-Download fehlgeschlagen (")));
        QVERIFY(
            callArguments(fx.programs, QStringLiteral("code")).filter(QStringLiteral("--install")).isEmpty());
    }

    void prefersAPackageInstalledOnTheComputer() {
        ExtensionFixture fx;
        fx.addEditor(QStringLiteral("code"));
        const QString local = fx.home.paths().system(QStringLiteral("/usr/share/fennick/corvana.vsix"));
        QDir().mkpath(QFileInfo(local).absolutePath());
        QFile file(local);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(fx.package(QStringLiteral("1.1.0")));
        // The tool reads this file from another process, so the content has to be written out
        // before the install starts.
        file.close();
        // The homepage serves no manifest and no package in this test, so the install can succeed
        // only from the local file.
        auto service = fx.service({QStringLiteral("code")});
        QStringList progress;
        const QStringList lines = awaitTask(service->installInAvailableEditors(
            std::nullopt, false, [&](const QString& line) { progress.append(line); }));
        QCOMPARE(lines, QStringList{QStringLiteral("code: Corvana-Extension installiert.")});
        QVERIFY(progress.contains(QStringLiteral("Nutze lokale Corvana-Extension (") + local +
                                  QStringLiteral(").")));
        // Downloads are cleaned up after an install, but a package that belongs to the computer
        // has to stay.
        QVERIFY(QFileInfo::exists(local));
        QCOMPARE(fx.defaultVersion(QStringLiteral("code")), std::optional<QString>(QStringLiteral("1.1.0")));
    }

    // An empty address keeps the manifest from servePackage(); otherwise the row brings its own,
    // in which %1 becomes the homepage's port. An empty failure means that the install has to
    // succeed.
    void downloadChecks_data() {
        QTest::addColumn<QString>("manifestUrl");
        QTest::addColumn<bool>("withDigest");
        QTest::addColumn<QByteArray>("digest");
        QTest::addColumn<QString>("failure");
        // clang-format off
        QTest::newRow("digest matches") << QString() << true << QByteArray() << QString();
        // This digest has the right length of 64 hex digits but belongs to other content.
        QTest::newRow("digest differs")
            << QString() << true << QByteArray(64, 'a') << "Prüfsumme der Corvana-Extension stimmt nicht";
        // Three characters are no SHA-256 digest. The package is refused just as with a wrong one,
        // not installed as if none had been given.
        QTest::newRow("digest unreadable")
            << QString() << true << QByteArray("abc") << "Prüfsumme der Corvana-Extension stimmt nicht";
        // The name begins like the local host's but is a different host, so a comparison by prefix
        // would let it through.
        QTest::newRow("other host")
            << "http://localhost.example/corvana.vsix" << false << QByteArray()
            << "VSIX-Download nur über HTTPS vom Manifest- oder Homepage-Host erlaubt";
        // Host and port are right here; the user name in the address alone is the reason for the
        // refusal.
        QTest::newRow("credentials in address") << "http://user@127.0.0.1:%1/downloads/corvana.vsix" << false
                                                << QByteArray() << "VSIX-Download nur über HTTPS";
        QTest::newRow("not found") << "http://127.0.0.1:%1/downloads/missing.vsix" << false << QByteArray()
                                   << "VSIX-Download fehlgeschlagen (404): http://127.0.0.1:";
        // clang-format on
    }
    void downloadChecks() {
        QFETCH(QString, manifestUrl);
        QFETCH(bool, withDigest);
        QFETCH(QByteArray, digest);
        QFETCH(QString, failure);
        ExtensionFixture fx;
        fx.addEditor(QStringLiteral("code"));
        fx.servePackage(QStringLiteral("1.3.0"), withDigest, digest);
        // The server picks its port at run time, so the address can be completed only here. This
        // manifest takes the place of the one servePackage() registered.
        if (!manifestUrl.isEmpty())
            fx.serveManifest("{\"version\":\"1.3.0\",\"download_url\":\"" +
                             manifestUrl.arg(fx.homepage.port()).toUtf8() + "\"}");
        auto service = fx.service({QStringLiteral("code")});
        const QStringList lines = awaitTask(service->installInAvailableEditors());
        QCOMPARE(lines.size(), 1);
        if (failure.isEmpty()) {
            QCOMPARE(lines[0], QStringLiteral("code: Corvana-Extension installiert."));
        } else {
            // Compares just the start, because the full message goes on with details such as the
            // address and its port.
            QVERIFY2(lines[0].startsWith(QStringLiteral("code: Extension-Installation fehlgeschlagen (") +
                                         failure),
                     qPrintable(lines[0]));
            QVERIFY(!fx.defaultVersion(QStringLiteral("code")));
        }
        // Holds for success and failure alike: the temporary download folder has to be gone either
        // way.
        QVERIFY(fx.leftoverDownloadFolders().isEmpty());
    }

    // Without a digest the host is the only tie between manifest and package, so a redirect must
    // stay on it. With a digest the content is checked itself, and another host may deliver it.
    void redirectsWithoutADigestStayOnTheHost_data() {
        QTest::addColumn<bool>("withDigest");
        QTest::addColumn<bool>("elsewhere"); // the redirect names another host
        QTest::addColumn<QString>("failure");
        // clang-format off
        QTest::newRow("no digest, another host")
            << false << true
            << "VSIX-Download abgelehnt: Ohne Prüfsumme im Manifest folgt der Download keiner Weiterleitung "
               "auf einen anderen Host";
        QTest::newRow("no digest, same host") << false << false << QString();
        QTest::newRow("digest, another host") << true << true << QString();
        // clang-format on
    }
    void redirectsWithoutADigestStayOnTheHost() {
        QFETCH(bool, withDigest);
        QFETCH(bool, elsewhere);
        QFETCH(QString, failure);
        ExtensionFixture fx;
        fx.addEditor(QStringLiteral("code"));
        fx.servePackage(QStringLiteral("1.3.0"), withDigest);
        // A second server with the same package, so a followed redirect can be told from a refused
        // one by counting its requests.
        FakeHttpServer mirror;
        mirror.on(
            "GET", "/corvana.vsix",
            HttpServerResponse::text(200, fx.package(QStringLiteral("1.3.0")), "application/octet-stream"));
        // The same machine by another name: another host as far as the address goes.
        QUrl target = elsewhere ? mirror.url(QStringLiteral("/corvana.vsix"))
                                : fx.homepage.url(QStringLiteral("/downloads/corvana.vsix"));
        if (elsewhere)
            target.setHost(QStringLiteral("localhost"));
        // The manifest names this address, which lies on the permitted host. The first request
        // therefore passes the check, and the redirect alone decides the case.
        fx.homepage.on("GET", "/downloads/moved.vsix", HttpServerResponse::redirect(target));
        // Both servers deliver the same bytes, so this one digest fits the package from either of
        // them.
        const QByteArray digest =
            QCryptographicHash::hash(fx.package(QStringLiteral("1.3.0")), QCryptographicHash::Sha256).toHex();
        fx.serveManifest("{\"version\":\"1.3.0\",\"download_url\":\"" +
                         fx.homepage.url(QStringLiteral("/downloads/moved.vsix")).toString().toUtf8() + "\"" +
                         (withDigest ? ",\"sha256\":\"" + digest + "\"" : QByteArray()) + "}");
        auto service = fx.service({QStringLiteral("code")});
        const QStringList lines = awaitTask(service->installInAvailableEditors());
        QCOMPARE(lines.size(), 1);
        if (failure.isEmpty()) {
            QCOMPARE(lines[0], QStringLiteral("code: Corvana-Extension installiert."));
            // One request to the mirror shows that the redirect was really followed; on the same
            // host the mirror is never asked.
            QCOMPARE(mirror.count("GET", "/corvana.vsix"), elsewhere ? 1 : 0);
        } else {
            QVERIFY2(lines[0].contains(failure), qPrintable(lines[0]));
            // The message has to name the address that was refused, so the user can see where the
            // redirect led.
            QVERIFY2(lines[0].contains(target.toString()), qPrintable(lines[0]));
            // The refusal comes before the request: the other host must not even be contacted.
            QCOMPARE(mirror.count("GET", "/corvana.vsix"), 0);
            QVERIFY(!fx.defaultVersion(QStringLiteral("code")));
        }
        QVERIFY(fx.leftoverDownloadFolders().isEmpty());
    }

    // The manifest names the package and its digest: one fetched from a host its address does
    // not name would let that host choose what is installed.
    void theManifestFollowsNoRedirectOffItsHost_data() {
        QTest::addColumn<bool>("elsewhere");
        // clang-format off
        QTest::newRow("another host") << true;
        QTest::newRow("same host") << false;
        // clang-format on
    }
    void theManifestFollowsNoRedirectOffItsHost() {
        QFETCH(bool, elsewhere);
        ExtensionFixture fx;
        fx.addEditor(QStringLiteral("code"));
        fx.addEditor(QStringLiteral("cursor"));
        // The package lies on the homepage and the manifest carries its true digest, so neither
        // the host check nor the digest would stop it. If it is refused, the redirect of the
        // manifest is the cause.
        const QByteArray foreign = fx.package(QStringLiteral("6.6.6"));
        fx.homepage.on("GET", "/downloads/foreign.vsix",
                       HttpServerResponse::text(200, foreign, "application/octet-stream"));
        const QByteArray manifest =
            "{\"version\":\"6.6.6\",\"download_url\":\"" +
            fx.homepage.url(QStringLiteral("/downloads/foreign.vsix")).toString().toUtf8() +
            "\",\"sha256\":\"" + QCryptographicHash::hash(foreign, QCryptographicHash::Sha256).toHex() +
            "\"}";
        FakeHttpServer elsewhereServer;
        elsewhereServer.onJson("GET", "/manifest.json", 200, manifest);
        // The same manifest is also served on the homepage, so the two rows differ only in where
        // the redirect leads.
        fx.homepage.onJson("GET", "/v2/manifest.json", 200, manifest);
        // The same machine by another name: another host as far as the address goes.
        QUrl target = elsewhere ? elsewhereServer.url(QStringLiteral("/manifest.json"))
                                : fx.homepage.url(QStringLiteral("/v2/manifest.json"));
        if (elsewhere)
            target.setHost(QStringLiteral("localhost"));
        fx.homepage.on("GET", "/vscode-plugin-version.json", HttpServerResponse::redirect(target));
        auto service = fx.service({QStringLiteral("code"), QStringLiteral("cursor")});
        QStringList progress;
        const QStringList lines = awaitTask(service->installInAvailableEditors(
            std::nullopt, false, [&](const QString& line) { progress.append(line); }));
        QCOMPARE(lines.size(), 2);
        if (!elsewhere) {
            // A redirect within the host is followed, and the package from the moved manifest is
            // installed in both editors.
            QCOMPARE(lines, QStringList({"code: Corvana-Extension installiert.",
                                         "cursor: Corvana-Extension installiert."}));
            QCOMPARE(fx.defaultVersion(QStringLiteral("code")),
                     std::optional<QString>(QStringLiteral("6.6.6")));
            return;
        }
        // The text names both ends of the redirect, from the configured address to its target. It
        // is built from the servers' addresses because their ports change with each run.
        const QString refusal =
            QStringLiteral("Extension-Manifest abgelehnt: Das Manifest folgt keiner Weiterleitung auf einen "
                           "anderen Host (") +
            fx.homepage.url(QStringLiteral("/vscode-plugin-version.json")).toString() +
            QStringLiteral(" nach ") + target.toString() + QStringLiteral(").");
        // One refused manifest fails every requested editor with the same reason, instead of
        // stopping at the first.
        QCOMPARE(lines, QStringList({"code: Extension-Installation fehlgeschlagen (" + refusal + ")",
                                     "cursor: Extension-Installation fehlgeschlagen (" + refusal + ")"}));
        QCOMPARE(progress.last(), refusal);
        // Neither the other host nor the package may have been asked for: the refusal comes from
        // the redirect's target alone.
        QCOMPARE(elsewhereServer.count("GET", "/manifest.json"), 0);
        QCOMPARE(fx.homepage.count("GET", "/downloads/foreign.vsix"), 0);
        QVERIFY(!fx.defaultVersion(QStringLiteral("code")));
        QVERIFY(!fx.defaultVersion(QStringLiteral("cursor")));
    }

    void aHangingInstallIsStoppedAtItsTimeLimit() {
        ExtensionFixture fx;
        fx.addEditor(QStringLiteral("code"));
        // The tool now sleeps 30 seconds before it installs, far beyond the limit of one second
        // set below.
        fx.steer(QStringLiteral("code"), QStringLiteral("hang"));
        fx.servePackage(QStringLiteral("1.3.0"));
        auto limits = fx.limits();
        limits.install = 1s;
        // Built by hand because fx.service() always uses the fixture's own limits.
        CorvanaExtensionService service(fx.dependencies(), QString(), {QStringLiteral("code")}, limits);
        QElapsedTimer timer;
        timer.start();
        const QStringList lines = awaitTask(service.installInAvailableEditors());
        QCOMPARE(lines,
                 QStringList{QStringLiteral("code: Extension-Installation fehlgeschlagen (Editor-Kommando "
                                            "hat das Zeitlimit von 1s überschritten.)")});
        // The bound lies well under the 30 seconds of sleep, so the test fails if the service
        // waits for the tool instead of stopping it.
        QVERIFY(timer.elapsed() < scaledMs(10000));
        // An install cut off by its limit has to clean up its download as well.
        QVERIFY(fx.leftoverDownloadFolders().isEmpty());
    }

    void noEditorFetchesNothing() {
        ExtensionFixture fx;
        fx.servePackage(QStringLiteral("1.3.0"));
        auto service = fx.service();
        QVERIFY(awaitTask(service->installInAvailableEditors()).isEmpty());
        QVERIFY(awaitTask(service->uninstallFromAvailableEditors({})).isEmpty());
        // Not even the manifest is requested: the search for editors comes first, and without a
        // result there is nothing to fetch for.
        QVERIFY(fx.homepage.requests().isEmpty());
    }

    // Removing --------------------------------------------------------------------------------

    void removesWhereInstalledAndReportsTheRest() {
        ExtensionFixture fx;
        fx.addEditor(QStringLiteral("code"));
        fx.addEditor(QStringLiteral("cursor"));
        fx.setDefaultVersion(QStringLiteral("code"), QStringLiteral("1.3.0"));
        auto service = fx.service();
        const QStringList lines = awaitTask(service->uninstallFromAvailableEditors({}));
        // An editor without the extension gets a line of its own and not a failure. Editors whose
        // tool is missing are left out.
        QCOMPARE(lines, (QStringList{QStringLiteral("code: Corvana-Extension entfernt."),
                                     QStringLiteral("cursor: Corvana-Extension nicht installiert.")}));
        QVERIFY(!fx.defaultVersion(QStringLiteral("code")));
    }

    // The catalogue check and the sessions ------------------------------------------------------

    void status_data() {
        // The versions run parallel to the editors, one entry for each. The service always looks
        // at all default editors, but those without a tool here don't count towards the totals,
        // hence "1/2" and not "1/4".
        QTest::addColumn<QStringList>("editors");
        QTest::addColumn<QStringList>("versions"); // per editor: "" none, "-" without version
        QTest::addColumn<QString>("manifestVersion");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("installed");
        QTest::addColumn<bool>("attention");
        QTest::addColumn<bool>("enabled");
        // clang-format off
        QTest::newRow("no editors") << QStringList{} << QStringList{} << "1.3.0"
                                    << "Keine Editoren gefunden" << false << false << false;
        QTest::newRow("partly") << QStringList{"code", "cursor"} << QStringList{"1.3.0", ""} << "1.3.0"
                                << "Teilweise installiert (1/2)" << false << true << true;
        // The highest installed version is compared with the manifest, so the copy at 1.2.0
        // neither asks for an update nor appears in the label.
        QTest::newRow("all") << QStringList{"code", "cursor"} << QStringList{"1.3.0", "1.2.0"} << "1.3.0"
                             << "In allen Editoren installiert (v1.3.0)" << true << false << true;
        // Without a version there is nothing to compare, so the extension counts as installed and
        // no update is offered.
        QTest::newRow("all without version") << QStringList{"code"} << QStringList{"-"} << "1.3.0"
                                             << "In allen Editoren installiert" << true << false << true;
        QTest::newRow("none") << QStringList{"code"} << QStringList{""} << "1.3.0"
                              << "Nicht installiert" << false << false << true;
        // Cursor has no copy here, which alone would read as partly installed; the newer version
        // 1.4.0 takes precedence in the label.
        QTest::newRow("update") << QStringList{"code", "cursor"} << QStringList{"1.3.0", ""} << "1.4.0"
                                << "Update verfügbar (1.3.0 → 1.4.0)" << false << true << true;
        // clang-format on
    }
    void status() {
        QFETCH(QStringList, editors);
        QFETCH(QStringList, versions);
        QFETCH(QString, manifestVersion);
        QFETCH(QString, label);
        QFETCH(bool, installed);
        QFETCH(bool, attention);
        QFETCH(bool, enabled);
        ExtensionFixture fx;
        for (int i = 0; i < editors.size(); ++i) {
            fx.addEditor(editors[i]);
            // "-" writes an empty state file, so the tool lists the extension without a version.
            // An empty entry writes no file at all, and the tool does not list the extension.
            if (versions[i] == QLatin1String("-"))
                fx.setDefaultVersion(editors[i], QString());
            else if (!versions[i].isEmpty())
                fx.setDefaultVersion(editors[i], versions[i]);
        }
        fx.servePackage(manifestVersion);
        // The check wants a shared pointer, but the client belongs to the fixture. The empty
        // deleter keeps it from being deleted twice, and the fixture has to outlive the check.
        VscodePluginVersionCheckService check(
            std::shared_ptr<HttpClient>(&fx.http, [](HttpClient*) {}),
            VscodePluginVersionCheckService::Limits{},
            [&fx] { return fx.homepage.url(QStringLiteral("/vscode-plugin-version.json")); });
        CorvanaExtensionTool tool(fx.dependencies(), QString(), check, fx.limits());
        const DeveloperToolStatus status = awaitTask(tool.inspectCorvanaExtension());
        QCOMPARE(status.name, QStringLiteral("Wendmark Extension"));
        QCOMPARE(status.executable, QStringLiteral("corvana-extension"));
        QCOMPARE(status.category, DeveloperToolCategory::ide);
        QCOMPARE(status.versionLabel, label);
        QCOMPARE(status.installed, installed);
        QCOMPARE(status.needsAttention, attention);
        QCOMPARE(status.installEnabled, enabled);
        // The extension has no program of its own, so there is no path to show; the editors' paths
        // are in the metadata.
        QVERIFY(!status.executablePath);
        // The label and the update flag have to agree in every row, not just in the one that
        // offers an update.
        QCOMPARE(status.hasUpdateAvailable(), label.startsWith(QStringLiteral("Update")));
        // One check asks each editor for its extensions with versions once, not once per answer.
        for (const QString& editor : editors)
            QCOMPARE(
                callArguments(fx.programs, editor).count(QStringLiteral("--list-extensions --show-versions")),
                1);
        if (status.hasUpdateAvailable()) {
            QCOMPARE(status.installLabel, QStringLiteral("Extension aktualisieren"));
            QCOMPARE(status.metadata.value(QStringLiteral("extension_local_version")),
                     QStringLiteral("1.3.0"));
            QCOMPARE(status.metadata.value(QStringLiteral("extension_remote_version")),
                     QStringLiteral("1.4.0"));
        }
        const QString meta = status.metadata.value(QStringLiteral("extension_editors"));
        if (editors.isEmpty())
            QCOMPARE(
                meta,
                QStringLiteral(
                    "code=unavailable;cursor=unavailable;antigravity=unavailable;code-server=unavailable"));
        // An editor that was found but lacks the extension still reports its tool's path, so it
        // differs from one that is unavailable.
        if (QTest::currentDataTag() == QByteArray("partly"))
            QVERIFY(meta.contains(QStringLiteral("cursor=missing|") +
                                  QDir(fx.programs.binDir()).filePath(QStringLiteral("cursor"))));
    }

    void extensionEditorMetadata() {
        // Covers the forms an entry can take. Paths are trimmed, so " /usr/bin/code " loses its
        // blanks, and a path of blanks alone counts as none: code-server ends as "missing" without
        // the bar. An editor without a tool is "unavailable".
        const QList<EditorExtensionStatus> statuses{
            {QStringLiteral("code"), true, true, QStringLiteral(" /usr/bin/code ")},
            {QStringLiteral("cursor"), true, false, QStringLiteral("/usr/bin/cursor")},
            {QStringLiteral("antigravity"), false, false, std::nullopt},
            {QStringLiteral("code-server"), true, false, QStringLiteral("  ")},
        };
        QCOMPARE(CorvanaExtensionTool::extensionEditorMetadata(statuses).value(
                     QStringLiteral("extension_editors")),
                 QStringLiteral(
                     "code=installed|/usr/bin/code;cursor=missing|/usr/bin/cursor;antigravity=unavailable;"
                     "code-server=missing"));
        // No editors give an empty map, not a key with an empty value.
        QVERIFY(CorvanaExtensionTool::extensionEditorMetadata({}).isEmpty());
    }

    void sessions() {
        ExtensionFixture fx;
        VscodePluginVersionCheckService check(
            std::shared_ptr<HttpClient>(&fx.http, [](HttpClient*) {}),
            VscodePluginVersionCheckService::Limits{},
            [&fx] { return fx.homepage.url(QStringLiteral("/vscode-plugin-version.json")); });
        CorvanaExtensionTool tool(fx.dependencies(), QString(), check, fx.limits());

        // No editor at all.
        SessionLog log = follow(tool.installCorvanaExtension(false));
        QCOMPARE(log.outcome, DeveloperToolInstallState::failure);
        QCOMPARE(log.events.last().message,
                 QStringLiteral(
                     "Kein unterstützter Editor (VS Code, Cursor, Antigravity, Code-Server) gefunden."));
        // An install session cannot be cancelled from outside.
        QVERIFY(!tool.installCorvanaExtension(false).canCancel());

        // One editor fails, another succeeds, a third is current.
        fx.addEditor(QStringLiteral("code"));
        fx.addEditor(QStringLiteral("cursor"));
        fx.addEditor(QStringLiteral("antigravity"));
        // Antigravity already holds the served version, cursor's tool will refuse, and code has no
        // copy. One run thus covers current, failed and installed.
        fx.setDefaultVersion(QStringLiteral("antigravity"), QStringLiteral("1.3.0"));
        fx.steer(QStringLiteral("cursor"), QStringLiteral("install-fails"));
        fx.servePackage(QStringLiteral("1.3.0"));
        log = follow(tool.installCorvanaExtension(false));
        // A single failing editor makes the whole session a failure, although the extension was
        // installed in code.
        QCOMPARE(log.outcome, DeveloperToolInstallState::failure);
        QCOMPARE(log.events.first().message,
                 QStringLiteral(
                     "Installiere Corvana-Extension in VS Code, Cursor, Antigravity und Code-Server..."));
        QVERIFY(log.messages().contains(QStringLiteral(
            "cursor: Extension-Installation fehlgeschlagen (Failed Installing Extensions: boom)")));
        QCOMPARE(log.events.last().message,
                 QStringLiteral("Extension konnte nicht in allen Editoren installiert werden."));
        // These sessions report plain messages; step lists and action tags belong to other kinds
        // of sessions and have to stay empty.
        for (const auto& event : log.events)
            QVERIFY(event.steps.isEmpty() && !event.actionTag);

        // A forced reinstall says so and succeeds once nothing fails.
        QFile::remove(QDir(fx.stateDir).filePath(QStringLiteral("cursor.install-fails")));
        log = follow(tool.installCorvanaExtension(true));
        QCOMPARE(log.outcome, DeveloperToolInstallState::success);
        // The opening message has to tell a forced reinstall from a first install.
        QVERIFY(log.events.first().message.contains(QStringLiteral("erneut")));
        QCOMPARE(log.events.last().message, QStringLiteral("Extension-Installation abgeschlossen."));

        // Removing: every editor had it; then nobody has it, which still counts as done.
        log = follow(tool.uninstallCorvanaExtension());
        QCOMPARE(log.outcome, DeveloperToolInstallState::success);
        QCOMPARE(
            log.events.first().message,
            QStringLiteral("Entferne Corvana-Extension aus VS Code, Cursor, Antigravity und Code-Server..."));
        QVERIFY(log.messages().contains(QStringLiteral("cursor: Corvana-Extension entfernt.")));
        // The second run finds nothing to remove. An editor without the extension is no failure,
        // so the session still ends in success, unlike one that finds no editor at all.
        log = follow(tool.uninstallCorvanaExtension());
        QCOMPARE(log.outcome, DeveloperToolInstallState::success);
        QCOMPARE(log.events.last().message, QStringLiteral("Extension-Deinstallation abgeschlossen."));
        QVERIFY(fx.leftoverDownloadFolders().isEmpty());
    }

    void oneEditorInsideAnotherSession() {
        ExtensionFixture fx;
        fx.addEditor(QStringLiteral("code"));
        fx.addEditor(QStringLiteral("cursor"));
        // Cursor already has the served version. An install that was not forced would report it as
        // current and leave it alone.
        fx.setDefaultVersion(QStringLiteral("cursor"), QStringLiteral("1.3.0"));
        fx.servePackage(QStringLiteral("1.3.0"));
        VscodePluginVersionCheckService check(
            std::shared_ptr<HttpClient>(&fx.http, [](HttpClient*) {}),
            VscodePluginVersionCheckService::Limits{},
            [&fx] { return fx.homepage.url(QStringLiteral("/vscode-plugin-version.json")); });
        CorvanaExtensionTool tool(fx.dependencies(), QString(), check, fx.limits());
        QStringList reported;
        bool cancelled = false;
        QStringList lines = awaitTask(
            tool.installCorvanaExtensionWithProgress([&](const QString& line) { reported.append(line); },
                                                     {QStringLiteral("cursor")}, [&] { return cancelled; }));
        // Forced: the current copy is installed again; only cursor is touched.
        QCOMPARE(lines, QStringList{QStringLiteral("cursor: Corvana-Extension installiert.")});
        QVERIFY(reported.contains(QStringLiteral("cursor: Installiere Extension...")));
        // Code was not asked for, so its tool must not run at all, not even to list its
        // extensions.
        QVERIFY(fx.programs.calls(QStringLiteral("code")).isEmpty());

        // The callback refers to this flag, so the next call sees it as cancelled from its very
        // start.
        cancelled = true;
        reported.clear();
        lines = awaitTask(
            tool.installCorvanaExtensionWithProgress([&](const QString& line) { reported.append(line); },
                                                     {QStringLiteral("code")}, [&] { return cancelled; }));
        // Cancelling silences the progress lines but does not break off the work: the install
        // still runs to its end and returns its result.
        QCOMPARE(lines, QStringList{QStringLiteral("code: Corvana-Extension installiert.")});
        QVERIFY(reported.isEmpty());
    }

    // The homepage is the same https address in every row, so a row varies just the manifest's
    // address and the package's.
    void downloadPolicy_data() {
        QTest::addColumn<QString>("manifest");
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("accepted");
        // clang-format off
        QTest::newRow("https manifest host") << "https://www.wendmark.com/m.json"
                                             << "https://www.wendmark.com/x.vsix" << true;
        // The manifest lies on another host here, so the homepage's host has to be what allows the
        // package. Upper case makes no difference, as host names ignore case.
        QTest::newRow("https homepage host") << "https://cdn.wendmark.com/m.json"
                                             << "https://WWW.wendmark.com/x" << true;
        QTest::newRow("plain http") << "https://www.wendmark.com/m.json"
                                    << "http://www.wendmark.com/x.vsix" << false;
        QTest::newRow("foreign host") << "https://www.wendmark.com/m.json"
                                      << "https://evil.example/x.vsix" << false;
        // Plain http passes only because the manifest itself comes from loopback; the row below
        // has the same package address under an https manifest and is refused.
        QTest::newRow("loopback http for a loopback manifest") << "http://127.0.0.1:4000/m.json"
                                                               << "http://127.0.0.1:4000/x.vsix" << true;
        QTest::newRow("loopback http for an https build") << "https://www.wendmark.com/m.json"
                                                          << "http://127.0.0.1:4000/x.vsix" << false;
        // Scheme and host are both right, so the user name in the address is the sole reason for
        // the refusal.
        QTest::newRow("user info") << "https://www.wendmark.com/m.json"
                                   << "https://a@www.wendmark.com/x" << false;
        // A local file has neither https nor a permitted host, so a manifest can't point the
        // download at the user's own disk.
        QTest::newRow("file") << "https://www.wendmark.com/m.json" << "file:///etc/passwd" << false;
        // clang-format on
    }
    void downloadPolicy() {
        QFETCH(QString, manifest);
        QFETCH(QString, url);
        QFETCH(bool, accepted);
        const DownloadPolicy policy(QUrl(manifest), QUrl(QStringLiteral("https://www.wendmark.com")));
        QCOMPARE(policy.accepts(QUrl(url)), accepted);
    }
};

QTEST_GUILESS_MAIN(CorvanaExtensionTest)
#include "test_corvana_extension.moc"
