// The main window when the backend answers the organizations or projects badly: the window
// shows the load failure with the real reason, never an empty organization or project list,
// and its reload fetches them again.
#include "core/service_locator.h"
#include "screens/main_window/main_scaffold_controller.h"
#include "screens_fixture.h"
#include "support/async_test.h"
#include "support/fake_http_server.h"
#include "support/temp_home.h"

#include <QAccessible>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using namespace std::chrono_literals;

// Drives the main window through a failed load of its organization or project list and through the
// reload that recovers from it. Each test builds a `Window`, whose fixture talks to a scripted
// HTTP server, restores the session, opens `/home` and looks up items by name. One test runs once
// per row of bad answers; the other counts requests while a reload is slow. Answers must be
// scripted before the step that asks for them: the bad ones before `/home` is shown, the good ones
// before the reload is pressed.
Q_DECLARE_METATYPE(HttpServerResponse)

namespace {

const QByteArray kUser = R"({"id":"u1","username":"ada","email":"ada@example.dev","name":"Ada Lovelace"})";
// The id `o1` is also a segment of the projects path scripted in the tests, so the two must change
// together.
const QByteArray kOrganizations = R"([{"id":"o1","name":"Alpha","slug":"alpha","role":"owner"}])";
const QByteArray kProjects = R"([{"id":"p1","name":"Shop","slug":"shop"}])";

// Joins three dot-separated parts in JWT form. The payload is base64url without trailing `=`, as
// that format requires, and its `sub` matches the id in `kUser`.
QString unsignedToken() {
    const QByteArray payload = QJsonDocument(QJsonObject{{"sub", "u1"}}).toJson(QJsonDocument::Compact);
    return QStringLiteral("eyJhbGciOiJub25lIn0.") +
           QString::fromLatin1(
               payload.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)) +
           QStringLiteral(".c2ln");
}

// A stored session against a scripted backend, a workspace service whose PATH holds no program.
struct Window {
    // Builds the fixture in the body because it needs `backend.url()`. The stored token and the
    // `/auth/me` answer are what `restoreSession()` in the tests relies on.
    explicit Window(ScreenHarness::Options options) {
        f = std::make_unique<ScreensFixture>(
            options, ScreensBackend{backend.url(), QStringLiteral("zevurar-desktop")});
        di().registerSingleton(emptyPathWorkspaceService(home, preferences));
        di().registerSingleton<ScreenServiceHooks>(std::make_unique<FakeScreenServiceHooks>());
        f->credentials.entries.insert(QStringLiteral("platform_access_token"), unsignedToken());
        backend.onJson("GET", "/auth/me", 200, kUser);
    }

    FakeHttpServer backend;
    TempHome home;
    InMemoryPreferences preferences;
    // Declared last so that it is destroyed first, while the server, home and preferences are
    // still alive.
    std::unique_ptr<ScreensFixture> f;
};

// Sends only the first half of a valid body, rounded down: the 58 bytes of `kOrganizations` become
// 29, ending inside the `"slug"` key. Without a content length, the headers don't give away that
// the body is short, so the failure has to come from parsing it.
HttpServerResponse cutOff(const QByteArray& complete) {
    HttpServerResponse response = HttpServerResponse::json(200, {});
    response.chunks = {complete.left(complete.size() / 2)};
    response.omitContentLength = true;
    return response;
}

} // namespace

class WorkspaceLoadFailureTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void badListAnswerShowsTheLoadFailure_data() {
        QTest::addColumn<QString>("path");
        // `QFETCH` and `addColumn` need the response type to be known to the meta-type system,
        // hence the `Q_DECLARE_METATYPE` above.
        QTest::addColumn<HttpServerResponse>("answer");
        QTest::addColumn<QString>("reason");
        const QString organizations = QStringLiteral("/my/organizations");
        const QString projects = QStringLiteral("/my/organizations/o1/projects");
        // clang-format off
        QTest::newRow("organizations 500") << organizations << HttpServerResponse::json(500, {})
                                           << "Backend request failed with status 500.";
        // A `message` in the error body is shown in place of the generic text with the status
        // code.
        QTest::newRow("organizations with the backend's message")
            << organizations << HttpServerResponse::json(503, R"({"message":"Maintenance until 10:00"})")
            << "Maintenance until 10:00";
        QTest::newRow("organizations malformed")
            << organizations << HttpServerResponse::json(200, "[{\"id\":") << "The answer is not valid JSON.";
        QTest::newRow("organizations as HTML")
            << organizations << HttpServerResponse::html(200, "<html>Gateway</html>")
            << "The answer is not valid JSON.";
        QTest::newRow("organizations wrong type")
            << organizations
            << HttpServerResponse::json(200, R"([{"id":7,"name":"A","slug":"a","role":"owner"}])")
            << "Unexpected JSON type for \"id\".";
        // `{}` parses as JSON but is not an array, so it gives a different reason from the
        // malformed rows.
        QTest::newRow("organizations not a list")
            << organizations << HttpServerResponse::json(200, "{}") << "Unexpected backend response.";
        QTest::newRow("organizations cut off")
            << organizations << cutOff(kOrganizations) << "The answer is not valid JSON.";
        QTest::newRow("projects 500")
            << projects << HttpServerResponse::json(500, {}) << "Backend request failed with status 500.";
        QTest::newRow("projects wrong type")
            << projects << HttpServerResponse::json(200, R"([{"id":"p1","name":["Shop"],"slug":"shop"}])")
            << "Unexpected JSON type for \"name\".";
        QTest::newRow("projects cut off") << projects << cutOff(kProjects) << "The answer is not valid JSON.";
        // clang-format on
    }
    void badListAnswerShowsTheLoadFailure() {
        QFETCH(QString, path);
        QFETCH(HttpServerResponse, answer);
        QFETCH(QString, reason);
        Window w({});
        w.backend.onJson("GET", "/my/organizations", 200, kOrganizations);
        w.backend.onJson("GET", "/my/organizations/o1/projects", 200, kProjects);
        // Comes after the two good answers so that it replaces the one for the row's path; the
        // other list still loads properly. A projects row needs this, since its path depends on
        // organization `o1` having arrived.
        w.backend.on("GET", path, answer);
        awaitTask(w.f->session->restoreSession(), 30s);
        // With the session complete, the failure seen below comes from the lists and not from
        // signing in.
        QVERIFY(w.f->session->isSessionComplete());

        ScreenHarness& h = w.f->harness;
        QVERIFY(h.show(QStringLiteral("/home")));
        QVERIFY(h.waitFor([&] { return h.find("main_layout") != nullptr; }, 60s));
        QVERIFY(h.waitFor([&] { return h.find("workspace_load_failed") != nullptr; }, 30s));
        QCOMPARE(h.find("workspace_load_failed_error")->property("text").toString(), reason);
        // A screen reader can say why: the reason is on the tree as text, not only in the picture.
        QAccessibleInterface* said =
            QAccessible::queryAccessibleInterface(h.find("workspace_load_failed_error"));
        QVERIFY(said);
        QCOMPARE(said->role(), QAccessible::StaticText);
        QCOMPARE(said->text(QAccessible::Name), reason);
        QVERIFY(!h.find("section_frame"));
        QVERIFY(h.find("workspace_reload"));

        // Reload fetches the lists again and shows them once the backend answers properly.
        w.backend.onJson("GET", "/my/organizations", 200, kOrganizations);
        // Both lists are scripted as good again, so the same steps serve organization rows and
        // project rows.
        w.backend.onJson("GET", "/my/organizations/o1/projects", 200, kProjects);
        h.click(h.find("workspace_reload"));
        QVERIFY(h.waitFor([&] { return h.find("section_frame") != nullptr; }, 30s));
        QVERIFY(!h.find("workspace_load_failed"));
        auto* controller = h.find("home_screen")->property("controller").value<MainScaffoldController*>();
        // One project, as in `kProjects`: the reloaded data reached the controller, not just the
        // layout.
        QCOMPARE(controller->projectCount(), 1);
    }

    // A list that is slow to come is asked for once, however often Reload is pressed meanwhile;
    // the button shows that the reload runs.
    void reloadPressedAgainWhileItRunsIsIgnored() {
        Window w({});
        w.backend.onJson("GET", "/my/organizations", 200, kOrganizations);
        w.backend.onJson("GET", "/my/organizations/o1/projects", 500, {});
        awaitTask(w.f->session->restoreSession(), 30s);
        ScreenHarness& h = w.f->harness;
        QVERIFY(h.show(QStringLiteral("/home")));
        QVERIFY(h.waitFor([&] { return h.find("workspace_load_failed") != nullptr; }, 60s));
        auto* controller = h.find("home_screen")->property("controller").value<MainScaffoldController*>();

        w.backend.onJson("GET", "/my/organizations/o1/projects", 200, kProjects);
        // Set only after the first failure is on screen, so that it holds back the reload alone
        // and leaves it running while the next calls and the button checks happen.
        w.backend.setDelay(scaled(1500ms));
        // Forgets the requests of the first load; otherwise the counts below would include them.
        w.backend.clearRequests();
        QQuickItem* reload = h.find("workspace_reload");
        h.click(reload);
        // Calls the controller directly because the button is disabled by now. This shows that the
        // controller itself drops repeated calls; if it did not, the counts could reach 3.
        controller->reloadWorkspace();
        controller->reloadWorkspace();
        QVERIFY(reload->property("busy").toBool());
        QVERIFY(!reload->isEnabled());
        QVERIFY(h.waitFor([&] { return h.find("section_frame") != nullptr; }, 30s));
        QCOMPARE(w.backend.count("GET", "/my/organizations"), 1);
        QCOMPARE(w.backend.count("GET", "/my/organizations/o1/projects"), 1);
        // The flag must drop once the load is done, or later reloads would look as if one were
        // still running.
        QVERIFY(!controller->organizationsReloading());
    }
};

QTEST_MAIN(WorkspaceLoadFailureTest)
#include "test_workspace_load_failures.moc"
