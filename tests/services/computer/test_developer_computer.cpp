/*
 * Runs DeveloperComputerService against an in-process fake HTTP backend and checks what it sends,
 * stores, logs and throws. Fixture wires the service to an AuthSessionService, in-memory stores
 * and a log listener; a test queues backend answers, awaits a service task and then reads back the
 * recorded requests or stored entries. The agent token links the cases: registration yields it,
 * the credential store keeps it, and heartbeats carry it in their body. Answers and stored tokens
 * have to be in place before the call that uses them. Timer cases pass a short interval to see
 * beats arrive, or one hour to keep the timer silent while direct beats are counted.
 */
#include "core/app_version_info.h"
#include "core/fk_logger.h"
#include "models/backend_request_exception.h"
#include "services/computer/developer_computer_service.h"
#include "services/session/auth_session_service.h"
#include "support/async_test.h"
#include "support/fake_http_server.h"
#include "support/in_memory_credential_store.h"
#include "support/in_memory_preferences.h"
#include "support/manual_clock.h"
#include "support/recording_url_opener.h"
#include "system/http_client.h"

#include <QCoroTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTimer>
#include <QtTest>

using namespace std::chrono_literals;

namespace {

QByteArray registrationAnswer(const QString& id, const QString& token,
                              const QString& publicHost = "pub.example",
                              const QString& overview = QString()) {
    QJsonObject computer{{"id", id}, {"randomHostname", "rnd-1"}, {"publicHostname", publicHost}};
    if (!overview.isEmpty())
        computer.insert("overviewUrl", overview);
    // The token sits beside "computer", not inside it. agentTokenInsideComputerIsNotTaken covers
    // the nested form, which yields no token.
    return QJsonDocument(QJsonObject{{"computer", computer}, {"agentToken", token}})
        .toJson(QJsonDocument::Compact);
}

// A body that isn't a JSON object parses to an empty one, so a later key lookup gives an undefined
// value and the comparison fails instead of crashing.
QJsonObject bodyOf(const HttpServerRequest& request) {
    return QJsonDocument::fromJson(request.body).object();
}

// A credential store that takes a moment for every write, as a system keychain may.
class SlowCredentialStore final : public CredentialStore {
public:
    // Public so that a test can look at the stored entries directly, without waiting through
    // another pause.
    InMemoryCredentialStore inner;

    // The account is taken by value, so the coroutine frame owns it across the suspension; a
    // reference could dangle once the caller's argument is gone.
    QCoro::Task<std::optional<QString>> read(QString account) override {
        co_await pause();
        co_return co_await inner.read(account);
    }
    QCoro::Task<> write(QString account, QString secret) override {
        co_await pause();
        co_await inner.write(account, secret);
    }
    QCoro::Task<> remove(QString account) override {
        co_await pause();
        co_await inner.remove(account);
    }

private:
    // Suspends the calling coroutine for 30 ms through the event loop, so other code runs
    // meanwhile, including a test that deletes the service. The timer is a local in the coroutine
    // frame and lives until the await resumes.
    static QCoro::Task<> pause() {
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(30ms);
        co_await timer;
    }
};

// A service wired to a fake backend, with an in-memory credential store and preferences.
struct Fixture {
    // Declaration order matters: members are built top to bottom and destroyed in reverse. The
    // session receives pointers to the stores, opener, clock and http plus the backend's URL, and
    // the service receives pointers to the session and its backend client, so those must come
    // first.
    FakeHttpServer backend;
    InMemoryCredentialStore credentials;
    InMemoryPreferences preferences;
    ManualClock clock;
    RecordingUrlOpener opener;
    HttpClient http;
    AuthSessionService session;
    DeveloperComputerService service;
    QList<LogRecord> log;

    // The default of 30 s is long enough that a quick test sees no timed beat. Tests about timing
    // pass their own interval.
    explicit Fixture(std::chrono::milliseconds interval = 30s)
        : session(AuthSessionService::Dependencies{&http, &credentials, &preferences, &opener, &clock},
                  AuthSessionService::Config{backend.url().toString(), {}, {}}),
          service(DeveloperComputerService::Dependencies{&session, &session.backend(), &http, &preferences,
                                                         &credentials, host()},
                  DeveloperComputerService::Limits{interval, 2s}) {
        // Set in the constructor body, when the log list already exists, because the listener
        // appends to it through this.
        FkLogger::setListener([this](const LogRecord& record) { log.append(record); });
    }
    // The body runs before any member is destroyed, so a message logged while the service or
    // session is torn down can't reach a list that is already gone.
    ~Fixture() { FkLogger::setListener({}); }

    // Starts from an empty environment instead of the system one, so results don't depend on the
    // HOME of the machine running the tests. The host name comes back as the default display name
    // in a registration.
    static HostInfo host() {
        HostInfo info;
        info.localHostName = QStringLiteral("dana-mbp");
        QProcessEnvironment environment;
        environment.insert("HOME", "/Users/dana");
        info.environment = environment;
        return info;
    }

    // Signs in with a stored token and a backend that lists the given organization.
    void signInWithOrganization(const QString& organizationId) {
        // The token and the three answers are put in place before restoreSession, which needs them
        // to end up with a selected organization.
        credentials.entries.insert("platform_access_token", "user-token");
        backend.onJson("GET", "/auth/me", 200,
                       R"({"id":"u1","username":"dana","email":"d@example.com","name":"Dana"})");
        backend.onJson("GET", "/my/organizations", 200,
                       QStringLiteral(R"([{"id":"%1","name":"Org","slug":"org","role":"owner"}])")
                           .arg(organizationId)
                           .toUtf8());
        backend.onJson("GET", "/my/organizations/" + organizationId + "/projects", 200, "[]");
        awaitTask(session.restoreSession());
        // A failing QCOMPARE returns from this helper alone; the calling test is marked as failed
        // but still runs on.
        QCOMPARE(session.selectedOrganizationId().value_or(QString()), organizationId);
    }

    // The id goes in unescaped: "a/b c" finds the request whose raw target holds "a%2Fb%20c".
    QList<HttpServerRequest> heartbeats(const QString& id) const {
        return backend.requests("POST", "/computer-agent/" + id + "/heartbeat");
    }
    // Compares the whole message, so a heartbeat error with an id or other detail added to its
    // text would no longer be counted.
    int errors(const QString& message) const {
        int count = 0;
        for (const auto& record : log)
            count += record.level == LogLevel::error && record.message == message;
        return count;
    }
};

} // namespace

// Tests that need a service build their own Fixture, so stored ids, tokens and timers don't carry
// over from one to the next. A slot ending in _data supplies the rows for the slot of the same
// name, which Qt Test runs once per row.
class DeveloperComputerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this before the other slots. The two parts show up joined as "2.3.0-41" in
    // registration and heartbeat bodies.
    void initTestCase() { AppVersionInfo::setCurrent(AppVersion({"2.3.0", "41"})); }

    void deviceIdIsAStableVersion4Uuid() {
        Fixture f;
        const QString first = f.service.deviceId();
        // 36 characters of UUID plus 13 of "-local-client" make 49.
        QCOMPARE(first.size(), 49);
        // The fixed 4 that opens the third group is the UUID version, and 8, 9, a or b at the
        // start of the fourth marks the standard variant.
        QVERIFY(QRegularExpression(
                    "^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}-local-client$")
                    .match(first)
                    .hasMatch());
        // The first call stored the id in the preferences, so the second reads it back. Creating a
        // new one per call would make the same machine look like another device.
        QCOMPARE(f.service.deviceId(), first);
        QCOMPARE(f.preferences.getString(DeveloperComputerService::kStableDeviceIdKey), first);
        QVERIFY(DeveloperComputerService::createStableDeviceId() != first);

        // A stored id is trimmed and kept even though it doesn't look like a UUID; the format
        // applies to newly created ids, not to existing ones.
        f.preferences.setString(DeveloperComputerService::kStableDeviceIdKey, "  kept-id  ");
        QCOMPARE(f.service.deviceId(), QStringLiteral("kept-id"));
    }

    void configDirectoryFollowsHome_data() {
        QTest::addColumn<QString>("home");
        QTest::addColumn<QString>("expected");
        // clang-format off
        QTest::newRow("set") << "/Users/dana" << "/Users/dana/Library/Application Support/corvana";
        // Blanks around HOME are cut before the path is joined.
        QTest::newRow("blanks") << "  /Users/dana " << "/Users/dana/Library/Application Support/corvana";
        // A null string stands for a missing variable. The prefix is then empty and the path
        // starts at "/Library".
        QTest::newRow("unset") << QString() << "/Library/Application Support/corvana";
        // clang-format on
    }

    void configDirectoryFollowsHome() {
        QFETCH(QString, home);
        QFETCH(QString, expected);
        Fixture f;
        HostInfo host = Fixture::host();
        // The shared host info already carries a HOME, so it is replaced by an empty environment;
        // otherwise the "unset" row would still find one.
        host.environment = QProcessEnvironment();
        if (!home.isNull())
            host.environment.insert("HOME", home);
        DeveloperComputerService service(
            {&f.session, &f.session.backend(), &f.http, &f.preferences, &f.credentials, host});
        QCOMPARE(service.configDirectory(), expected);
    }

    void registrationIsSentAndStored() {
        Fixture f;
        f.backend.onJson("POST", "/my/organizations/o1/computers/register", 200,
                         registrationAnswer("c1", "agent-secret"));
        f.credentials.entries.insert("platform_access_token", "user-token");
        awaitTask(f.session.restoreSession());
        f.backend.clearRequests();

        // Both arguments carry blanks on purpose. The organization id has to be trimmed before it
        // goes into the path, or the request would miss the route registered for "o1".
        const auto registration =
            awaitTask(f.service.ensureRegistered("  o1 ", QStringLiteral("  Work Mac ")));
        QCOMPARE(registration.id, QStringLiteral("c1"));
        // The answer held no overviewUrl, so this value was built from the public host name.
        QCOMPARE(registration.overviewUrl, QStringLiteral("https://pub.example/"));

        const auto sent = f.backend.requests("POST", "/my/organizations/o1/computers/register");
        QCOMPARE(sent.size(), 1);
        const QJsonObject body = bodyOf(sent[0]);
        QCOMPARE(body["deviceId"].toString(), f.service.deviceId());
        QCOMPARE(body["displayName"].toString(), QStringLiteral("Work Mac"));
        QCOMPARE(body["ostrovaVersion"].toString(), QStringLiteral("2.3.0-41"));
        QCOMPARE(body["operatingSystem"].toString(), QStringLiteral("macos"));

        // The agent token is kept in the credential store only.
        QCOMPARE(f.credentials.entries.value("developer_computer_agent_token"),
                 QStringLiteral("agent-secret"));
        // Goes through every preference key instead of one known name, so the token is noticed
        // wherever it might be written.
        for (const QString& key : f.preferences.keys())
            QVERIFY2(f.preferences.getString(key) != QStringLiteral("agent-secret"), qPrintable(key));
        QCOMPARE(f.preferences.getString("developer_computer_id"), QStringLiteral("c1"));
        // Reads the id from the preferences and the token from the credential store, and must
        // rebuild a registration equal to the one the call returned.
        QCOMPARE(awaitTask(f.service.loadRegistration()), std::optional(registration));
    }

    void registrationUsesTheSelectedOrganizationOrRefuses() {
        Fixture f;
        // Nobody is signed in yet, so a blank id has no selected organization to fall back on.
        QVERIFY_THROWS_EXCEPTION(DeveloperComputerStateError, awaitTask(f.service.ensureRegistered("  ")));
        // Repeated with a null id and caught by hand, because the macro above checks the type but
        // gives no access to the message.
        try {
            awaitTask(f.service.ensureRegistered(QString()));
        } catch (const DeveloperComputerStateError& error) {
            QCOMPARE(error.message(), QStringLiteral("Keine Organisation ausgewählt."));
            QCOMPARE(DeveloperComputerService::formatRemoteDevBackendError(error), error.message());
        }
        // Has to come before signing in, which sends requests of its own.
        QVERIFY(f.backend.requests().isEmpty());

        f.signInWithOrganization("org-7");
        f.backend.onJson("POST", "/my/organizations/org-7/computers/register", 200,
                         registrationAnswer("c7", "t7"));
        // A blank id now falls back to the selected organization, "org-7", which decides the path
        // of the request.
        const auto registration = awaitTask(f.service.ensureRegistered(" "));
        QCOMPARE(registration.id, QStringLiteral("c7"));
        // Without a display name the computer's host name is sent.
        QCOMPARE(
            bodyOf(f.backend.requests("POST", "/my/organizations/org-7/computers/register")[0])["displayName"]
                .toString(),
            QStringLiteral("dana-mbp"));
    }

    void storedRegistrationNeedsIdAndToken_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("token");
        QTest::addColumn<bool>("present");
        // clang-format off
        QTest::newRow("both") << "c1" << "t1" << true;
        // An id of blanks alone counts as missing, even with a token at hand.
        QTest::newRow("blank id") << "  " << "t1" << false;
        // The null token means no entry is written to the credential store at all.
        QTest::newRow("no token") << "c1" << QString() << false;
        // clang-format on
    }

    void storedRegistrationNeedsIdAndToken() {
        QFETCH(QString, id);
        QFETCH(QString, token);
        QFETCH(bool, present);
        Fixture f;
        f.preferences.setString("developer_computer_id", id);
        if (!token.isNull())
            f.credentials.entries.insert("developer_computer_agent_token", token);
        // Set for every row, so a missing result comes from the id or the token and not from the
        // host name.
        f.preferences.setString("developer_computer_public_hostname", "host.example");
        const auto loaded = awaitTask(f.service.loadRegistration());
        QCOMPARE(loaded.has_value(), present);
        // The optional may be dereferenced only in the row that expects a value.
        if (present)
            QCOMPARE(loaded->overviewUrl, QStringLiteral("https://host.example/"));
    }

    void agentTokenInsideComputerIsNotTaken() {
        Fixture f;
        f.credentials.entries.insert("platform_access_token", "user-token");
        f.backend.onJson("POST", "/my/organizations/o1/computers/register", 200,
                         R"({"computer":{"id":"c1","agentToken":"inner"}})");
        // Registering still succeeds, but with an empty token. Without a token the later load
        // treats the computer as unregistered.
        const auto registration = awaitTask(f.service.ensureRegistered("o1"));
        QCOMPARE(registration.agentToken, QString());
        QCOMPARE(awaitTask(f.service.loadRegistration()), std::nullopt);
    }

    void legacyAgentTokenMovesIntoTheCredentialStore() {
        Fixture f;
        // State as left by a setup that kept the token in the preferences: no entry in the
        // credential store yet.
        f.preferences.setString("developer_computer_id", "c1");
        f.preferences.setString("developer_computer_agent_token", "legacy-token");

        // A store that refuses keeps the preference for a later attempt.
        f.credentials.unavailable = true;
        // The error reaches the caller instead of being turned into "not registered". The write to
        // the credential store has to succeed before the preference is removed, or a refusal here
        // would lose the token for good.
        QVERIFY_THROWS_EXCEPTION(CredentialStoreError, awaitTask(f.service.loadRegistration()));
        QCOMPARE(f.preferences.getString("developer_computer_agent_token"), QStringLiteral("legacy-token"));

        f.credentials.unavailable = false;
        // With the store working again the same call moves the token: it returns it, stores it and
        // then drops the preference.
        const auto loaded = awaitTask(f.service.loadRegistration());
        QVERIFY(loaded);
        QCOMPARE(loaded->agentToken, QStringLiteral("legacy-token"));
        QVERIFY(!f.preferences.contains("developer_computer_agent_token"));
        QCOMPARE(f.credentials.entries.value("developer_computer_agent_token"),
                 QStringLiteral("legacy-token"));
    }

    void serviceMayGoWhileTheCredentialStoreWorks() {
        Fixture f;
        SlowCredentialStore slow;
        f.preferences.setString("developer_computer_id", "c1");
        f.preferences.setString("developer_computer_agent_token", "legacy-token");
        // Created on the heap so it can be deleted while its task is still running. The fixture's
        // stores and the slow one outlive the task, which the move relies on.
        auto* service = new DeveloperComputerService(
            {&f.session, &f.session.backend(), &f.http, &f.preferences, &slow, Fixture::host()});
        // A QCoro task starts at once and runs to its first suspension, here a pause in the slow
        // store, so the delete below falls in the middle of the work.
        auto loading = service->loadRegistration();
        delete service;
        // The move still completes; the service's own state is no longer touched.
        QCOMPARE(awaitTask(std::move(loading)), std::nullopt);
        // The caller got no registration, yet the token has arrived in the store and the old
        // preference is gone. Stopping halfway could leave it in both places.
        QCOMPARE(slow.inner.entries.value("developer_computer_agent_token"), QStringLiteral("legacy-token"));
        QVERIFY(!f.preferences.contains("developer_computer_agent_token"));
    }

    void newRegistrationWinsOverALegacyToken() {
        Fixture f;
        // Left over from an earlier registration. If the next load moved it as usual, it would
        // overwrite the fresh token in the credential store.
        f.preferences.setString("developer_computer_agent_token", "stale-token");
        f.credentials.entries.insert("platform_access_token", "user-token");
        f.backend.onJson("POST", "/my/organizations/o1/computers/register", 200,
                         registrationAnswer("c2", "fresh-token"));
        awaitTask(f.service.ensureRegistered("o1"));
        QCOMPARE(awaitTask(f.service.loadRegistration())->agentToken, QStringLiteral("fresh-token"));
        QVERIFY(!f.preferences.contains("developer_computer_agent_token"));
    }

    // The rows compare raw bytes, so key order counts too. QJsonObject sorts its keys and would
    // put "operatingSystem" before "version", which fails here. The quote inside the token checks
    // that it is escaped.
    void heartbeatRequest_data() {
        QTest::addColumn<QVariant>("remoteDev");
        QTest::addColumn<QByteArray>("body");
        // clang-format off
        QTest::newRow("presence")
            << QVariant()
            << QByteArray(
                   "{\"agentToken\":\"t\\\"1\",\"version\":\"2.3.0-41\",\"operatingSystem\":\"macos\"}");
        QTest::newRow("remote on")
            << QVariant(true)
            << QByteArray("{\"agentToken\":\"t\\\"1\",\"version\":\"2.3.0-41\",\"remoteDevEnabled\":true,"
                          "\"operatingSystem\":\"macos\"}");
        // clang-format on
    }

    void heartbeatRequest() {
        QFETCH(QVariant, remoteDev);
        QFETCH(QByteArray, body);
        Fixture f;
        // A user token is present during the request, so the missing authorization header below
        // shows that it was left out, not that there was none to send.
        f.credentials.entries.insert("platform_access_token", "user-token");
        awaitTask(f.session.restoreSession());
        f.backend.onJson("POST", "/computer-agent/a/b c/heartbeat", 200, "{}");
        const DeveloperComputerRegistration registration{"a/b c", "t\"1", {}, {}, {}};
        // An invalid variant becomes nullopt, which omits "remoteDevEnabled" from the body. That
        // differs from sending false, which reports the feature as switched off.
        awaitTask(f.service.reportHeartbeat(
            registration, remoteDev.isValid() ? std::optional(remoteDev.toBool()) : std::nullopt));
        const auto sent = f.heartbeats("a/b c");
        QCOMPARE(sent.size(), 1);
        // The id is one path segment; the agent token proves the computer, not the user's token.
        QCOMPARE(sent[0].target, QByteArray("/computer-agent/a%2Fb%20c/heartbeat"));
        QCOMPARE(sent[0].header("authorization"), QByteArray());
        QVERIFY(sent[0].header("content-type").startsWith("application/json"));
        QCOMPARE(sent[0].body, body);
    }

    void heartbeatFailuresAreLoggedWithoutTheToken() {
        Fixture f;
        // An empty id, and dot segments that would move the request to another path, are
        // refused before any request.
        f.credentials.entries.insert("platform_access_token", "user-token");
        awaitTask(f.session.restoreSession());
        f.backend.clearRequests();
        // These three ids are refused after trimming, so " .. " counts as "..". Every refusal logs
        // one error and returns normally, which gives the count of three below.
        awaitTask(f.service.reportHeartbeat({"  ", "secret-agent-token", {}, {}, {}}));
        awaitTask(f.service.reportHeartbeat({".", "secret-agent-token", {}, {}, {}}));
        awaitTask(f.service.reportHeartbeat({" .. ", "secret-agent-token", {}, {}, {}}));
        QVERIFY(f.backend.requests().isEmpty());
        QCOMPARE(f.errors("[DeveloperComputer] heartbeat failed"), 3);

        // An unreachable backend: logged, and the call still returns normally.
        AuthSessionService offline({&f.http, &f.credentials, &f.preferences, &f.opener, &f.clock},
                                   {QStringLiteral("http://127.0.0.1:1"), {}, {}});
        DeveloperComputerService service(
            {&offline, &offline.backend(), &f.http, &f.preferences, &f.credentials, Fixture::host()});
        // Goes through a second service, but its error lands in the same log and raises the count
        // from three to four.
        awaitTask(service.reportHeartbeat({"c1", "secret-agent-token", {}, {}, {}}));
        QCOMPARE(f.errors("[DeveloperComputer] heartbeat failed"), 4);

        // Looks at both text fields of every record, since a token could slip in through the error
        // text as well as the message.
        for (const auto& record : std::as_const(f.log)) {
            QVERIFY(!record.message.contains("secret-agent-token"));
            QVERIFY(!record.errorText.contains("secret-agent-token"));
        }
    }

    void heartbeatTimers() {
        Fixture f(40ms);
        f.credentials.entries.insert("platform_access_token", "user-token");
        awaitTask(f.session.restoreSession());
        const DeveloperComputerRegistration presence{"p1", "tp", {}, {}, {}};
        const DeveloperComputerRegistration remote{"r1", "tr", {}, {}, {}};

        f.service.startPresenceHeartbeat(presence);
        QVERIFY(f.service.isPresenceHeartbeat());
        // The first beat goes out one interval after the start, not at once.
        QVERIFY(f.heartbeats("p1").isEmpty());
        // Two beats are awaited because a single one wouldn't show that the timer repeats.
        QTRY_VERIFY_WITH_TIMEOUT(f.heartbeats("p1").size() >= 2, scaledMs(10000));
        // A presence beat leaves the key out altogether instead of sending false.
        QVERIFY(!bodyOf(f.heartbeats("p1").last()).contains("remoteDevEnabled"));

        // The remote-development heartbeat replaces the presence one and is not replaced by it.
        f.service.startPeriodicHeartbeat(remote);
        f.service.startPresenceHeartbeat(presence);
        QVERIFY(!f.service.isPresenceHeartbeat());
        // Counted once the new timer has beaten a few times, so a presence beat still on its
        // way (slow on a loaded machine) is in.
        QTRY_VERIFY_WITH_TIMEOUT(f.heartbeats("r1").size() >= 3, scaledMs(10000));
        // Baseline for the comparison below. From three to eight remote beats takes about five
        // intervals, 200 ms at 40 ms each, in which a surviving presence timer would have raised
        // this number.
        const int presenceBeats = f.heartbeats("p1").size();
        QTRY_VERIFY_WITH_TIMEOUT(f.heartbeats("r1").size() >= 8, scaledMs(10000));
        QCOMPARE(f.heartbeats("p1").size(), presenceBeats);
        QCOMPARE(bodyOf(f.heartbeats("r1").last())["remoteDevEnabled"], QJsonValue(true));

        // Stops whichever heartbeat is running; announceSignedInRegistersBeatsAndStartsPresence
        // uses it to end a presence one.
        f.service.stopPeriodicHeartbeat();
        QVERIFY(!f.service.isHeartbeatRunning());
        // A beat started just before the stop may still be on its way; on a loaded machine that
        // takes a while. Afterwards a running timer would beat several times in the window.
        spinFor(1000ms);
        const int total = f.backend.requests().size();
        // 400 ms spans ten intervals of 40 ms, so an unchanged total means the timer is really
        // off.
        spinFor(400ms);
        QCOMPARE(f.backend.requests().size(), total);
    }

    void heartbeatKeepsRunningWhenTheBackendIsDown() {
        Fixture f(30ms);
        AuthSessionService offline({&f.http, &f.credentials, &f.preferences, &f.opener, &f.clock},
                                   {QStringLiteral("http://127.0.0.1:1"), {}, {}});
        // A separate service bound to the unreachable backend; the fixture's own one stays idle
        // and adds no errors.
        DeveloperComputerService service(
            {&offline, &offline.backend(), &f.http, &f.preferences, &f.credentials, Fixture::host()},
            {30ms, 1s});
        service.startPresenceHeartbeat({"c1", "t", {}, {}, {}});
        // The second failure matters: it can come only from a timer that kept going after the
        // first one.
        QTRY_VERIFY_WITH_TIMEOUT(f.errors("[DeveloperComputer] heartbeat failed") >= 2, scaledMs(10000));
        QVERIFY(service.isHeartbeatRunning());
    }

    void announceSignedInRegistersBeatsAndStartsPresence() {
        // With an hour between timed beats, the one counted below must have been sent by
        // announceSignedIn itself.
        Fixture f(1h);
        f.signInWithOrganization("o1");
        f.backend.onJson("POST", "/my/organizations/o1/computers/register", 200,
                         registrationAnswer("c1", "t1"));
        awaitTask(f.service.announceSignedIn("o1"));
        QCOMPARE(f.heartbeats("c1").size(), 1);
        QVERIFY(f.service.isHeartbeatRunning());
        QVERIFY(f.service.isPresenceHeartbeat());

        // A refused registration starts nothing.
        f.service.stopPeriodicHeartbeat();
        f.backend.onJson("POST", "/my/organizations/o2/computers/register", 403,
                         R"({"message":"Kein Zugriff"})");
        QVERIFY_THROWS_EXCEPTION(BackendRequestException, awaitTask(f.service.announceSignedIn("o2")));
        QVERIFY(!f.service.isHeartbeatRunning());
    }

    void remoteDevSwitchRegistersAnewWhenTheComputerIsGone() {
        Fixture f(1h);
        f.signInWithOrganization("o1");
        // The 404 for the old id sets off a new registration. The switch is then repeated with the
        // id from the answer, "new", and the old computer gets no heartbeat.
        f.backend.onJson("PATCH", "/my/computers/old/update-computer", 404,
                         R"({"message":"Computer nicht gefunden."})");
        f.backend.onJson("PATCH", "/my/computers/new/update-computer", 200, "{}");
        f.backend.onJson("POST", "/my/organizations/o1/computers/register", 200,
                         registrationAnswer("new", "t-new"));

        // No organization is passed, so the new registration goes to the selected one, "o1".
        awaitTask(f.service.markRemoteDevEnabled(true, std::nullopt, {"old", "t-old", {}, {}, {}}));
        QCOMPARE(f.backend.count("PATCH", "/my/computers/new/update-computer"), 1);
        QCOMPARE(
            bodyOf(f.backend.requests("PATCH", "/my/computers/new/update-computer")[0])["remoteDevEnabled"],
            QJsonValue(true));
        QVERIFY(f.service.isHeartbeatRunning());
        QVERIFY(!f.service.isPresenceHeartbeat());
        // Sent right away, not by the timer, and with the new token instead of the one passed in.
        QCOMPARE(f.heartbeats("new").size(), 1);
        QCOMPARE(bodyOf(f.heartbeats("new")[0])["agentToken"].toString(), QStringLiteral("t-new"));
        QVERIFY(f.heartbeats("old").isEmpty());

        // Switching off ends the timer and sends a last beat carrying false, so the backend learns
        // of the change without waiting for beats to stop.
        awaitTask(f.service.markRemoteDevEnabled(false, "o1", {"new", "t-new", {}, {}, {}}));
        QVERIFY(!f.service.isHeartbeatRunning());
        QCOMPARE(bodyOf(f.heartbeats("new").last())["remoteDevEnabled"], QJsonValue(false));
    }

    void remoteDevSwitchFailureChangesNothing() {
        Fixture f(1h);
        f.signInWithOrganization("o1");
        f.backend.onJson("PATCH", "/my/computers/c1/update-computer", 500, R"({"message":"Wartung"})");
        // A running presence heartbeat gives the failure something it could wrongly replace.
        f.service.startPresenceHeartbeat({"c1", "t1", {}, {}, {}});
        try {
            awaitTask(f.service.markRemoteDevEnabled(true, "o1", {"c1", "t1", {}, {}, {}}));
            // Reached only if nothing was thrown; without it the test would skip the message
            // checks unnoticed.
            QFAIL("expected a failure");
        } catch (const BackendRequestException& error) {
            QCOMPARE(error.message(), QStringLiteral("Wartung"));
            // The overload for an exception pointer gives the same text as the error itself.
            // std::current_exception() is non-null only while an exception is being handled, so
            // the call belongs inside the catch block.
            QCOMPARE(DeveloperComputerService::formatRemoteDevBackendError(std::current_exception()),
                     QStringLiteral("Wartung"));
        }
        QVERIFY(f.service.isPresenceHeartbeat());
        QVERIFY(f.heartbeats("c1").isEmpty());
        // A 500 doesn't show that the computer is gone, so unlike the 404 it must not lead to a
        // new registration.
        QCOMPARE(f.backend.count("POST", "/my/organizations/o1/computers/register"), 0);
    }

    void backendErrorTexts_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text");
        const QString stale =
            "Die lokale Computer-Registrierung ist veraltet. Bitte Remote-Entwicklung erneut einrichten.";
        // clang-format off
        QTest::newRow("404") << "Not Found" << 404 << stale;
        // With another status the phrase "Computer nicht gefunden" is enough, even inside a longer
        // message.
        QTest::newRow("message") << "Fehler: Computer nicht gefunden!" << 400 << stale;
        // The phrase is matched with its exact case, so this one passes through unchanged, as
        // unrelated messages do.
        QTest::newRow("other case") << "computer nicht gefunden" << 400 << "computer nicht gefunden";
        QTest::newRow("other") << "Kein Zugriff" << 403 << "Kein Zugriff";
        // clang-format on
    }

    void backendErrorTexts() {
        QFETCH(QString, message);
        QFETCH(int, status);
        QFETCH(QString, text);
        QCOMPARE(
            DeveloperComputerService::formatRemoteDevBackendError(BackendRequestException(message, status)),
            text);
    }
};

// Creates a QCoreApplication, which supplies the event loop that timers, sockets and awaited tasks
// need, without requiring a display.
QTEST_GUILESS_MAIN(DeveloperComputerTest)
#include "test_developer_computer.moc"
