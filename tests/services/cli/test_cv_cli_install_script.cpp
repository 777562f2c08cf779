/*
 * Runs the shell scripts that CvCliInstallSteps builds under bash and checks them from the
 * outside: exit code, printed lines, the addresses curl was asked for, and the files in a
 * temporary home. A test first fills the fake web and the home through ScriptFixture, then runs a
 * step, then reads back what changed. The downloaded tool and the tool installed beforehand have
 * different bytes, so reading .local/bin/wk tells whether a run replaced it or left it alone.
 * Install runs are also checked for temporary files left behind, after refusals and errors as well
 * as after success.
 */
#include "fake_web.h"
#include "services/cli/cv_cli_install_steps.h"
#include "services/cli/cv_cli_tool.h"
#include "services/install/shell_script_runner.h"
#include "services/tools/asdf_shell_config.h"
#include "support/async_test.h"
#include "support/fake_programs.h"
#include "support/temp_home.h"
#include "support/test_files.h"

#include <QCryptographicHash>
#include <QtTest>

namespace {
// This has to be a working script, because the install step runs what it has downloaded. The
// answer to --version is the "wk 1.5.0-3" that several rows look for in the output. The agent call
// logs its argument and then exits with 7, so a step that still ends with 0 shows that this
// failure is tolerated.
const QByteArray kServedTool = "#!/bin/bash\n"
                               "case \"$1\" in\n"
                               "  --version) echo 'wk 1.5.0-3' ;;\n"
                               "  agent) echo \"agent $2\" >> \"$HOME/agent.log\"; exit 7 ;;\n"
                               "esac\n";
// Written to .local/bin/wk before an install run. It must differ from kServedTool, or a kept tool
// could not be told from a replaced one.
const QByteArray kOldTool = "#!/bin/bash\necho old\n";
// The path is the key under which the tests serve the manifest. Host and port are what redirects
// are measured against, so the "another port" rows differ from this address in the port.
const QString kManifestUrl = QStringLiteral("http://127.0.0.1:9/cv-cli-version.json");

// The scripts run under real bash with the machine's tools, but curl and uname are fakes:
// curl answers from a folder of files by the address's path, uname names the platform.
struct ScriptFixture {
    // Members are destroyed in reverse order, so web goes first, while programs and home, from
    // which it was built, still exist.
    TempHome home;
    FakePrograms programs;
    std::unique_ptr<FakeWeb> web;

    // The defaults match the linux_amd64 entry used by the manifests of the tests that pass no
    // platform.
    explicit ScriptFixture(const QString& os = QStringLiteral("Linux"),
                           const QString& arch = QStringLiteral("x86_64")) {
        web =
            std::make_unique<FakeWeb>(programs, QDir(home.root()).filePath(QStringLiteral("web")), os, arch);
    }

    // A path that was never served is answered with HTTP 404, which the rows about missing files
    // rely on. The body is found by path alone, whatever host the address names.
    void serve(const QString& path, const QByteArray& body) const { web->serve(path, body); }

    // An empty name gives the directory itself with a trailing slash. leftovers() uses it that
    // way, and the read-only test cuts the slash off again.
    QString localBin(const QString& name) const {
        return QDir(home.home()).filePath(QStringLiteral(".local/bin/") + name);
    }
    QByteArray read(const QString& relative) const { return readFile(QDir(home.home()).filePath(relative)); }

    struct Run {
        int exitCode = -1;
        QStringList lines;
    };
    // The folder of fakes comes first in PATH, so its curl, uname and mktemp win over those in
    // /usr/bin and /bin. SHELL is a parameter because the PATH step chooses its startup file by
    // it. The home is kept between calls, so a second run sees what the first one wrote.
    Run run(const InstallStep& step, const QString& shell = QStringLiteral("/bin/bash")) const {
        QProcessEnvironment env = home.environment(programs.binDir() + QStringLiteral(":/usr/bin:/bin"));
        env.insert(QStringLiteral("SHELL"), shell);
        ShellScriptRunner runner{ProcessRunner(env)};
        Run result;
        // The callback writes into the local result by reference. That holds because awaitTask
        // returns only when the script has ended and handed over its exit code.
        result.exitCode = awaitTask(
            runner.run(step.script, [&result](const QString& line) { result.lines.append(line); }, {}));
        return result;
    }

    // Takes the last argument of a call as its address, so the script must keep putting the
    // address after the options. The list is in call order: the manifest first, then the download.
    QStringList curlUrls() const {
        QStringList urls;
        for (const auto& call : programs.calls(QStringLiteral("curl")))
            urls.append(call.arguments.last());
        return urls;
    }
    // Looks in two places: the temporary directory, and .local/bin for names such as .wk.abc123.
    // The finished wk and cv do not match that pattern, so a clean install gives an empty list.
    QStringList leftovers() const {
        QStringList found =
            QDir(home.tempDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        // Without QDir::Hidden, names that begin with a dot would not be listed and the check
        // would pass whatever was left.
        found += QDir(localBin(QString())).entryList({QStringLiteral(".wk.*")}, QDir::Files | QDir::Hidden);
        return found;
    }
};

// The policy is given two hosts, the manifest's on loopback and the homepage's. The rows about
// refused addresses in install_data() are built around this pair.
InstallStep installStep() {
    const QUrl manifest(kManifestUrl);
    return CvCliInstallSteps::unixCvCliInstallStep(
        QStringLiteral("cv CLI installieren"), manifest,
        DownloadPolicy(manifest, QUrl(QStringLiteral("https://www.wendmark.com"))));
}
} // namespace

// Qt Test calls a slot ending in _data first to fill a table, then the slot of the same name once
// per row, where QFETCH reads the columns by name. A fresh fixture is built in each call, so no
// row sees the home or the recorded calls of another.
class CvCliInstallScriptTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // In the first row, version 1.5.0 and build 3 form the label 1.5.0-3, which takes the place of
    // "latest" in the address: /dl/latest/wk becomes /dl/1.5.0-3/wk. The tool is served only under
    // the second path, so an address left unpinned would end in a 404.
    void install_data() {
        // Computed from the served bytes, so a change to kServedTool cannot leave a stale digest
        // behind.
        const QByteArray good = QCryptographicHash::hash(kServedTool, QCryptographicHash::Sha256).toHex();
        QTest::addColumn<QString>("os");
        QTest::addColumn<QString>("arch");
        QTest::addColumn<QByteArray>("manifest");
        QTest::addColumn<QString>("served"); // where the tool lies on the fake web
        // The value -2 is not a real exit code: install() then accepts any result other than 0. A
        // value above 0 also requires the row's line, if there is one, to be the last one printed.
        QTest::addColumn<int>("exitCode");
        // May be just a part of the line. %HOME% is replaced by the temporary home, and an empty
        // text skips the check.
        QTest::addColumn<QString>("line"); // a line the script prints
        // The address curl must be asked for after the manifest. Empty means that no second call
        // may happen at all.
        QTest::addColumn<QString>("downloaded");
        // clang-format off
        QTest::newRow("latest pinned to the label")
            << "Linux"
            << "x86_64"
            << QByteArray("{\"version\":\"1.5.0\",\"build\":3,\"downloads\":{\"linux_amd64\":\"http://"
                          "127.0.0.1:9/dl/latest/wk\"}}")
            << "/dl/1.5.0-3/wk" << 0 << "Lade wk CLI von http://127.0.0.1:9/dl/1.5.0-3/wk ..."
            << "http://127.0.0.1:9/dl/1.5.0-3/wk";
        // aarch64 from uname has to find the key linux_arm64. The address holds no "latest", so
        // the label 2.0.0 changes nothing in it, and the expected version line comes from the tool
        // itself, not from the manifest.
        QTest::newRow("object entry with its digest")
            << "Linux"
            << "aarch64"
            << QByteArray("{\"version_label\":\"2.0.0\",\"downloads\":{\"linux_arm64\":{\"url\":\"http://"
                          "127.0.0.1:9/dl/wk\",\"sha256\":\"" +
                          good + "\"}}}")
            << "/dl/wk" << 0 << "wk 1.5.0-3"
            << "http://127.0.0.1:9/dl/wk";
        // With neither version nor label there is nothing to pin to, so "latest" stays in the
        // address. The row also shows that amd64 is accepted as a machine name just like x86_64.
        QTest::newRow("without a label the address stays")
            << "Linux"
            << "amd64" << QByteArray("{\"downloads\":{\"linux_amd64\":\"http://127.0.0.1:9/dl/latest/wk\"}}")
            << "/dl/latest/wk" << 0 << "cv CLI PATH in %HOME%/.bash_profile eingetragen"
            << "http://127.0.0.1:9/dl/latest/wk";
        // Darwin and arm64 are turned into the key darwin_arm64 before the lookup, and the message
        // names that key. The tool is served, but it must not be fetched for the wrong platform.
        QTest::newRow("no entry for the platform")
            << "Darwin"
            << "arm64"
            << QByteArray(
                   "{\"version\":\"1.5.0\",\"downloads\":{\"linux_amd64\":\"http://127.0.0.1:9/dl/wk\"}}")
            << "/dl/wk" << 1 << "Download-URL für darwin_arm64 nicht gefunden."
            << "";
        // The digest has the right length but does not belong to the served tool. It can only be
        // compared after the download, so the address is expected in curl's calls although the
        // step fails.
        QTest::newRow("digest differs")
            << "Linux"
            << "x86_64"
            << QByteArray(
                   "{\"downloads\":{\"linux_amd64\":{\"url\":\"http://127.0.0.1:9/dl/wk\",\"sha256\":\"" +
                   QByteArray(64, '0') + "\"}}}")
            << "/dl/wk" << 1 << "Prüfsumme der wk CLI stimmt nicht (erwartet " + QString(64, QLatin1Char('0'))
            << "http://127.0.0.1:9/dl/wk";
        // HTTPS alone is not enough: the host is neither the manifest's nor the homepage's. The
        // refusal comes before the download, so curl is called for the manifest only.
        QTest::newRow("foreign host refused")
            << "Linux"
            << "x86_64" << QByteArray("{\"downloads\":{\"linux_amd64\":\"https://downloads.example/dl/wk\"}}")
            << "/dl/wk" << 1
            << "Download-URL https://downloads.example/dl/wk abgelehnt: nur HTTPS vom Manifest- oder "
               "Homepage-Host ist erlaubt."
            << "";
        // The host is allowed here but the scheme is not. The empty line leaves the wording open;
        // exit code 1 and the missing second call are what count.
        QTest::newRow("plain http to the homepage refused")
            << "Linux"
            << "x86_64" << QByteArray("{\"downloads\":{\"linux_amd64\":\"http://www.wendmark.com/dl/wk\"}}")
            << "/dl/wk" << 1 << ""
            << "";
        // The manifest is still fetched in this case, since the address list expected by install()
        // starts with it in every row.
        QTest::newRow("unsupported platform") << "FreeBSD"
                                              << "amd64" << QByteArray("{\"downloads\":{}}") << "/dl/wk" << 1
                                              << "Nicht unterstützte Plattform: FreeBSD/amd64"
                                              << "";
        QTest::newRow("manifest is no JSON") << "Linux"
                                             << "x86_64" << QByteArray("<html>") << "/dl/wk" << -2 << ""
                                             << "";
        // A failing fetch ends with the step's own message, never curl's English alone.
        QTest::newRow("download missing")
            << "Linux"
            << "x86_64" << QByteArray("{\"downloads\":{\"linux_amd64\":\"http://127.0.0.1:9/dl/gone\"}}")
            << "/dl/wk" << 1 << "Download der wk CLI fehlgeschlagen (HTTP 404): http://127.0.0.1:9/dl/gone"
            << "http://127.0.0.1:9/dl/gone";
        // A digest changes how redirects are treated, so the message for a 404 is checked for this
        // form of entry too. It must name the failed download, not a checksum.
        QTest::newRow("download with its digest missing")
            << "Linux"
            << "x86_64"
            << QByteArray("{\"downloads\":{\"linux_amd64\":{\"url\":\"http://127.0.0.1:9/dl/gone\",\"sha256\":\"" +
                          good + "\"}}}")
            << "/dl/wk" << 1 << "Download der wk CLI fehlgeschlagen (HTTP 404): http://127.0.0.1:9/dl/gone"
            << "http://127.0.0.1:9/dl/gone";
        // The empty body makes install() serve nothing under the manifest's path, which the fake
        // web answers with 404.
        QTest::newRow("manifest missing")
            << "Linux"
            << "x86_64" << QByteArray() << "/dl/wk" << 1
            << "Manifest der wk CLI konnte nicht geladen werden (HTTP 404): " + kManifestUrl << "";
        // clang-format on
    }
    void install() {
        QFETCH(QString, os);
        QFETCH(QString, arch);
        QFETCH(QByteArray, manifest);
        QFETCH(QString, served);
        QFETCH(int, exitCode);
        QFETCH(QString, line);
        QFETCH(QString, downloaded);
        ScriptFixture fx(os, arch);
        if (!manifest.isEmpty())
            fx.serve(QStringLiteral("/cv-cli-version.json"), manifest);
        fx.serve(served, kServedTool);
        // An older tool is in place before the run, so a success has to overwrite it and a failure
        // has to leave its bytes as they are.
        fx.home.writeFile(QStringLiteral(".local/bin/wk"), kOldTool);

        const auto result = fx.run(installStep());
        if (exitCode == -2)
            QVERIFY(result.exitCode != 0);
        else
            QCOMPARE(result.exitCode, exitCode);
        // filter() matches parts of lines, so a row can give only the start of a message. Asking
        // for exactly one match also catches a message that is printed twice.
        if (!line.isEmpty())
            QVERIFY2(
                result.lines.filter(QString(line).replace(QStringLiteral("%HOME%"), fx.home.home())).size() ==
                    1,
                qPrintable(result.lines.join(QLatin1Char('\n'))));
        QStringList expectedUrls{kManifestUrl};
        if (!downloaded.isEmpty())
            expectedUrls << downloaded;
        // Comparing the whole list fixes number and order of the calls, so an additional request
        // fails the test just as a missing one does.
        QCOMPARE(fx.curlUrls(), expectedUrls);
        // A failure's own message is the last thing the user reads; curl says nothing of its own.
        if (exitCode > 0 && !line.isEmpty())
            QVERIFY2(result.lines.last().contains(line), qPrintable(result.lines.join(QLatin1Char('\n'))));
        // The pattern is anchored to the start of the line: curl's reason may be quoted inside the
        // step's message, but may not stand as a line of its own.
        QVERIFY2(result.lines.filter(QRegularExpression(QStringLiteral("^curl:"))).isEmpty(),
                 qPrintable(result.lines.join(QLatin1Char('\n'))));
        // Plain HTTP only because the manifest is on loopback; its redirects are followed by hand.
        const QStringList curlArguments = fx.programs.calls(QStringLiteral("curl")).value(0).arguments;
        // The equals sign tells curl to allow exactly the listed protocols instead of adding them
        // to its defaults.
        QVERIFY(curlArguments.join(QLatin1Char(' ')).contains(QStringLiteral("--proto =http,https")));
        // With this option curl would follow a redirect itself, before the script could compare
        // the hosts.
        QVERIFY(!curlArguments.contains(QStringLiteral("--location")));
        QVERIFY2(fx.leftovers().isEmpty(), qPrintable(fx.leftovers().join(QLatin1Char(' '))));

        // The checks above hold for both outcomes. After a failure only the old tool remains to be
        // compared, as the link, the startup files and the log belong to a finished install.
        if (exitCode != 0) {
            QCOMPARE(fx.read(QStringLiteral(".local/bin/wk")), kOldTool);
            return;
        }
        QCOMPARE(fx.read(QStringLiteral(".local/bin/wk")), kServedTool);
        QVERIFY(QFileInfo(fx.localBin(QStringLiteral("wk"))).isExecutable());
        // cv is a link to wk and not a copy, so replacing wk is enough to update both names.
        QCOMPARE(QFileInfo(fx.localBin(QStringLiteral("cv"))).symLinkTarget(),
                 fx.localBin(QStringLiteral("wk")));
        QCOMPARE(QFile::symLinkTarget(fx.localBin(QStringLiteral("cv"))), fx.localBin(QStringLiteral("wk")));
        // fx.run() sets SHELL to bash by default, for which the script enters the block in
        // .bash_profile and in .bashrc. The "without a label" row looks at the message for the
        // first of the two.
        QVERIFY(fx.read(QStringLiteral(".bashrc")).contains("# cv CLI (Corvana)"));
        // The plug-in was asked for; its failure did not fail the step.
        QCOMPARE(fx.read(QStringLiteral("agent.log")), QByteArray("agent install\n"));
    }

    // A redirect may leave the host only if the manifest gives a digest, because then the bytes
    // are checked no matter who delivers them. Without one, the host is all that ties the download
    // to the manifest.
    void redirectsWithoutADigestStayOnTheHost_data() {
        const QByteArray good = QCryptographicHash::hash(kServedTool, QCryptographicHash::Sha256).toHex();
        // Empty means that the manifest entry is a plain address without a checksum.
        QTest::addColumn<QByteArray>("digest");
        QTest::addColumn<QString>("location");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("line");
        // clang-format off
        QTest::newRow("no digest, another host")
            << QByteArray() << "https://mirror.example/mirror/wk" << 1
            << "Download abgelehnt: Ohne Prüfsumme im Manifest folgt der Download keiner Weiterleitung auf "
               "einen anderen Host (http://127.0.0.1:9/dl/wk nach https://mirror.example/mirror/wk).";
        // The host name is the same and only the port goes from 9 to 8, which already counts as
        // another host. The expected text is just the start of the message.
        QTest::newRow("no digest, another port")
            << QByteArray() << "http://127.0.0.1:8/mirror/wk" << 1 << "Download abgelehnt: Ohne Prüfsumme";
        QTest::newRow("no digest, same host")
            << QByteArray() << "http://127.0.0.1:9/mirror/wk" << 0 << "wk 1.5.0-3";
        // The fake web looks at the path only, so /mirror/wk is delivered for the other host too.
        // The run succeeds because the digest matches those bytes.
        QTest::newRow("digest, another host")
            << good << "https://mirror.example/mirror/wk" << 0 << "wk 1.5.0-3";
        // clang-format on
    }
    void redirectsWithoutADigestStayOnTheHost() {
        QFETCH(QByteArray, digest);
        QFETCH(QString, location);
        QFETCH(int, exitCode);
        QFETCH(QString, line);
        ScriptFixture fx;
        // An entry can have two forms: a bare address in quotes, or an object with url and sha256.
        // The second is built around the first when the row has a digest.
        QByteArray entry = "\"http://127.0.0.1:9/dl/wk\"";
        if (!digest.isEmpty())
            entry = "{\"url\":" + entry + ",\"sha256\":\"" + digest + "\"}";
        fx.serve(QStringLiteral("/cv-cli-version.json"), "{\"downloads\":{\"linux_amd64\":" + entry + "}}");
        // The tool is served only at the redirect's target, so exit code 0 proves that the
        // redirect was followed.
        fx.web->redirect(QStringLiteral("/dl/wk"), location);
        fx.serve(QStringLiteral("/mirror/wk"), kServedTool);
        fx.home.writeFile(QStringLiteral(".local/bin/wk"), kOldTool);

        const auto result = fx.run(installStep());
        QCOMPARE(result.exitCode, exitCode);
        QVERIFY2(!result.lines.filter(line).isEmpty(), qPrintable(result.lines.join(QLatin1Char('\n'))));
        QCOMPARE(fx.read(QStringLiteral(".local/bin/wk")), exitCode == 0 ? kServedTool : kOldTool);
        QVERIFY2(fx.leftovers().isEmpty(), qPrintable(fx.leftovers().join(QLatin1Char(' '))));
    }

    // The manifest names the download and its digest: one from a host its address does not
    // name would choose what is installed.
    void theManifestFollowsNoRedirectOffItsHost_data() {
        QTest::addColumn<QString>("location");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("line");
        // clang-format off
        QTest::newRow("another host") << "https://mirror.example/mirror/cv-cli-version.json" << 1
                                      << "Manifest abgelehnt: Das Manifest der wk CLI folgt keiner "
                                         "Weiterleitung auf einen anderen Host "
                                         "(http://127.0.0.1:9/cv-cli-version.json nach "
                                         "https://mirror.example/mirror/cv-cli-version.json).";
        // As with the download, a change of port alone is enough for the refusal.
        QTest::newRow("another port")
            << "http://127.0.0.1:8/mirror/cv-cli-version.json" << 1
            << "Manifest abgelehnt: Das Manifest der wk CLI folgt keiner Weiterleitung";
        QTest::newRow("same host") << "http://127.0.0.1:9/mirror/cv-cli-version.json" << 0 << "wk 1.5.0-3";
        // clang-format on
    }
    void theManifestFollowsNoRedirectOffItsHost() {
        QFETCH(QString, location);
        QFETCH(int, exitCode);
        QFETCH(QString, line);
        ScriptFixture fx;
        // The manifest behind the redirect carries the correct digest and a download on the
        // original host. A refusal can therefore only come from the manifest's own redirect.
        const QByteArray digest = QCryptographicHash::hash(kServedTool, QCryptographicHash::Sha256).toHex();
        fx.web->redirect(QStringLiteral("/cv-cli-version.json"), location);
        fx.serve(QStringLiteral("/mirror/cv-cli-version.json"),
                 "{\"downloads\":{\"linux_amd64\":{\"url\":\"http://127.0.0.1:9/dl/wk\",\"sha256\":\"" +
                     digest + "\"}}}");
        fx.serve(QStringLiteral("/dl/wk"), kServedTool);
        fx.home.writeFile(QStringLiteral(".local/bin/wk"), kOldTool);

        const auto result = fx.run(installStep());
        QCOMPARE(result.exitCode, exitCode);
        QVERIFY2(!result.lines.filter(line).isEmpty(), qPrintable(result.lines.join(QLatin1Char('\n'))));
        QCOMPARE(fx.read(QStringLiteral(".local/bin/wk")), exitCode == 0 ? kServedTool : kOldTool);
        // The single call is for the original address: the refused target must not even be
        // requested.
        if (exitCode != 0)
            QCOMPARE(fx.curlUrls(), QStringList{kManifestUrl});
        QVERIFY2(fx.leftovers().isEmpty(), qPrintable(fx.leftovers().join(QLatin1Char(' '))));
    }

    // With an HTTPS manifest the exception for plain HTTP is gone. The download address names the
    // manifest's own host, so the scheme is the only ground for exit code 1.
    void allowsOnlyHttpsForAnHttpsManifest() {
        ScriptFixture fx;
        const QUrl manifest(QStringLiteral("https://www.wendmark.com/cv-cli-version.json"));
        const InstallStep step = CvCliInstallSteps::unixCvCliInstallStep(
            QStringLiteral("cv CLI aktualisieren"), manifest,
            DownloadPolicy(manifest, QUrl(QStringLiteral("https://www.wendmark.com"))));
        QCOMPARE(step.title, QStringLiteral("cv CLI aktualisieren"));
        fx.serve(QStringLiteral("/cv-cli-version.json"),
                 "{\"downloads\":{\"linux_amd64\":\"http://www.wendmark.com/dl/wk\"}}");
        const auto result = fx.run(step);
        QCOMPARE(result.exitCode, 1);
        // The space after =https matters: it shows that the list of protocols ends there. A value
        // such as =https,http would not match.
        QVERIFY(fx.programs.calls(QStringLiteral("curl"))
                    .value(0)
                    .arguments.join(QLatin1Char(' '))
                    .contains(QStringLiteral("--proto =https ")));
    }

    // A HOME that cannot be written: the step's own words, no raw error of a tool, the
    // installed tool as it was.
    void aReadOnlyHomeGetsTheStepsOwnMessage() {
        ScriptFixture fx;
        fx.serve(QStringLiteral("/cv-cli-version.json"),
                 "{\"downloads\":{\"linux_amd64\":\"http://127.0.0.1:9/dl/wk\"}}");
        fx.serve(QStringLiteral("/dl/wk"), kServedTool);
        fx.home.writeFile(QStringLiteral(".local/bin/wk"), kOldTool);
        // Only calls with the home's path in their arguments fail. Others go on to the real
        // mktemp, so temporary files elsewhere still work and the script gets as far as placing
        // the tool. The absolute path in exec is needed, as the bare name would find this fake
        // again through PATH.
        fx.programs.add(
            QStringLiteral("mktemp"),
            QStringLiteral("case \"$*\" in\n"
                           "  *\"$HOME\"*) echo \"mktemp: failed to create file via template '$1': "
                           "Read-only file system\" >&2; exit 1 ;;\n"
                           "esac\n"
                           "exec /usr/bin/mktemp \"$@\""));
        const auto result = fx.run(installStep());
        QCOMPARE(result.exitCode, 1);
        // chopped(1) removes the trailing slash that localBin() returns for an empty name, since
        // the message names the directory without it.
        QCOMPARE(
            result.lines.last(),
            QStringLiteral("wk CLI konnte nicht in ") + fx.localBin(QString()).chopped(1) +
                QStringLiteral(" abgelegt werden (schreibgeschützt oder kein Platz frei). Die installierte "
                               "Version bleibt."));
        QVERIFY2(result.lines.filter(QStringLiteral("mktemp")).isEmpty(),
                 qPrintable(result.lines.join(QLatin1Char('\n'))));
        QCOMPARE(fx.read(QStringLiteral(".local/bin/wk")), kOldTool);
        QVERIFY2(fx.leftovers().isEmpty(), qPrintable(fx.leftovers().join(QLatin1Char(' '))));
    }

    // Without any answer the step still ends with its own message; curl's reason goes inside it.
    void anUnreachableManifestGetsTheStepsOwnMessage() {
        ScriptFixture fx;
        // No HTTP status exists in this case, so the message carries curl's error in the
        // parentheses where the 404 rows have the status.
        fx.web->unreachable();
        fx.home.writeFile(QStringLiteral(".local/bin/wk"), kOldTool);
        const auto result = fx.run(installStep());
        QCOMPARE(result.exitCode, 1);
        QCOMPARE(result.lines.last(),
                 QStringLiteral("Manifest der wk CLI konnte nicht geladen werden (curl: (7) "
                                "Failed to connect to the fake web): ") +
                     kManifestUrl);
        QCOMPARE(result.lines.filter(QRegularExpression(QStringLiteral("^curl:"))), QStringList());
        QCOMPARE(fx.read(QStringLiteral(".local/bin/wk")), kOldTool);
        QVERIFY2(fx.leftovers().isEmpty(), qPrintable(fx.leftovers().join(QLatin1Char(' '))));
    }

    // A single quote would end a single-quoted shell word, and $(...) is expanded outside of one.
    // Both must come through the script as plain characters of one argument.
    void aQuoteInTheManifestAddressStaysOneWord() {
        ScriptFixture fx;
        const QUrl manifest(QStringLiteral("http://127.0.0.1:9/it's$(touch pwned).json"));
        const InstallStep step = CvCliInstallSteps::unixCvCliInstallStep(
            QStringLiteral("cv CLI installieren"), manifest, DownloadPolicy(manifest, QUrl()));
        // The result is ignored because nothing is served under this address; what matters is the
        // argument that reached curl.
        fx.run(step);
        QCOMPARE(fx.curlUrls().value(0), manifest.toString(QUrl::FullyEncoded));
        QVERIFY(!QFileInfo::exists(QDir(fx.home.home()).filePath(QStringLiteral("pwned"))));
    }

    // The first row has a PATH line written by the user with ~ and without the step's marker. It
    // counts as present, so .zshrc must keep its bytes and get no second entry.
    void shellPath_data() {
        QTest::addColumn<QString>("shell");
        QTest::addColumn<QString>("existingFile");
        QTest::addColumn<QByteArray>("existing");
        // The complete output in order, not a selection of lines, with %HOME% replaced by the
        // temporary home.
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("content");
        // $HOME and $PATH stay unexpanded in the file, so they are resolved when a shell reads it.
        // The leading newline is there even if the file was empty or new.
        const QByteArray posix = "\n# cv CLI (Corvana)\nexport PATH=\"$HOME/.local/bin:$PATH\"\n";
        // clang-format off
        QTest::newRow("zsh with the user's own line")
            << "/bin/zsh"
            << ".zshrc" << QByteArray("export PATH=~/.local/bin:$PATH\n")
            << QStringList{"Standard-Shell: zsh — trage cv CLI in ~/.zshrc ein",
                           "cv CLI PATH bereits in %HOME%/.zshrc"}
            << ".zshrc" << QByteArray("export PATH=~/.local/bin:$PATH\n");
        // The shell is recognised although its file name is not exactly zsh, and the output names
        // it without the version.
        QTest::newRow("zsh with a version in its name")
            << "/usr/local/bin/zsh-5.9"
            << "" << QByteArray()
            << QStringList{"Standard-Shell: zsh — trage cv CLI in ~/.zshrc ein",
                           "cv CLI PATH in %HOME%/.zshrc eingetragen"}
            << ".zshrc" << posix;
        // The two files are judged separately. The marker comment alone makes .bashrc count as
        // done, even with no export line after it, while .bash_profile still gets the whole block.
        QTest::newRow("bash with the block in .bashrc only")
            << "/bin/bash"
            << ".bashrc" << QByteArray("# cv CLI (Corvana)\n")
            << QStringList{"Standard-Shell: bash — trage cv CLI in ~/.bash_profile und ~/.bashrc ein",
                           "cv CLI PATH in %HOME%/.bash_profile eingetragen",
                           "cv CLI PATH bereits in %HOME%/.bashrc"}
            << ".bash_profile" << posix;
        // fish has its own syntax, so the block differs from the POSIX one. Its contains test
        // keeps a nested shell from adding the directory to PATH again.
        QTest::newRow("fish") << "/usr/local/bin/fish"
                              << "" << QByteArray()
                              << QStringList{"Standard-Shell: fish — trage cv CLI in config.fish ein",
                                             "cv CLI PATH in %HOME%/.config/fish/config.fish eingetragen"}
                              << ".config/fish/config.fish"
                              << QByteArray("\n# cv CLI (Corvana)\nif not contains \"$HOME/.local/bin\" "
                                            "$PATH\n    set -gx --prepend PATH "
                                            "\"$HOME/.local/bin\"\nend\n");
        // Neither the upper case nor the .exe ending may hide that this is PowerShell.
        QTest::newRow("PowerShell")
            << "/usr/bin/PWSH.exe"
            << "" << QByteArray()
            << QStringList{"Standard-Shell: PowerShell — trage cv CLI in profile.ps1 ein",
                           "cv CLI PATH in %HOME%/.config/powershell/profile.ps1 eingetragen"}
            << ".config/powershell/profile.ps1"
            << QByteArray("\n# cv CLI (Corvana)\n$cvCliDir = Join-Path $HOME '.local/bin'\n$env:PATH = "
                          "\"$cvCliDir\" + "
                          "[IO.Path]::PathSeparator + $env:PATH\n");
        // A shell without a case of its own falls back to .profile with the POSIX block, and the
        // message shows the last part of its path.
        QTest::newRow("another shell") << "/bin/dash"
                                       << "" << QByteArray()
                                       << QStringList{"Standard-Shell: dash — trage cv CLI in ~/.profile ein",
                                                      "cv CLI PATH in %HOME%/.profile eingetragen"}
                                       << ".profile" << posix;
        // clang-format on
    }
    void shellPath() {
        QFETCH(QString, shell);
        QFETCH(QString, existingFile);
        QFETCH(QByteArray, existing);
        QFETCH(QStringList, lines);
        QFETCH(QString, file);
        QFETCH(QByteArray, content);
        ScriptFixture fx;
        if (!existingFile.isEmpty())
            fx.home.writeFile(existingFile, existing);
        const InstallStep step = CvCliInstallSteps::ensureCvCliShellPathStep();
        QCOMPARE(step.title, QStringLiteral("cv CLI in der Standard-Shell einrichten"));
        auto result = fx.run(step, shell);
        QCOMPARE(result.exitCode, 0);
        // QFETCH made a local copy of the row's lines, so the placeholder can be replaced in
        // place.
        for (auto& line : lines)
            line.replace(QStringLiteral("%HOME%"), fx.home.home());
        QCOMPARE(result.lines, lines);
        QCOMPARE(fx.read(file), content);
        QVERIFY(fx.leftovers().isEmpty());

        // A second run finds the block and changes nothing.
        result = fx.run(step, shell);
        // Equal content after the second run means that the block was not appended twice. For bash
        // this looks at .bash_profile, and the last line printed speaks for .bashrc.
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(fx.read(file), content);
        QVERIFY(result.lines.last().startsWith(QStringLiteral("cv CLI PATH bereits in ")));
        // The status check reads the files the step wrote.
        QVERIFY(defaultShellRcMatches(fx.home.home(), shell, &CvCliTool::shellRcHasCvCliPath));
    }
};

// Provides a main() with a QCoreApplication, so the test needs no display. The .moc file has to be
// included below because a class with Q_OBJECT is defined in a .cpp file here.
QTEST_GUILESS_MAIN(CvCliInstallScriptTest)
#include "test_cv_cli_install_script.moc"
