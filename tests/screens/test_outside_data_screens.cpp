// The sign-in screen and the main window fed by a backend and a sign-in provider that answer
// with markup in names and messages, or with a very long project list: the text shows as
// written and fetches nothing, and the projects grid makes only the cards in view (how long its
// GUI-thread work takes is bench/responsiveness's to judge).
#include "core/service_locator.h"
#include "screens/main_window/main_scaffold_controller.h"
#include "screens/projects/projects_section_controller.h"
#include "screens_fixture.h"
#include "services/tools/tool_catalogue.h"
#include "support/async_test.h"
#include "support/fake_http_server.h"
#include "support/temp_home.h"

#include <QFontMetricsF>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QUrlQuery>
#include <QtTest>
#include <functional>

using namespace std::chrono_literals;

namespace {

// Backend and sign-in provider on one loopback server. The provider approves at once; the
// token endpoint answers what the test sets.
struct HostileBackend {
    FakeHttpServer server;

    HostileBackend() {
        server.onJson("GET", "/auth/oidc/config", 200,
                      QJsonDocument(QJsonObject{{"authorizeUrl", server.url("/authorize").toString()},
                                                {"tokenUrl", server.url("/token").toString()},
                                                {"clientId", "zevurar-desktop"}})
                          .toJson());
        server.on("GET", "/authorize", [](const HttpServerRequest& request) {
            const QUrlQuery query = request.query();
            QUrl callback(query.queryItemValue("redirect_uri", QUrl::FullyDecoded));
            QUrlQuery back;
            back.addQueryItem("code", "code-1");
            back.addQueryItem("state", query.queryItemValue("state", QUrl::FullyDecoded));
            callback.setQuery(back);
            return HttpServerResponse::redirect(callback);
        });
        server.on("GET", "/x", HttpServerResponse::text(200, "fetched"));
        server.on("GET", "/phish", HttpServerResponse::text(200, "fetched"));
    }

    // Markup that a text read as rich text would draw: bold, an image from this server, a link.
    QString markup() const {
        return QStringLiteral("<b>bold</b><img src=\"%1\"><a href=\"%2\">sign in here</a>")
            .arg(server.url("/x").toString(), server.url("/phish").toString());
    }
    int fetches() const { return server.count("GET", "/x") + server.count("GET", "/phish"); }

    void acceptSignIn() {
        const QByteArray payload = QJsonDocument(QJsonObject{{"sub", "u1"}}).toJson(QJsonDocument::Compact);
        const QString token = QStringLiteral("eyJhbGciOiJub25lIn0.") +
                              QString::fromLatin1(payload.toBase64(QByteArray::Base64UrlEncoding |
                                                                   QByteArray::OmitTrailingEquals)) +
                              QStringLiteral(".c2ln");
        server.onJson("POST", "/token", 200,
                      QJsonDocument(QJsonObject{{"access_token", token}, {"refresh_token", "r-1"}}).toJson());
        server.onJson("GET", "/auth/me", 200,
                      R"({"id":"u1","username":"ada","email":"ada@example.dev","name":"Ada Lovelace"})");
    }
    void organizations(const QString& name) {
        server.onJson(
            "GET", "/my/organizations", 200,
            QJsonDocument(
                QJsonArray{QJsonObject{{"id", "o1"}, {"name", name}, {"slug", "alpha"}, {"role", "owner"}},
                           QJsonObject{{"id", "o2"}, {"name", "Beta"}, {"slug", "beta"}, {"role", "member"}}})
                .toJson());
    }
    void projects(const QJsonArray& list) {
        server.onJson("GET", "/my/organizations/o1/projects", 200, QJsonDocument(list).toJson());
    }
};

// The root view signed in against the hostile backend, with a workspace whose tools were
// checked before (so "/home" goes straight to its layout).
struct SignedInWindow {
    HostileBackend& backend;
    TempHome home;
    std::unique_ptr<ScreensFixture> f;

    explicit SignedInWindow(HostileBackend& backend, ScreenHarness::Options options = {}) : backend(backend) {
        f = std::make_unique<ScreensFixture>(options,
                                             ScreensBackend{backend.server.url(), "zevurar-desktop"});
        di().registerSingleton(emptyPathWorkspaceService(home, f->preferences));
        di().registerSingleton<ScreenServiceHooks>(std::make_unique<FakeScreenServiceHooks>());
    }
    bool signIn() {
        awaitTask(
            di().get<DeveloperWorkspaceService>().persistToolStatuses({ToolCatalogue::baseStatus("git")}));
        awaitTask(f->session->restoreSession(), 20s);
        return awaitTask(f->session->startSignIn(), 60s) && f->session->isSessionComplete();
    }
    bool open() {
        return signIn() && f->harness.show(QStringLiteral("/home")) &&
               f->harness.waitFor([&] { return f->harness.find("main_layout") != nullptr; }, 20s);
    }
};

void collectItems(QQuickItem* item, const std::function<bool(QQuickItem*)>& wanted,
                  QList<QQuickItem*>& into) {
    if (wanted(item))
        into.append(item);
    for (QQuickItem* child : item->childItems())
        collectItems(child, wanted, into);
}

QList<QQuickItem*> itemsWhere(ScreenHarness& harness, const std::function<bool(QQuickItem*)>& wanted) {
    QList<QQuickItem*> items;
    collectItems(harness.view().contentItem(), wanted, items);
    return items;
}

// The visible text items whose text holds `literal`.
QList<QQuickItem*> textsShowing(ScreenHarness& harness, const QString& literal) {
    return itemsWhere(harness, [&](QQuickItem* item) {
        return item->isVisible() && item->inherits("QQuickText") &&
               item->property("text").toString().contains(literal);
    });
}

// A text laid out as written is as wide as its characters; one read as markup is not.
bool laidOutAsWritten(QQuickItem* text) {
    const QFontMetricsF metrics(text->property("font").value<QFont>());
    const qreal written = metrics.horizontalAdvance(text->property("text").toString());
    return std::abs(text->implicitWidth() - written) <= 2.0;
}

ProjectsSectionController* projectsController(ScreenHarness& harness) {
    QQuickItem* section = harness.find("projects_section");
    return section ? section->property("controller").value<ProjectsSectionController*>() : nullptr;
}

int projectTiles(ScreenHarness& harness) {
    return itemsWhere(
               harness,
               [](QQuickItem* item) { return item->objectName().startsWith(QLatin1String("project_tile_")); })
        .size();
}

} // namespace

class OutsideDataScreensTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The provider refuses the code with markup in its description: the banner shows it as
    // characters, with no bold, no link and no request to the addresses it names.
    void aRefusalWithMarkupShowsAsText() {
        HostileBackend backend;
        backend.server.onJson(
            "POST", "/token", 400,
            QJsonDocument(QJsonObject{{"error", "access_denied"}, {"error_description", backend.markup()}})
                .toJson());
        ScreensFixture f({}, ScreensBackend{backend.server.url(), "zevurar-desktop"});
        QVERIFY(f.harness.show(QStringLiteral("/")));
        f.harness.click(f.harness.find("local-auth-sign-in"));
        QVERIFY(f.harness.waitFor([&] { return f.harness.find("auth_error_text") != nullptr; }, 15s));
        f.harness.runFrame();
        QQuickItem* error = f.harness.find("auth_error_text");
        QVERIFY(error->property("text").toString().endsWith(backend.markup()));
        QVERIFY2(laidOutAsWritten(error), qPrintable(QString::number(error->implicitWidth())));
        QVERIFY(!f.harness.waitFor([&] { return backend.fetches() > 0; }, 1s));
    }

    // An organization and a project named in markup: the sidebar, the projects grid and the
    // organization switcher show the names as written and fetch nothing.
    void namesWithMarkupShowAsText() {
        HostileBackend backend;
        const QString organization = QStringLiteral("<b>bold</b> org") + backend.markup();
        const QString project = QStringLiteral("<b>bold</b> project") + backend.markup();
        const QString description = QStringLiteral("<i>about</i>") + backend.markup();
        backend.acceptSignIn();
        backend.organizations(organization);
        backend.projects(QJsonArray{
            QJsonObject{{"id", "p1"}, {"name", project}, {"slug", "shop"}, {"description", description}}});
        SignedInWindow w(backend);
        QVERIFY2(w.open(), qPrintable(w.f->session->lastErrorText()));
        ScreenHarness& h = w.f->harness;
        QVERIFY(h.waitFor([&] { return h.find("project_card_shop") != nullptr; }, 20s));
        h.runFrame();
        for (const QString& literal : {organization, project, description}) {
            const QList<QQuickItem*> texts = textsShowing(h, literal);
            QVERIFY2(!texts.isEmpty(), qPrintable(literal));
            for (QQuickItem* text : texts)
                QVERIFY2(laidOutAsWritten(text), qPrintable(text->objectName() + " " + literal));
        }

        h.click(h.find("sidebar-organization-name"));
        QVERIFY(h.waitFor([&] { return h.find("organization_switcher_dialog") != nullptr; }, 15s));
        h.runFrame();
        const QList<QQuickItem*> rows = textsShowing(h, organization);
        QVERIFY(rows.size() >= 2); // the sidebar and the switcher's row
        for (QQuickItem* text : rows)
            QVERIFY(laidOutAsWritten(text));
        QVERIFY(!h.waitFor([&] { return backend.fetches() > 0; }, 1s));
    }

    // An organization with 20,000 projects: the main window makes cards only for the rows in
    // view, as many after a scroll to the end and after a change that moves the last project to
    // the top.
    void twentyThousandProjectsMakeOnlyTheCardsInView() {
        HostileBackend backend;
        backend.acceptSignIn();
        backend.organizations(QStringLiteral("Alpha"));
        QJsonArray list;
        for (int i = 0; i < 20000; ++i)
            list.append(QJsonObject{{"id", QStringLiteral("p%1").arg(i)},
                                    {"name", QStringLiteral("Project %1").arg(i)},
                                    {"slug", QStringLiteral("project-%1").arg(i)}});
        backend.projects(list);
        SignedInWindow w(backend);
        QVERIFY2(w.signIn(), qPrintable(w.f->session->lastErrorText()));
        ScreenHarness& h = w.f->harness;

        QVERIFY(h.show(QStringLiteral("/home")));
        QVERIFY(h.waitFor(
            [&] {
                ProjectsSectionController* controller = projectsController(h);
                return controller && controller->tileModel()->count() == 20000 && projectTiles(h) > 0;
            },
            60s));
        const int inView = projectTiles(h);
        QVERIFY2(inView <= 40, qPrintable(QString::number(inView)));

        QQuickItem* frame = h.find("section_frame");
        QVERIFY(frame);
        ProjectsSectionController* controller = projectsController(h);
        const QString last = controller->tileModel()->tiles().last().slug;
        // The grid's rows are laid out off the GUI thread, so its height may still grow after
        // the cards are known: scroll to the end as a user would, again until the last shows.
        QVERIFY(h.waitFor([&] {
            frame->setProperty("contentY", frame->property("contentHeight").toDouble() - frame->height());
            h.runFrame();
            return h.find("project_card_" + last) != nullptr;
        }));
        QVERIFY2(projectTiles(h) <= 40, qPrintable(QString::number(projectTiles(h))));

        // A project opened moves to the top: the whole list is laid out again.
        DeveloperWorkspaceSnapshot next = *controller->host()->currentSnapshot();
        next.projects.last().lastOpenedAt = QDateTime::currentDateTime();
        controller->host()->applySnapshot(next);
        QVERIFY(h.waitFor([&] {
            return !controller->tileModel()->tiles().first().heading.isEmpty() &&
                   controller->tileModel()->tiles().first().slug == next.projects.last().slug;
        }));
        h.runFrame();
        QVERIFY2(projectTiles(h) <= 40, qPrintable(QString::number(projectTiles(h))));
    }
};

QTEST_MAIN(OutsideDataScreensTest)
#include "test_outside_data_screens.moc"
