/*
 * Tests the update checks for a command-line tool and an editor extension against manifests from a
 * local fake server. Tests that use the network create a Homepage, which points the services at
 * that server, and then await checkForUpdate with the local version as text. A result means that
 * the remote version is newer; equal, older, unknown and failed cases all come back empty, and the
 * captured log tells failures from the rest. The last test gets the local versions by running fake
 * programs and passes their output to both services.
 */
#include "core/fk_logger.h"
#include "services/updates/cv_cli_version_check_service.h"
#include "services/updates/vscode_plugin_version_check_service.h"
#include "support/async_test.h"
#include "support/fake_http_server.h"
#include "support/fake_programs.h"
#include "system/http_client.h"
#include "system/process_runner.h"
#include "utils/compile_time_env.h"

#include <QJsonDocument>
#include <QtTest>

using namespace std::chrono_literals;

namespace {
// Keeps the bare message without the error text, so that a test can compare the whole list with
// fixed strings.
struct LogCapture {
    QStringList errors;
    // The listener points at this object, so the capture has to stay where it is for as long as it
    // is registered.
    LogCapture() {
        FkLogger::setListener([this](const LogRecord& record) {
            if (record.level == LogLevel::error)
                errors.append(record.message);
        });
    }
    // Ends the registration before the list goes away. Otherwise the next error record would write
    // to freed memory.
    ~LogCapture() { FkLogger::setListener({}); }
};

// The homepage with both manifests, reached through the configured base URL.
struct Homepage {
    FakeHttpServer server;
    // Must stay below the server: members are initialised in the order of declaration, and this
    // one asks the server for its address. On destruction the override goes first, while the
    // server still exists.
    CompileTimeEnv::Override env{{{"HOMEPAGE_BASE_URL", server.url("/").toString()}}};

    // Sets the answer for the tool's manifest, which has to happen before the check is awaited.
    // The extension has a path of its own, so the two can be set independently.
    void cli(const QByteArray& json, int status = 200) {
        server.onJson("GET", "/cv-cli-version.json", status, json);
    }
    void extension(const QByteArray& json, int status = 200) {
        server.onJson("GET", "/vscode-plugin-version.json", status, json);
    }
};
} // namespace

class ToolVersionChecksTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A version_label with text wins. Otherwise the label is the version, followed by the build
    // unless that is 0, which differs from the app manifest, where build 0 still shows as "-0".
    void manifestLabel_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("label");
        // clang-format off
        QTest::newRow("build 0 is left out") << QByteArray(R"({"version":"2.4.0","build":0})") << "2.4.0";
        QTest::newRow("numeric build") << QByteArray(R"({"version":"2.4.0","build":17})") << "2.4.0-17";
        // Blanks around a build given as text are ignored, so " 17 " counts as 17.
        QTest::newRow("text build") << QByteArray(R"({"version":"2.4.0","build":" 17 "})") << "2.4.0-17";
        QTest::newRow("label wins") << QByteArray(
                                           R"({"version":"2.4.0","build":17,"version_label":"  2.5.0-3 "})")
                                    << "2.5.0-3";
        QTest::newRow("blank label ignored")
            << QByteArray(R"({"version":"2.4.0","build":17,"version_label":" "})") << "2.4.0-17";
        // Without a version there is nothing to attach the build to, so the label is empty and not
        // "-17".
        QTest::newRow("build alone") << QByteArray(R"({"build":17})") << "";
        QTest::newRow("nulls")
            << QByteArray(R"({"version":null,"build":null,"version_label":null,"updated_at":null})") << "";
        // clang-format on
    }
    void manifestLabel() {
        QFETCH(QByteArray, json);
        QFETCH(QString, label);
        QCOMPARE(RemoteCvCliVersionInfo::fromJson(QJsonDocument::fromJson(json).object()).label(), label);
    }

    // Both sides are label strings here, so the check has to take version and build apart itself.
    // The version decides first, then the build.
    void cliUpdates_data() {
        QTest::addColumn<QString>("local");
        QTest::addColumn<QString>("remote");
        QTest::addColumn<bool>("update");
        // clang-format off
        QTest::newRow("newer build") << "1.4.0-12" << "1.4.0-13" << true;
        QTest::newRow("same") << "1.4.0-12" << "1.4.0-12" << false;
        QTest::newRow("older build") << "1.4.0-12" << "1.4.0-11" << false;
        QTest::newRow("newer version, lower build") << "1.4.0-12" << "1.5.0-1" << true;
        QTest::newRow("older version, higher build") << "1.4.0-12" << "1.3.9-99" << false;
        // With a build on one side alone, equal versions count as equal. A user whose tool reports
        // no build is not told to update because of a suffix.
        QTest::newRow("only remote has a build") << "1.4.0" << "1.4.0-3" << false;
        // A suffix that is present but no number is not treated as missing: "x" ranks below 2, so
        // this is an update.
        QTest::newRow("local build is no number") << "1.4.0-x" << "1.4.0-2" << true;
        QTest::newRow("plain versions") << "1.9.9" << "1.10.0" << true;
        // clang-format on
    }
    void cliUpdates() {
        QFETCH(QString, local);
        QFETCH(QString, remote);
        QFETCH(bool, update);
        Homepage homepage;
        // The label is given without a version field, which shows that it suffices for the
        // comparison. The date and the downloads have to decode without disturbing it.
        homepage.cli(QJsonDocument(QJsonObject{{"version_label", remote},
                                               {"updated_at", "2026-01-01"},
                                               {"downloads", QJsonObject{{"macos-arm64", "https://x"}}}})
                         .toJson());
        CvCliVersionCheckService service(std::make_shared<HttpClient>());
        const auto result = awaitTask(service.checkForUpdate(local));
        QCOMPARE(result.has_value(), update);
        if (result) {
            // The result carries the local text as it was passed in, not a rebuilt form of it.
            QCOMPARE(result->localVersion, local);
            QCOMPARE(result->remoteVersion, remote);
        }
        // One request is made even when the outcome is no update, so an empty result here stems
        // from a comparison and not from a skipped check.
        QCOMPARE(homepage.server.count("GET", "/cv-cli-version.json"), 1);
    }

    // The extension check compares dotted versions and has no notion of a build.
    void extensionUpdates_data() {
        QTest::addColumn<QString>("local");
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("remote"); // empty: no result
        // clang-format off
        QTest::newRow("newer") << "0.9.9"
                               << QByteArray(
                                      "{\"version\":\" 1.0.0 \",\"download_url\":\"https://x/e.vsix\"}")
                               << "1.0.0";
        // The missing third position counts as 0, so 1.0 equals 1.0.0.
        QTest::newRow("equal when padded") << "1.0" << QByteArray(R"({"version":"1.0.0"})") << "";
        QTest::newRow("older") << "1.2.0" << QByteArray(R"({"version":"1.1.9"})") << "";
        QTest::newRow("empty version") << "0.1.0" << QByteArray(R"({"version":""})") << "";
        // The suffix does not make the remote version newer: 1.0.0-5 against 1.0.0 gives no
        // update.
        QTest::newRow("no build suffix known") << "1.0.0" << QByteArray(R"({"version":"1.0.0-5"})") << "";
        // clang-format on
    }
    void extensionUpdates() {
        QFETCH(QString, local);
        QFETCH(QByteArray, json);
        QFETCH(QString, remote);
        Homepage homepage;
        homepage.extension(json);
        VscodePluginVersionCheckService service(std::make_shared<HttpClient>());
        const auto result = awaitTask(service.checkForUpdate(local));
        QCOMPARE(result.has_value(), !remote.isEmpty());
        if (result) {
            QCOMPARE(result->localVersion, local);
            // The first row serves the version with blanks around it, so this also checks that the
            // reported text is trimmed.
            QCOMPARE(result->remoteVersion, remote);
        }
    }

    // A field of the wrong type or a body that is no JSON is logged. A 404 or a list at the top
    // level gives the same empty result without an error record.
    void failuresGiveNoResult_data() {
        QTest::addColumn<QString>("which");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("logged");
        // clang-format off
        QTest::newRow("cli: version is a number") << "cli" << 200 << QByteArray(R"({"version":2})") << true;
        // The version itself would be a fine update, but one wrongly typed field rejects the whole
        // manifest.
        QTest::newRow("cli: updated_at is a number")
            << "cli" << 200 << QByteArray(R"({"version":"9.0.0","updated_at":5})") << true;
        QTest::newRow("cli: not JSON") << "cli" << 200 << QByteArray("<html>") << true;
        // The body holds a newer version, so this passes only if the status is respected.
        QTest::newRow("cli: not found") << "cli" << 404 << QByteArray(R"({"version":"9.0.0"})") << false;
        QTest::newRow("cli: a list") << "cli" << 200 << QByteArray(R"(["9.0.0"])") << false;
        QTest::newRow("extension: version is a number")
            << "extension" << 200 << QByteArray(R"({"version":2})") << true;
        QTest::newRow("extension: download_url is an object")
            << "extension" << 200 << QByteArray(R"({"version":"9.0.0","download_url":{}})") << true;
        QTest::newRow("extension: not found")
            << "extension" << 404 << QByteArray(R"({"version":"9.0.0"})") << false;
        // clang-format on
    }
    void failuresGiveNoResult() {
        QFETCH(QString, which);
        QFETCH(int, status);
        QFETCH(QByteArray, json);
        QFETCH(bool, logged);
        Homepage homepage;
        // Has to exist before the check runs, or its error record would be missed.
        LogCapture log;
        QString expectedMessage;
        if (which == "cli") {
            homepage.cli(json, status);
            CvCliVersionCheckService service(std::make_shared<HttpClient>());
            // 1.0.0 is below the versions served in these rows, so a manifest accepted by mistake
            // would show up as an update.
            QVERIFY(!awaitTask(service.checkForUpdate(QString("1.0.0"))));
            expectedMessage = "[CvCliVersionCheck] Version check failed";
        } else {
            homepage.extension(json, status);
            VscodePluginVersionCheckService service(std::make_shared<HttpClient>());
            QVERIFY(!awaitTask(service.checkForUpdate(QString("1.0.0"))));
            expectedMessage = "[VscodePluginVersionCheck] Version check failed";
        }
        // Comparing whole lists also catches a second record for the same failure, and for the
        // quiet rows any record at all.
        QCOMPARE(log.errors, logged ? QStringList{expectedMessage} : QStringList{});
    }

    // Covers two ways to end without an answer: no local version to compare, where no request may
    // go out, and a server slower than the time limit.
    void timeLimitAndNoRequestWithoutLocalVersion() {
        Homepage homepage;
        homepage.cli(R"({"version":"9.0.0"})");
        homepage.extension(R"({"version":"9.0.0"})");
        auto client = std::make_shared<HttpClient>();
        CvCliVersionCheckService cli(client);
        VscodePluginVersionCheckService extension(client);
        // A missing value and an empty string both mean that the tool's version is unknown, and
        // both services have to treat them alike.
        QVERIFY(!awaitTask(cli.checkForUpdate(std::nullopt)));
        QVERIFY(!awaitTask(cli.checkForUpdate(QString())));
        QVERIFY(!awaitTask(extension.checkForUpdate(std::nullopt)));
        QVERIFY(!awaitTask(extension.checkForUpdate(QString())));
        // Proves that the checks stopped before the network instead of discarding an answer.
        QVERIFY(homepage.server.requests().isEmpty());

        homepage.server.setDelay(2s);
        LogCapture log;
        // The limit of 200 ms is far below the server's delay of 2 s. It belongs to this service
        // and not to the client, which is shared with the two services above.
        CvCliVersionCheckService slow(client, {.manifestRequest = 200ms}, {});
        QElapsedTimer timer;
        timer.start();
        QVERIFY(!awaitTask(slow.checkForUpdate(QString("1.0.0"))));
        QVERIFY(timer.elapsed() < scaledMs(1500));
        // Running out of time counts as a failure and is logged, unlike a manifest that is not
        // found.
        QCOMPARE(log.errors, QStringList{"[CvCliVersionCheck] Version check failed"});
    }

    // The installed versions come from the tools themselves; here from fake programs.
    void installedVersionsFromTheTools() {
        FakePrograms programs;
        programs.answer("wk", "1.4.0-12");
        // Another extension is listed first, so the right line has to be found by name and not by
        // position.
        programs.answer("code", "ms-python.python@2024.1.0\nwendmark.corvana@0.9.9");
        // The runner gets the environment of the fake programs, so the test does not depend on
        // tools installed on the computer.
        ProcessRunner runner(programs.environment());
        ProcessRequest cliVersion;
        cliVersion.program = "wk";
        cliVersion.arguments = QStringList{"--version"};
        // The request is moved into the call and must not be used afterwards.
        const auto cliOutput = awaitTask(runner.run(std::move(cliVersion)));
        ProcessRequest listExtensions;
        listExtensions.program = "code";
        listExtensions.arguments = QStringList{"--list-extensions", "--show-versions"};
        const auto extensions = awaitTask(runner.run(std::move(listExtensions)));
        QVERIFY(cliOutput.ok() && extensions.ok());
        QString extensionVersion;
        for (const auto& line : extensions.outputText().split('\n')) {
            // The "@" is part of the prefix, so an extension whose name merely starts the same way
            // does not match. What follows the first "@" is the version, here 0.9.9, and trimming
            // removes a stray line ending.
            if (line.startsWith("wendmark.corvana@"))
                extensionVersion = line.section('@', 1).trimmed();
        }

        Homepage homepage;
        homepage.cli(R"({"version":"1.4.0","build":13})");
        homepage.extension(R"({"version":"1.0.0"})");
        CvCliVersionCheckService cli(std::make_shared<HttpClient>());
        VscodePluginVersionCheckService extension(std::make_shared<HttpClient>());
        // The program's output is trimmed because a line ending would become part of the build.
        // 1.4.0-12 then meets version 1.4.0 with build 13, whose label is 1.4.0-13, and the build
        // decides.
        const auto cliUpdate = awaitTask(cli.checkForUpdate(cliOutput.outputText().trimmed()));
        const auto extensionUpdate = awaitTask(extension.checkForUpdate(extensionVersion));
        QVERIFY(cliUpdate && extensionUpdate);
        QCOMPARE(cliUpdate->localVersion, QString("1.4.0-12"));
        QCOMPARE(cliUpdate->remoteVersion, QString("1.4.0-13"));
        QCOMPARE(extensionUpdate->localVersion, QString("0.9.9"));
        QCOMPARE(extensionUpdate->remoteVersion, QString("1.0.0"));
        // Confirms that the fake program was really started and received the version argument
        // unchanged.
        QCOMPARE(programs.calls("wk")[0].arguments, QStringList{"--version"});
    }
};

// No window system is needed: a QCoreApplication supplies the event loop for both the requests and
// the child processes.
QTEST_GUILESS_MAIN(ToolVersionChecksTest)
#include "test_tool_version_checks.moc"
