/*
 * Runs the app's update service from download to exit against a local HTTP server, a temporary
 * home and a fake bash. install() returns a session; the tests either drain it with collect() or
 * subscribe with listen(), and compare the progress events, the recorded exit codes, the bash
 * calls and the folders left in the temporary directory. A good run goes through downloading,
 * verifying and installing, starts the script and calls the exit function; a failed or cancelled
 * one ends in a failed event without exiting. Callbacks passed to collect() can cancel the session
 * at a chosen event.
 */
#include "core/fk_logger.h"
#include "services/updates/app_update_script.h"
#include "services/updates/app_update_service.h"
#include "support/async_test.h"
#include "support/fake_http_server.h"
#include "support/fake_programs.h"
#include "support/temp_home.h"
#include "support/test_files.h"
#include "system/http_client.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

using namespace std::chrono_literals;

namespace {
QString sha256(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Takes the session by value so that the coroutine keeps it alive until next() returns an empty
// result, which ends the loop. Each event is stored before onEvent sees it, and the next one is
// not asked for until onEvent has returned, so a cancel from there falls between two reads.
QCoro::Task<QList<AppUpdateProgress>> readAll(std::shared_ptr<AppUpdateSession> session,
                                              std::function<void(const AppUpdateProgress&)> onEvent) {
    QList<AppUpdateProgress> events;
    while (const auto event = co_await session->next()) {
        events.append(*event);
        if (onEvent)
            onEvent(*event);
    }
    co_return events;
}

QList<AppUpdateProgress> collect(const std::shared_ptr<AppUpdateSession>& session,
                                 std::function<void(const AppUpdateProgress&)> onEvent = {}) {
    return awaitTask(readAll(session, std::move(onEvent)));
}

// The result log's name matches the pattern too, but it is a file and the Dirs filter leaves it
// out.
QStringList updateFolders(const QString& tempDir) {
    return QDir(tempDir).entryList({"ostrova-update-*"}, QDir::Dirs | QDir::NoDotAndDotDot);
}

// A service on a throw-away HOME and system root, with a fake /bin/bash that only records.
struct Fixture {
    // Members are destroyed from the bottom up, so the service goes first, while the server, the
    // programs and the folders it uses still exist.
    TempHome home;
    FakePrograms programs;
    FakeHttpServer server;
    QList<int> exitCodes;
    QElapsedTimer sinceInstall;
    qint64 exitAfterMs = -1;
    std::unique_ptr<AppUpdateService> service;

    explicit Fixture(HostPlatform platform = HostPlatform::macos, AppUpdateService::Limits limits = {}) {
        programs.addAt(home.root() + "/bin/bash", "exit 0");
        HostInfo host;
        host.platform = platform;
        host.architecture = "arm64";
        // The exit function only notes the code and the time, so the test process goes on and can
        // look at what the service left behind.
        service = std::make_unique<AppUpdateService>(
            std::make_shared<HttpClient>(),
            [this](int code) {
                exitCodes.append(code);
                exitAfterMs = sinceInstall.elapsed();
            },
            home.paths(), host, ProcessRunner(programs.environment()), limits);
        // The fake server speaks plain HTTP on this machine, which the service refuses unless
        // allowed; the "plain http" row below takes the permission back.
        service->setAllowLoopbackHttp(true);
    }

    RemoteAppUpdateAsset asset(const QByteArray& body,
                               AppUpdateInstallerType type = AppUpdateInstallerType::dmg) {
        RemoteAppUpdateAsset a;
        a.platform = "macos";
        a.arch = "arm64";
        a.installerType = type;
        a.fileName = "Zevurar-2.4.1-57.dmg";
        a.url = server.url("/Zevurar-2.4.1-57.dmg").toString();
        a.sha256 = sha256(body);
        // None of the bodies served here has this size, so a total of 5000 in an event must come
        // from the manifest and not from the response.
        a.sizeBytes = 5000;
        return a;
    }

    std::shared_ptr<AppUpdateSession> install(const RemoteAppUpdateAsset& a) {
        sinceInstall.start();
        return service->install(a);
    }
};
} // namespace

class AppUpdateTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void progressFraction_data() {
        QTest::addColumn<int>("state");
        QTest::addColumn<qint64>("received");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<double>("fraction"); // -1: none
        // clang-format off
        QTest::newRow("more than expected is clamped")
            << int(AppUpdateState::downloading) << 150LL << 100LL << 1.0;
        QTest::newRow("quarter") << int(AppUpdateState::downloading) << 50LL << 200LL << 0.25;
        QTest::newRow("negative is clamped") << int(AppUpdateState::downloading) << -5LL << 100LL << 0.0;
        QTest::newRow("unknown size") << int(AppUpdateState::verifying) << 0LL << 0LL << -1.0;
        // clang-format on
    }
    void progressFraction() {
        QFETCH(int, state);
        QFETCH(qint64, received);
        QFETCH(qint64, total);
        QFETCH(double, fraction);
        const AppUpdateProgress event{AppUpdateState(state), received, total, std::nullopt};
        QCOMPARE(event.progress().has_value(), fraction >= 0);
        if (fraction >= 0)
            QCOMPARE(*event.progress(), fraction);
    }

    void digestOfFile() {
        TempHome home;
        writeFile(home.tempDir() + "/abc", "abc");
        // The digest of "abc" is the published SHA-256 test value, so the check does not lean on
        // the helper above.
        QCOMPARE(awaitTask(AppUpdateService::sha256ForFile(home.tempDir() + "/abc")),
                 QString("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
        QVERIFY_THROWS_EXCEPTION(AppUpdateException,
                                 awaitTask(AppUpdateService::sha256ForFile(home.tempDir() + "/missing")));
    }

    void downloadsVerifiesStartsScriptAndExits_data() {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<bool>("announceLength");
        QTest::addColumn<qint64>("expectedTotal");
        // clang-format off
        QTest::newRow("three chunks with length")
            << QList<QByteArray>{QByteArray(1000, 'a'), QByteArray(1000, 'b'), QByteArray(1000, 'c')} << true
            << 3000LL;
        // The body has 2000 bytes, so the last download event reads 2000 of 5000, and the run must
        // still go on to verify.
        QTest::newRow("no length: manifest size")
            << QList<QByteArray>{QByteArray(1000, 'a'), QByteArray(1000, 'b')} << false << 5000LL;
        QTest::newRow("empty body, length 0: manifest size") << QList<QByteArray>{} << true << 5000LL;
        // clang-format on
    }
    void downloadsVerifiesStartsScriptAndExits() {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(bool, announceLength);
        QFETCH(qint64, expectedTotal);
        Fixture f;
        HttpServerResponse response;
        response.chunks = chunks;
        // Keeps the chunks apart on the wire; sent together they could arrive in one read, and the
        // one event per chunk expected below would not hold.
        response.chunkDelay = 60ms;
        response.omitContentLength = !announceLength;
        f.server.on("GET", "/Zevurar-2.4.1-57.dmg", response);
        auto asset = f.asset(chunks.isEmpty() ? QByteArray() : chunks.join());
        // Digests in the manifest may come in capitals; the reader lower-cases them.
        asset.sha256 = RemoteAppUpdateAsset::fromJson({{"sha256", asset.sha256.toUpper()}}).sha256;

        const auto events = collect(f.install(asset));

        // One event comes before the first byte, then one per chunk with the running sum: 1000,
        // 2000 and 3000 of 3000 in the first row. The later states carry zero counts.
        QList<AppUpdateProgress> expected{{AppUpdateState::downloading, 0, expectedTotal, std::nullopt}};
        qint64 sum = 0;
        for (const auto& chunk : chunks) {
            sum += chunk.size();
            expected.append({AppUpdateState::downloading, sum, expectedTotal, std::nullopt});
        }
        expected.append({AppUpdateState::verifying, 0, 0, std::nullopt});
        expected.append({AppUpdateState::installing, 0, 0, std::nullopt});
        QCOMPARE(events, expected);

        QCOMPARE(f.exitCodes, QList<int>{0});
        // Even three chunks at 60 ms account for only about 180 ms, so at least half a second
        // passes outside the chunk delays before the app exits.
        QVERIFY2(f.exitAfterMs >= 700, qPrintable(QString::number(f.exitAfterMs)));

        // The download, the script and its log live in one private folder.
        const auto folders = updateFolders(f.home.tempDir());
        QCOMPARE(folders.size(), 1);
        const QString folder = QDir(f.home.tempDir()).filePath(folders[0]);
        const auto others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                            QFile::WriteOther | QFile::ExeOther;
        // No bit for group or others may be set; the next check asks for all three owner bits,
        // without which the service could not use the folder.
        QCOMPARE(QFileInfo(folder).permissions() & others, QFileDevice::Permissions());
        QVERIFY(QFileInfo(folder).permissions().testFlags(QFile::ReadOwner | QFile::WriteOwner |
                                                          QFile::ExeOwner));
        QCOMPARE(readFile(folder + "/Zevurar-2.4.1-57.dmg"), chunks.join());

        // Started detached: the fake records itself from its own process.
        QList<FakePrograms::Call> calls;
        // Waits up to 100 times 20 ms, about two seconds, because the script's process may write
        // its record after the run has ended here.
        for (int i = 0; i < 100 && calls.isEmpty(); ++i) {
            spinFor(20ms);
            calls = f.programs.calls("bash");
        }
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls[0].arguments.size(), 1);
        const QString script = calls[0].arguments[0];
        QCOMPARE(QFileInfo(script).absolutePath(), folder);
        QVERIFY(QFileInfo(script).fileName().startsWith("ostrova-macos-update-"));
        // The whole script is rebuilt from values known outside the service and compared as text.
        // The result log lies beside the private folder, at the path consumePendingUpdateFailure()
        // reads, and the process id is that of this test, the process the script would wait for.
        AppUpdateScript::MacOsValues values;
        values.diskImagePath = folder + "/Zevurar-2.4.1-57.dmg";
        values.applicationsDir = f.home.root() + "/Applications";
        values.workDir = folder;
        values.resultLogPath = f.home.tempDir() + "/ostrova-update-result.log";
        values.appProcessId = QCoreApplication::applicationPid();
        QCOMPARE(QString::fromUtf8(readFile(script)), AppUpdateScript::macOs(values));
    }

    // The digest of the manifest vouches for the installer, so a download host may hand it on
    // to another one (a CDN) without weakening the check.
    void anInstallerServedFromAnotherHostStillInstalls() {
        Fixture f;
        FakeHttpServer cdn; // another port: another origin
        const QByteArray body(2000, 'z');
        cdn.on("GET", "/objects/app.dmg", HttpServerResponse::text(200, body, "application/octet-stream"));
        f.server.on("GET", "/Zevurar-2.4.1-57.dmg",
                    HttpServerResponse::redirect(cdn.url("/objects/app.dmg")));
        // The digest is that of the body on the second server, so the run succeeds only if the
        // redirect is followed.
        const auto events = collect(f.install(f.asset(body)));
        QVERIFY(!events.isEmpty());
        QCOMPARE(events.last().state, AppUpdateState::installing);
        QCOMPARE(cdn.count("GET", "/objects/app.dmg"), 1);
        QCOMPARE(f.exitCodes, QList<int>{0});
    }

    void failedRunsReportAndRemoveTheirFolderLater_data() {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QString>("message");
        // False where the run is refused before it makes a folder: for a plain HTTP address or a
        // bad file name. The other failures come later and leave a folder for the delayed removal.
        QTest::addColumn<bool>("leavesFolder");
        // clang-format off
        QTest::newRow("http error") << "404" << "Download failed with HTTP 404." << true;
        QTest::newRow("digest differs")
            << "digest"
            << "Checksum mismatch: expected " + QString(64, '0') + ", got " + sha256("installer") + "."
            << true;
        QTest::newRow("windows installer") << "exe" << "Windows installer on non-Windows host." << true;
        QTest::newRow("linux package") << "deb" << "Linux package on non-Linux host." << true;
        QTest::newRow("disk image on linux") << "linux" << "macOS installer on non-macOS host." << true;
        QTest::newRow("plain http") << "http" << "The installer address must be an HTTPS address." << false;
        QTest::newRow("file name ..") << "dotdot" << "Invalid installer file name: downloads/.." << false;
        QTest::newRow("file name ends in /") << "slash" << "Invalid installer file name: downloads/" << false;
        QTest::newRow("stalled answer") << "stall" << "The download timed out." << true;
        // clang-format on
    }
    void failedRunsReportAndRemoveTheirFolderLater() {
        QFETCH(QString, scenario);
        QFETCH(QString, message);
        QFETCH(bool, leavesFolder);
        AppUpdateService::Limits limits;
        // Short limits keep the test quick: the folder is still there when the run ends and gone
        // after the 600 ms wait below, and a server that is silent for 2 s is well past the 300 ms
        // allowed.
        limits.folderRemovalDelay = 400ms;
        limits.downloadResponse = 300ms;
        Fixture f(scenario == "linux" ? HostPlatform::linux : HostPlatform::macos, limits);
        f.server.on("GET", "/Zevurar-2.4.1-57.dmg", HttpServerResponse::text(200, "installer"));
        auto asset = f.asset("installer");
        if (scenario == "404")
            f.server.on("GET", "/Zevurar-2.4.1-57.dmg", HttpServerResponse::text(404, "missing"));
        if (scenario == "digest")
            asset.sha256 = QString(64, '0');
        if (scenario == "exe")
            asset.installerType = AppUpdateInstallerType::exe;
        if (scenario == "deb")
            asset.installerType = AppUpdateInstallerType::deb;
        if (scenario == "http")
            f.service->setAllowLoopbackHttp(false);
        if (scenario == "dotdot")
            asset.fileName = "downloads/..";
        if (scenario == "slash")
            asset.fileName = "downloads/";
        if (scenario == "stall")
            f.server.setDelay(2s);

        const auto events = collect(f.install(asset));
        QVERIFY(!events.isEmpty());
        QCOMPARE(events.last(), (AppUpdateProgress{AppUpdateState::failed, 0, 0, message}));
        // The status is judged before any progress is reported, so there is no downloading event.
        if (scenario == "404")
            QCOMPARE(events.size(), 1);
        // Whatever the cause, a failed run must neither end the app nor start the script.
        QVERIFY(f.exitCodes.isEmpty());
        QVERIFY(f.programs.calls("bash").isEmpty());

        QCOMPARE(updateFolders(f.home.tempDir()).size(), leavesFolder ? 1 : 0);
        spinFor(600ms);
        QVERIFY(updateFolders(f.home.tempDir()).isEmpty());
    }

    void cancelDuringDownloadStopsTheRun() {
        Fixture f;
        HttpServerResponse slow;
        slow.chunks = {QByteArray(1000, 'a'), QByteArray(1000, 'b'), QByteArray(1000, 'c')};
        // Three chunks take about 1200 ms in full, longer than the unscaled limit of 1000 ms
        // below, so waiting for the rest of the download would be noticed.
        slow.chunkDelay = 400ms;
        f.server.on("GET", "/Zevurar-2.4.1-57.dmg", slow);
        auto session = f.install(f.asset(slow.chunks.join()));
        QElapsedTimer timer;
        timer.start();
        const auto events = collect(session, [&](const AppUpdateProgress& event) {
            // Skips the first event, which reports 0 bytes, so the cancel lands while data is
            // arriving.
            if (event.state == AppUpdateState::downloading && event.receivedBytes > 0)
                session->cancel();
        });
        QCOMPARE(events.last(), (AppUpdateProgress{AppUpdateState::failed, 0, 0, QString("cancelled")}));
        QVERIFY(events.last().isCancelled());
        QVERIFY(timer.elapsed() < scaledMs(1000));
        QVERIFY(f.exitCodes.isEmpty());
        session->cancel(); // after the end: ignored
    }

    void cancelAfterVerifyingHasNoEffect() {
        Fixture f;
        f.server.on("GET", "/Zevurar-2.4.1-57.dmg", HttpServerResponse::text(200, "installer"));
        auto session = f.install(f.asset("installer"));
        const auto events = collect(session, [&](const AppUpdateProgress& event) {
            // By this state the run can no longer be stopped: it still reaches installing and
            // calls the exit function.
            if (event.state == AppUpdateState::verifying)
                session->cancel();
        });
        QCOMPARE(events.last().state, AppUpdateState::installing);
        QCOMPARE(f.exitCodes, QList<int>{0});
    }

    void listenDeliversEveryEventThenEnds() {
        Fixture f;
        f.server.on("GET", "/Zevurar-2.4.1-57.dmg", HttpServerResponse::text(404, "missing"));
        auto session = f.install(f.asset("x"));
        QList<AppUpdateProgress> seen;
        bool ended = false;
        // Declared after `seen` and `ended`, so it is destroyed before the variables the callbacks
        // refer to.
        QObject context;
        session->listen(
            &context, [&](const AppUpdateProgress& event) { seen.append(event); }, [&] { ended = true; });
        QVERIFY(seen.isEmpty()); // never inside the call
        QTRY_VERIFY_WITH_TIMEOUT(ended, scaledMs(5000));
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen[0].state, AppUpdateState::failed);
    }

    void aListenerWhoseContextGoesLetsTheSessionGo() {
        // A run that never closes (the installer hangs): once the screen is gone, neither the
        // listening loop nor the session may stay behind.
        std::weak_ptr<AppUpdateSession> watched;
        int seen = 0;
        {
            // Made by hand and never closed, with no service holding it, so this pointer and the
            // listening loop are the only possible owners.
            auto session = std::make_shared<AppUpdateSession>();
            watched = session;
            auto context = std::make_unique<QObject>();
            session->listen(context.get(), [&seen](const AppUpdateProgress&) { ++seen; });
            session->push({AppUpdateState::downloading, 1, 4, std::nullopt});
            // Waiting for delivery makes sure the listening loop is already running when the
            // context goes.
            QVERIFY(waitFor([&seen] { return seen == 1; }));
            context.reset();
        }
        // The block's own pointer is gone here, so a session still alive would mean that the
        // listening loop kept it.
        QVERIFY(watched.expired());
    }

    void listenerErrorsAreLoggedAndTheEndStillArrives() {
        Fixture f;
        f.server.on("GET", "/Zevurar-2.4.1-57.dmg", HttpServerResponse::text(200, "installer"));
        auto asset = f.asset("installer");
        // A digest that cannot match lets the run pass through verifying and then fail, so both
        // states can be looked for.
        asset.sha256 = QString(64, '0');
        auto session = f.install(asset);
        QStringList errors;
        // The log listener is shared by the whole program and refers to the local `errors`, so it
        // is taken out again below before the results are compared.
        FkLogger::setListener([&errors](const LogRecord& record) {
            if (record.level == LogLevel::error)
                errors.append(record.message);
        });
        QList<AppUpdateState> seen;
        bool ended = false;
        QObject context;
        session->listen(
            &context,
            [&](const AppUpdateProgress& event) {
                seen.append(event.state);
                throw std::runtime_error("screen failed");
            },
            [&] { ended = true; });
        QTRY_VERIFY_WITH_TIMEOUT(ended, scaledMs(5000));
        FkLogger::setListener({});
        QCOMPARE(seen.last(), AppUpdateState::failed);
        QVERIFY(seen.contains(AppUpdateState::verifying));
        // Each event throws once and is logged once; the errors stop neither the later events nor
        // the end callback.
        QCOMPARE(errors.size(), seen.size());
        QCOMPARE(errors.first(), QString("[AppUpdate] Handling update progress failed"));
    }

    void pendingFailureIsReadOnce() {
        Fixture f;
        QVERIFY(!awaitTask(f.service->consumePendingUpdateFailure()));
        const QString log = f.service->windowsUpdateResultLogPath();
        QCOMPARE(log, f.home.tempDir() + "/ostrova-update-result.log");
        writeFile(log, "The update failed while copying the new version (exit code 1).\n");
        const auto failure = awaitTask(f.service->consumePendingUpdateFailure());
        QVERIFY(failure);
        QCOMPARE(failure->message, QString("The update failed while copying the new version (exit code 1)."));
        QCOMPARE(failure->logPath, log);
        // Reading removes the file, which is why the second call finds nothing.
        QVERIFY(!QFile::exists(log));
        QVERIFY(!awaitTask(f.service->consumePendingUpdateFailure()));

        // A link planted in a shared folder is not taken for a report.
        writeFile(f.home.tempDir() + "/elsewhere", "planted");
        QVERIFY(QFile::link(f.home.tempDir() + "/elsewhere", log));
        QVERIFY(!awaitTask(f.service->consumePendingUpdateFailure()));
        // Neither reading nor removing may go through the link: the file it points to stays.
        QVERIFY(QFile::exists(f.home.tempDir() + "/elsewhere"));
    }
};

QTEST_GUILESS_MAIN(AppUpdateTest)
#include "test_app_update.moc"
