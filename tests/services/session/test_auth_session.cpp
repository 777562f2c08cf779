/*
 * Drives AuthSessionService through sign-in, restore, token refresh, logout and workspace
 * bootstrap against loopback fakes. A test builds a SessionFixture, scripts the answers, runs the
 * service's coroutines to their end with awaitTask, and then compares the service's state, the
 * credential store, the preferences and the requests the fakes recorded. Expiry is tested by
 * setting the manual clock, while network limits and delays run in real time. Log lines are
 * collected for the running test so that it can check that no token leaked into them.
 */
#include "core/fk_logger.h"
#include "models/backend_request_exception.h"
#include "services/session/oidc_callback_listener.h"
#include "session_fixture.h"
#include "support/async_test.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QThread>
#include <QtTest>

using namespace std::chrono_literals;

namespace {
// Decodes a form body. QUrlQuery leaves a plus sign as it is, while form encoding uses it for a
// space, so "a+b" is turned into "a%20b" first. A literal plus arrives as %2B and is not touched.
QUrlQuery formOf(const HttpServerRequest& request) {
    QByteArray raw = request.body;
    raw.replace('+', "%20");
    return QUrlQuery(QString::fromLatin1(raw));
}
} // namespace

// The in-memory store, except that one entry refuses to be removed (a denied prompt).
class OneStuckEntryStore final : public CredentialStore {
public:
    // Tests fill and inspect this store directly, past the refusal below.
    InMemoryCredentialStore inner;
    // The account whose removal fails; the others are removed as usual.
    QString stuck;

    QCoro::Task<std::optional<QString>> read(QString account) override { return inner.read(account); }
    QCoro::Task<> write(QString account, QString secret) override { return inner.write(account, secret); }
    QCoro::Task<> remove(QString account) override {
        // This is a plain function and not a coroutine, so the exception leaves the call itself,
        // before there is a task to await.
        if (account == stuck)
            throw CredentialStoreError("denied");
        return inner.remove(account);
    }
};

// The in-memory store, with a hook on the first write (a keychain prompt the user answers).
class CancellingStore final : public CredentialStore {
public:
    // Holds what was really written, so a test can see whether anything is left after the cancel.
    InMemoryCredentialStore inner;
    // Set by the test before the sign-in; an empty function means the store behaves like the plain
    // one.
    std::function<void()> onFirstWrite;

    QCoro::Task<std::optional<QString>> read(QString account) override { return inner.read(account); }
    QCoro::Task<> write(QString account, QString secret) override {
        // The hook is taken out before it is called, so it runs once even if it leads to another
        // write.
        if (const auto hook = std::exchange(onFirstWrite, {}))
            hook();
        // The write still goes through after the hook. A cancel made there thus leaves a fresh
        // entry behind, which the service has to remove again.
        return inner.write(account, secret);
    }
    QCoro::Task<> remove(QString account) override { return inner.remove(account); }
};

// Qt Test runs the private slots as tests. A slot ending in _data fills the table for the slot of
// the same name, which then runs once per row; init() and cleanup() surround each of those runs.
class AuthSessionTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Starts each run with an empty log, so a line from an earlier test or row cannot fail this
    // one.
    void init() {
        m_logs.clear();
        // The message and the error text are joined into one string, so a token in either of them
        // is found.
        FkLogger::setListener(
            [this](const LogRecord& record) { m_logs << record.message + u' ' + record.errorText; });
    }
    // The listener captures this object, so it must not stay registered after the tests are over.
    void cleanup() { FkLogger::setListener({}); }

    // ------------------------------------------------------------ sign-in

    void signInRunsTheCodeFlowWithPkce() {
        SessionFixture f;
        f.scriptBackendSession();
        // Expires at 12:00 on the fixture's clock, which stands at 11:00. That is far from the
        // five-minute refresh margin, so the only token request is the code exchange.
        const QString idToken = SessionFixture::jwtExpiring(f.clock.now().addSecs(3600));
        f.scriptTokenAnswer(
            {{"id_token", idToken}, {"access_token", "opaque-access"}, {"refresh_token", "refresh-1"}});

        // The task finishes only after the session has been loaded as well, which is why user and
        // projects can be compared below without waiting.
        QVERIFY(awaitTask(f.service->startSignIn()));

        // The browser was sent to the provider with exactly the seven parameters, in order.
        QCOMPARE(f.browser.opened.size(), 1);
        const QUrl authorize = f.browser.opened.first();
        QCOMPARE(authorize.path(), QString("/application/o/authorize/"));
        // queryItems() keeps the order of the address, so the list compared below checks the order
        // as well as the names.
        const QUrlQuery query(authorize);
        QStringList keys;
        for (const auto& item : query.queryItems())
            keys << item.first;
        QCOMPARE(keys, QStringList({"client_id", "redirect_uri", "response_type", "scope", "code_challenge",
                                    "code_challenge_method", "state"}));
        QCOMPARE(query.queryItemValue("client_id"), QString("zevurar-desktop"));
        QCOMPARE(query.queryItemValue("response_type"), QString("code"));
        QCOMPARE(query.queryItemValue("code_challenge_method"), QString("S256"));
        QCOMPARE(query.queryItemValue("state").size(), 32);
        // The address is percent-encoded inside the query; without full decoding the pattern below
        // would not match its colons and slashes.
        const QString redirectUri = query.queryItemValue("redirect_uri", QUrl::FullyDecoded);
        // The port is matched as plain digits, since it is not fixed; host and path must be
        // exactly these.
        QVERIFY(
            QRegularExpression("^http://127\\.0\\.0\\.1:\\d+/auth/callback$").match(redirectUri).hasMatch());

        // The token request is form-encoded and proves the challenge with its verifier.
        const auto grants = f.idp.requests("POST", "/application/o/token/");
        // A failed comparison leaves the test function here, so the index access that follows
        // cannot go past the end.
        QCOMPARE(grants.size(), 1);
        QCOMPARE(grants[0].header("content-type"),
                 QByteArray("application/x-www-form-urlencoded; charset=utf-8"));
        const QUrlQuery form = formOf(grants[0]);
        QStringList formKeys;
        for (const auto& item : form.queryItems())
            formKeys << item.first;
        QCOMPARE(formKeys, QStringList({"grant_type", "client_id", "code", "redirect_uri", "code_verifier"}));
        QCOMPARE(form.queryItemValue("grant_type"), QString("authorization_code"));
        QCOMPARE(form.queryItemValue("code"), QString("code-123"));
        // The exchange must repeat the very address that was sent with the authorize request, port
        // included.
        QCOMPARE(form.queryItemValue("redirect_uri", QUrl::FullyDecoded), redirectUri);
        const QString verifier = form.queryItemValue("code_verifier", QUrl::FullyDecoded);
        QCOMPARE(verifier.size(), 64);
        // Recomputes the S256 challenge from the verifier the token endpoint received: the 32-byte
        // SHA-256 hash becomes 43 base64url characters once the padding is dropped. Equality shows
        // that both requests belong to the same sign-in.
        const QByteArray expectedChallenge =
            QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256)
                .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
        QCOMPARE(query.queryItemValue("code_challenge").toLatin1(), expectedChallenge);

        // The browser saw the completion page; the session is stored and loaded.
        QTRY_COMPARE_WITH_TIMEOUT(f.browser.lastStatus, 200, scaledMs(5000));
        QCOMPARE(f.browser.lastBody, OidcCallbackListener::completionPage());
        // The id token takes the place of the access token when the answer holds both;
        // "opaque-access" is not what gets stored.
        QCOMPARE(f.memoryStore.entries.value("platform_access_token"), idToken);
        QCOMPARE(f.memoryStore.entries.value("platform_oidc_id_token"), idToken);
        QCOMPARE(f.memoryStore.entries.value("platform_refresh_token"), QString("refresh-1"));
        QCOMPARE(f.preferences.getString("platform_session_type"), std::optional<QString>("oidc"));
        // Only the session type goes into the preferences; the tokens belong in the credential
        // store.
        QVERIFY(!f.preferences.contains("platform_access_token"));
        QCOMPARE(f.backend.requests("GET", "/auth/me")[0].header("authorization"),
                 "Bearer " + idToken.toUtf8());
        QCOMPARE(f.service->user()->name, QString("Ada Lovelace"));
        QCOMPARE(f.service->organizations().size(), 2);
        // Nothing was selected before, so the first organization is taken, and the two projects
        // below are those of o1.
        QCOMPARE(f.service->selectedOrganizationId(), std::optional<QString>("o1"));
        QCOMPARE(f.service->projects().size(), 2);
        QVERIFY(!f.service->isBusy());
        QVERIFY(f.service->isSessionComplete());
        QCOMPARE(f.notifications, 4); // sign-in start and end, session refresh start and end
        // The verifier is checked too, although it is made by the service and appears in no
        // scripted answer.
        assertNoSecretsLogged({idToken, "refresh-1", "code-123", verifier});
    }

    // Right after the sign-in the window builds the main view, which can hold the event loop
    // for longer than the listener's grace: the browser still gets its page.
    void theBrowserGetsItsPageWhenTheLoopIsBusyAfterTheSignIn() {
        SessionFixture f;
        f.scriptBackendSession();
        f.scriptTokenAnswer({{"access_token", SessionFixture::jwt({{"sub", "u1"}})}, {"refresh_token", "r"}});
        QVERIFY(awaitTask(f.service->startSignIn()));
        // Blocks the thread that runs the event loop, so neither the listener nor the browser
        // makes progress for 900 ms after the sign-in has succeeded.
        QThread::msleep(900);
        // Only now does the loop turn again; the reply must still arrive complete and must not
        // have been cut off by the listener closing.
        QTRY_COMPARE(f.browser.lastStatus, 200);
        QCOMPARE(f.browser.lastBody, OidcCallbackListener::completionPage());
    }

    // A callback with this sign-in's state but without a code (the provider's own refusal
    // among them) ends the sign-in as unconfirmed.
    void signInRefusesABadCallback_data() {
        using Items = QList<QPair<QString, QString>>;
        // Each row lists what the provider adds to a callback that otherwise carries just the
        // state.
        QTest::addColumn<Items>("extra");
        // clang-format off
        QTest::newRow("no code") << Items{};
        // The state is right, so this refusal counts as the provider's own answer to this sign-in
        // and ends it.
        QTest::newRow("provider refuses") << Items{{"error", "access_denied"}};
        // clang-format on
    }
    void signInRefusesABadCallback() {
        using Items = QList<QPair<QString, QString>>;
        // The alias is needed here: QFETCH is a macro and would split the spelled-out type at its
        // comma.
        QFETCH(Items, extra);
        SessionFixture f;
        // Leaves out the code but not the state, so the callback is recognized as belonging to
        // this sign-in.
        f.omitCode = true;
        f.extraCallbackItems = extra;
        QVERIFY(!awaitTask(f.service->startSignIn()));
        QCOMPARE(f.service->lastError(),
                 std::optional<QString>("Der Authentik-Login wurde nicht bestaetigt."));
        // Without a code there is nothing to exchange, so the token endpoint must not be asked.
        QCOMPARE(f.idp.count("POST", "/application/o/token/"), 0);
        QVERIFY(f.memoryStore.entries.isEmpty());
        QVERIFY(!f.service->isBusy());
        // One change when the sign-in starts and one when it ends; no session refresh follows a
        // failure.
        QCOMPARE(f.notifications, 2);
        // The browser got an answer, but not the completion page.
        QTRY_COMPARE_WITH_TIMEOUT(f.browser.lastStatus, 400, scaledMs(5000));
        QCOMPARE(f.browser.lastBody,
                 OidcCallbackListener::failurePage("Der Authentik-Login wurde nicht bestaetigt."));
    }

    // The listener's port is no secret on this computer. A callback without this sign-in's
    // state is answered with the failure page and ends nothing: the browser's own callback,
    // which follows, still signs the user in with its code.
    void aCallbackWithAnotherStateDoesNotEndTheSignIn_data() {
        // Each row is a path with its query, sent straight to the listener ahead of the real
        // callback.
        QTest::addColumn<QString>("forged");
        // clang-format off
        QTest::newRow("state differs") << "/auth/callback?code=forged-code&state=forged-state";
        QTest::newRow("no state") << "/auth/callback?code=forged-code";
        QTest::newRow("empty state") << "/auth/callback?code=forged-code&state=";
        // An error counts no more than a code does when the state is foreign: it must not end the
        // sign-in.
        QTest::newRow("error, state differs") << "/auth/callback?error=access_denied&state=forged-state";
        QTest::newRow("bare") << "/auth/callback";
        // clang-format on
    }
    void aCallbackWithAnotherStateDoesNotEndTheSignIn() {
        QFETCH(QString, forged);
        SessionFixture f;
        f.scriptBackendSession();
        f.scriptTokenAnswer({{"access_token", SessionFixture::jwt({{"sub", "u1"}})}, {"refresh_token", "r"}});
        // The same request is sent twice, so the second one shows that the listener is still open
        // after refusing the first.
        f.browser.strayRequestsFirst = {{"GET", forged}, {"GET", forged}};
        QVERIFY(awaitTask(f.service->startSignIn()));
        // Both got the failure page, yet the sign-in above succeeded: the refusals were answered
        // without ending the wait.
        QCOMPARE(f.browser.strayStatuses, QList<int>({400, 400}));
        QVERIFY(f.service->isSessionComplete());
        const auto grants = f.idp.requests("POST", "/application/o/token/");
        QCOMPARE(grants.size(), 1);
        // The exchange used the code from the browser's own callback and not "forged-code".
        QCOMPARE(formOf(grants[0]).queryItemValue("code"), QString("code-123"));
        QTRY_COMPARE_WITH_TIMEOUT(f.browser.lastBody, OidcCallbackListener::completionPage(), scaledMs(5000));
    }

    // Every parameter of the callback counts once; a second copy, even after a valid first
    // one, makes the callback as untrustworthy as a foreign state.
    void signInRefusesARepeatedCallbackParameter_data() {
        using Items = QList<QPair<QString, QString>>;
        // These items come after the code and state the fixture always sends here, so a single
        // extra "code" or "state" already makes a pair.
        QTest::addColumn<Items>("extra");
        // clang-format off
        QTest::newRow("code twice") << Items{{"code", "code-456"}};
        // Equal copies are refused too; the rule is about the number of copies, not about
        // conflicting values.
        QTest::newRow("same code twice") << Items{{"code", "code-123"}};
        // The fixture replaces the placeholder with the state it was given, so both copies are
        // correct and only the repetition is wrong.
        QTest::newRow("state twice") << Items{{"state", "{state}"}};
        // The fixture sends no iss or error of its own, so these rows need both copies.
        QTest::newRow("iss twice") << Items{{"iss", "https://idp.example/"},
                                            {"iss", "https://evil.example/"}};
        QTest::newRow("error twice") << Items{{"error", "access_denied"}, {"error", "server_error"}};
        // clang-format on
    }
    void signInRefusesARepeatedCallbackParameter() {
        using Items = QList<QPair<QString, QString>>;
        QFETCH(Items, extra);
        SessionFixture f;
        // Backend and token endpoint would both answer properly, which leaves the repeated
        // parameter as the only reason to fail.
        f.scriptBackendSession();
        f.scriptTokenAnswer({{"access_token", SessionFixture::jwt({{"sub", "u1"}})}, {"refresh_token", "r"}});
        f.extraCallbackItems = extra;
        QVERIFY(!awaitTask(f.service->startSignIn()));
        QCOMPARE(f.service->lastError(),
                 std::optional<QString>("Der Authentik-Login wurde nicht bestaetigt."));
        // The callback is refused before its code is used, even though the first copy would have
        // been valid.
        QCOMPARE(f.idp.count("POST", "/application/o/token/"), 0);
        QVERIFY(f.memoryStore.entries.isEmpty());
        QVERIFY(!f.service->isSignedIn());
        QTRY_COMPARE_WITH_TIMEOUT(f.browser.lastStatus, 400, scaledMs(5000));
    }

    void onlyTheCallbackPathCounts() {
        SessionFixture f;
        f.scriptBackendSession();
        f.scriptTokenAnswer({{"access_token", SessionFixture::jwt({{"sub", "u1"}})}, {"refresh_token", "r"}});
        // A wrong path, the right path with the wrong method, and the root. The second one shows
        // that the method counts as well as the path.
        f.browser.strayRequestsFirst = {{"GET", "/favicon.ico"}, {"POST", "/auth/callback"}, {"GET", "/"}};
        QVERIFY(awaitTask(f.service->startSignIn()));
        // Unlike a callback with a foreign state, which gets 400, these are not treated as
        // callbacks at all.
        QCOMPARE(f.browser.strayStatuses, QList<int>({404, 404, 404}));
        QTRY_COMPARE_WITH_TIMEOUT(f.browser.lastBody, OidcCallbackListener::completionPage(), scaledMs(5000));
    }

    // Only the redirect the provider was given brings the browser back: a request under
    // another Host (a page that reached the port through a name of its own) is refused before
    // it is read, and the sign-in goes on to the real callback.
    void aCallbackUnderAnotherHostIsRefused_data() {
        // The Host header for the stray request. The fixture fills in "{port}", so one row differs
        // from the listener's own value by name alone.
        QTest::addColumn<QByteArray>("host");
        // clang-format off
        QTest::newRow("foreign name") << QByteArray("evil.example");
        QTest::newRow("foreign name, listener's port") << QByteArray("evil.example:{port}");
        // The name alone is not enough: the port has to be there and has to be the listener's.
        QTest::newRow("loopback without the port") << QByteArray("127.0.0.1");
        QTest::newRow("loopback, another port") << QByteArray("127.0.0.1:1");
        // clang-format on
    }
    void aCallbackUnderAnotherHostIsRefused() {
        QFETCH(QByteArray, host);
        SessionFixture f;
        f.scriptBackendSession();
        f.scriptTokenAnswer({{"access_token", SessionFixture::jwt({{"sub", "u1"}})}, {"refresh_token", "r"}});
        // This callback has no state, so it would get 400 if it were read. The 403 expected below
        // shows that the host is checked first.
        f.browser.strayRequestsFirst = {{"GET", "/auth/callback"}};
        f.browser.strayHost = host;
        QVERIFY(awaitTask(f.service->startSignIn()));
        QCOMPARE(f.browser.strayStatuses, QList<int>({403}));
        QVERIFY(f.service->isSignedIn());
        QTRY_COMPARE_WITH_TIMEOUT(f.browser.lastBody, OidcCallbackListener::completionPage(), scaledMs(5000));
    }

    void signInGivesUpAfterTheCallbackLimit() {
        auto limits = SessionFixture::testLimits();
        // Shortens only the wait for the callback; the limits for requests stay at five seconds.
        limits.signInCallback = 300ms;
        SessionFixture f(limits);
        // The browser reports success but loads nothing, so only the limit can end the wait.
        f.browser.follow = false;
        // The 5 s bound belongs to awaitTask and merely has to be longer than the 300 ms limit
        // under test.
        QVERIFY(!awaitTask(f.service->startSignIn(), 5s));
        QCOMPARE(*f.service->lastError(), f.service->connectionErrorText());
        // The text names the backend's address. Its port differs from run to run, so only the
        // beginning is compared.
        QVERIFY(f.service->lastError()->startsWith("Die Verbindung zum Backend unter http://127.0.0.1:"));
        // The listener is closed: its port no longer takes connections.
        const QUrl redirect(
            QUrlQuery(f.browser.opened.first()).queryItemValue("redirect_uri", QUrl::FullyDecoded));
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, redirect.port());
        // A connection must fail here; success would mean the listener outlived its sign-in and
        // keeps the port occupied.
        QVERIFY(!socket.waitForConnected(scaledMs(1000)));
        QVERIFY(!f.service->isBusy());
    }

    // A token endpoint that takes the request and lets it lie is not an unreachable backend:
    // the sign-in says that the sign-in service did not answer in time, and the user can end
    // the wait before that.
    void aSlowSignInServiceIsNamedAndCanBeCancelled_data() {
        // Decides who ends the wait: the service's own request limit or the user.
        QTest::addColumn<bool>("cancel");
        // clang-format off
        QTest::newRow("waits out the limit") << false;
        QTest::newRow("cancelled while it waits") << true;
        // clang-format on
    }
    void aSlowSignInServiceIsNamedAndCanBeCancelled() {
        QFETCH(bool, cancel);
        auto limits = SessionFixture::testLimits();
        // For the cancelled row the limit is raised to 30 s, so it cannot be what ends the wait.
        // In the other row 300 ms run out well before the server's 3 s.
        limits.backend.backendRequest = cancel ? 30s : 300ms;
        SessionFixture f(limits);
        f.scriptBackendSession();
        // A server of its own, because the delay is set for the whole server: the login step on
        // idp has to stay quick.
        FakeHttpServer slow;
        slow.onJson("POST", "/token", 200, QJsonDocument(QJsonObject{{"access_token", "a.b.c"}}).toJson());
        slow.setDelay(cancel ? 60s : 3s);
        // Replaces the fixture's configuration so that only the token address leads to the slow
        // server.
        f.backend.onJson(
            "GET", "/auth/oidc/config", 200,
            QJsonDocument(QJsonObject{
                              {"authorizeUrl", f.idp.url("/application/o/authorize/").toString()},
                              {"clientId", "zevurar-desktop"},
                              {"tokenUrl", slow.url("/token").toString()},
                          })
                .toJson());
        QElapsedTimer clock;
        clock.start();
        // The task starts running at once and is kept in a variable, so the test can act while it
        // waits.
        auto signIn = f.service->startSignIn();
        if (cancel) {
            // Cancelling before the request has arrived would test an earlier step of the sign-in.
            QVERIFY(waitFor([&] { return slow.count("POST", "/token") == 1; }, 10000));
            f.service->cancelSignIn();
        }
        QVERIFY(!awaitTask(std::move(signIn), 20s));
        // The bound lies below the 30 s limit and the 60 s delay, so a cancel that merely waits
        // for either of them fails here.
        QVERIFY2(clock.elapsed() < scaledMs(10000), qPrintable(QString::number(clock.elapsed())));
        // A cancel is the user's own decision and leaves no error text behind.
        if (cancel)
            QCOMPARE(f.service->lastError(), std::nullopt);
        else
            QCOMPARE(f.service->lastError(),
                     std::optional<QString>(AuthSessionService::signInTimedOutText()));
        QVERIFY(!f.service->lastErrorIsUnreachable());
        QCOMPARE(f.service->lastErrorIsSignInTimeout(), !cancel);
        QVERIFY(!f.service->isBusy());
        QVERIFY(!f.service->isSignedIn());
        QVERIFY(f.memoryStore.entries.isEmpty());
        // The callback itself was valid. That it gets 400 shows that the browser's reply is held
        // back until the token exchange has ended.
        QTRY_COMPARE_WITH_TIMEOUT(f.browser.lastStatus, 400, scaledMs(5000));
    }

    // A cancel keeps nothing, whatever step it comes at: once the tokens are in, the session
    // never shows as signed in, the store holds no token afterwards and the next start is
    // signed out. Each cancel comes from the step's own fake, while that step is under way.
    void aCancelledSignInKeepsNoTokens_data() {
        // Apart from "store", each value is a method and a path, which the test splits to find the
        // route to replace.
        QTest::addColumn<QString>("step");
        // clang-format off
        QTest::newRow("tokens fetched") << "POST /application/o/token/";
        QTest::newRow("tokens stored") << "store";
        QTest::newRow("user loaded") << "GET /auth/me";
        QTest::newRow("projects loaded") << "GET /my/organizations/o1/projects";
        // clang-format on
    }
    void aCancelledSignInKeepsNoTokens() {
        QFETCH(QString, step);
        // Declared before the fixture, so it is still there when the service that uses it is
        // destroyed.
        CancellingStore store;
        SessionFixture f(SessionFixture::testLimits(), &store);
        f.scriptBackendSession();
        const QString idToken = SessionFixture::jwtExpiring(f.clock.now().addSecs(3600));
        const QJsonObject tokens{
            {"id_token", idToken}, {"access_token", "opaque-access"}, {"refresh_token", "r1"}};
        f.scriptTokenAnswer(tokens);
        // The step's answer as scripted, given only after the user has cancelled.
        const auto cancelling = [&f](const HttpServerResponse& answer) {
            // Cancels from inside the fake's handler: the service is waiting for exactly this
            // answer, and still receives it in full after the cancel.
            return [&f, answer](const HttpServerRequest&) {
                f.service->cancelSignIn();
                return answer;
            };
        };
        if (step == "store") {
            // The hook runs before the first token is written, so the remaining writes and their
            // removal fall after the cancel.
            store.onFirstWrite = [&f] { f.service->cancelSignIn(); };
        } else if (step.startsWith("POST")) {
            // section(' ', 1) drops the method: "POST /application/o/token/" gives
            // "/application/o/token/".
            f.idp.on("POST", step.section(' ', 1),
                     cancelling(HttpServerResponse::json(200, QJsonDocument(tokens).toJson())));
        } else if (step.endsWith("/auth/me")) {
            f.backend.on("GET", step.section(' ', 1),
                         cancelling(HttpServerResponse::json(
                             200, R"({"id":"u1","username":"ada","email":"ada@example.dev","name":"Ada"})")));
        } else {
            // Reached last, after the tokens are stored and the user and organizations have been
            // loaded, so this row has the most to undo.
            f.backend.on(
                "GET", step.section(' ', 1),
                cancelling(HttpServerResponse::json(200, R"([{"id":"p1","name":"Shop","slug":"shop"}])")));
        }
        // Collected over every change signal, since a session shown as complete for a moment would
        // no longer be visible at the end.
        bool shownSignedIn = false;
        QObject::connect(f.service.get(), &AuthSessionService::changed,
                         [&f, &shownSignedIn] { shownSignedIn |= f.service->isSessionComplete(); });

        QVERIFY(!awaitTask(f.service->startSignIn()));
        // As with a slow service, a cancel is not reported as an error.
        QCOMPARE(f.service->lastError(), std::nullopt);
        QVERIFY(!shownSignedIn);
        QVERIFY(!f.service->isSignedIn());
        QCOMPARE(f.service->user(), std::nullopt);
        QVERIFY(f.service->organizations().isEmpty());
        QVERIFY(f.service->projects().isEmpty());
        QVERIFY(!f.service->isBusy());
        // On failure the message lists the entries that were left behind.
        QVERIFY2(store.inner.entries.isEmpty(), qPrintable(store.inner.entries.keys().join(", ")));
        // This covers the session type as well as the tokens; a leftover type would describe a
        // session that no longer exists.
        for (const QString& key : f.preferences.keys())
            QVERIFY2(!key.startsWith("platform_"), qPrintable(key));
        QTRY_COMPARE_WITH_TIMEOUT(f.browser.lastStatus, 400, scaledMs(5000));

        // In the later rows the user was already requested during the sign-in, so the next start
        // is compared with this count and not with zero.
        const int userRequests = f.backend.count("GET", "/auth/me");
        // The new service reads the same store and preferences, so a token left in either would
        // show up as a restored session.
        f.restart();
        awaitTask(f.service->restoreSession());
        QVERIFY(f.service->sessionRestored());
        QVERIFY(!f.service->isSignedIn());
        QCOMPARE(f.backend.count("GET", "/auth/me"), userRequests);
    }

    void signInFailures_data() {
        // The number selects a case of the switch in the test, so rows and cases have to be
        // changed together.
        QTest::addColumn<int>("scenario");
        QTest::addColumn<QString>("message");
        // clang-format off
        QTest::newRow("browser cannot open")
            << 0 << "Der Authentik-Login konnte nicht im Browser geoeffnet werden.";
        QTest::newRow("token endpoint refuses") << 1 << "Ungültiger Code";
        QTest::newRow("answer without tokens") << 2 << "OIDC-Tokenantwort ohne JWT.";
        // An access_token that is present but empty is not replaced by the camel case spelling,
        // even though that one holds a value.
        QTest::newRow("empty access_token hides accessToken") << 3 << "OIDC-Tokenantwort ohne JWT.";
        // An empty message stands for the connection text, which contains the address and is only
        // known while the test runs.
        QTest::newRow("backend unreachable") << 4 << "";
        QTest::newRow("credential store unavailable") << 5 << AuthSessionService::credentialStoreErrorText();
        QTest::newRow("token endpoint without TLS")
            << 6 << "Die Adresse des Anmeldedienstes ist nicht sicher.";
        QTest::newRow("authorize address no web page")
            << 7 << "Die Adresse des Anmeldedienstes ist nicht sicher.";
        QTest::newRow("provider refuses the code")
            << 8 << "Der Anmeldedienst hat die Anmeldung abgelehnt: Code expired.";
        // clang-format on
    }
    void signInFailures() {
        QFETCH(int, scenario);
        QFETCH(QString, message);
        SessionFixture f;
        f.scriptBackendSession();
        // Everything works at first; each case below then spoils a single thing, so the failure
        // can only come from there.
        f.scriptTokenAnswer({{"access_token", "a.b.c"}, {"refresh_token", "r-secret"}});
        switch (scenario) {
        case 0:
            // The service is told that no browser could be opened, and the fake loads nothing.
            f.browser.result = false;
            break;
        case 1:
            f.scriptTokenAnswer({{"message", "Ungültiger Code"}}, 400);
            break;
        case 2:
            f.scriptTokenAnswer({{"token_type", "bearer"}});
            break;
        case 3:
            f.scriptTokenAnswer({{"access_token", ""}, {"accessToken", "x.y.z"}});
            break;
        case 4:
            // Nothing is expected to listen on this port, so the sign-in already fails while
            // fetching its configuration.
            f.service->setBackendUrlOverride("http://127.0.0.1:1");
            break;
        case 5:
            // The exchange succeeds, and the tokens are then lost because they cannot be stored: a
            // sign-in that would not survive a restart counts as failed.
            f.memoryStore.unavailable = true;
            break;
        case 6:
            // Plain http is refused here for a remote host, while the fakes' http addresses on
            // loopback are accepted in the other tests.
            f.backend.onJson("GET", "/auth/oidc/config", 200,
                             QJsonDocument(QJsonObject{{"authorizeUrl", "https:"
                                                                        "//id.example/a"},
                                                       {"tokenUrl", "http:"
                                                                    "//id.example/t"},
                                                       {"clientId", "c"}})
                                 .toJson());
            break;
        case 7:
            // An address that is not a web page must not be handed to the system's opener, which
            // could start a program with it.
            f.backend.onJson(
                "GET", "/auth/oidc/config", 200,
                QJsonDocument(QJsonObject{{"authorizeUrl", "file:///usr/bin/xterm"},
                                          {"tokenUrl", f.idp.url("/application/o/token/").toString()},
                                          {"clientId", "c"}})
                    .toJson());
            break;
        case 8:
            // The provider's own description is added to the message, so the user learns the
            // reason.
            f.scriptTokenAnswer({{"error", "invalid_grant"}, {"error_description", "Code expired."}}, 400);
            break;
        }
        QVERIFY(!awaitTask(f.service->startSignIn()));
        QCOMPARE(*f.service->lastError(), message.isEmpty() ? f.service->connectionErrorText() : message);
        // A browser that reached the app is told the same.
        if (scenario != 0 && !f.browser.opened.isEmpty()) {
            QTRY_COMPARE_WITH_TIMEOUT(f.browser.lastStatus, 400, scaledMs(5000));
            QCOMPARE(f.browser.lastBody, OidcCallbackListener::failurePage(*f.service->lastError()));
        }
        QVERIFY(!f.service->isSignedIn());
        QVERIFY(!f.service->isBusy());
        QVERIFY(f.memoryStore.entries.isEmpty());
        // The credential store must not be replaced by the preferences when it fails, as it does
        // in case 5.
        for (const QString& key : f.preferences.keys())
            QVERIFY2(!key.contains("token"), qPrintable(key));
        // The start and the end of the sign-in, whichever step failed.
        QCOMPARE(f.notifications, 2);
        assertNoSecretsLogged({"r-secret", "a.b.c", "code-123"});
    }

    // Each row gives a token answer, the token that must be used as bearer, and the session type
    // that must be remembered.
    void storedTokensFollowTheAnswer_data() {
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<QString>("bearer");
        QTest::addColumn<QString>("sessionType");
        // The claim as a JSON boolean, which marks a session issued by the backend.
        const QString platform = SessionFixture::jwt({{"platformSession", true}});
        // The same claim as a string. It does not count, so the matching row expects "oidc".
        const QString platformText = SessionFixture::jwt({{"platformSession", "true"}});
        // clang-format off
        QTest::newRow("id token wins")
            << QJsonObject{{"id_token", "i.d.t"}, {"access_token", platform}} << "i.d.t"
            << "oidc";
        QTest::newRow("platform claim") << QJsonObject{{"access_token", platform}} << platform << "platform";
        QTest::newRow("platform claim as text")
            << QJsonObject{{"access_token", platformText}} << platformText << "oidc";
        // Spaces around the token are cut off: " x.y.z " is stored as "x.y.z".
        QTest::newRow("camel case fallback") << QJsonObject{{"accessToken", " x.y.z "}} << "x.y.z" << "oidc";
        // clang-format on
    }
    void storedTokensFollowTheAnswer() {
        QFETCH(QJsonObject, answer);
        QFETCH(QString, bearer);
        QFETCH(QString, sessionType);
        SessionFixture f;
        f.scriptBackendSession();
        f.scriptTokenAnswer(answer);
        QVERIFY(awaitTask(f.service->startSignIn()));
        QCOMPARE(f.service->accessToken(), std::optional<QString>(bearer));
        // The token in memory and the one in the store have to be the same, or the next start
        // would continue with another session.
        QCOMPARE(f.memoryStore.entries.value("platform_access_token"), bearer);
        QCOMPARE(f.preferences.getString("platform_session_type"), std::optional<QString>(sessionType));
    }

    // ------------------------------------------------------------ restore

    void restoreMovesOldPreferenceTokensIntoTheStore() {
        SessionFixture f;
        f.scriptBackendSession();
        // Tokens in the preferences are the older layout; restoring has to move them to the
        // credential store.
        f.preferences.setString("platform_access_token", "legacy.access.token");
        f.preferences.setString("platform_refresh_token", "legacy-refresh");
        f.preferences.setString("platform_oidc_id_token", "legacy.id.token");
        awaitTask(f.service->restoreSession());
        QCOMPARE(f.memoryStore.entries.value("platform_access_token"), QString("legacy.access.token"));
        QCOMPARE(f.memoryStore.entries.value("platform_refresh_token"), QString("legacy-refresh"));
        QCOMPARE(f.memoryStore.entries.value("platform_oidc_id_token"), QString("legacy.id.token"));
        // Once moved, no copy may stay in the preferences.
        for (const char* key : {"platform_access_token", "platform_refresh_token", "platform_oidc_id_token"})
            QVERIFY(!f.preferences.contains(key));
        // The moved token is used in the same run and not only at the next start.
        QCOMPARE(f.backend.requests("GET", "/auth/me")[0].header("authorization"),
                 QByteArray("Bearer legacy.access.token"));
        QVERIFY(f.service->sessionRestored());
        QVERIFY(f.service->isSessionComplete());
    }

    void restoreWithoutTokensOnlyMarksRestored() {
        SessionFixture f;
        awaitTask(f.service->restoreSession());
        QVERIFY(f.service->sessionRestored());
        // Without a token there is nobody to ask about, so the backend is left alone.
        QVERIFY(f.backend.requests().isEmpty());
        // One change is still signalled, so that the window learns that restoring is over.
        QCOMPARE(f.notifications, 1);
    }

    // The stored session stays when the backend is down or answers badly, and the reason says
    // which: only a backend that gave no answer at all is called unreachable.
    void restoreKeepsTheSessionWhenTheBackendIsDown_data() {
        // A status of 0 stands for a backend that cannot be reached and is no HTTP status.
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("reason"); // empty: the connection text
        // clang-format off
        QTest::newRow("server error") << 503 << QByteArray(R"({"message":"down"})") << "down";
        // The body holds no readable message, so a text with the status takes its place.
        QTest::newRow("server error without message")
            << 500 << QByteArray("<html/>") << "Backend request failed with status 500.";
        QTest::newRow("unreachable") << 0 << QByteArray() << QString();
        QTest::newRow("malformed user")
            << 200 << QByteArray(R"({"id":"u1",)") << "The answer is not valid JSON.";
        QTest::newRow("wrong-typed user")
            << 200 << QByteArray(R"({"id":"u1","username":"ada","email":["a@b"],"name":"Ada"})")
            << "Unexpected JSON type for \"email\".";
        // 300 KiB are 307,200 bytes, above the limit of 262,144. The answer is refused for its
        // size, before its content matters.
        QTest::newRow("oversized user") << 200 << QByteArray(300 * 1024, ' ')
                                        << "The backend's answer is larger than the 256 KiB allowed for it.";
        // clang-format on
    }
    void restoreKeepsTheSessionWhenTheBackendIsDown() {
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        QFETCH(QString, reason);
        SessionFixture f;
        // The refresh token is there as well, so a sign-out would be visible as two missing
        // entries.
        f.memoryStore.entries = {{"platform_access_token", "opaque-access"},
                                 {"platform_refresh_token", "r1"}};
        if (status == 0)
            f.service->setBackendUrlOverride("http://127.0.0.1:1");
        else
            f.backend.onJson("GET", "/auth/me", status, answer);
        awaitTask(f.service->restoreSession());
        QVERIFY(f.service->sessionRestored());
        // Signed in only means that the tokens are held; user and organizations could not be
        // loaded in these cases.
        QVERIFY(f.service->isSignedIn());
        QCOMPARE(f.memoryStore.entries.value("platform_access_token"), QString("opaque-access"));
        QCOMPARE(*f.service->lastError(), reason.isEmpty() ? f.service->connectionErrorText() : reason);
    }

    // In both rows /auth/me answers 401; they differ in whether the refresh grant that follows is
    // accepted.
    void restoreSignsOutWhenTheSessionIsRefused_data() {
        QTest::addColumn<int>("grantStatus");
        // clang-format off
        QTest::newRow("401 after the forced refresh") << 200;
        QTest::newRow("refresh grant refused") << 400;
        // clang-format on
    }
    void restoreSignsOutWhenTheSessionIsRefused() {
        QFETCH(int, grantStatus);
        SessionFixture f;
        // The token has no readable expiry, so it is first sent as it is; only the 401 forces a
        // refresh.
        f.memoryStore.entries = {{"platform_access_token", "opaque-access"},
                                 {"platform_refresh_token", "r1"}};
        f.backend.onJson("GET", "/auth/me", 401, R"({"message":"Unauthorized"})");
        f.scriptTokenAnswer(grantStatus == 200 ? QJsonObject{{"access_token", "new.access.token"}}
                                               : QJsonObject{{"error", "invalid_grant"}},
                            grantStatus);
        awaitTask(f.service->restoreSession());
        // Exactly one grant in both rows: neither a second refusal nor a refused grant leads to
        // another attempt.
        QCOMPARE(f.idp.count("POST", "/application/o/token/"), 1);
        QVERIFY(f.service->sessionRestored());
        QVERIFY(!f.service->isSignedIn());
        QVERIFY(f.memoryStore.entries.isEmpty());
        QVERIFY(!f.preferences.contains("platform_session_type"));
        // The session ended without the user asking for it, so no login or logout page may appear.
        QVERIFY(f.browser.opened.isEmpty());
    }

    void restoreWithoutReachableStoreKeepsThePreferences() {
        SessionFixture f;
        f.preferences.setString("platform_access_token", "legacy.access.token");
        // Moving the old token fails, since the store can be neither read nor written.
        f.memoryStore.unavailable = true;
        awaitTask(f.service->restoreSession());
        QVERIFY(f.service->sessionRestored());
        QVERIFY(!f.service->isSignedIn());
        QCOMPARE(f.service->lastErrorText(), AuthSessionService::credentialStoreErrorText());
        // Nothing is lost: the value waits in the preferences for a store that answers.
        QCOMPARE(f.preferences.getString("platform_access_token"),
                 std::optional<QString>("legacy.access.token"));
        // The old token is not used from the preferences either; without the store there is no
        // session to restore.
        QVERIFY(f.backend.requests().isEmpty());
    }

    // ------------------------------------------------------------ refresh

    void tokenIsRefreshedFiveMinutesBeforeExpiry_data() {
        QTest::addColumn<QTime>("now");
        QTest::addColumn<int>("refreshes");
        // clang-format off
        QTest::newRow("at the edge") << QTime(11, 55, 0) << 0;
        QTest::newRow("one second later") << QTime(11, 55, 1) << 1;
        // clang-format on
    }
    void tokenIsRefreshedFiveMinutesBeforeExpiry() {
        QFETCH(QTime, now);
        QFETCH(int, refreshes);
        SessionFixture f;
        f.scriptBackendSession();
        const QDate day(2026, 3, 14);
        f.clock.set(QDateTime(day, now, Qt::UTC));
        // This token has no issue time, so the fixed margin applies and not the rule for
        // short-lived tokens.
        f.memoryStore.entries = {
            {"platform_access_token", SessionFixture::jwtExpiring(QDateTime(day, QTime(12, 0), Qt::UTC))},
            {"platform_refresh_token", "r1"}};
        f.scriptTokenAnswer({{"access_token", "fresh.access.token"}});
        awaitTask(f.service->restoreSession());
        QCOMPARE(f.idp.count("POST", "/application/o/token/"), refreshes);
        // At the edge no grant was sent, so there is no form to read.
        if (refreshes) {
            const QUrlQuery form = formOf(f.idp.requests("POST", "/application/o/token/")[0]);
            QCOMPARE(form.queryItemValue("grant_type"), QString("refresh_token"));
            QCOMPARE(form.queryItemValue("refresh_token"), QString("r1"));
            QCOMPARE(form.queryItemValue("client_id"), QString("zevurar-desktop"));
            // No new refresh token in the answer: the old one stays, in memory and in the store.
            QCOMPARE(f.memoryStore.entries.value("platform_refresh_token"), QString("r1"));
            // The refresh comes before the first request; the token that was due is not tried.
            QCOMPARE(f.backend.requests("GET", "/auth/me")[0].header("authorization"),
                     QByteArray("Bearer fresh.access.token"));
        }
    }

    void aShortLivedTokenIsRefreshedOnceNotOnEveryRequest() {
        SessionFixture f;
        f.scriptBackendSession();
        const QDateTime issued(QDate(2026, 3, 14), QTime(11, 0), Qt::UTC);
        // Lives for 60 s, less than the five-minute margin, so by the margin alone it would be due
        // from the moment it is issued. The subject keeps the two tokens apart.
        auto minuteToken = [](const QDateTime& iat, const QString& subject) {
            return SessionFixture::jwt({{"sub", subject},
                                        {"iat", iat.toSecsSinceEpoch()},
                                        {"exp", iat.addSecs(60).toSecsSinceEpoch()}});
        };
        f.memoryStore.entries = {{"platform_access_token", minuteToken(issued, "first")},
                                 {"platform_refresh_token", "r1"}};
        // Within its first half-life the token is used as it is, although less than the margin remains.
        f.clock.set(issued.addSecs(30));
        // Two calls, since a refresh on each request is the mistake this test looks for.
        awaitTask(f.service->restoreSession());
        awaitTask(f.service->refreshOrganizations());
        QCOMPARE(f.idp.count("POST", "/application/o/token/"), 0);

        // Past it, the first request renews it; the renewed one serves the requests after that.
        f.clock.set(issued.addSecs(31));
        // Issued at second 31, so its own first half lasts until second 61.
        f.scriptTokenAnswer(
            {{"access_token", minuteToken(issued.addSecs(31), "second")}, {"refresh_token", "r2"}});
        // The requests run at seconds 31, 41 and 51, when the new token is 0, 10 and 20 s old.
        // Only the first of them sends a grant.
        for (int i = 0; i < 3; ++i) {
            awaitTask(f.service->refreshOrganizations());
            f.clock.advance(10000);
        }
        QCOMPARE(f.idp.count("POST", "/application/o/token/"), 1);
        QCOMPARE(f.memoryStore.entries.value("platform_refresh_token"), QString("r2"));
    }

    void concurrentRequestsShareOneRefresh() {
        SessionFixture f;
        f.backend.onJson("GET", "/my/organizations", 200,
                         R"([{"id":"o1","name":"Alpha","slug":"alpha","role":"owner"}])");
        f.backend.onJson("GET", "/my/organizations/o1/projects", 200, "[]");
        // Keeps the first refresh under way long enough for the second request to meet it.
        f.idp.setDelay(150ms);
        const QDate day(2026, 3, 14);
        f.clock.set(QDateTime(day, QTime(11, 0), Qt::UTC));
        // Restores a session that is not due yet; the empty body leaves the requests to the steps
        // below.
        awaitTask(storeAndRun(f, SessionFixture::jwtExpiring(QDateTime(day, QTime(12, 0), Qt::UTC)),
                              []() -> QCoro::Task<> { co_return; }));
        QCOMPARE(f.idp.count("POST", "/application/o/token/"), 0);

        // Both requests find the token due: one refresh serves both.
        f.clock.set(QDateTime(day, QTime(11, 59), Qt::UTC));
        f.scriptTokenAnswer({{"access_token", "fresh.access.token"}});
        // Both tasks are started before either is awaited, which makes them overlap. The lambda
        // has a name because its capture must live as long as the coroutine runs.
        auto both = [&f]() -> QCoro::Task<> {
            auto first = f.service->refreshOrganizations();
            auto second = f.service->refreshOrganizations();
            co_await std::move(first);
            co_await std::move(second);
        };
        awaitTask(both());
        QCOMPARE(f.idp.count("POST", "/application/o/token/"), 1);
        // Neither request went out with the old token while the refresh was on its way.
        for (const auto& request : f.backend.requests("GET", "/my/organizations"))
            QCOMPARE(request.header("authorization"), QByteArray("Bearer fresh.access.token"));

        // Both requests refused at once: the second forced refresh finds the first one's
        // fresh token and sends no grant of its own.
        f.backend.on("GET", "/my/organizations", [](const HttpServerRequest& request) {
            if (request.header("authorization") == "Bearer fresh.access.token")
                return HttpServerResponse::json(401, R"({"message":"expired"})");
            return HttpServerResponse::json(200,
                                            R"([{"id":"o1","name":"Alpha","slug":"alpha","role":"owner"}])");
        });
        f.scriptTokenAnswer({{"access_token", "newer.access.token"}});
        awaitTask(both());
        // The total since the test began: one grant from the first part and one shared by the two
        // refusals.
        QCOMPARE(f.idp.count("POST", "/application/o/token/"), 2);
        QCOMPARE(f.service->accessToken(), std::optional<QString>("newer.access.token"));
    }

    void refusedRequestIsRetriedOnceAfterARefresh() {
        SessionFixture f;
        f.backend.onJson("GET", "/my/organizations/o1/projects", 200, "[]");
        // Refuses the first request and answers the second, which must be the repeated one.
        f.backend.onSequence(
            "GET", "/my/organizations",
            {HttpServerResponse::json(401, R"({"message":"expired"})"),
             HttpServerResponse::json(200, R"([{"id":"o1","name":"A","slug":"a","role":"r"}])")});
        // The answer has no refresh token, so the old one stays and can serve the second part of
        // the test.
        f.scriptTokenAnswer({{"access_token", "opaque-2"}});
        awaitTask(storeAndRun(f, "opaque-1",
                              [&f]() -> QCoro::Task<> { co_await f.service->refreshOrganizations(); }));
        QCOMPARE(f.idp.count("POST", "/application/o/token/"), 1);
        const auto sent = f.backend.requests("GET", "/my/organizations");
        QCOMPARE(sent.size(), 2);
        // The retry carries the new token; repeating it with the old one would only be refused
        // again.
        QCOMPARE(sent[1].header("authorization"), QByteArray("Bearer opaque-2"));
        QCOMPARE(f.service->organizations().size(), 1);

        // A second refusal after the refresh is the caller's error, with status 401.
        f.backend.onJson("GET", "/my/organizations", 401, R"({"message":"Nein"})");
        try {
            awaitTask(f.service->refreshOrganizations());
            // Without this line a call that throws nothing would pass the test.
            QFAIL("no exception");
        } catch (const BackendRequestException& error) {
            // Caught by hand because the status and the message are compared, not just the type of
            // the exception.
            QCOMPARE(error.statusCode(), std::optional<int>(401));
            QCOMPARE(error.message(), QString("Nein"));
        }
    }

    void noRefreshWithoutRefreshTokenOrInPlatformSessions() {
        SessionFixture f;
        f.backend.onJson("GET", "/my/organizations", 401, R"({"message":"expired"})");
        // 401 without refresh token: decoded as it is.
        QVERIFY_THROWS_EXCEPTION(
            BackendRequestException,
            awaitTask(storeAndRun(
                f, "opaque-1", [&f]() -> QCoro::Task<> { co_await f.service->refreshOrganizations(); },
                false)));
        // The token endpoint is not asked, since there is nothing to offer it.
        QCOMPARE(f.idp.count("POST", "/application/o/token/"), 0);

        // A backend-issued session is never refreshed, even with a refresh token held.
        f.preferences.setString("platform_session_type", "platform");
        // Replaces all entries. The helper then adds just the access token, and its last argument
        // only keeps it from adding a refresh token that is already here.
        f.memoryStore.entries = {{"platform_refresh_token", "r1"}};
        f.scriptTokenAnswer({{"access_token", "x"}});
        QVERIFY_THROWS_EXCEPTION(
            BackendRequestException,
            awaitTask(storeAndRun(
                f, "opaque-1", [&f]() -> QCoro::Task<> { co_await f.service->refreshOrganizations(); },
                false)));
        QCOMPARE(f.idp.count("POST", "/application/o/token/"), 0);
    }

    void dueRefreshWithoutRefreshTokenEndsTheSession() {
        SessionFixture f;
        f.scriptBackendSession();
        // The token expires at this very moment, so a refresh is due, but no refresh token is
        // held.
        f.clock.set(QDateTime(QDate(2026, 3, 14), QTime(12, 0), Qt::UTC));
        f.memoryStore.entries = {{"platform_access_token", SessionFixture::jwtExpiring(f.clock.now())}};
        awaitTask(f.service->restoreSession());
        QVERIFY(!f.service->isSignedIn());
        QVERIFY(f.memoryStore.entries.isEmpty());
        // The session ends before the expired token is sent anywhere.
        QVERIFY(f.backend.requests("GET", "/auth/me").isEmpty());
    }

    void refusedRefreshGrantEndsTheSessionQuietly() {
        SessionFixture f;
        f.backend.onJson("GET", "/my/organizations", 401, R"({"message":"expired"})");
        // With status 400 the provider refuses the grant for good; compare the 503 in
        // failedRefreshKeepsTheTokens.
        f.scriptTokenAnswer({{"error", "invalid_grant"}}, 400);
        int before = 0;
        try {
            awaitTask(storeAndRun(f, "opaque-1", [&f, &before]() -> QCoro::Task<> {
                // Taken after the restore and right before the request, so the restore's own
                // signals do not count.
                before = f.notifications;
                co_await f.service->refreshOrganizations();
            }));
            QFAIL("no exception");
        } catch (const BackendRequestException& error) {
            // The caller gets the text about the expired session and not the backend's "expired".
            QCOMPARE(error.message(), QString("Die Authentik-Session ist abgelaufen."));
        }
        QVERIFY(!f.service->isSignedIn());
        QVERIFY(f.memoryStore.entries.isEmpty());
        // Clearing the session shows as a single change, not as one for each thing removed.
        QCOMPARE(f.notifications, before + 1);
        QVERIFY(f.browser.opened.isEmpty());
    }

    void renewedTokensStayInMemoryWhenTheStoreFails() {
        SessionFixture f;
        f.backend.onJson("GET", "/my/organizations", 200,
                         R"([{"id":"o1","name":"A","slug":"a","role":"r"}])");
        f.backend.onJson("GET", "/my/organizations/o1/projects", 200, "[]");
        const QDate day(2026, 3, 14);
        f.clock.set(QDateTime(day, QTime(11, 0), Qt::UTC));
        const QString old = SessionFixture::jwtExpiring(QDateTime(day, QTime(12, 0), Qt::UTC));
        // The session has to be in memory before the store goes away; a restore without the store
        // would not sign in.
        awaitTask(storeAndRun(f, old, []() -> QCoro::Task<> { co_return; }));
        // Two minutes are left, so the next request renews the token.
        f.clock.set(QDateTime(day, QTime(11, 58), Qt::UTC));
        f.scriptTokenAnswer({{"access_token", "renewed.access.token"}, {"refresh_token", "r2"}});
        f.memoryStore.unavailable = true;
        // An exception would fail the test here: a store that cannot be written must not stop the
        // request.
        awaitTask(f.service->refreshOrganizations());
        QCOMPARE(f.backend.requests("GET", "/my/organizations").last().header("authorization"),
                 QByteArray("Bearer renewed.access.token"));
        // The preferences are no substitute for the store, not even while it is unavailable.
        QVERIFY(!f.preferences.contains("platform_access_token"));
        QVERIFY(!f.preferences.contains("platform_refresh_token"));
        assertNoSecretsLogged({"renewed.access.token"});
    }

    void failedRefreshKeepsTheTokens() {
        SessionFixture f;
        f.backend.onJson("GET", "/my/organizations", 401, R"({"message":"expired"})");
        // A 503 says nothing about the grant itself, so the session must survive it, unlike a 400.
        f.scriptTokenAnswer({{"error", "temporarily_unavailable"}}, 503);
        QVERIFY_THROWS_EXCEPTION(BackendRequestException,
                                 awaitTask(storeAndRun(f, "opaque-1", [&f]() -> QCoro::Task<> {
                                     co_await f.service->refreshOrganizations();
                                 })));
        // The request has failed, but the old tokens are still held, so a later request can try
        // the refresh again.
        QCOMPARE(f.service->accessToken(), std::optional<QString>("opaque-1"));
        QCOMPARE(f.memoryStore.entries.value("platform_refresh_token"), QString("r1"));
    }

    void signOutDuringARefreshStaysSignedOut() {
        SessionFixture f;
        f.backend.onJson("GET", "/my/organizations", 200,
                         R"([{"id":"o1","name":"A","slug":"a","role":"r"}])");
        f.backend.onJson("GET", "/my/organizations/o1/projects", 200, "[]");
        const QDate day(2026, 3, 14);
        f.clock.set(QDateTime(day, QTime(11, 0), Qt::UTC));
        // Valid for another hour, so restoring sends no grant and the count below starts at zero.
        awaitTask(storeAndRun(f, SessionFixture::jwtExpiring(QDateTime(day, QTime(12, 0), Qt::UTC)),
                              []() -> QCoro::Task<> { co_return; }));
        // The token is due; its renewal is still on the way when the user signs out.
        f.clock.set(QDateTime(day, QTime(11, 58), Qt::UTC));
        f.scriptTokenAnswer({{"access_token", "renewed.access.token"}, {"refresh_token", "r2"}});
        // Long enough for the sign-out to overtake the answer.
        f.idp.setDelay(300ms);
        bool failed = false;
        auto race = [&f, &failed]() -> QCoro::Task<> {
            // Started first, so it is already waiting for the provider when the sign-out begins.
            auto refresh = f.service->refreshOrganizations();
            co_await f.service->logout(false);
            try {
                // Awaited even though it fails, so the late token answer has been dealt with
                // before the checks below.
                co_await std::move(refresh);
            } catch (const BackendRequestException&) {
                failed = true;
            }
        };
        awaitTask(race());
        // Shows that the grant was really sent; otherwise the test would pass without any race.
        QCOMPARE(f.idp.count("POST", "/application/o/token/"), 1);
        QVERIFY(failed);
        QVERIFY(!f.service->isSignedIn());
        // The late answer brought two new tokens, and neither may be written after the sign-out.
        QVERIFY(f.memoryStore.entries.isEmpty());
        QVERIFY(!f.preferences.contains("platform_session_type"));
        QVERIFY(f.service->organizations().isEmpty());
        // The waiting request is dropped and not sent with the renewed token.
        QVERIFY(f.backend.requests("GET", "/my/organizations").isEmpty());
    }

    // ------------------------------------------------------------ logout

    void logoutEndsTheSessionAtTheProvider() {
        SessionFixture f;
        f.memoryStore.entries = {{"platform_access_token", "a"},
                                 {"platform_refresh_token", "r"},
                                 {"platform_oidc_id_token", "id.token.value"}};
        f.preferences.setString("platform_session_type", "oidc");
        // /auth/me is not scripted here, so the tokens are kept without a loaded user, which is
        // enough to sign out.
        awaitTask(f.service->restoreSession());
        // Leaves out the signals of the restore.
        f.notifications = 0;
        awaitTask(f.service->logout());
        QCOMPARE(f.notifications, 1);
        QVERIFY(f.memoryStore.entries.isEmpty());
        QVERIFY(!f.preferences.contains("platform_session_type"));
        QCOMPARE(f.browser.opened.size(), 1);
        const QUrl end = f.browser.opened.first();
        QCOMPARE(end.path(), QString("/application/o/end-session/"));
        const QUrlQuery query(end);
        // The address from the configuration already had "?lang=de"; it must still be there next
        // to the added parameters.
        QCOMPARE(query.queryItemValue("lang"), QString("de"));
        QCOMPARE(query.queryItemValue("client_id"), QString("zevurar-desktop"));
        // Tells the provider which session to end. The token is read before the entries are
        // removed.
        QCOMPARE(query.queryItemValue("id_token_hint"), QString("id.token.value"));
        QVERIFY(!f.service->isSignedIn());
        // Signing out does not undo the restore, so the app does not fall back to its starting
        // state.
        QVERIFY(f.service->sessionRestored());
    }

    void endSessionHintNeverTravelsInTheClear() {
        SessionFixture f;
        // A plain http address on a remote host. The logout page is still opened, but the id token
        // must not be sent along.
        f.backend.onJson("GET", "/auth/oidc/config", 200,
                         QJsonDocument(QJsonObject{{"logoutUrl", "http:"
                                                                 "//id.example/end-session/"},
                                                   {"clientId", "zevurar-desktop"}})
                             .toJson());
        // The address is only inspected; loading it would reach out to a host that is not one of
        // the fakes.
        f.browser.follow = false;
        f.memoryStore.entries = {{"platform_access_token", "a"},
                                 {"platform_oidc_id_token", "id.token.value"}};
        awaitTask(f.service->restoreSession());
        awaitTask(f.service->logout());
        QCOMPARE(f.browser.opened.size(), 1);
        const QUrlQuery query(f.browser.opened.first());
        QCOMPARE(query.queryItemValue("client_id"), QString("zevurar-desktop"));
        QVERIFY(!query.hasQueryItem("id_token_hint"));
        // Looks through the whole address, in case the token travels under another name.
        QVERIFY(!f.browser.opened.first().toString().contains("id.token.value"));
    }

    void logoutRemovesWhatTheStoreLets() {
        OneStuckEntryStore store;
        // The refusal hits one of three entries, so the test can tell whether the other two are
        // still removed.
        store.stuck = "platform_access_token";
        store.inner.entries = {{"platform_access_token", "a"},
                               {"platform_refresh_token", "r"},
                               {"platform_oidc_id_token", "i.d.t"}};
        // The store was declared first and so outlives the service.
        SessionFixture f(SessionFixture::testLimits(), &store);
        awaitTask(f.service->restoreSession());
        f.notifications = 0;
        awaitTask(f.service->logout(false));
        QCOMPARE(f.notifications, 1);
        // The session is over for the running app even though one entry could not be removed.
        QVERIFY(!f.service->isSignedIn());
        // One refused removal must not end the clean-up of the rest.
        QVERIFY(!store.inner.entries.contains("platform_refresh_token"));
        QVERIFY(!store.inner.entries.contains("platform_oidc_id_token"));
    }

    void logoutOfflineStillClearsEverything() {
        SessionFixture f;
        f.memoryStore.entries = {{"platform_access_token", "a"}, {"platform_refresh_token", "r"}};
        awaitTask(f.service->restoreSession());
        // Set after the restore, so the backend disappears while the session is held.
        f.service->setBackendUrlOverride("http://127.0.0.1:1");
        f.notifications = 0;
        awaitTask(f.service->logout(true));
        QCOMPARE(f.notifications, 1);
        QVERIFY(f.memoryStore.entries.isEmpty());
        // The logout address comes from the backend's configuration, which cannot be loaded, so
        // there is no page to open.
        QVERIFY(f.browser.opened.isEmpty());
        QVERIFY(!f.service->isSignedIn());
    }

    // ------------------------------------------------------------ workspace bootstrap

    void bootstrapExchange() {
        SessionFixture f;
        f.scriptBackendSession();
        f.backend.onJson("POST", "/auth/workspace-bootstrap/exchange", 200,
                         R"({"accessToken":"ws.session.token","refreshToken":"ws-refresh"})");
        QVERIFY(awaitTask(f.service->restoreWorkspaceBootstrapSession("boot-secret", "device-1")));
        const auto exchange = f.backend.requests("POST", "/auth/workspace-bootstrap/exchange")[0];
        // The keys come out in alphabetical order because QJsonObject sorts them; the body can
        // therefore be compared byte for byte.
        QCOMPARE(exchange.body, QByteArray(R"({"bootstrapToken":"boot-secret","deviceId":"device-1"})"));
        // The bootstrap token stands in the body; at this point there is no session whose token
        // could be sent.
        QVERIFY(exchange.header("authorization").isEmpty());
        // A session from this exchange has the type "platform", which also means that it is never
        // refreshed through the provider.
        QCOMPARE(f.preferences.getString("platform_session_type"), std::optional<QString>("platform"));
        QVERIFY(f.service->sessionRestored());
        QVERIFY(f.service->isSessionComplete());

        // A fixture of its own, so nothing from the successful exchange can hide what the refused
        // one leaves behind.
        SessionFixture refused;
        refused.backend.onJson("POST", "/auth/workspace-bootstrap/exchange", 403, R"({"message":"used"})");
        QVERIFY(!awaitTask(refused.service->restoreWorkspaceBootstrapSession("boot", "d")));
        // A refused exchange does not count as a restore, so the normal one can still follow.
        QVERIFY(!refused.service->sessionRestored());
        QVERIFY(refused.memoryStore.entries.isEmpty());
        QCOMPARE(refused.notifications, 0);
        // Both fixtures write to the same log list, so this covers the successful and the refused
        // exchange.
        assertNoSecretsLogged({"boot-secret", "ws.session.token", "ws-refresh"});
    }

    void discoveryFillsWhatTheBackendLeavesOut() {
        SessionFixture f;
        f.scriptBackendSession();
        FakeHttpServer provider;
        // The discovery address is this issuer with ".well-known/openid-configuration" appended,
        // which is the path scripted below.
        const QString issuer = provider.url("/application/o/zevurar/").toString();
        provider.onJson(
            "GET", "/application/o/zevurar/.well-known/openid-configuration", 200,
            QJsonDocument(
                QJsonObject{{"issuer", issuer},
                            {"authorization_endpoint", f.idp.url("/application/o/authorize/").toString()},
                            {"token_endpoint", f.idp.url("/application/o/token/").toString()},
                            {"end_session_endpoint", f.idp.url("/end").toString()}})
                .toJson());
        // The backend names just the issuer and the client id; the three addresses have to come
        // from the provider's document.
        f.backend.onJson(
            "GET", "/auth/oidc/config", 200,
            QJsonDocument(QJsonObject{{"issuer", issuer}, {"clientId", "from-backend"}}).toJson());
        f.scriptTokenAnswer({{"access_token", "t.o.k"}});
        QVERIFY2(awaitTask(f.service->startSignIn()), qPrintable(f.service->lastErrorText()));
        // The client id is the backend's, since the document does not contain one.
        QCOMPARE(QUrlQuery(f.browser.opened.first()).queryItemValue("client_id"), QString("from-backend"));

        // A document that names another issuer is refused.
        provider.onJson("GET", "/application/o/zevurar/.well-known/openid-configuration", 200,
                        QJsonDocument(QJsonObject{{"issuer", "https:"
                                                             "//evil.example/"},
                                                  {"authorization_endpoint", "https:"
                                                                             "//evil.example/a"},
                                                  {"token_endpoint", "https:"
                                                                     "//evil.example/t"}})
                            .toJson());
        // The same service signed in before with the proper document. That it fails now shows that
        // the document is read again for each sign-in.
        QVERIFY(!awaitTask(f.service->startSignIn()));
        QCOMPARE(f.service->lastErrorText(),
                 QString("Der Anmeldedienst hat sich nicht korrekt ausgewiesen."));
    }

private:
    // Puts `token` (and refresh token "r1" unless told otherwise) in place as a restored
    // session would, then runs `body`.
    template <typename Body>
    static QCoro::Task<> storeAndRun(SessionFixture& f, QString token, Body body, bool withRefresh = true) {
        // Overwrites an access token from an earlier call; other entries stay, as the platform
        // session test needs.
        f.memoryStore.entries.insert("platform_access_token", token);
        if (withRefresh)
            f.memoryStore.entries.insert("platform_refresh_token", "r1");
        // With /auth/me unscripted (404) the restore keeps the tokens without loading a session.
        co_await f.service->restoreSession();
        // The body is held by value in this coroutine's frame, so a temporary lambda's captures
        // stay valid until its task is done.
        co_await body();
    }

    // Covers the log lines gathered so far, so call it at the end of a test. A failed check leaves
    // only this helper: the test is marked as failed, but its caller runs on.
    void assertNoSecretsLogged(const QStringList& secrets) {
        for (const QString& line : std::as_const(m_logs)) {
            for (const QString& secret : secrets)
                QVERIFY2(!line.contains(secret), qPrintable("secret in log: " + line));
        }
    }

    // One string per log record of the current test, filled by the listener from init().
    QStringList m_logs;
};

// Runs the tests without a GUI but with an application object, whose event loop the network
// classes, timers and coroutines need. The generated file is included after it because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(AuthSessionTest)
#include "test_auth_session.moc"
