#include "core/fk_logger.h"
#include "core/sentry_bootstrap.h"
#include "core/sentry_dsn.h"
#include "core/startup_trace.h"
#include "support/async_test.h"
#include "support/fake_http_server.h"
#include "utils/compile_time_env.h"

#include <QCoroTimer>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace std::chrono_literals;

namespace {
const QString kEnvelopePath = QStringLiteral("/api/42/envelope/");

// The event payload of every envelope the fake service received.
QList<QJsonObject> receivedEvents(const FakeHttpServer& server) {
    QList<QJsonObject> events;
    for (const auto& request : server.requests("POST", kEnvelopePath)) {
        const QList<QByteArray> lines = request.body.split('\n');
        if (lines.size() >= 3)
            events.append(QJsonDocument::fromJson(lines[2]).object());
    }
    return events;
}

QString dsnFor(const FakeHttpServer& server) {
    return QStringLiteral("http://0123456789abcdef0123456789abcdef@127.0.0.1:%1/42").arg(server.port());
}

QStringList g_previousMessages;
void recordingHandler(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtCriticalMsg)
        g_previousMessages.append(message);
}

// "<category> <type> <text>" of every message Qt's handler saw.
QStringList g_categoryLines;
void categoryHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    g_categoryLines.append(
        QStringLiteral("%1 %2 %3").arg(QString::fromLatin1(context.category)).arg(int(type)).arg(message));
}
} // namespace

class ErrorReportingTest : public QObject {
    Q_OBJECT

    // Runs `body` inside SentryBootstrap::run with reporting aimed at `server`.
    void withReporting(FakeHttpServer& server, const std::function<QCoro::Task<>()>& body) {
        CompileTimeEnv::Override table({{"SENTRY_DSN", dsnFor(server)}});
        QTemporaryDir outbox;
        SentryBootstrap::setOutboxFolder(outbox.path());
        awaitTask(SentryBootstrap::run(body));
        awaitTask(SentryBootstrap::flush(5s));
        SentryBootstrap::close();
    }

private Q_SLOTS:
    void dsnParsing_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("usable");
        QTest::addColumn<QString>("envelopeUrl");
        // clang-format off
        QTest::newRow("https") << " https://0123456789abcdef0123456789abcdef@o1.ingest.example/4506 " << true
                               << "https://o1.ingest.example/api/4506/envelope/";
        QTest::newRow("path prefix and port")
            << "http://key@127.0.0.1:9000/prefix/7" << true << "http://127.0.0.1:9000/prefix/api/7/envelope/";
        QTest::newRow("empty") << "" << false << "";
        QTest::newRow("blank") << "   " << false << "";
        QTest::newRow("marker") << " not-configured " << false << "";
        QTest::newRow("no key") << "https://ingest.example/1" << false << "";
        QTest::newRow("project not numeric") << "https://k@ingest.example/abc" << false << "";
        QTest::newRow("other scheme") << "ftp://k@ingest.example/1" << false << "";
        // clang-format on
    }
    void dsnParsing() {
        QFETCH(QString, text);
        QFETCH(bool, usable);
        QFETCH(QString, envelopeUrl);
        const auto dsn = SentryDsn::parse(text);
        QCOMPARE(dsn.has_value(), usable);
        if (dsn)
            QCOMPARE(dsn->envelopeUrl().toString(), envelopeUrl);
        CompileTimeEnv::Override table({{"SENTRY_DSN", text}});
        QCOMPARE(SentryBootstrap::enabled(), usable);
    }

    void disabledRunsBodyAndSendsNothing() {
        FakeHttpServer server;
        CompileTimeEnv::Override table({{"SENTRY_DSN", "not-configured"}});
        bool ran = false;
        awaitTask(SentryBootstrap::run([&]() -> QCoro::Task<> {
            ran = !SentryBootstrap::isActive();
            co_await SentryBootstrap::captureMessage("m");
            co_await SentryBootstrap::captureException(std::make_exception_ptr(std::runtime_error("x")), "h",
                                                       {});
            co_await SentryBootstrap::captureInstallFailure("m", "r", "git");
            FkLogger::error("plain");
        }));
        spinFor(100ms);
        QVERIFY(ran);
        QCOMPARE(server.requests().size(), 0);
    }

    void loggerErrorsBecomeEvents() {
        FakeHttpServer server;
        server.on("POST", kEnvelopePath, HttpServerResponse::json(200, "{}"));
        QList<LogRecord> records;
        FkLogger::setListener([&](const LogRecord& r) { records.append(r); });
        withReporting(server, []() -> QCoro::Task<> {
            FkLogger::error("[Area] plain message");
            FkLogger::error("[Area] with error", std::make_exception_ptr(std::invalid_argument("bad input")));
            FkLogger::error("", std::make_exception_ptr(std::runtime_error("no hint")));
            FkLogger::info("not reported");
            co_await SentryBootstrap::captureMessage("   ");
        });
        FkLogger::setListener({});

        QCOMPARE(records.size(), 4);
        QCOMPARE(records[0].logger, QString("LocalClient"));
        QCOMPARE(records[1].errorText, QString("bad input"));

        const auto requests = server.requests("POST", kEnvelopePath);
        QCOMPARE(requests.size(), 3);
        QVERIFY(requests[0].header("x-sentry-auth").contains("sentry_key=0123456789abcdef0123456789abcdef"));
        QCOMPARE(requests[0].header("content-type"), QByteArray("application/x-sentry-envelope"));
        const QList<QByteArray> lines = requests[0].body.split('\n');
        const QJsonObject itemHeader = QJsonDocument::fromJson(lines[1]).object();
        QCOMPARE(itemHeader["type"].toString(), QString("event"));
        QCOMPARE(itemHeader["length"].toInt(), lines[2].size());

        QList<QJsonObject> events = receivedEvents(server);
        std::sort(events.begin(), events.end(), [](const QJsonObject& a, const QJsonObject& b) {
            return a.contains("message") > b.contains("message");
        });
        QCOMPARE(std::as_const(events)[0]["message"]["formatted"].toString(),
                 QString("[Area] plain message"));
        QVERIFY(!std::as_const(events)[0].contains("exception"));
        const auto withHint = events[1].contains("extra") ? events[1] : events[2];
        const auto withoutHint = events[1].contains("extra") ? events[2] : events[1];
        const QJsonObject exception = withHint["exception"]["values"][0].toObject();
        QCOMPARE(exception["type"].toString(), QString("std::invalid_argument"));
        QCOMPARE(exception["value"].toString(), QString("bad input"));
        QVERIFY(!exception["stacktrace"]["frames"].toArray().isEmpty());
        QCOMPARE(withHint["extra"]["fk_hint"].toString(), QString("[Area] with error"));
        QVERIFY(!withoutHint.contains("extra"));
    }

    // A rule turns one area's records on, level by level, and leaves every other area off; what
    // goes out is masked, and an error that reached the log is still reported once.
    void loggerAreasFollowLoggingRules() {
        FakeHttpServer server;
        server.on("POST", kEnvelopePath, HttpServerResponse::json(200, "{}"));
        g_categoryLines.clear();
        QLoggingCategory::setFilterRules("zevurar.install.debug=true\nzevurar.install.critical=true");
        QtMessageHandler before = qInstallMessageHandler(categoryHandler);
        withReporting(server, []() -> QCoro::Task<> {
            FkLogger::info("[InstallQueue] job started");
            FkLogger::warning("[InstallQueue] slow answer");
            FkLogger::info("[GitSetup] identity read");
            FkLogger::error("[GitSetup] identity lost");
            FkLogger::info("no tag at all");
            FkLogger::error("[Install] step failed: Authorization: Bearer eyJ.secret.value");
            co_return;
        });
        qInstallMessageHandler(before);
        QLoggingCategory::setFilterRules({});

        QCOMPARE(g_categoryLines.size(), 2);
        QCOMPARE(g_categoryLines[0],
                 QStringLiteral("zevurar.install %1 [InstallQueue] job started").arg(int(QtDebugMsg)));
        QVERIFY(g_categoryLines[1].startsWith(
            QStringLiteral("zevurar.install %1 [Install] step failed").arg(int(QtCriticalMsg))));
        QVERIFY(!g_categoryLines[1].contains("eyJ.secret.value"));
        QCOMPARE(receivedEvents(server).size(), 2);
    }

    void installFailureEvent_data() {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("sent");
        // clang-format off
        QTest::newRow("short") << 10 << 10;
        QTest::newRow("exactly the limit") << 20000 << 20000;
        QTest::newRow("one over") << 20001 << 20000;
        // clang-format on
    }
    void installFailureEvent() {
        QFETCH(int, length);
        QFETCH(int, sent);
        FakeHttpServer server;
        server.on("POST", kEnvelopePath, HttpServerResponse::json(200, "{}"));
        QString report = QString(length - 1, 'r');
        report.prepend('F');
        withReporting(server, [report]() -> QCoro::Task<> {
            co_await SentryBootstrap::captureInstallFailure("Git installieren", report, "git");
        });
        const auto events = receivedEvents(server);
        QCOMPARE(events.size(), 1);
        const QJsonObject event = events[0];
        QCOMPARE(event["level"].toString(), QString("error"));
        QCOMPARE(event["fingerprint"].toArray(), QJsonArray({"zevurar-install-failure", "git"}));
        QCOMPARE(event["tags"]["support_topic"].toString(), QString("install-failure"));
        QCOMPARE(event["tags"]["tool"].toString(), QString("git"));
        const QString sentReport = event["contexts"]["zevurar_install"]["debug_report"].toString();
        QCOMPARE(sentReport.size(), sent);
        QCOMPARE(sentReport.startsWith('F'), length == sent);
        const QJsonObject exception = event["exception"]["values"][0].toObject();
        QCOMPARE(exception["type"].toString(), QString("ZevurarInstallFailure"));
        QCOMPARE(exception["value"].toString(),
                 QString::fromUtf8("Wendmark Zevurar: Installation fehlgeschlagen – Git installieren (git)"));
    }

    void secretsNeverLeaveInEvents() {
        FakeHttpServer server;
        server.on("POST", kEnvelopePath, HttpServerResponse::json(200, "{}"));
        withReporting(server, []() -> QCoro::Task<> {
            FkLogger::error(
                "[Auth] refresh failed: Authorization: Bearer eyJ.secret.value",
                std::make_exception_ptr(std::runtime_error(
                    "token request failed {\"access_token\":\"abc123\",\"refresh_token\": \"def456\"}")));
            co_await SentryBootstrap::captureInstallFailure(
                "m", "clone https://oauth2:glpat-XYZ@gitlab.example/x.git", "git");
        });
        QCOMPARE(receivedEvents(server).size(), 2);
        for (const auto& request : server.requests()) {
            for (const char* secret : {"eyJ.secret.value", "abc123", "def456", "glpat-XYZ"})
                QVERIFY2(!request.body.contains(secret), secret);
        }
    }

    void sendFailuresAreSwallowed() {
        FakeHttpServer server;
        server.on("POST", kEnvelopePath, HttpServerResponse::text(500, "boom"));
        withReporting(server,
                      []() -> QCoro::Task<> { co_await SentryBootstrap::captureMessage("still fine"); });
        QCOMPARE(server.count("POST", kEnvelopePath), 1);
    }

    void criticalMessagesAreReportedAndChained() {
        FakeHttpServer server;
        server.on("POST", kEnvelopePath, HttpServerResponse::json(200, "{}"));
        g_previousMessages.clear();
        QtMessageHandler before = qInstallMessageHandler(recordingHandler);
        withReporting(server, []() -> QCoro::Task<> {
            qWarning("only a warning");
            qCritical("something broke");
            co_await QCoro::sleepFor(100ms);
        });
        qInstallMessageHandler(before);
        QCOMPARE(g_previousMessages, QStringList{"something broke"});
        const auto events = receivedEvents(server);
        QCOMPARE(events.size(), 1);
        QCOMPARE(events[0]["exception"]["values"][0]["value"].toString(), QString("something broke"));
        QVERIFY(!events[0].contains("extra"));
    }

    void outboxIsSentAtNextStart() {
        FakeHttpServer server;
        server.on("POST", kEnvelopePath, HttpServerResponse::json(200, "{}"));
        QTemporaryDir outbox;
        SentryEvent event;
        event.exception = ErrorDescription{"std::terminate", "left over"};
        QDir().mkpath(outbox.path());
        {
            QFile file(outbox.filePath(event.eventId + ".envelope"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(event.toEnvelope());
        }
        CompileTimeEnv::Override table({{"SENTRY_DSN", dsnFor(server)}});
        SentryBootstrap::setOutboxFolder(outbox.path());
        awaitTask(SentryBootstrap::run([]() -> QCoro::Task<> { co_return; }));
        QTRY_COMPARE_WITH_TIMEOUT(server.count("POST", kEnvelopePath), 1, scaledMs(5000));
        QTRY_VERIFY_WITH_TIMEOUT(QDir(outbox.path()).isEmpty(), scaledMs(5000));
        SentryBootstrap::close();
        const auto leftOver = receivedEvents(server);
        QCOMPARE(leftOver[0]["exception"]["values"][0]["value"].toString(), QString("left over"));
    }

    void crashesLeaveTheirEventInTheOutbox_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("value");
        // clang-format off
        QTest::newRow("terminate") << "terminate" << "std::runtime_error" << "helper crash";
        QTest::newRow("fatal message") << "fatal" << "QtFatalMsg" << "helper fatal";
        // clang-format on
    }
    void crashesLeaveTheirEventInTheOutbox() {
        QFETCH(QString, mode);
        QFETCH(QString, type);
        QFETCH(QString, value);
        QTemporaryDir outbox;
        QProcess helper;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("ASAN_OPTIONS", "detect_leaks=0:handle_abort=0");
        helper.setProcessEnvironment(environment);
        // Nothing listens on the address: the crash path must not need the network.
        helper.start(CRASH_HELPER, {mode, "http://key@127.0.0.1:9/42", outbox.path()});
        QVERIFY(helper.waitForFinished(scaledMs(20000)));
        QCOMPARE(helper.exitStatus(), QProcess::CrashExit);
        const QStringList files = QDir(outbox.path()).entryList({"*.envelope"}, QDir::Files);
        QCOMPARE(files.size(), 1);
        QFile file(QDir(outbox.path()).filePath(files[0]));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonObject event = QJsonDocument::fromJson(file.readAll().split('\n').value(2)).object();
        QCOMPARE(event["level"].toString(), QString("fatal"));
        QCOMPARE(event["release"].toString(), QString("wendmark-zevurar@test"));
        QCOMPARE(event["exception"]["values"][0]["type"].toString(), type);
        QCOMPARE(event["exception"]["values"][0]["value"].toString(), value);
    }

    void bodyErrorPropagates() {
        FakeHttpServer server;
        CompileTimeEnv::Override table({{"SENTRY_DSN", dsnFor(server)}});
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, awaitTask(SentryBootstrap::run([]() -> QCoro::Task<> {
                                     throw std::runtime_error("start-up broke");
                                     co_return;
                                 })));
        SentryBootstrap::close();
    }

    void startupTrace() {
        QVERIFY(!StartupTrace::isEnabled());
        StartupTrace::started();
        StartupTrace::completed();
        StartupTrace::event();
        const int value = awaitTask(StartupTrace::measure([]() -> QCoro::Task<int> { co_return 7; }));
        QCOMPARE(value, 7);
        QVERIFY_THROWS_EXCEPTION(std::logic_error, awaitTask(StartupTrace::measure([]() -> QCoro::Task<> {
                                     throw std::logic_error("step failed");
                                     co_return;
                                 })));
        auto recorder = StartupTraceRecorder::disabled();
        QVERIFY(!recorder.isEnabled());
        QVERIFY_THROWS_EXCEPTION(std::logic_error, recorder.setElapsedMicros([] { return std::int64_t(1); }));
    }
};

QTEST_GUILESS_MAIN(ErrorReportingTest)
#include "test_error_reporting.moc"
