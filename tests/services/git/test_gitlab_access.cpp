/*
 * Runs GitlabAccess against a scripted HTTP server that plays both the backend and GitLab. A test
 * scripts the answers, awaits the task under test, then compares the result and often the requests
 * the server recorded. Rows from a slot ending in _data feed the slot of the same name, which runs
 * once per row with a new access object where it needs one. Build settings are put in place before
 * the access object is built, because they supply the addresses used when the backend's
 * configuration is refused. The last tests cover time limits, destruction order and the wording of
 * remaining validity.
 */
#include "git_fixture.h"
#include "models/backend_request_exception.h"
#include "services/git/gitlab_access.h"
#include "system/background_task.h"

#include <QtTest>

namespace {
// GitlabAccess alone, with one scripted server as backend and GitLab.
struct AccessFixture {
    // Members are destroyed in reverse order, so access goes first, while the client, clock,
    // server and token it was given still exist, and the build settings are lifted last.
    std::unique_ptr<CompileTimeEnv::Override> settings;
    FakeHttpServer server;
    ManualClock clock;
    HttpClient http;
    // Read through the session callback, not handed over as a value, so a test can change it after
    // the fixture is built.
    std::optional<QString> accessToken = QStringLiteral("session-access-token");
    std::unique_ptr<GitlabAccess> access;

    // The session callbacks capture this, so a fixture must stay where it was constructed. The
    // build settings are installed before GitlabAccess is created.
    explicit AccessFixture(bool allowLoopbackHttp = true,
                           QHash<QString, QString> build = gitBuildSettings()) {
        settings = std::make_unique<CompileTimeEnv::Override>(std::move(build));
        GitlabAccess::Session session{[this] { return server.url().toString(); },
                                      [this] { return accessToken; }};
        access = std::make_unique<GitlabAccess>(http, session, clock,
                                                GitlabAccess::Settings{"dana-laptop", allowLoopbackHttp},
                                                GitlabAccess::Limits{std::chrono::seconds(5)});
    }
    // The /gitlab prefix keeps GitLab's paths apart from the backend's on the one server.
    QString gitlabApi() const { return server.url("/gitlab/api/v4").toString(); }
    void answerConfig(const QByteArray& body, int status = 200) {
        server.onJson("GET", "/auth/gitlab/config", status, body);
    }
};

// Builds the backend's answer without checking either address, so rows can pass malformed ones.
QByteArray configJson(const QString& origin, const QString& api) {
    return QJsonDocument(QJsonObject{{"webOrigin", origin}, {"apiBaseUrl", api}}).toJson();
}

// The pair expected from the default build settings whenever the backend's answer is not accepted.
const GitlabPublicConfig kFallback{"https://gitlab.wendmark.test", "https://gitlab.wendmark.test/api/v4"};
} // namespace

class GitlabAccessTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void backendConfigurationIsAcceptedOnlyAsAPlainSecureOrigin_data() {
        QTest::addColumn<QString>("origin");
        QTest::addColumn<QString>("api");
        QTest::addColumn<bool>("allowLoopback");
        QTest::addColumn<QString>("expectedOrigin");
        QTest::addColumn<QString>("expectedApi");
        // clang-format off
        QTest::newRow("https") << "https://git.acme.test/"
                               << "https://git.acme.test/api/v4" << false << "https://git.acme.test"
                               << "https://git.acme.test/api/v4";
        // An explicit port is part of the origin and has to survive in both addresses.
        QTest::newRow("https with port")
            << "https://git.acme.test:8443"
            << "https://git.acme.test:8443/api/v4" << false << "https://git.acme.test:8443"
            << "https://git.acme.test:8443/api/v4";
        // Well-formed https, yet not returned as sent: both addresses come back on
        // gitlab.wendmark.test.
        QTest::newRow("legacy host") << "https://gitlab.corvana.test"
                                     << "https://gitlab.corvana.test/api/v4" << false
                                     << "https://gitlab.wendmark.test"
                                     << "https://gitlab.wendmark.test/api/v4";
        // The loopback permission is on here, which shows that it does not extend plain http to
        // other hosts.
        QTest::newRow("plain http") << "http://git.acme.test"
                                    << "http://git.acme.test/api/v4" << true << kFallback.webOrigin
                                    << kFallback.apiBaseUrl;
        QTest::newRow("origin with path")
            << "https://git.acme.test/evil"
            << "https://git.acme.test/api/v4" << false << kFallback.webOrigin << kFallback.apiBaseUrl;
        QTest::newRow("user information")
            << "https://me:pw@git.acme.test"
            << "https://git.acme.test/api/v4" << false << kFallback.webOrigin << kFallback.apiBaseUrl;
        // In a Git config file, a line break followed by [core] would open a new section, so an
        // origin containing one must not get through.
        QTest::newRow("line feed") << "https://git.acme.test\n[core]"
                                   << "https://git.acme.test/api/v4" << false << kFallback.webOrigin
                                   << kFallback.apiBaseUrl;
        QTest::newRow("other scheme")
            << "file:///etc"
            << "https://git.acme.test/api/v4" << false << kFallback.webOrigin << kFallback.apiBaseUrl;
        QTest::newRow("empty origin")
            << ""
            << "https://git.acme.test/api/v4" << false << kFallback.webOrigin << kFallback.apiBaseUrl;
        // This row and the next differ only in the permission flag: the same address is kept with
        // it and replaced by the fallback without it.
        QTest::newRow("loopback http, allowed")
            << "http://127.0.0.1:4000"
            << "http://127.0.0.1:4000/api/v4" << true << "http://127.0.0.1:4000"
            << "http://127.0.0.1:4000/api/v4";
        QTest::newRow("loopback http, not allowed")
            << "http://127.0.0.1:4000"
            << "http://127.0.0.1:4000/api/v4" << false << kFallback.webOrigin << kFallback.apiBaseUrl;
        // clang-format on
    }

    void backendConfigurationIsAcceptedOnlyAsAPlainSecureOrigin() {
        QFETCH(QString, origin);
        QFETCH(QString, api);
        QFETCH(bool, allowLoopback);
        QFETCH(QString, expectedOrigin);
        QFETCH(QString, expectedApi);
        // A new fixture for each row is needed because the first loaded configuration is cached.
        AccessFixture f(allowLoopback);
        f.answerConfig(configJson(origin, api));
        const GitlabPublicConfig config = awaitTask(f.access->ensureGitlabPublicConfigLoaded());
        // The extra parentheses keep the comma inside the braces from being read as a macro
        // argument separator.
        QCOMPARE(config, (GitlabPublicConfig{expectedOrigin, expectedApi}));
    }

    // The server error row carries a perfectly usable body, so the status alone must cause the
    // fallback there. The other rows answer 200 and fail on their content.
    void badAnswersFallBackToTheBuildSettingsAndAreCached_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // clang-format off
        QTest::newRow("server error")
            << 500 << configJson("https://git.acme.test", "https://git.acme.test/api/v4");
        QTest::newRow("not json") << 200 << QByteArray("<html>");
        QTest::newRow("array") << 200 << QByteArray("[]");
        // The API address is a proper string once the adjacent literals are joined; only the
        // numeric webOrigin makes this answer unusable.
        QTest::newRow("wrong kind") << 200
                                    << QByteArray(
                                           "{\"webOrigin\": 5, \"apiBaseUrl\": \"https:/\" \"/x.test\"}");
        // clang-format on
    }

    void badAnswersFallBackToTheBuildSettingsAndAreCached() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        AccessFixture f;
        f.answerConfig(body, status);
        QCOMPARE(awaitTask(f.access->ensureGitlabPublicConfigLoaded()), kFallback);
        // A good answer is on offer from here on. Getting the fallback again, with one request
        // counted, shows that a failed load is cached like a successful one.
        f.answerConfig(configJson("https://git.acme.test", "https://git.acme.test/api/v4"));
        QCOMPARE(awaitTask(f.access->ensureGitlabPublicConfigLoaded()), kFallback);
        QCOMPARE(f.server.count("GET", "/auth/gitlab/config"), 1);
        const auto request = f.server.requests("GET", "/auth/gitlab/config").first();
        // The fixture does have a session token, so an empty header means the configuration is
        // requested without it.
        QVERIFY(request.header("authorization").isEmpty());
    }

    void callersArrivingTogetherShareOneRequest() {
        AccessFixture f;
        // The delay keeps the first request open while the second caller arrives; with an instant
        // answer the cache alone could explain a single request.
        f.server.setDelay(std::chrono::milliseconds(100));
        f.answerConfig(configJson("https://git.acme.test", "https://git.acme.test/api/v4"));
        auto first = f.access->ensureGitlabPublicConfigLoaded();
        auto second = f.access->ensureGitlabPublicConfigLoaded();
        const GitlabPublicConfig expected{"https://git.acme.test", "https://git.acme.test/api/v4"};
        QCOMPARE(awaitTask(std::move(first)), expected);
        QCOMPARE(awaitTask(std::move(second)), expected);
        QCOMPARE(f.server.count("GET", "/auth/gitlab/config"), 1);
    }

    // A trailing slash is dropped, and the origin is the setting without its /api/v4 suffix. A
    // setting that lacks the suffix serves as both values unchanged; no suffix is added.
    void buildSettingsGiveOriginAndApi_data() {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("origin");
        QTest::addColumn<QString>("api");
        // clang-format off
        QTest::newRow("api suffix") << "https://gitlab.wendmark.test/api/v4/"
                                    << "https://gitlab.wendmark.test"
                                    << "https://gitlab.wendmark.test/api/v4";
        QTest::newRow("no suffix") << "https://gitlab.wendmark.test"
                                   << "https://gitlab.wendmark.test"
                                   << "https://gitlab.wendmark.test";
        // clang-format on
    }

    void buildSettingsGiveOriginAndApi() {
        QFETCH(QString, setting);
        QFETCH(QString, origin);
        QFETCH(QString, api);
        // The override has to stay alive while configFromEnv() reads the settings.
        CompileTimeEnv::Override settings(gitBuildSettings(setting));
        QCOMPARE(GitlabAccess::configFromEnv(), (GitlabPublicConfig{origin, api}));
    }

    // An empty error marks a row that must succeed. An errorStatus of -1 means the exception
    // carries no HTTP status.
    void tokenRequest_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("errorStatus");
        QTest::addColumn<QString>("action");
        // clang-format off
        QTest::newRow("token") << 200 << QByteArray(R"({"patName":"p","action":"rotated","token":"t"})") << ""
                               << 0 << "rotated";
        // An empty object is a valid answer: the missing action reads as "unchanged".
        QTest::newRow("defaults") << 200 << QByteArray("{}") << "" << 0 << "unchanged";
        // The status is a success, so the failure is about the shape of the body and the exception
        // has no status code.
        QTest::newRow("not an object")
            << 201 << QByteArray("[1]") << "Unerwartete Backend-Antwort." << -1 << "";
        // The backend's own message is passed on exactly as sent, including the spaces around it.
        QTest::newRow("own message") << 409 << QByteArray(R"({"message":" Limit erreicht "})")
                                     << " Limit erreicht " << 409 << "";
        // A message of nothing but spaces counts as absent, so the general text with the status
        // takes its place.
        QTest::newRow("blank message")
            << 500 << QByteArray(R"({"message":"  "})")
            << "GitLab Token konnte nicht vorbereitet werden (HTTP 500)." << 500 << "";
        QTest::newRow("no body") << 502 << QByteArray()
                                 << "GitLab Token konnte nicht vorbereitet werden (HTTP 502)." << 502 << "";
        // clang-format on
    }

    void tokenRequest() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        QFETCH(int, errorStatus);
        QFETCH(QString, action);
        AccessFixture f;
        f.server.onJson("POST", "/my/gitlab-tokens/ensure-native-app", status, body);
        // Both directions are covered: a missing exception fails on the non-empty error, and an
        // unexpected one fails when its message is compared with the empty error.
        try {
            const auto result = awaitTask(f.access->ensureNativeAppGitToken(true));
            QVERIFY(error.isEmpty());
            QCOMPARE(result.action, action);
        } catch (const BackendRequestException& e) {
            QCOMPARE(e.message(), error);
            QCOMPARE(e.statusCode().value_or(-1), errorStatus);
        }
        // Placed after the try block so that the request body is checked for failing rows as well.
        // The host name comes from the settings, hasLocalToken from the argument.
        const auto request = f.server.requests("POST", "/my/gitlab-tokens/ensure-native-app").first();
        QCOMPARE(QJsonDocument::fromJson(request.body).object(),
                 (QJsonObject{{"hostname", "dana-laptop"}, {"hasLocalToken", true}}));
    }

    void tokenRequestNeedsASession() {
        AccessFixture f;
        // A token of only spaces counts as no session, and the call must throw before anything is
        // sent.
        f.accessToken = QStringLiteral("  ");
        QVERIFY_THROWS_EXCEPTION(BackendRequestException,
                                 awaitTask(f.access->ensureNativeAppGitToken(false)));
        QCOMPARE(f.server.requests().size(), 0);
    }

    // A userStatus of 0 means the user endpoint is left unscripted, because the answer about the
    // token itself should settle the result.
    void tokenCheck_data() {
        QTest::addColumn<int>("selfStatus");
        QTest::addColumn<QByteArray>("selfBody");
        QTest::addColumn<int>("userStatus");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("message");
        // clang-format off
        QTest::newRow("expiry date") << 200 << QByteArray(R"({"expires_at":"2026-03-17"})") << 0 << true
                                     << "Der GitLab Token ist noch 2 Tage gültig.";
        QTest::newRow("no expiry") << 200 << QByteArray(R"({"expires_at":null})") << 0 << true
                                   << "Der GitLab Token ist gültig.";
        // GitLab's acceptance outweighs the date: the token stays valid and only the message
        // points out the contradiction.
        QTest::newRow("past expiry")
            << 200 << QByteArray(R"({"expires_at":"2026-03-01T00:00:00Z"})") << 0 << true
            << "Der GitLab Token ist gültig, sein Ablaufdatum liegt aber in der Vergangenheit.";
        // A 403 on the token's own endpoint does not condemn the token. The user endpoint is asked
        // next, and its 200 proves validity but tells nothing about expiry.
        QTest::newRow("user endpoint")
            << 403 << QByteArray("{}") << 200 << true
            << "Der GitLab Token ist gültig. Ein Ablaufdatum wurde nicht übermittelt.";
        QTest::newRow("refused") << 401 << QByteArray("{}") << 401 << false
                                 << "Der GitLab Token aus deinem Account ist ungültig oder abgelaufen.";
        // An unreadable answer gives tokenValid false, but the message says the check failed, not
        // that the token is invalid.
        QTest::newRow("not an object")
            << 200 << QByteArray("[]") << 0 << false
            << "GitLab konnte nicht geprüft werden: Die Antwort von GitLab ist kein JSON-Objekt.";
        // clang-format on
    }

    void tokenCheck() {
        QFETCH(int, selfStatus);
        QFETCH(QByteArray, selfBody);
        QFETCH(int, userStatus);
        QFETCH(bool, valid);
        QFETCH(QString, message);
        AccessFixture f;
        // Points the check at the fake GitLab; without this answer the build's own address would
        // be used.
        f.answerConfig(configJson(f.server.url().toString(), f.gitlabApi()));
        f.server.onJson("GET", "/gitlab/api/v4/personal_access_tokens/self", selfStatus, selfBody);
        if (userStatus)
            f.server.onJson("GET", "/gitlab/api/v4/user", userStatus, "{}");
        // The surrounding spaces must be gone by the time the token is sent, as the header
        // comparison below requires.
        const GitConnectionStatus status = awaitTask(f.access->inspectGitToken(" glpat-abc "));
        QCOMPARE(status.hasToken, true);
        QCOMPARE(status.tokenValid, valid);
        QCOMPARE(status.message, message);
        QCOMPARE(status.origin, f.server.url().toString());
        QCOMPARE(f.server.requests("GET", "/gitlab/api/v4/personal_access_tokens/self")
                     .first()
                     .header("private-token"),
                 QByteArray("glpat-abc"));
    }

    void cliConnectionStatus() {
        AccessFixture f;
        f.answerConfig(configJson(f.server.url().toString(), f.gitlabApi()));
        QCOMPARE(awaitTask(f.access->inspectGitlabCliConnection("")),
                 (GitlabCliConnectionStatus{false, false, false,
                                            "Auf diesem Rechner ist noch kein GitLab Token hinterlegt.",
                                            std::nullopt}));
        // With no expires_at field at all, the token still counts as valid and the last field
        // stays empty.
        f.server.onJson("GET", "/gitlab/api/v4/personal_access_tokens/self", 200, "{}");
        QCOMPARE(awaitTask(f.access->inspectGitlabCliConnection("t")),
                 (GitlabCliConnectionStatus{
                     true, true, true,
                     "Der GitLab Token ist gültig und kann für Git sowie den Projekt-Clone verwendet werden.",
                     std::nullopt}));
        // One configuration request and one token check: the empty token caused no check, and the
        // configuration was not loaded twice.
        QCOMPARE(f.server.requests().size(), 2);
    }

    void theTokenIsNeverSentOverPlainHttp() {
        // The build itself names a GitLab on plain http on another host: nothing is sent there.
        AccessFixture f(true, gitBuildSettings("http://gitlab.wendmark.test/api/v4"));
        // The failing configuration forces the fallback, which here is the plain http address.
        // Loopback permission is on and still does not cover that host.
        f.answerConfig("{}", 500);
        const GitConnectionStatus status = awaitTask(f.access->inspectGitToken("glpat-abc"));
        QCOMPARE(status.tokenValid, false);
        QCOMPARE(status.message,
                 QString("GitLab konnte nicht geprüft werden: Die GitLab-Adresse ist nicht sicher."));
        // The single request is the one for the configuration.
        QCOMPARE(f.server.requests().size(), 1);
    }

    // The three durations depend on each other: the limit of 200 ms must strike before the 2 s
    // wait gives up, and that wait ends before the 3 s answer could arrive. A fallback in time can
    // therefore only come from the limit.
    void requestsHaveATimeLimit() {
        CompileTimeEnv::Override settings(gitBuildSettings());
        FakeHttpServer slow;
        slow.setDelay(std::chrono::seconds(3));
        slow.onJson("GET", "/auth/gitlab/config", 200,
                    configJson("https://git.acme.test", "https://git.acme.test/api/v4"));
        HttpClient http;
        ManualClock clock;
        GitlabAccess access(http,
                            {[&] { return slow.url().toString(); }, [] { return std::optional<QString>(); }},
                            clock, {}, GitlabAccess::Limits{std::chrono::milliseconds(200)});
        QCOMPARE(awaitTask(access.ensureGitlabPublicConfigLoaded(), std::chrono::seconds(2)), kFallback);
    }

    // The client ends its waiting requests when it is destroyed; an access that went before it
    // must not be written to by the requests it had started (ASan: heap-use-after-free).
    void anAccessThatWentBeforeItsClientIsLeftAlone_data() {
        QTest::addColumn<bool>("tokenCheck");
        // clang-format off
        QTest::newRow("configuration, asked twice") << false;
        QTest::newRow("token check") << true;
        // clang-format on
    }

    void anAccessThatWentBeforeItsClientIsLeftAlone() {
        QFETCH(bool, tokenCheck);
        CompileTimeEnv::Override settings(gitBuildSettings());
        FakeHttpServer server;
        server.onJson("GET", "/auth/gitlab/config", 200,
                      configJson(server.url().toString(), server.url("/gitlab/api/v4").toString()));
        // Held by pointer so the test can destroy the access first and the client second, at a
        // moment of its choosing.
        auto http = std::make_unique<HttpClient>();
        ManualClock clock;
        auto access =
            std::make_unique<GitlabAccess>(*http,
                                           GitlabAccess::Session{[&] { return server.url().toString(); },
                                                                 [] { return std::optional<QString>(); }},
                                           clock, GitlabAccess::Settings{"dana-laptop", true},
                                           GitlabAccess::Limits{std::chrono::seconds(60)});
        // The token check goes to the fake GitLab on loopback, never to the build's own.
        if (tokenCheck)
            QCOMPARE(awaitTask(access->ensureGitlabPublicConfigLoaded()).apiBaseUrl,
                     server.url("/gitlab/api/v4").toString());
        // Set only now, since the configuration load above would otherwise wait for it too. From
        // here requests stay open, and the equally long limit of the access does not end them
        // early.
        server.setDelay(std::chrono::seconds(60));

        auto ended = std::make_shared<int>(0);
        // The pointer and the counter are parameters, not captures, so they are copied into the
        // coroutine's frame and outlive the lambda object. After the co_await the access may be
        // gone, so only the counter is touched.
        auto configuration = [](GitlabAccess* from, std::shared_ptr<int> count) -> QCoro::Task<> {
            co_await from->ensureGitlabPublicConfigLoaded();
            ++*count;
        };
        auto check = [](GitlabAccess* from, std::shared_ptr<int> count) -> QCoro::Task<> {
            co_await from->inspectGitToken(QStringLiteral("glpat-secret"));
            ++*count;
        };
        // Two callers for the configuration, so that one starts the request and the other joins
        // it.
        const int callers = tokenCheck ? 1 : 2;
        for (int i = 0; i < callers; ++i)
            runInBackground(QStringLiteral("[test] Waiting for the access"),
                            tokenCheck ? check(access.get(), ended) : configuration(access.get(), ended));
        // Destruction must hit requests already under way. Two callers share one configuration
        // request; the token case counts the earlier configuration load plus its own check.
        QVERIFY(waitFor([&] { return server.requests().size() == (tokenCheck ? 2 : 1); }));

        access.reset();
        http.reset();
        // The first waiter ends inside the client's destructor, a joined one once the shared
        // request has settled.
        QVERIFY(waitFor([&] { return *ended == callers; }));
        // Each waiting coroutine holds a copy of the counter, so a count of one shows that their
        // frames have been released and none is left suspended.
        QCOMPARE(ended.use_count(), 1);
    }

    // The largest unit that fits is used and rounded down: 36 hours give "1 Tag", 90 minutes "1
    // Stunde", and 3599 seconds "59 Minuten", not an hour. Singular and plural differ.
    void remainingValidity_data() {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("label");
        // clang-format off
        QTest::newRow("36 hours") << qint64(36 * 3600) << "1 Tag";
        QTest::newRow("3 days") << qint64(3 * 86400 + 5) << "3 Tage";
        QTest::newRow("90 minutes") << qint64(90 * 60) << "1 Stunde";
        QTest::newRow("5 hours") << qint64(5 * 3600) << "5 Stunden";
        // Rounding down would give zero minutes here, so one minute is the smallest remainder
        // shown.
        QTest::newRow("20 seconds") << qint64(20) << "1 Minute";
        QTest::newRow("59.9 minutes") << qint64(3599) << "59 Minuten";
        QTest::newRow("one second ago") << qint64(-1) << "abgelaufen";
        // clang-format on
    }

    void remainingValidity() {
        QFETCH(qint64, seconds);
        QFETCH(QString, label);
        AccessFixture f;
        // The expiry is computed from the same manual clock the access uses, so no real time slips
        // in between and edges such as 3599 seconds stay exact.
        QCOMPARE(f.access->remainingValidityLabel(f.clock.now().addSecs(seconds)), label);
    }
};

// Supplies a main with an event loop but no GUI. The moc include after it is needed because the
// Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(GitlabAccessTest)
#include "test_gitlab_access.moc"
