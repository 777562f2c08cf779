/*
 * Exercises the app's update check, from its pure helpers up to full requests against a local fake
 * HTTP server. The data-driven tests pin version comparison, the update decision, file-name
 * parsing and manifest decoding without a network. Later tests run a service that fetches a
 * manifest, picks the asset for a given host and compares it with an installed version supplied by
 * a callback. A failed check reaches the caller as an empty result, so tests that care about the
 * reason install LogCapture before awaiting it and count the error records.
 */
#include "core/fk_logger.h"
#include "services/updates/app_version_check_service.h"
#include "support/async_test.h"
#include "support/fake_http_server.h"
#include "system/http_client.h"
#include "utils/compile_time_env.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

using namespace std::chrono_literals;

namespace {
// The host is passed in rather than detected, so asset selection gives the same answer on whatever
// computer runs the tests.
HostInfo host(HostPlatform platform, const QString& arch) {
    HostInfo info;
    info.platform = platform;
    info.architecture = arch;
    return info;
}

// An entry that passes decoding as it stands, with a known installer type, a 64-digit digest and a
// positive size. Tests alter copies of it, so a dropped entry can be blamed on the altered field.
QJsonObject assetJson(const QString& platform, const QString& arch, const QString& fileName) {
    return QJsonObject{{"platform", platform},
                       {"arch", arch},
                       {"installer_type", "dmg"},
                       {"file_name", fileName},
                       {"url", "https://downloads.example/" + fileName},
                       {"sha256", QString(64, 'a')},
                       {"size_bytes", 1000}};
}

// Goes through fromJson instead of filling the struct, so the selection tests work on assets in
// the form the decoder delivers.
RemoteAppUpdateAsset asset(const QString& platform, const QString& arch, const QString& fileName) {
    return RemoteAppUpdateAsset::fromJson(assetJson(platform, arch, fileName));
}

// Collects the error records the logger sends on.
struct LogCapture {
    // Message and error text are joined by a colon, so a test can check the prefix and the details
    // in one string.
    QStringList errors;
    // The listener keeps a pointer to this object. A copy would not receive records itself, yet
    // its destructor would switch the listener off.
    LogCapture() {
        FkLogger::setListener([this](const LogRecord& record) {
            // Lower levels are skipped so that the size of the list counts failures and not
            // ordinary log traffic.
            if (record.level == LogLevel::error)
                errors.append(record.message + QStringLiteral(": ") + record.errorText);
        });
    }
    // Without this, a later log record would be appended to a destroyed list. An empty listener is
    // set rather than an earlier one restored, so captures must not be nested.
    ~LogCapture() { FkLogger::setListener({}); }
};
} // namespace

class AppVersionCheckTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test pairs this slot with the test by the _data suffix and runs the test once for each
    // row. The sign is that of a compared with b.
    void comparesDottedVersions_data() {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("sign");
        // clang-format off
        QTest::newRow("missing position counts as 0") << "1.2" << "1.2.0" << 0;
        // As text, "1.10.0" would sort before "1.9.9" because '1' comes before '9'. As numbers, 10
        // beats 9 in the second position.
        QTest::newRow("numeric, not textual") << "1.10.0" << "1.9.9" << 1;
        QTest::newRow("older") << "1.9.9" << "1.10.0" << -1;
        // Split at the dots, the last piece is "0-3", which is no integer and counts as 0. The
        // build is therefore lost here and has to be compared separately.
        QTest::newRow("build suffix piece is no integer") << "1.4.0-3" << "1.4.0" << 0;
        QTest::newRow("blanks around pieces") << " 2 . 1 " << "2.1" << 0;
        QTest::newRow("letters count as 0") << "x.y" << "0.0.0" << 0;
        QTest::newRow("longer newer") << "1.4.0.1" << "1.4" << 1;
        // clang-format on
    }
    void comparesDottedVersions() {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, sign);
        const int c = AppVersionCheckService::compareSemver(a, b);
        // Reduces the result to -1, 0 or 1, because the test relies on the sign and not on the
        // size: a c of 5 gives 1 - 0 = 1, and -3 gives 0 - 1 = -1.
        QCOMPARE((c > 0) - (c < 0), sign);
    }

    // The version decides first and the build matters between equal versions. The LL suffix gives
    // the literals the type of the qint64 columns, which Qt Test requires to match.
    void decidesUpdates_data() {
        QTest::addColumn<QString>("installedVersion");
        QTest::addColumn<qint64>("installedBuild");
        QTest::addColumn<QString>("latestVersion");
        QTest::addColumn<qint64>("latestBuild");
        QTest::addColumn<bool>("update");
        // clang-format off
        QTest::newRow("newer build") << "1.4.0" << 12LL << "1.4.0" << 13LL << true;
        QTest::newRow("same build") << "1.4.0" << 12LL << "1.4.0" << 12LL << false;
        // 1.3.9 is below 1.4.0, and that settles it: build 99 against 12 must not bring about a
        // downgrade.
        QTest::newRow("older version, higher build") << "1.4.0" << 12LL << "1.3.9" << 99LL << false;
        // Builds may start again with a new version, so 1.10.0 wins over 1.4.0 although its build
        // falls from 12 to 1.
        QTest::newRow("newer minor, lower build") << "1.4.0" << 12LL << "1.10.0" << 1LL << true;
        QTest::newRow("short installed version") << "1.4" << 5LL << "1.4.0" << 5LL << false;
        QTest::newRow("empty app information") << "0.0.0" << 0LL << "0.0.1" << 0LL << true;
        // clang-format on
    }
    void decidesUpdates() {
        QFETCH(QString, installedVersion);
        QFETCH(qint64, installedBuild);
        QFETCH(QString, latestVersion);
        QFETCH(qint64, latestBuild);
        QFETCH(bool, update);
        // The installed pair comes first, each time with the build before the version. Swapping
        // the installed and latest pairs would still compile and would reverse the answer.
        QCOMPARE(AppVersionCheckService::isUpdateAvailable(installedBuild, installedVersion, latestBuild,
                                                           latestVersion),
                 update);
    }

    // A build of -1 marks the rows where no version may be found.
    void readsVersionFromInstallerName_data() {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("version");
        QTest::addColumn<qint64>("build");
        // clang-format off
        QTest::newRow("hyphen build") << "Zevurar-2.4.1-57.dmg" << "2.4.1" << 57LL;
        QTest::newRow("dotted build") << "Zevurar-2.4.1.57.dmg" << "2.4.1" << 57LL;
        // The name holds both 1.0.0-2 and 3.0.0-4, and the leftmost one counts.
        QTest::newRow("first match wins") << "app_1.0.0-2_3.0.0-4.dmg" << "1.0.0" << 2LL;
        // A match needs three version pieces and then a build. Here there are just two pieces and
        // nothing after them.
        QTest::newRow("two pieces only") << "Zevurar-2.4.dmg" << "" << -1LL;
        // A missing build gives no result at all, not build 0, so a half-readable name cannot pose
        // as a known version.
        QTest::newRow("no build") << "Zevurar-2.4.1.dmg" << "" << -1LL;
        QTest::newRow("empty") << "" << "" << -1LL;
        // clang-format on
    }
    void readsVersionFromInstallerName() {
        QFETCH(QString, fileName);
        QFETCH(QString, version);
        QFETCH(qint64, build);
        const auto found = AppVersionCheckService::versionFromInstallerName(fileName);
        // A failing QCOMPARE leaves the function, so the values below are read when presence has
        // already been confirmed.
        QCOMPARE(found.has_value(), build >= 0);
        if (found) {
            QCOMPARE(found->version, version);
            QCOMPARE(found->build, build);
        }
    }

    // The label is the trimmed version_label when that has text, and otherwise the version, a
    // hyphen and the build.
    void decodesManifest_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("version");
        QTest::addColumn<qint64>("build");
        QTest::addColumn<QString>("label");
        // clang-format off
        QTest::newRow("label from version and build")
            << QByteArray(R"({"version":" 1.5.0 ","build":3})") << "1.5.0" << 3LL << "1.5.0-3";
        QTest::newRow("blank label is absent")
            << QByteArray(R"({"version":"1.5.0","build":3,"version_label":"  "})") << "1.5.0" << 3LL
            << "1.5.0-3";
        QTest::newRow("label kept, trimmed")
            << QByteArray(R"({"version":"1.5.0","build":3,"version_label":" Beta 5 "})") << "1.5.0" << 3LL
            << "Beta 5";
        QTest::newRow("build as text")
            << QByteArray(R"({"version":"1.5.0","build":"12"})") << "1.5.0" << 12LL << "1.5.0-12";
        // 12.5 is not cut down to 12. A build that is no whole number becomes 0, and the rest of
        // the manifest stays usable.
        QTest::newRow("fractional build")
            << QByteArray(R"({"version":"1.5.0","build":12.5})") << "1.5.0" << 0LL << "1.5.0-0";
        QTest::newRow("build of letters")
            << QByteArray(R"({"version":"1.5.0","build":"twelve"})") << "1.5.0" << 0LL << "1.5.0-0";
        // Null reads as an empty string, and the label is still put together, giving "-0".
        // Decoding does not reject a manifest without a version, so that is left to whoever uses
        // the result.
        QTest::newRow("null version") << QByteArray(R"({"version":null})") << "" << 0LL << "-0";
        // clang-format on
    }
    void decodesManifest() {
        QFETCH(QByteArray, json);
        QFETCH(QString, version);
        QFETCH(qint64, build);
        QFETCH(QString, label);
        const auto info = RemoteAppVersionInfo::fromJson(QJsonDocument::fromJson(json).object());
        QCOMPARE(info.version, version);
        QCOMPARE(info.build, build);
        QCOMPARE(info.versionLabel, label);
    }

    // One of six array entries survives. Unusable entries are dropped one by one and do not spoil
    // the manifest, and the survivor shows the trimming, the lower-casing and the second spelling
    // of the keys.
    void keepsOnlyUsableAssets() {
        auto capitalType = assetJson(" MacOS ", "ARM64", " Zevurar-1.dmg ");
        // A null under the snake_case key has to count as absent, so that the camelCase key is
        // consulted.
        capitalType["installer_type"] = QJsonValue::Null;
        capitalType["installerType"] = "DMG ";
        capitalType["sha256"] = QString(64, 'B');
        // The other form of absence: the key is gone altogether instead of being null.
        capitalType.remove("file_name");
        capitalType["fileName"] = " Zevurar-1.dmg ";
        capitalType["size_bytes"] = QJsonValue::Null;
        // Sizes are also accepted as text, so "2048" becomes the number 2048.
        capitalType["sizeBytes"] = "2048";
        auto otherType = assetJson("macos", "arm64", "a.pkg");
        otherType["installer_type"] = "pkg";
        auto emptySize = assetJson("macos", "arm64", "b.dmg");
        // A size of 0 makes an entry unusable even when its other fields are in order.
        emptySize["size_bytes"] = 0;
        auto noDigest = assetJson("macos", "arm64", "c.dmg");
        noDigest.remove("sha256");
        const QJsonObject manifest{
            {"version", "1.0.0"},
            {"assets", QJsonArray{capitalType, otherType, emptySize, noDigest, "not an object", 7}}};

        const auto info = RemoteAppVersionInfo::fromJson(manifest);
        // Comes before the access to the first element, since a failure here returns and an empty
        // list is never indexed.
        QCOMPARE(info.assets.size(), 1);
        const auto& kept = info.assets[0];
        QCOMPARE(kept.platform, QString("macos"));
        QCOMPARE(kept.arch, QString("arm64"));
        QCOMPARE(kept.installerType, AppUpdateInstallerType::dmg);
        QCOMPARE(kept.fileName, QString("Zevurar-1.dmg"));
        QCOMPARE(kept.sha256, QString(64, 'b'));
        QCOMPARE(kept.sizeBytes, 2048);

        // A value of the wrong type for the whole list gives no assets instead of an error, and
        // the version stays readable.
        QVERIFY(RemoteAppVersionInfo::fromJson(QJsonObject{{"version", "1"}, {"assets", "none"}})
                    .assets.isEmpty());
    }

    // Two entries fit macOS on arm64, which shows that list order breaks the tie and that
    // publishers can rank installers by position.
    void selectsAssetForThisComputer() {
        const QList<RemoteAppUpdateAsset> assets{
            asset("macos", "x64", "intel.dmg"), asset("macos", "arm64", "first.dmg"),
            asset("macos", "arm64", "second.dmg"), asset("linux", "x64", "app.deb")};
        // The host's own names are translated to manifest keys before matching: aarch64 becomes
        // arm64, and x86_64 becomes x64.
        const auto arm =
            AppVersionCheckService::selectBestAsset(assets, host(HostPlatform::macos, "aarch64"));
        QVERIFY(arm);
        QCOMPARE(arm->fileName, QString("first.dmg"));
        QCOMPARE(
            AppVersionCheckService::selectBestAsset(assets, host(HostPlatform::macos, "x86_64"))->fileName,
            QString("intel.dmg"));
        // Linux is offered only what is listed for Linux, never a disk image.
        QCOMPARE(AppVersionCheckService::selectBestAsset(assets, host(HostPlatform::linux, "x64"))->fileName,
                 QString("app.deb"));
        // There is a Linux entry, but for x64. A near match is not offered in its place.
        QVERIFY(!AppVersionCheckService::selectBestAsset(assets, host(HostPlatform::linux, "arm64")));
        QVERIFY(!AppVersionCheckService::selectBestAsset(assets, host(HostPlatform::macos, "riscv64")));
        QCOMPARE(AppVersionCheckService::currentArchKey(host(HostPlatform::macos, "x86_64")), QString("x64"));
        QCOMPARE(AppVersionCheckService::currentArchKey(host(HostPlatform::macos, "arm64")),
                 QString("arm64"));
    }

    // Follows a check from the configured base URL to the result. The chosen file is named
    // 2.4.1-57, which beats the installed 2.4.1-50. Going by the manifest's own 2.4.0 build 40
    // there would be no update, so the test fails if the name is ignored.
    void checksManifestOnHomepage() {
        FakeHttpServer server;
        const QJsonObject manifest{
            {"version", "2.4.0"},
            {"build", 40},
            {"assets", QJsonArray{assetJson("macos", "x64", "Zevurar-2.4.1-57-intel.dmg"),
                                  assetJson("macos", "arm64", "Zevurar-2.4.1-57.dmg")}}};
        server.onJson("GET", "/site/local-client-version.json", 200, QJsonDocument(manifest).toJson());
        // Kept as a local variable so that the override lasts through the requests below. It needs
        // the server first, because the port is part of the address.
        CompileTimeEnv::Override env({{"HOMEPAGE_BASE_URL", server.url("/site/").toString()}});

        auto installed = AppVersionCheckService::InstalledVersion{"2.4.1", "50", "2.4.1-50"};
        // Time limits and manifest address are left empty, so the address comes from the
        // overridden base URL. The installed version is captured by reference, which lets the test
        // change it later without a new service.
        AppVersionCheckService service(std::make_shared<HttpClient>(), host(HostPlatform::macos, "arm64"), {},
                                       {}, [&] { return installed; });
        const auto result = awaitTask(service.checkVersionStatus());
        QVERIFY(result);
        QCOMPARE(result->currentVersionLabel, QString("2.4.1-50"));
        // The installer's own name wins over the manifest's version.
        QCOMPARE(result->latestVersionLabel, QString("2.4.1-57"));
        QVERIFY(result->updateAvailable);
        QCOMPARE(result->asset->fileName, QString("Zevurar-2.4.1-57.dmg"));
        QVERIFY(awaitTask(service.checkForUpdate()));
        // Two calls, two requests: the second check asks again instead of reusing the first
        // answer.
        QCOMPARE(server.count("GET", "/site/local-client-version.json"), 2);

        // With build 57 on both sides the two methods part ways. checkVersionStatus still returns
        // a result with the flag off, while checkForUpdate returns nothing.
        installed = {"2.4.1", "57", "2.4.1-57"};
        const auto current = awaitTask(service.checkVersionStatus());
        QVERIFY(current && !current->updateAvailable);
        QVERIFY(!awaitTask(service.checkForUpdate()));
    }

    // The listed asset lacks a file name, address, digest and size, so it is dropped and the
    // manifest's 1.5.0-3 is compared with 1.4.0. An update can thus be reported without an
    // installer, and callers must test asset before using it.
    void withoutInstallerStillComparesManifestVersion() {
        FakeHttpServer server;
        server.onJson("GET", "/local-client-version.json", 200,
                      R"({"version":"1.5.0","build":3,"assets":[{"platform":"macos","arch":"arm64"}]})");
        AppVersionCheckService service(
            std::make_shared<HttpClient>(), host(HostPlatform::macos, "arm64"), {},
            [&] { return server.url("/local-client-version.json"); },
            [] {
                return AppVersionCheckService::InstalledVersion{"1.4.0", "0", "1.4.0"};
            });
        const auto result = awaitTask(service.checkVersionStatus());
        QVERIFY(result);
        QVERIFY(!result->asset);
        QVERIFY(result->updateAvailable);
        QCOMPARE(result->latestVersionLabel, QString("1.5.0-3"));
    }

    // The manifest names the installer and the digest it is checked against, so a redirect to
    // another host would let that host choose both. The check refuses it and says where to.
    void aManifestRedirectedToAnotherHostIsRefused() {
        FakeHttpServer elsewhere; // another port: another origin
        const QJsonObject manifest{
            {"version", "9.0.0"}, {"assets", QJsonArray{assetJson("macos", "arm64", "Zevurar-9.0.0-1.dmg")}}};
        // The other server would answer well and with a newer version, so an empty result can come
        // from the refusal alone.
        elsewhere.onJson("GET", "/local-client-version.json", 200, QJsonDocument(manifest).toJson());
        FakeHttpServer homepage;
        homepage.on("GET", "/local-client-version.json",
                    HttpServerResponse::redirect(elsewhere.url("/local-client-version.json")));
        LogCapture log;
        AppVersionCheckService service(
            std::make_shared<HttpClient>(), host(HostPlatform::macos, "arm64"), {},
            [&] { return homepage.url("/local-client-version.json"); },
            [] {
                return AppVersionCheckService::InstalledVersion{"1.0.0", "0", "1.0.0"};
            });
        QVERIFY(!awaitTask(service.checkVersionStatus()));
        // Shows that the other host was never contacted, which is more than its answer being
        // thrown away.
        QCOMPARE(elsewhere.count("GET", "/local-client-version.json"), 0);
        QCOMPARE(log.errors.size(), 1);
        QVERIFY(log.errors[0].startsWith("[AppVersionCheck] Version check failed"));
        QVERIFY2(log.errors[0].contains(homepage.url("/local-client-version.json").toDisplayString()) &&
                     log.errors[0].contains(elsewhere.url("/local-client-version.json").toDisplayString()),
                 qPrintable(log.errors[0]));
    }

    // Splits empty results into two kinds. A missing manifest, a wrong top-level shape or a blank
    // version stays quiet, while broken JSON, a wrongly typed field or a timeout is logged as an
    // error.
    void unusableManifestsGiveNoResult_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("slow");
        QTest::addColumn<bool>("logged");
        // clang-format off
        QTest::newRow("not found") << 404 << QByteArray(R"({"version":"9.0.0"})") << false << false;
        QTest::newRow("list, not object") << 200 << QByteArray(R"([{"version":"9.0.0"}])") << false << false;
        QTest::newRow("empty version with assets")
            << 200 << QByteArray(R"({"version":" ","assets":[]})") << false << false;
        QTest::newRow("malformed JSON") << 200 << QByteArray(R"({"version":)") << false << true;
        // Stricter than null, which reads as an empty version: a number is a type error and fails
        // the check.
        QTest::newRow("version is a number") << 200 << QByteArray(R"({"version":9})") << false << true;
        QTest::newRow("asset url is a number")
            << 200 << QByteArray(R"({"version":"9.0.0","assets":[{"url":5}]})") << false << true;
        // The body alone would be a valid update, so the delay is what makes this row fail.
        QTest::newRow("no answer in time") << 200 << QByteArray(R"({"version":"9.0.0"})") << true << true;
        // clang-format on
    }
    void unusableManifestsGiveNoResult() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, slow);
        QFETCH(bool, logged);
        FakeHttpServer server;
        server.onJson("GET", "/m.json", status, body);
        // The limit and the slow answer stretch alike, so that a quick answer stays quick on a
        // busy machine and the slow one still misses the limit.
        if (slow)
            server.setDelay(scaled(1s));
        LogCapture log;
        // The limit is a fifth of the slow answer's delay, 200 ms against 1 s before scaling.
        AppVersionCheckService service(
            std::make_shared<HttpClient>(), host(HostPlatform::macos, "arm64"),
            {.manifestRequest = scaled(200ms)}, [&] { return server.url("/m.json"); },
            [] {
                return AppVersionCheckService::InstalledVersion{"1.0.0", "0", "1.0.0"};
            });
        QVERIFY(!awaitTask(service.checkVersionStatus()));
        // Also checks the quiet rows, where an unexpected error record would fail the test. The
        // element access below depends on this count.
        QCOMPARE(log.errors.size(), logged ? 1 : 0);
        if (logged)
            QVERIFY(log.errors[0].startsWith("[AppVersionCheck] Version check failed"));
    }
};

// Runs the slots under a QCoreApplication, which gives the awaited requests an event loop without
// needing a display. The moc include below is required because the Q_OBJECT class is defined in a
// source file.
QTEST_GUILESS_MAIN(AppVersionCheckTest)
#include "test_app_version_check.moc"
