/*
 * Drives the session service against a scripted HTTP backend and checks what a caller sees
 * afterwards: return values, exceptions, stored selection and lists, notification counts and the
 * exact requests sent. Most tests start from signedIn(), script one or more answers with
 * backend.onJson or backend.on, and run a coroutine to its end with awaitTask. Scripting the same
 * method and path again replaces the earlier answer, which is how a test lets the backend change
 * its mind between two calls. The fixture's request log and notification counter run on through a
 * test, so a test clears them just before the step it wants to measure. Failures take two routes
 * that the tests keep apart: some calls throw, while the project refresh swallows the failure and
 * records it as the last error.
 */
#include "core/fk_logger.h"
#include "models/backend_request_exception.h"
#include "models/json_type_error.h"
#include "services/desktop/workspace_context_service.h"
#include "services/session/backend_response_decoder.h"
#include "session_fixture.h"
#include "support/async_test.h"
#include "support/gui_thread_gap_probe.h"
#include "support/temp_home.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using namespace std::chrono_literals;

namespace {
// A fixture whose session is restored from a stored opaque token, with organizations o1 (selected)
// and o2.
std::unique_ptr<SessionFixture> signedIn(AuthSessionService::Limits limits = SessionFixture::testLimits()) {
    // The backend must be scripted and the tokens stored before restoreSession runs, since the
    // restore reads both. Tests that need other time limits pass them in here, because the service
    // takes them when the fixture is built.
    auto f = std::make_unique<SessionFixture>(limits);
    f->scriptBackendSession();
    f->memoryStore.entries = {{"platform_access_token", "opaque-access"}, {"platform_refresh_token", "r1"}};
    awaitTask(f->service->restoreSession());
    // QVERIFY cannot be used here, as it expands to a plain return and this function returns a
    // value. Aborting also keeps a broken fixture from showing up as many unrelated test failures.
    if (!f->service->isSessionComplete())
        qFatal("fixture session did not load");
    // The restore itself sends requests and notifies. Resetting both lets a test index requests
    // from 0 and compare notification counts with what its own calls caused.
    f->backend.clearRequests();
    f->notifications = 0;
    return f;
}

// Runs a task that is expected to fail and returns the text of its failure, so that a single
// QCOMPARE checks both the exception type and the wording. An exception of another type is not
// caught and goes on to the test. If nothing is thrown, the marker text at the end makes the
// comparison fail visibly.
template <typename Exception, typename T> QString failureOf(QCoro::Task<T>&& task) {
    try {
        awaitTask(std::move(task));
    } catch (const Exception& error) {
        // The branch is chosen at compile time because message() is looked up only for
        // BackendRequestException and types derived from it. Anything else, including
        // std::exception itself, is read through what().
        if constexpr (std::is_base_of_v<BackendRequestException, Exception>)
            return error.message();
        else
            return QString::fromUtf8(error.what());
    }
    return QStringLiteral("<no failure>");
}
} // namespace

class AuthSessionBackendTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void requestsCarryJsonHeadersAndTheBearer() {
        auto f = signedIn();
        awaitTask(f->service->refreshOrganizations());
        f->backend.onJson("POST", "/auth/remote-development/session", 200,
                          QByteArray("{\"establishUrl\":\"  https:"
                                     "//x.example/e  \"}"));
        QCOMPARE(
            awaitTask(f->service->backend().establishRemoteDevelopmentBrowserSession("https://app/return")),
            QString("https://x.example/e"));
        const auto get = f->backend.requests("GET", "/my/organizations")[0];
        QCOMPARE(get.header("content-type"), QByteArray("application/json"));
        QCOMPARE(get.header("authorization"), QByteArray("Bearer opaque-access"));
        const auto post = f->backend.requests("POST", "/auth/remote-development/session")[0];
        // The two content types differ on purpose: a GET sends plain "application/json", while a
        // POST with a body adds the charset.
        QCOMPARE(post.header("content-type"), QByteArray("application/json; charset=utf-8"));
        QCOMPARE(post.body, QByteArray("{\"returnUrl\":\"https:"
                                       "//app/return\"}"));

        // Status 200 alone is not success here. With establishUrl null the call must throw its own
        // message rather than return an empty URL.
        f->backend.onJson("POST", "/auth/remote-development/session", 200, R"({"establishUrl":null})");
        QCOMPARE(failureOf<BackendRequestException>(
                     f->service->backend().establishRemoteDevelopmentBrowserSession("r")),
                 QString("Remote-Entwicklungs-Session konnte nicht erstellt werden."));
    }

    void refreshSessionKeepsOrReplacesTheSelection() {
        auto f = signedIn();
        // The selected organization disappears: the first one is taken with its projects.
        awaitTask(f->service->selectOrganization("o2"));
        // o2, selected a line earlier, is missing from this answer, so the refresh has to fall
        // back to the first entry, o1, and load that organization's two projects.
        f->backend.onJson("GET", "/my/organizations", 200,
                          R"([{"id":"o1","name":"Alpha","slug":"alpha","role":"owner"}])");
        awaitTask(f->service->refreshSession());
        QCOMPARE(f->service->selectedOrganizationId(), std::optional<QString>("o1"));
        QCOMPARE(f->service->projects().size(), 2);
        QCOMPARE(f->service->selectedOrganization()->name, QString("Alpha"));

        // No organizations at all: no selection, no projects.
        f->backend.onJson("GET", "/my/organizations", 200, "[]");
        awaitTask(f->service->refreshSession());
        QCOMPARE(f->service->selectedOrganizationId(), std::nullopt);
        QVERIFY(f->service->projects().isEmpty());

        // A failed project load leaves no projects of another organization on show.
        f->backend.onJson("GET", "/my/organizations", 200,
                          R"([{"id":"o2","name":"Beta","slug":"beta","role":"member"}])");
        // The 500 hits the project request, after the organization list has already been accepted.
        // The selection therefore moves to o2 although the refresh as a whole fails.
        f->backend.onJson("GET", "/my/organizations/o2/projects", 500, R"({"message":"kaputt"})");
        f->notifications = 0;
        // The text comes from the "message" field of the error body, not from the status code.
        QCOMPARE(failureOf<BackendRequestException>(f->service->refreshSession()), QString("kaputt"));
        QCOMPARE(f->service->selectedOrganizationId(), std::optional<QString>("o2"));
        QVERIFY(f->service->projects().isEmpty());
        // A failed refresh must still leave the busy state, or the session would look busy for
        // good.
        QVERIFY(!f->service->isBusy());
        QCOMPARE(f->notifications, 2);
        // refreshSession reports its failure by throwing and leaves lastError unset, unlike
        // refreshProjectsForSelectedOrganization, which returns normally and records the error.
        QCOMPARE(f->service->lastError(), std::nullopt);
    }

    void selectOrganization() {
        auto f = signedIn();
        // o1 is already selected after the restore, so selecting it again must cost nothing: no
        // request and no notification.
        awaitTask(f->service->selectOrganization("o1"));
        QVERIFY(f->backend.requests().isEmpty());
        QCOMPARE(f->notifications, 0);

        awaitTask(f->service->selectOrganization("o2"));
        QCOMPARE(f->service->projects().size(), 1);
        // One notification covers the new selection and its projects together, so listeners are
        // not told of a half-finished change.
        QCOMPARE(f->notifications, 1);

        // Here "message" is an array of texts. The exception carries the first one, "Zu viele",
        // and drops the rest.
        f->backend.onJson("GET", "/my/organizations/o1/projects", 422,
                          R"({"message":["Zu viele","Anfragen"]})");
        f->notifications = 0;
        // Written out instead of using failureOf because the status code is checked along with the
        // message.
        try {
            awaitTask(f->service->selectOrganization("o1"));
            QFAIL("no exception");
        } catch (const BackendRequestException& error) {
            QCOMPARE(error.message(), QString("Zu viele"));
            QCOMPARE(error.statusCode(), std::optional<int>(422));
        }
        // The selection stays on o1 although its projects could not be loaded, and the list is
        // emptied. Keeping o2's single project would show it under the wrong organization.
        QCOMPARE(f->service->selectedOrganizationId(), std::optional<QString>("o1"));
        QVERIFY(f->service->projects().isEmpty());
        QCOMPARE(f->notifications, 1);

        f->backend.clearRequests();
        // A blank id is refused before anything is sent, so the current selection survives the
        // failed call.
        QCOMPARE(failureOf<BackendRequestException>(f->service->selectOrganization("  ")),
                 QString("Organisations-ID fehlt."));
        QVERIFY(f->backend.requests().isEmpty());
        QCOMPARE(f->service->selectedOrganizationId(), std::optional<QString>("o1"));
    }

    void aStaleProjectAnswerIsDropped() {
        auto f = signedIn();
        // o2's projects arrive late, after the user has gone back to o1.
        HttpServerResponse slow = HttpServerResponse::json(200, "");
        // The JSON is valid only once both chunks are joined. The 300 ms chunk delay makes o2's
        // answer finish after o1's, which is the order this test needs.
        slow.chunks = {R"([{"id":"p3","name":"Beta site",)", R"("slug":"site"}])"};
        slow.chunkDelay = 300ms;
        f->backend.on("GET", "/my/organizations/o2/projects", slow);
        auto both = [&f]() -> QCoro::Task<> {
            // A QCoro::Task starts running when it is created, so both selections are under way
            // before either is awaited. The o2 request is therefore the older one, and its answer
            // is the stale one.
            auto toBeta = f->service->selectOrganization("o2");
            auto backToAlpha = f->service->selectOrganization("o1");
            co_await std::move(backToAlpha);
            // The overtaken task is awaited too. This makes sure that o2's late answer has been
            // dealt with before the checks below run, and that dropping it is not reported as an
            // exception.
            co_await std::move(toBeta);
        };
        awaitTask(both());
        // Had the late answer been applied, the list would hold the single project p3 instead of
        // p1 and p2.
        QCOMPARE(f->service->selectedOrganizationId(), std::optional<QString>("o1"));
        QCOMPARE(f->service->projects().size(), 2);
        QCOMPARE(f->service->projects().first().id, QString("p1"));
    }

    void answersAfterASignOutAreDropped() {
        auto f = signedIn();
        // Set after signedIn so that the restore is not slowed. Each answer from now on is late
        // enough for the sign-out to overtake it.
        f->backend.setDelay(300ms);
        bool failed = false;
        auto race = [&f, &failed]() -> QCoro::Task<> {
            // The refresh starts first and is left waiting for its answer while logout runs to its
            // end, so the answer arrives in a session that no longer exists.
            auto refresh = f->service->refreshSession();
            co_await f->service->logout(false);
            try {
                // The overtaken refresh must end in an exception rather than return as if it had
                // loaded something. The flag proves that the catch was reached.
                co_await std::move(refresh);
            } catch (const BackendRequestException&) {
                failed = true;
            }
        };
        awaitTask(race());
        QVERIFY(failed);
        // Exactly one request shows that the refresh had really gone out before the sign-out and
        // that it was not tried again afterwards.
        QCOMPARE(f->backend.requests("GET", "/auth/me").size(), 1);
        QVERIFY(!f->service->isSignedIn());
        QCOMPARE(f->service->user(), std::nullopt);
        QVERIFY(f->service->organizations().isEmpty());
        QCOMPARE(f->service->selectedOrganizationId(), std::nullopt);
        QVERIFY(!f->service->isBusy());
    }

    void refreshOrganizationsEmptiesProjectsWhenTheirLoadFails() {
        auto f = signedIn();
        // o1 disappears from the list, so the refresh moves the selection to o2 and has to load
        // that organization's projects, which fails on the next scripted answer.
        f->backend.onJson("GET", "/my/organizations", 200,
                          R"([{"id":"o2","name":"Beta","slug":"beta","role":"member"}])");
        // With an empty body there is no message to show, so the text is built from the status
        // code.
        f->backend.onJson("GET", "/my/organizations/o2/projects", 503, "");
        QCOMPARE(failureOf<BackendRequestException>(f->service->refreshOrganizations()),
                 QString("Backend request failed with status 503."));
        QCOMPARE(f->service->selectedOrganizationId(), std::optional<QString>("o2"));
        QVERIFY(f->service->projects().isEmpty());

        // An organization without its role fails the whole list; the old one stays.
        f->backend.onJson("GET", "/my/organizations", 200, R"([{"id":"o3","name":"G","slug":"g"}])");
        QVERIFY_THROWS_EXCEPTION(JsonTypeError, awaitTask(f->service->refreshOrganizations()));
        // The one remaining entry is Beta from the first refresh. A list is taken over whole or
        // not at all.
        QCOMPARE(f->service->organizations().size(), 1);
    }

    void refreshProjects_data() {
        // "answer" and "status" script the project request; "changed" is the value the refresh
        // returns. The other two columns are the notifications it causes and the error text it
        // leaves, where a null QString stands for none.
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("changed");
        QTest::addColumn<int>("notifications");
        QTest::addColumn<QString>("lastError");
        // clang-format off
        QTest::newRow("unchanged")
            << QByteArray(
                   R"([{"id":"p1","name":"Shop","slug":"shop"},{"id":"p2","name":"App","slug":"app"}])")
            << 200 << false << 0 << QString();
        // The icon is not part of what counts as a change: p1 gains an iconUrl, yet the refresh
        // returns false and notifies nobody.
        QTest::newRow("only an icon")
            << QByteArray(
                   R"([{"id":"p1","name":"Shop","slug":"shop","iconUrl":"/i.png"},{"id":"p2","name":"App","slug":"app"}])")
            << 200 << false << 0 << QString();
        QTest::newRow("renamed")
            << QByteArray(
                   R"([{"id":"p1","name":"Laden","slug":"shop"},{"id":"p2","name":"App","slug":"app"}])")
            << 200 << true << 1 << QString();
        // "changed" is true for the failing rows although the projects stay the same, because the
        // recorded error is new and listeners have to show it.
        QTest::newRow("backend error")
            << QByteArray(R"({"message":"Keine Rechte"})") << 403 << true << 1 << "Keine Rechte";
        // The body cannot be read as JSON, so the message falls back to the status code, as it
        // does for an empty body.
        QTest::newRow("no JSON") << QByteArray("<html/>") << 502 << true << 1
                                 << "Backend request failed with status 502.";
        QTest::newRow("malformed") << QByteArray("[{") << 200 << true << 1 << "The answer is not valid JSON.";
        // 33 MiB of spaces is one MiB over the limit for projects. The size is what gets reported,
        // not the fact that blanks are no valid JSON.
        QTest::newRow("too large") << QByteArray(33 * 1024 * 1024, ' ') << 200 << true << 1
                                   << "The backend's answer is larger than the 32 MiB allowed for it.";
        // clang-format on
    }
    void refreshProjects() {
        QFETCH(QByteArray, answer);
        QFETCH(int, status);
        QFETCH(bool, changed);
        QFETCH(int, notifications);
        QFETCH(QString, lastError);
        auto f = signedIn();
        f->backend.onJson("GET", "/my/organizations/o1/projects", status, answer);
        // Even the rows with an error status return normally. An exception escaping from here
        // would fail the test.
        QCOMPARE(awaitTask(f->service->refreshProjectsForSelectedOrganization()), changed);
        QCOMPARE(f->notifications, notifications);
        if (lastError == "connection")
            lastError = f->service->connectionErrorText();
        QCOMPARE(f->service->lastErrorText(), lastError);
        // The fixture's two projects remain in every row. A refresh that fails keeps the old list,
        // because it belongs to the organization still selected, whereas a failed switch of
        // organization empties it.
        QCOMPARE(f->service->projects().size(), 2);
    }

    void refreshProjectsClearsAnEarlierError() {
        auto f = signedIn();
        f->backend.onJson("GET", "/my/organizations/o1/projects", 503, R"({"message":"Wartung"})");
        QVERIFY(awaitTask(f->service->refreshProjectsForSelectedOrganization()));
        QCOMPARE(f->service->lastErrorText(), QString("Wartung"));
        // The same projects come back: the error goes, and listeners learn of it.
        f->backend.onJson(
            "GET", "/my/organizations/o1/projects", 200,
            R"([{"id":"p1","name":"Shop","slug":"shop"},{"id":"p2","name":"App","slug":"app"}])");
        // The count starts again here, so the single notification expected below comes from the
        // error being cleared and not from its first appearance.
        f->notifications = 0;
        QVERIFY(awaitTask(f->service->refreshProjectsForSelectedOrganization()));
        QCOMPARE(f->service->lastError(), std::nullopt);
        QCOMPARE(f->notifications, 1);
        // Nothing changed at all: no answer of change, no notification.
        QVERIFY(!awaitTask(f->service->refreshProjectsForSelectedOrganization()));
        QCOMPARE(f->notifications, 1);
    }

    // Each list has a size limit fitting it; an answer past it is refused with a clear reason
    // whether it announces its length or not, and the lists are not taken for empty ones.
    void oversizedListsAreRefused_data() {
        // "announced" decides whether the response carries a Content-Length. With one, the size is
        // known before the body arrives; without one, it shows only while the bytes are being
        // received.
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("announced");
        QTest::addColumn<QString>("reason");
        // clang-format off
        QTest::newRow("organizations, unannounced")
            << "/my/organizations" << false
            << "The backend's answer is larger than the 2 MiB allowed for it.";
        QTest::newRow("projects, announced")
            << "/my/organizations/o1/projects" << true
            << "The backend's answer is larger than the 32 MiB allowed for it.";
        // clang-format on
    }
    void oversizedListsAreRefused() {
        QFETCH(QString, path);
        QFETCH(bool, announced);
        QFETCH(QString, reason);
        auto f = signedIn();
        HttpServerResponse huge = HttpServerResponse::json(200, {});
        // Each piece is exactly 1 MiB, the first being a bracket and 1,048,575 spaces. Fifty of
        // them make 50 MiB, which is past both the 2 MiB and the 32 MiB limit, so the same
        // response serves both rows.
        const QByteArray piece = QByteArray("[") + QByteArray(1024 * 1024 - 1, ' ');
        for (int i = 0; i < 50; ++i)
            huge.chunks.append(i == 0 ? piece : QByteArray(1024 * 1024, ' '));
        huge.omitContentLength = !announced;
        f->backend.on("GET", path, huge);
        // refreshSession loads the organizations and then the projects of the selected one, so the
        // same call reaches whichever path the row has scripted.
        QCOMPARE(failureOf<BackendAnswerTooLarge>(f->service->refreshSession()), reason);
        // The reason is also kept in the service, so that the user interface can explain a missing
        // list after the exception is gone.
        QCOMPARE(f->service->workspaceLoadError(), std::optional<QString>(reason));
    }

    // Bytes bound an answer's size, not its count: a list of tiny entries within the byte limit
    // but past its count is refused before its entries are decoded, with a reason that says so.
    void listsOfTooManyEntriesAreRefused_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("entries");
        QTest::addColumn<QString>("reason");
        // clang-format off
        QTest::newRow("organizations")
            << "/my/organizations" << 10001
            << "The backend's list holds 10001 entries, more than the 10000 allowed for it.";
        QTest::newRow("projects")
            << "/my/organizations/o1/projects" << 50001
            << "The backend's list holds 50001 entries, more than the 50000 allowed for it.";
        // clang-format on
    }
    void listsOfTooManyEntriesAreRefused() {
        QFETCH(QString, path);
        QFETCH(int, entries);
        QFETCH(QString, reason);
        auto f = signedIn();
        QByteArray list = "[";
        // An entry takes two bytes plus a comma, so n entries with brackets need 3n + 1 bytes.
        // That is 30,004 bytes for 10,001 organizations and 150,004 for 50,001 projects, far below
        // the byte limits, so only the count can be the cause.
        list.reserve(entries * 3 + 2);
        for (int i = 0; i < entries; ++i)
            list += i == 0 ? "{}" : ",{}";
        list += "]";
        f->backend.onJson("GET", path, 200, list);
        // The empty objects lack required fields such as the role. Getting the count failure
        // instead of a type error shows that counting comes before decoding.
        QCOMPARE(failureOf<BackendListTooLong>(f->service->refreshSession()), reason);
        QCOMPARE(f->service->workspaceLoadError(), std::optional<QString>(reason));
    }

    // A backend answer that redirects to another origin is not followed (the bearer token stays
    // home), and the reason says so with both addresses rather than calling the backend
    // unreachable.
    void aRedirectToAnotherOriginIsNamedNotUnreachable() {
        auto f = signedIn();
        // A second server listens on another port, which makes it another origin even though the
        // host is the same.
        FakeHttpServer elsewhere;
        elsewhere.onJson("GET", "/my/organizations", 200, "[]");
        f->backend.on("GET", "/my/organizations",
                      HttpServerResponse::redirect(elsewhere.url("/my/organizations")));
        // Caught as std::exception because the test is about the wording, not the type, so the
        // text is taken from what().
        const QString thrown = failureOf<std::exception>(f->service->refreshSession());
        // No request may arrive at the second server at all, since following the redirect could
        // carry the bearer token there.
        QCOMPARE(elsewhere.requests().size(), 0);
        const QString reason = f->service->workspaceLoadError().value_or(QString());
        QCOMPARE(reason, thrown);
        QVERIFY2(reason.contains(f->backend.url("/my/organizations").toDisplayString()) &&
                     reason.contains(elsewhere.url("/my/organizations").toDisplayString()),
                 qPrintable(reason));
    }

    // Lists at their limit, of entries as the backend gives them, still decode whole.
    void listsAtTheirLimitStillDecode() {
        auto f = signedIn();
        QByteArray organizations = "[";
        // The first id is o1 and the following ones run from o3 to o10001, so ids stay unique. o1
        // has to be present, otherwise the selection would move and the projects scripted below
        // for o1 would not be requested.
        for (int i = 0; i < 10000; ++i)
            organizations += QStringLiteral(R"(%1{"id":"o%2","name":"Organization %2","slug":"org-%2",)"
                                            R"("role":"developer","projectCount":%2,"logoUrl":null})")
                                 .arg(i == 0 ? "" : ",")
                                 .arg(i == 0 ? 1 : i + 2)
                                 .toUtf8();
        organizations += "]";
        QByteArray projects = "[";
        // An entry is roughly 310 bytes long, so the list comes to about 15.5 MB. It reaches the
        // limit of 50,000 entries while staying under 32 MiB.
        for (int i = 0; i < 50000; ++i)
            projects += QStringLiteral(R"(%1{"id":"p%2","name":"Project %2","slug":"project-%2",)"
                                       R"("description":"A project","gitlabGroupPath":"org/project-%2",)"
                                       R"("accessLevel":"developer","createdAt":"2025-01-02T03:04:05Z",)"
                                       R"("iconUrl":"/media/p%2.png","repositories":[{"type":"frontend",)"
                                       R"("name":"web","repositoryName":"web","techStack":"react"}]})")
                            .arg(i == 0 ? "" : ",")
                            .arg(i)
                            .toUtf8();
        projects += "]";
        f->backend.onJson("GET", "/my/organizations", 200, organizations);
        f->backend.onJson("GET", "/my/organizations/o1/projects", 200, projects);
        // Decoding 60,000 entries can take far longer than an ordinary call, hence the explicit
        // time allowance.
        awaitTask(f->service->refreshSession(), 60s);
        QCOMPARE(f->service->organizations().size(), 10000);
        QCOMPARE(f->service->projects().size(), 50000);
        QCOMPARE(f->service->projects().last().slug, QStringLiteral("project-49999"));
        // Checking the last project and its nested repository shows that the tail of the list was
        // decoded too, not just counted.
        QCOMPARE(f->service->projects().last().repositories.size(), 1);
    }

    // An answer whose connection closes before the length it announced is cut off, not
    // malformed: the reason says so, with what arrived of what was announced.
    void aCutOffAnswerSaysSo() {
        auto f = signedIn();
        HttpServerResponse cut = HttpServerResponse::json(200, QByteArray("[{\"id\":\"o1\",\"name\":\"Or"));
        // The server's own length is left out and a false one put in its place: 4000 bytes
        // announced against the 22 in the body. Sending both headers would contradict each other
        // and test something else.
        cut.omitContentLength = true;
        cut.headers.append(qMakePair(QByteArray("Content-Length"), QByteArray("4000")));
        f->backend.on("GET", "/my/organizations", cut);
        const QString reason =
            "The connection closed before the whole answer arrived (received 22 of 4000 bytes).";
        QCOMPARE(failureOf<BackendAnswerCutOff>(f->service->refreshSession()), reason);
        QCOMPARE(f->service->workspaceLoadError(), std::optional<QString>(reason));
    }

    // Two thousand projects are parsed and checked away from the GUI thread: it never spends
    // more than 50 ms of CPU in one go while the answer is read and decoded.
    void aLargeProjectListKeepsTheGuiThreadResponsive() {
        auto f = signedIn();
        // Long descriptions and three repositories for each project make the answer heavy enough
        // that parsing it on the main thread would show in the measurement.
        QJsonArray projects;
        for (int i = 0; i < 2000; ++i) {
            QJsonArray repositories;
            for (const char* type : {"frontend", "backend", "infrastructure"})
                repositories.append(
                    QJsonObject{{"type", type},
                                {"name", QStringLiteral("%1-%2").arg(type).arg(i)},
                                {"repositoryName", QStringLiteral("repo-%1-%2").arg(type).arg(i)},
                                {"techStack", "TypeScript, Node.js, PostgreSQL"}});
            projects.append(QJsonObject{{"id", QStringLiteral("project-%1").arg(i)},
                                        {"name", QStringLiteral("Project number %1").arg(i)},
                                        {"slug", QStringLiteral("project-%1").arg(i)},
                                        {"description", QString(200, QLatin1Char('d'))},
                                        {"gitlabGroupPath", QStringLiteral("group/project-%1").arg(i)},
                                        {"accessLevel", "developer"},
                                        {"createdAt", "2026-03-14T11:00:00.000Z"},
                                        {"iconUrl", QStringLiteral("/icons/%1.png").arg(i)},
                                        {"repositories", repositories}});
        }
        // Each try answers a list that differs from the one before (the refresh says whether
        // the list changed), written out before the probe starts.
        QList<QByteArray> answers;
        // Only the first project's name changes between tries. That is enough for the refresh to
        // return true each time, which the measured step below requires.
        for (int attempt = 0; attempt < 3; ++attempt) {
            QJsonObject first = projects.at(0).toObject();
            first.insert("name", QStringLiteral("Project number 0, try %1").arg(attempt));
            projects.replace(0, first);
            // Serializing happens on this same thread, so doing it inside the measured step would
            // be counted against the code under test.
            answers.append(QJsonDocument(projects).toJson());
        }
        int attempt = 0;
        // The step runs once for each of the three tries and takes the next prepared answer. The
        // number of tries must not exceed the number of answers built above.
        const auto best = GuiThreadGapProbe::bestOf(3, [&] {
            f->backend.onJson("GET", "/my/organizations/o1/projects", 200, answers.at(attempt++));
            // Inside the lambda a failing check returns from the lambda only. The test is still
            // marked as failed, but the remaining tries go on.
            QVERIFY(awaitTask(f->service->refreshProjectsForSelectedOrganization(), 60s));
            QCOMPARE(f->service->projects().size(), 2000);
            QCOMPARE(f->service->projects().last().repositories.size(), 3);
        });
        QVERIFY2(best < GuiThreadGapProbe::allowedGap(),
                 qPrintable(QStringLiteral("%1 us").arg(best.count())));
    }

    void refreshProjectsWithoutSessionOrSelection() {
        // This fixture is never signed in, so there is nothing to refresh: the call returns false
        // instead of throwing.
        SessionFixture f;
        QVERIFY(!awaitTask(f.service->refreshProjectsForSelectedOrganization()));
        auto g = signedIn();
        // Signed in but with an empty organization list, the session has no selection, which is
        // the second reason for returning false.
        g->backend.onJson("GET", "/my/organizations", 200, "[]");
        awaitTask(g->service->refreshOrganizations());
        QVERIFY(!awaitTask(g->service->refreshProjectsForSelectedOrganization()));
    }

    void backendRequestsHaveATimeLimit() {
        auto limits = SessionFixture::testLimits();
        // The 200 ms limit stands against a 2 s delay, so the limit has to end the request well
        // before an answer could arrive. The delay is set after signedIn because the restore is
        // bound by the same limit.
        limits.backend.backendRequest = 200ms;
        auto f = signedIn(limits);
        f->backend.setDelay(2s);
        QElapsedTimer clock;
        clock.start();
        // True because a new error was recorded, as with the failing rows of refreshProjects.
        QVERIFY(awaitTask(f->service->refreshProjectsForSelectedOrganization()));
        QVERIFY(clock.elapsed() < scaledMs(1500));
        // Running out of time is shown as a connection problem, since there is no status or body
        // from which to build another message.
        QCOMPARE(f->service->lastErrorText(), f->service->connectionErrorText());
    }

    void workspaceOrganization() {
        auto f = signedIn();
        // The entries are uneven on purpose: stray spaces around ids, an empty organization id,
        // and a null id without any organization. None of them may stop the lookup of the others.
        f->backend.onJson(
            "GET", "/my/workspaces", 200,
            R"([{"id":"ws-0","organizationId":"o1"},{"id":"ws-1  ","organizationId":" o2 "},{"id":"ws-2","organizationId":""},{"id":null}])");
        // Both sides are trimmed before comparing, so "  ws-1 " finds "ws-1  ", and its
        // organization " o2 " is selected as "o2".
        QVERIFY(awaitTask(f->service->selectOrganizationForWorkspacePlatformId("  ws-1 ")));
        QCOMPARE(f->service->selectedOrganizationId(), std::optional<QString>("o2"));
        // The workspace exists but names no organization. The call returns false and leaves o2
        // selected, just as for the unknown ws-9 below.
        QVERIFY(!awaitTask(f->service->selectOrganizationForWorkspacePlatformId("ws-2")));
        QCOMPARE(f->service->selectedOrganizationId(), std::optional<QString>("o2"));
        QVERIFY(!awaitTask(f->service->selectOrganizationForWorkspacePlatformId("ws-9")));
        f->backend.clearRequests();
        // A blank id can match nothing, so it is answered without asking the backend.
        QVERIFY(!awaitTask(f->service->selectOrganizationForWorkspacePlatformId("  ")));
        QVERIFY(f->backend.requests().isEmpty());

        QStringList errors;
        // The listener is shared by the whole process and refers to the local list, so it must be
        // taken off again within this function.
        FkLogger::setListener([&errors](const LogRecord& record) {
            if (record.level == LogLevel::error)
                errors << record.message;
        });
        f->backend.onJson("GET", "/my/workspaces", 500, "{}");
        // This lookup does not throw when the backend fails. It returns false, and the log entry
        // is the only trace of the cause.
        QVERIFY(!awaitTask(f->service->selectOrganizationForWorkspacePlatformId("ws-1")));
        FkLogger::setListener({});
        QCOMPARE(errors, QStringList({"[AuthSession] selectOrganizationForWorkspacePlatformId failed"}));
    }

    void idsAreOnePathSegment() {
        auto f = signedIn();
        // The route is scripted in its decoded form, while the raw request target is compared
        // further down.
        f->backend.on(
            "GET", "/my/local-app/projects/a/b c/clone-repositories",
            HttpServerResponse::json(
                200, R"({"gitlabGroupPath":"g","repositories":[{"name":"api","source":"gitlab"}]})"));
        const ProjectCloneRepositoriesPayload plan =
            awaitTask(f->service->backend().fetchProjectCloneRepositories(" a/b c "));
        QCOMPARE(plan.gitlabGroupPath, QString("g"));
        QCOMPARE(plan.repositories.size(), 1);
        QCOMPARE(plan.repositories[0].name, QString("api"));
        // The id is trimmed and then encoded, so "a/b c" becomes "a%2Fb%20c". With a bare slash it
        // would turn into two path segments and address a different resource.
        QCOMPARE(f->backend.requests().last().target,
                 QByteArray("/my/local-app/projects/a%2Fb%20c/clone-repositories"));

        f->backend.clearRequests();
        QCOMPARE(
            failureOf<BackendRequestException>(f->service->backend().fetchProjectCloneRepositories("  ")),
            QString("Projekt-ID fehlt."));
        // A dot segment would be resolved as part of the path and lead to another endpoint, so "."
        // and ".." are treated like a missing id.
        QCOMPARE(
            failureOf<BackendRequestException>(f->service->backend().fetchProjectCloneRepositories("..")),
            QString("Projekt-ID fehlt."));
        QCOMPARE(failureOf<BackendRequestException>(f->service->selectOrganization(".")),
                 QString("Organisations-ID fehlt."));
        QCOMPARE(failureOf<BackendRequestException>(f->service->backend().updateDeveloperComputer("", true)),
                 QString("Computer-ID fehlt."));
        QCOMPARE(failureOf<BackendRequestException>(
                     f->service->backend().registerDeveloperComputer("d", "n", " ", "1")),
                 QString("Organisations-ID fehlt."));
        // Unlike the calls above, reporting setup tools with a blank project id is silently
        // skipped: it neither throws nor sends anything.
        awaitTask(f->service->backend().reportProjectSetupTools(" ", true, {}));
        QVERIFY(f->backend.requests().isEmpty());
    }

    void computerEndpoints() {
        auto f = signedIn();
        f->backend.onJson(
            "POST", "/my/organizations/o1/computers/register", 201,
            R"({"computer":{"id":"c-1","randomHostname":"r-1","publicHostname":"c1.example.dev"},"agentToken":"agent-secret"})");
        // The padded name and version check trimming: "  Ada's Mac " is sent as "Ada's Mac" and "
        // 1.2.0-7 " as "1.2.0-7".
        const DeveloperComputerRegistration registration =
            awaitTask(f->service->backend().registerDeveloperComputer("dev-1-local-client", "  Ada's Mac ",
                                                                      "o1", " 1.2.0-7 "));
        QCOMPARE(registration.id, QString("c-1"));
        QCOMPARE(registration.agentToken, QString("agent-secret"));
        QCOMPARE(registration.overviewUrl, QString("https://c1.example.dev/"));
        const auto sent = f->backend.requests("POST", "/my/organizations/o1/computers/register")[0];
        // The body is compared byte for byte, so the order of the keys is pinned as well as their
        // values.
        QCOMPARE(sent.body, QByteArray("{\"deviceId\":\"dev-1-local-client\",\"displayName\":\"Ada's Mac\","
                                       "\"ostrovaVersion\":\"1.2.0-7\",\"operatingSystem\":\"macos\"}"));

        // A blank name and an empty version are left out of the body altogether instead of being
        // sent as empty strings. The organization id, in contrast, is required.
        awaitTask(f->service->backend().registerDeveloperComputer("d", " ", "o1", ""));
        QCOMPARE(f->backend.requests("POST", "/my/organizations/o1/computers/register")[1].body,
                 QByteArray(R"({"deviceId":"d","operatingSystem":"macos"})"));

        f->backend.onJson("PATCH", "/my/computers/c-1/update-computer", 200, "{}");
        awaitTask(f->service->backend().updateDeveloperComputer("c-1", true));
        QCOMPARE(f->backend.requests("PATCH", "/my/computers/c-1/update-computer")[0].body,
                 QByteArray(R"({"remoteDevEnabled":true})"));

        // Every POST and PATCH must answer with an object, even when nobody reads it.
        f->backend.on("PATCH", "/my/computers/c-1/update-computer", HttpServerResponse::json(204, ""));
        // 204 is a success status but has no body, so the check on the answer's shape is what
        // fails here, with its own message.
        QCOMPARE(
            failureOf<BackendRequestException>(f->service->backend().updateDeveloperComputer("c-1", false)),
            QString("Unexpected backend response."));
    }

    void setupToolsReport() {
        auto f = signedIn();
        f->backend.onJson("POST", "/my/projects/p1/setup-tools", 200, "{}");
        // The tools go into the body unchanged beside the "ready" flag. Their keys appear sorted,
        // as QJsonObject stores them.
        const QJsonArray tools{QJsonObject{{"id", "git"}, {"name", "Git"}, {"status", "installed"}}};
        awaitTask(f->service->backend().reportProjectSetupTools("p1", true, tools));
        QCOMPARE(f->backend.requests("POST", "/my/projects/p1/setup-tools")[0].body,
                 QByteArray(R"({"ready":true,"tools":[{"id":"git","name":"Git","status":"installed"}]})"));
    }

    void workspaceBackendOverride() {
        TempHome home;
        // The file has to exist before the context service is asked for it. The spaces around
        // backendUrl must be gone from the URL that the session ends up using.
        home.writeFile("Library/Application Support/corvana/workspace-context.json",
                       "{\"workspacePlatformId\":\"ws-1\",\"backendUrl\":\" https:"
                       "//ws-api.example \"}");
        WorkspaceContextService context(home.paths());
        SessionFixture f;
        awaitTask(f.service->configureWorkspaceBackendUrl(context));
        QCOMPARE(f.service->backendUrl(), QString("https://ws-api.example"));
        // Setting the backend address is not a change of session state, so listeners hear nothing.
        QCOMPARE(f.notifications, 0);

        // Outside workspace mode the run's URL is the compiled one.
        TempHome local;
        WorkspaceContextService localContext(local.paths());
        SessionFixture g;
        awaitTask(g.service->configureWorkspaceBackendUrl(localContext));
        QCOMPARE(g.service->backendUrl(), g.backend.url().toString());
    }

    void mediaUrls_data() {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        // clang-format off
        QTest::newRow("leading slash") << "https://api.example/"
                                       << "/media/a.png"
                                       << "https://api.example/media/a.png";
        QTest::newRow("no slash") << "https://api.example/"
                                  << "media/a.png"
                                  << "https://api.example/media/a.png";
        QTest::newRow("absolute") << "https://api.example"
                                  << " https://cdn.example/a.png "
                                  << "https://cdn.example/a.png";
        QTest::newRow("file") << "https://api.example" << "file:///tmp/a.png" << "file:///tmp/a.png";
        QTest::newRow("capital scheme") << "https://api.example"
                                        << "HTTPS://cdn/a"
                                        << "https://api.example/HTTPS://cdn/a";
        QTest::newRow("blank") << "https://api.example" << "   " << "";
        QTest::newRow("none") << "https://api.example" << QString() << "";
        // clang-format on
    }
    void mediaUrls() {
        QFETCH(QString, backend);
        QFETCH(QString, input);
        QFETCH(QString, expected);
        SessionFixture f;
        // The override has to be set before backend() resolves anything, because relative paths
        // are joined to the address in force at that time.
        f.service->setBackendUrlOverride(backend);
        // A null QString in the table stands for "no value" and is passed as nullopt. Blank text
        // is passed as it is, and both must give an empty result.
        QCOMPARE(f.service->backend().resolveBackendMediaUrl(input.isNull() ? std::nullopt
                                                                            : std::optional<QString>(input)),
                 expected);
    }
};

// Runs the tests with a QCoreApplication, so an event loop is available for the coroutines and
// sockets without a display. The GUI thread in the responsiveness test is this main thread.
QTEST_GUILESS_MAIN(AuthSessionBackendTest)
#include "test_auth_session_backend.moc"
