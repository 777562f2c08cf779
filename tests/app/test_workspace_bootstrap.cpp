#include "app_main.h"
#include "core/app_version_info.h"
#include "core/fk_logger.h"
#include "register_singletons.h"
#include "services/desktop/workspace_context_service.h"
#include "services/session/auth_session_service.h"
#include "shell/ui_shell.h"
#include "startup_after_first_frame.h"
#include "startup_steps.h"
#include "support/async_test.h"
#include "support/fake_http_server.h"
#include "support/fake_programs.h"
#include "support/in_memory_credential_store.h"
#include "support/in_memory_preferences.h"
#include "support/offline_version_services.h"
#include "support/temp_home.h"
#include "utils/web_addresses.h"

#include <QDateTime>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickView>
#include <QtTest>

namespace {

const QString kFolder = QStringLiteral("Library/Application Support/corvana/");
const QString kExchange = QStringLiteral("/auth/workspace-bootstrap/exchange");
const QString kSecret = QStringLiteral("bootstrap-secret-7f3a");
const QString kBootstrapFailed =
    QStringLiteral("[main] Workspace agent pre-UI bootstrap failed; StartupScreen may retry");
const QString kNoAgentAccess = QStringLiteral("Workspace-Agent-Zugang fehlt.");

QString jwt(const QJsonObject& payload) {
    const QByteArray body = QJsonDocument(payload).toJson(QJsonDocument::Compact);
    return QStringLiteral("eyJhbGciOiJub25lIn0.") +
           QString::fromLatin1(
               body.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)) +
           QStringLiteral(".c2ln");
}

QString laterToken(bool platformSession) {
    return jwt({{"sub", "u1"},
                {"exp", QDateTime::currentDateTimeUtc().addDays(1).toSecsSinceEpoch()},
                {"platformSession", platformSession}});
}

// A workspace-mode start against a scripted backend: a temporary HOME with the workspace's
// files, an in-memory credential store and preferences, and no real program on PATH.
struct Workspace {
    TempHome home;
    FakeHttpServer backend;
    FakePrograms programs;
    InMemoryPreferences preferences;
    std::shared_ptr<InMemoryCredentialStore> store = std::make_shared<InMemoryCredentialStore>();
    std::shared_ptr<StartupContext> context = std::make_shared<StartupContext>();
    ServiceLocator locator;
    QList<LogRecord> logs;

    Workspace() {
        context->arguments = {QStringLiteral("--workspace-mode")};
        context->paths = home.paths();
        context->host.environment = home.environment(programs.binDir());
        context->host.environment.insert(QStringLiteral("USER"), QStringLiteral("ada"));
        context->host.localHostName = QStringLiteral("testhost");
        context->platform.applicationVersion = [] { return ApplicationVersion{"2.3.4", "56"}; };
        context->platform.preferences = &preferences;
        context->credentials = store;
        FkLogger::setListener([this](const LogRecord& record) { logs.append(record); });

        backend.onJson("GET", "/auth/me", 200,
                       R"({"id":"u1","username":"ada","email":"ada@example.dev","name":"Ada"})");
        backend.onJson("GET", "/my/organizations", 200,
                       R"([{"id":"o1","name":"Alpha","slug":"alpha","role":"owner"},
                           {"id":"o2","name":"Beta","slug":"beta","role":"member"}])");
        backend.onJson("GET", "/my/organizations/o1/projects", 200,
                       R"([{"id":"p1","name":"Shop","slug":"shop"}])");
        backend.onJson("GET", "/my/organizations/o2/projects", 200,
                       R"([{"id":"p3","name":"Site","slug":"site"}])");
        backend.onJson("GET", "/my/workspaces", 200, R"([{"id":"ws-1","organizationId":"o2"}])");
    }
    ~Workspace() { FkLogger::setListener({}); }

    void writeContext(const QJsonObject& context) {
        home.writeFile(kFolder + "workspace-context.json", QJsonDocument(context).toJson());
    }
    void writeContextWithBackend(const QString& workspaceId = QStringLiteral(" ws-1 ")) {
        QJsonObject object{{"backendUrl", backend.url().toString()}};
        if (!workspaceId.isNull())
            object.insert("workspacePlatformId", workspaceId);
        writeContext(object);
    }
    QString writeToken(const QByteArray& content) {
        return home.writeFile(kFolder + "workspace-bootstrap.token", content);
    }
    void acceptExchange() {
        backend.onJson(
            "POST", kExchange, 200,
            QJsonDocument(QJsonObject{{"access_token", laterToken(true)}, {"refresh_token", "r"}}).toJson());
    }
    void storeSession() {
        store->entries.insert("platform_access_token", laterToken(false));
        store->entries.insert("platform_refresh_token", "stored-refresh");
    }

    std::optional<DeveloperWorkspaceSnapshot> run() {
        awaitTask(registerSingletons(context, locator));
        return awaitTask(bootstrapWorkspaceAgentBeforeUi(context, locator), std::chrono::seconds(40));
    }
    AuthSessionService& session() { return locator.get<AuthSessionService>(); }

    // Errors other than the workspace agent's start, which fails in these workspaces: their
    // provisioning left no agent token.
    QList<LogRecord> errors() const {
        QList<LogRecord> found;
        for (const auto& record : logs)
            if (record.level == LogLevel::error && record.errorText != kNoAgentAccess)
                found.append(record);
        return found;
    }
    int agentStartFailures() const {
        int count = 0;
        for (const auto& record : logs)
            count += record.level == LogLevel::error && record.message == kBootstrapFailed &&
                     record.errorText == kNoAgentAccess;
        return count;
    }
    // The bootstrap token never reaches a log line.
    bool logsMention(const QString& text) const {
        for (const auto& record : logs)
            if (record.message.contains(text) || record.errorText.contains(text) ||
                record.stackTrace.contains(text))
                return true;
        return false;
    }
};

} // namespace

class WorkspaceBootstrapTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void launchFlagWithoutContextFileUsesTheCompiledBackend() {
        Workspace w;
        const auto snapshot = w.run();
        QCOMPARE(w.session().backendUrl(), WorkspaceBackendUrl::normalizeBackendBaseUrl());
        // Nobody is signed in: no exchange, no organization lookup, no snapshot.
        QVERIFY(w.session().sessionRestored());
        QVERIFY(!w.session().isSignedIn());
        QVERIFY(!snapshot);
        QVERIFY(w.errors().isEmpty());
    }

    void acceptedTokenSignsInAndSelectsTheWorkspaceOrganization() {
        Workspace w;
        w.writeContextWithBackend();
        w.acceptExchange();
        const QString tokenFile = w.writeToken("  " + kSecret.toUtf8() + "\n\n");
        const auto snapshot = w.run();

        QVERIFY(w.errors().isEmpty());
        // The agent was started with the snapshot; its failure is only logged and the snapshot stays.
        QCOMPARE(w.agentStartFailures(), 1);
        QVERIFY(snapshot.has_value());
        const auto exchanges = w.backend.requests("POST", kExchange);
        QCOMPARE(exchanges.size(), 1);
        const QJsonObject body = QJsonDocument::fromJson(exchanges[0].body).object();
        QCOMPARE(body.value("bootstrapToken").toString(), kSecret);
        QCOMPARE(body.value("deviceId").toString(), QString("testhost-ada-local-client"));
        QVERIFY(!QFile::exists(tokenFile));

        QVERIFY(w.session().isSessionComplete());
        QVERIFY(w.session().sessionRestored());
        QCOMPARE(w.session().selectedOrganizationId(), std::optional<QString>("o2"));
        QCOMPARE(w.backend.count("GET", "/my/workspaces"), 1);
        QVERIFY(w.store->entries.contains("platform_access_token"));
        QVERIFY(!w.logsMention(kSecret));

        // The snapshot holds the selected organization's projects.
        QVERIFY(snapshot);
        QCOMPARE(snapshot->projects.size(), 1);
        QCOMPARE(snapshot->projects[0].id, QString("p3"));
    }

    void deviceIdNamesHostAndUser_data() {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("userName");
        QTest::addColumn<QString>("deviceId");
        // clang-format off
        QTest::newRow("USER") << "ada" << "bob" << "testhost-ada-local-client";
        QTest::newRow("USERNAME only") << QString() << "bob" << "testhost-bob-local-client";
        QTest::newRow("neither") << QString() << QString() << "testhost-user-local-client";
        // clang-format on
    }
    void deviceIdNamesHostAndUser() {
        QFETCH(QString, user);
        QFETCH(QString, userName);
        QFETCH(QString, deviceId);
        Workspace w;
        w.context->host.environment.remove("USER");
        if (!user.isNull())
            w.context->host.environment.insert("USER", user);
        if (!userName.isNull())
            w.context->host.environment.insert("USERNAME", userName);
        w.writeContextWithBackend();
        w.backend.onJson("POST", kExchange, 401, R"({"message":"invalid"})");
        w.writeToken(kSecret.toUtf8());
        w.run();
        const auto exchanges = w.backend.requests("POST", kExchange);
        QCOMPARE(exchanges.size(), 1);
        QCOMPARE(QJsonDocument::fromJson(exchanges[0].body).object().value("deviceId").toString(), deviceId);
    }

    void blankTokenFileIsNotExchanged_data() {
        QTest::addColumn<QByteArray>("content");
        // clang-format off
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("blanks") << QByteArray(" \n\t \r\n");
        // clang-format on
    }
    void blankTokenFileIsNotExchanged() {
        QFETCH(QByteArray, content);
        Workspace w;
        w.writeContextWithBackend();
        w.acceptExchange();
        const QString tokenFile = w.writeToken(content);
        const auto snapshot = w.run();
        QCOMPARE(w.backend.count("POST", kExchange), 0);
        QVERIFY(QFile::exists(tokenFile));
        QVERIFY(!w.session().isSignedIn());
        QVERIFY(!snapshot);
        QVERIFY(w.errors().isEmpty());
    }

    void refusedTokenStaysAndTheStoredSessionIsRestored() {
        Workspace w;
        w.writeContextWithBackend();
        w.backend.onJson("POST", kExchange, 401, R"({"message":"invalid"})");
        w.storeSession();
        const QString tokenFile = w.writeToken(kSecret.toUtf8());
        const auto snapshot = w.run();

        QVERIFY(QFile::exists(tokenFile));
        QVERIFY(w.errors().isEmpty());
        // The exchange is tried first, then the stored tokens are used.
        const auto requests = w.backend.requests();
        QVERIFY(!requests.isEmpty());
        QCOMPARE(requests[0].path(), kExchange);
        QCOMPARE(w.backend.requests("GET", "/auth/me").size(), 1);
        QCOMPARE(w.backend.requests("GET", "/auth/me")[0].header("authorization"),
                 "Bearer " + w.store->entries.value("platform_access_token").toUtf8());
        QVERIFY(w.session().isSessionComplete());
        QCOMPARE(w.session().selectedOrganizationId(), std::optional<QString>("o2"));
        QVERIFY(snapshot);
        QVERIFY(!w.logsMention(kSecret));
    }

    void withoutWorkspaceIdNoOrganizationIsLookedUp() {
        Workspace w;
        w.writeContextWithBackend(QStringLiteral("   "));
        w.storeSession();
        const auto snapshot = w.run();
        QVERIFY(w.session().isSessionComplete());
        QCOMPARE(w.backend.count("GET", "/my/workspaces"), 0);
        // The session's own choice stands: the first organization.
        QCOMPARE(w.session().selectedOrganizationId(), std::optional<QString>("o1"));
        QVERIFY(snapshot);
        QCOMPARE(snapshot->projects.size(), 1);
        QCOMPARE(snapshot->projects[0].id, QString("p1"));
    }

    void failingStepIsLoggedAndTheRootViewStillOpens() {
        Workspace w;
        w.writeContextWithBackend();
        w.acceptExchange();
        // The exchange succeeds but its tokens cannot be stored.
        w.store->unavailable = true;
        const QString tokenFile = w.writeToken(kSecret.toUtf8());
        registerOfflineVersionServices(w.locator, w.home);
        QQuickView view;
        const StartupResult result =
            awaitTask(runZevurarApp(&view, w.context, w.locator), std::chrono::seconds(40));
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(view.status(), QQuickView::Ready);
        QVERIFY(view.isVisible());
        QCOMPARE(view.rootObject()->objectName(), QString("root"));

        // The bootstrap follows the first frame; what it logged is read when it ends, ahead of
        // the start-up screen's own attempt.
        QList<LogRecord> errors;
        bool finished = false;
        connect(&w.locator.get<StartupAfterFirstFrame>(), &StartupAfterFirstFrame::finished, this, [&] {
            errors = w.errors();
            finished = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(finished, 40000);
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors[0].message, kBootstrapFailed);
        QCOMPARE(errors[0].errorText, QString("Credential store unavailable"));
        QVERIFY(!w.logsMention(kSecret));
        // Not exchanged successfully, so the token stays for the next attempt.
        QVERIFY(QFile::exists(tokenFile));
        // Nothing after the failing step ran.
        QCOMPARE(w.backend.count("GET", "/my/workspaces"), 0);
        // The start-up screen's sequence fails the same way and ends on the sign-in route.
        QTRY_COMPARE_WITH_TIMEOUT(w.locator.get<UiShell>().router().currentRoute(), QString("/"), 40000);
    }
};

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    WorkspaceBootstrapTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_workspace_bootstrap.moc"
