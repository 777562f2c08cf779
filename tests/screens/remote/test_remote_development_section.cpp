// The remote development section: its grid and card rules as tables, then its flows against
// the real remote-development services with a fake `wk` child and its fake HTTP API, and the
// section drawn offscreen in both themes and both window widths.
#include "generated/localizations/localization_scope.h"
#include "screens/main_window/main_scaffold_remote_host.h"
#include "screens/projects/missing_dev_tools_dialog_controller.h"
#include "screens/remote/remote_development_loading_dialog_controller.h"
#include "screens/remote/remote_development_section_controller.h"
#include "screens/remote/remote_project_cards.h"
#include "services/remote/code_server_controller_service.h"
#include "services/remote/remote_agent_fixture.h"
#include "services/remote/remote_development_tunnel_service.h"
#include "support/screen_harness.h"
#include "support/scripted_dialog_presenter.h"
#include "support/test_time.h"
#include "theme/app_colors.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QtTest>
#include <cerrno>
#include <functional>
#include <signal.h>

namespace {

// The main window as the section sees it: a snapshot the test sets and a record of each call.
class FakeRemoteHost final : public RemoteDevelopmentSectionHost {
    Q_OBJECT
public:
    // Tests write to this directly, even in the middle of a flow. The section reads it through
    // currentSnapshot(), which returns a copy, so a change is seen at the next call and not in a
    // copy already taken.
    std::optional<DeveloperWorkspaceSnapshot> snapshot;
    int refreshes = 0;
    int creates = 0;
    // Project id ("" without project) and the missing tools' executables, per dialog.
    QList<QPair<QString, QStringList>> missingTools;
    // Address and label of each openUrl() call, in call order; nothing is really opened.
    QList<QPair<QUrl, QString>> opened;
    QList<QPair<QUrl, QString>> overviews;

    std::optional<DeveloperWorkspaceSnapshot> currentSnapshot() const override { return snapshot; }
    // The body never suspends and a QCoro task starts at once, so the count has gone up and the
    // task is finished by the time the call returns.
    QCoro::Task<> refreshTools() override {
        ++refreshes;
        co_return;
    }
    void createProject() override { ++creates; }
    QCoro::Task<> showMissingTools(std::optional<WorkspaceProject> project,
                                   QList<DeveloperToolStatus> tools) override {
        // Each tool becomes one comparable string: executable, an optional ":missing" mark, then
        // the version. A tool that is not installed gives "code-server:missing:4.9.0", an
        // installed one "code-server:4.9.0".
        QStringList executables;
        for (const DeveloperToolStatus& tool : tools)
            executables << tool.executable + (tool.installed ? "" : ":missing") + ":" + tool.versionLabel;
        // A dialog shown for the whole section has no project and is recorded with an empty id,
        // which keeps it apart from one opened for a single card.
        missingTools.append({project ? project->id : QString(), executables});
        co_return;
    }
    // Reports success, so the section goes on as if a browser had taken the address.
    bool openUrl(const QUrl& url, const QString& label) override {
        opened.append({url, label});
        return true;
    }
    QCoro::Task<> openOverview(QUrl url, QString label) override {
        overviews.append({url, label});
        co_return;
    }
};

// The executable doubles as the name, which is enough for lookups by executable. The default
// version is the one that turns up again in the missing-tools expectations.
DeveloperToolStatus installedTool(const QString& executable, const QString& version = "4.9.0") {
    DeveloperToolStatus tool;
    tool.name = executable;
    tool.executable = executable;
    tool.installed = true;
    tool.versionLabel = version;
    return tool;
}

// The fake `wk`: its tool query reports code-server as the test says; `remote-dev up` lives
// until its standard input closes.
QString childScript() {
    // The second argument picks the branch. The tool query prints one JSON line and exits with 0;
    // other commands fall through to the part that waits for input. The marker file is looked up
    // on each run, so a test can take code-server away between two runs.
    return "if [ \"$2\" = tools ]; then\n"
           "  if [ -e \"$HOME/no-code-server\" ]; then echo '{\"codeServerAvailable\":false}';\n"
           "  else echo '{\"codeServerAvailable\":true}'; fi\n"
           "  exit 0\n"
           "fi\n" +
           RemoteChildFixture::waitForInput();
}

// Tests fill this with designated initializers and name only what differs from the defaults. C++
// wants those in declaration order, so moving a field here can break the initializers in the
// tests.
struct Options {
    QSize size{1280, 800};
    bool dark = false;
    // True gives the recording presenter that dialogs() and dialogViews() read, and the test
    // answers by dialog id. The tests that look up or click the loading dialog in the drawn scene
    // set it to false.
    bool scriptedDialogs = true;
    RemoteDevelopmentNetworkAccess access = RemoteDevelopmentNetworkAccess::localhost;
    // Number of projects added at the start. Five names are available and they repeat after that,
    // so a sixth project would share name, slug and id with the first.
    int projects = 3;
    // False makes the backend answer the organization query with an empty list, so that no
    // organization is selected after sign-in.
    bool organization = true;
    // How long the agent waits for its child to start and stop. The short defaults keep the tests
    // quick; a test that holds the start has to raise them.
    RemoteDevCliService::Limits childLimits = RemoteChildFixture::fastLimits();
};

// The real section over the real agent, code-server controller and tunnel service.
struct Section : RemoteAgentFixture {
    CodeServerControllerService codeServer{*service, network, home.paths()};
    RemoteDevelopmentTunnelService tunnel{*service};
    // Filled in the constructor body, because sign-in, network access and the child program have
    // to be set up first. The section's services keep a reference to it, so it must outlive the
    // controller.
    std::unique_ptr<WorkspaceAgentService> agent;
    FakeRemoteHost host;
    std::unique_ptr<ScreenHarness> harness;
    std::unique_ptr<RemoteDevelopmentSectionController> controller;
    // Holds the project folders and is deleted with the section. As the last member it goes first,
    // but by then the destructor body has already stopped the child.
    QTemporaryDir workspace;

    explicit Section(Options options = {}) : RemoteAgentFixture(options.childLimits) {
        // Registered before signIn(), so the empty list is in place when the session asks for its
        // organizations.
        if (!options.organization)
            backend.onJson("GET", "/my/organizations", 200, "[]");
        signIn();
        setAccess(options.access);
        addChild(childScript());
        agent = makeAgent();
        ScreenHarness::Options screen;
        screen.size = options.size;
        screen.dark = options.dark;
        screen.scriptedDialogs = options.scriptedDialogs;
        // The frame is loaded from the test's source directory, so the sources have to be present
        // where the test runs.
        screen.source =
            QUrl::fromLocalFile(QStringLiteral(QT_TESTCASE_SOURCEDIR "/RemoteDevelopmentSectionFrame.qml"));
        harness = std::make_unique<ScreenHarness>(screen);
        // Shared ownership matters here: a switch that is still running can outlive the controller
        // and goes on with these services. One of the tests deletes the controller during the
        // start to check that.
        auto services = std::make_shared<DefaultRemoteDevelopmentSectionServices>(
            context, *agent, network, tunnel, codeServer, computer, session, QStringLiteral("dana-mbp"));
        // Must be set before the loop below, since addProject() appends to the snapshot's project
        // list and dereferences the optional without a check.
        host.snapshot = DeveloperWorkspaceSnapshot{
            workspace.path(), {installedTool("code-server"), installedTool("corvana-extension")}, {}};
        const QStringList names = {"Shop", "Admin Portal", "Data Pipeline", "Mobile App", "Docs"};
        // Only index 1 is left uncloned. With the default three projects, Shop and Data Pipeline
        // have a checkout and Admin Portal has none, which the card tests rely on.
        for (int i = 0; i < options.projects; ++i)
            addProject(names.at(i % names.size()), i != 1);
        // Created last, when the snapshot already lists the projects and the harness can supply
        // its shell.
        controller = std::make_unique<RemoteDevelopmentSectionController>(services, harness->shell(), host);
    }
    // The view goes before the controller, because the QML root holds a plain pointer to it.
    // Member destruction alone would run the other way round, as the controller is declared after
    // the harness. The child is stopped last and awaited, so no process outlives the fixture.
    ~Section() {
        harness.reset();
        controller.reset();
        if (agent)
            awaitTask(agent->stopLocalRemoteDevelopment());
    }

    // A project with a git checkout in its folder, or one that was never cloned.
    WorkspaceProject addProject(const QString& name, bool cloned) {
        WorkspaceProject project;
        project.name = name;
        // "Admin Portal" becomes the slug "admin-portal" and the id "id-admin-portal". Card object
        // names, API paths and instance() build on the same scheme, so a change here has to be
        // made there too.
        project.slug = name.toLower().replace(' ', '-');
        project.id = "id-" + project.slug;
        project.description = QStringLiteral("The %1 of the shop").arg(name.toLower());
        // The path is set for an uncloned project as well, but its folder is not created; health
        // and disk then agree that a clone is needed.
        project.workspaceRoot = workspace.filePath(project.slug);
        project.health = cloned ? WorkspaceHealth::ready : WorkspaceHealth::needsClone;
        if (cloned) {
            QDir().mkpath(project.workspaceRoot);
            WorkspaceRepository repository;
            repository.name = QStringLiteral("app");
            // No real git repository is created. This flag in the snapshot is what counts as the
            // checkout.
            repository.isGitRepository = true;
            project.repositories = {repository};
        }
        host.snapshot->projects.append(project);
        clonePlan(project.id, "[]");
        return project;
    }
    // Creates the empty marker file that the fake `wk` looks for in its home directory. It takes
    // effect from the next tool query; the snapshot still lists code-server as installed until the
    // test changes that too.
    void codeServerMissing() { QFile(home.home() + "/no-code-server").open(QIODevice::WriteOnly); }
    void setInstances(QJsonArray list) {
        instances = std::move(list);
        awaitTask(codeServer.restorePersistedState());
    }
    bool show() {
        // The controller is handed over before the view loads, so the first bindings already find
        // it. The pointer does not pass ownership; the section keeps that.
        harness->setRootProperties({{QStringLiteral("controller"), QVariant::fromValue(controller.get())}});
        return harness->show(QStringLiteral("/startup"));
    }
    ScriptedDialogPresenter& dialogs() { return harness->scriptedDialogs(); }
    // Names each dialog by its QML file, in the order shown. Closed ones stay in the list with a
    // suffix, as in "RemoteDevelopmentLoadingDialog(closed)", so one comparison checks both the
    // order and what is still open.
    QStringList dialogViews() const {
        QStringList views;
        for (const auto& shown : const_cast<Section*>(this)->dialogs().shown)
            views << QFileInfo(shown.view).baseName() + (shown.open ? "" : "(closed)");
        return views;
    }
    // The loading dialog closes when the operation asks; the scripted presenter needs telling.
    void closeLoadingDialogsOnRequest() {
        // Call this before the flow starts, so that the first dialog is noticed too. The presenter
        // is also the context object, so the connections end together with it.
        QObject::connect(&dialogs(), &DialogPresenter::openCountChanged, &dialogs(), [this] {
            for (const auto& shown : dialogs().shown) {
                auto* model =
                    qobject_cast<RemoteDevelopmentLoadingDialogController*>(shown.controller.data());
                // The cast gives null for other kinds of dialog. The open count changes on closing
                // as well, so a dialog is met here several times; the id check keeps it from being
                // connected twice.
                if (!model || followed.contains(shown.id))
                    continue;
                followed.insert(shown.id);
                // The id is captured by value, because the loop's reference to the entry is gone
                // when the close request arrives.
                QObject::connect(model, &RemoteDevelopmentLoadingDialogController::closeRequested, &dialogs(),
                                 [this, id = shown.id] { dialogs().dismiss(id); });
            }
        });
    }
    QString messageBar() { return harness->shell().messageBars().text(); }
    // Ids of the loading dialogs whose close request is already connected.
    QSet<int> followed;
};

// One entry as the fake API reports it. The project id follows the scheme of addProject(), so that
// the entry finds its card: "shop" gives "id-shop".
QJsonObject instance(const QString& slug, const QString& status) {
    return QJsonObject{
        {"projectId", "id-" + slug}, {"projectSlug", slug}, {"upstreamPort", 13337}, {"status", status}};
}

// Used in screenshot file names, so that the light and dark runs do not overwrite each other.
QString theme(bool dark) { return dark ? QStringLiteral("dark") : QStringLiteral("light"); }

} // namespace

class RemoteDevelopmentSectionTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The tests compare visible English texts, so the language must not depend on the machine they
    // run on.
    void initTestCase() { LocalizationScope::instance()->setLanguage("en"); }

    // Tables -------------------------------------------------------------------------------------

    void gridColumnsByWidth_data() {
        // The rows sit on both sides of each limit: three columns from 1000, two from 640, one
        // below that. Cards share what the 12 px gaps leave over, so 1000 wide gives (1000 - 24) /
        // 3 and 640 gives (640 - 12) / 2 = 314.
        QTest::addColumn<double>("width");
        QTest::addColumn<int>("columns");
        QTest::addColumn<double>("cardWidth");
        // clang-format off
        QTest::newRow("1000") << 1000.0 << 3 << (1000.0 - 24) / 3;
        QTest::newRow("999") << 999.0 << 2 << (999.0 - 12) / 2;
        QTest::newRow("640") << 640.0 << 2 << 314.0;
        // With a single column there is no gap to take off, so the card is as wide as the grid.
        QTest::newRow("639") << 639.0 << 1 << 639.0;
        // clang-format on
    }
    void gridColumnsByWidth() {
        QFETCH(double, width);
        QFETCH(int, columns);
        QFETCH(double, cardWidth);
        QCOMPARE(remote_cards::gridColumns(width), columns);
        // For doubles QCOMPARE allows a tiny relative difference, so the thirds need no rounding.
        QCOMPARE(remote_cards::cardWidth(width), cardWidth);
    }

    void cardStateFollowsTheInstance_data() {
        QTest::addColumn<QString>("status"); // "" for no instance
        // Decides only when nothing is running or starting: the action turns from "start" to
        // "clone" for a missing, stopped or failed instance, while "starting" and "running" win
        // over it.
        QTest::addColumn<bool>("needsClone");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("canOpen");
        // clang-format off
        QTest::newRow("no instance") << "" << false << "" << "start" << false;
        QTest::newRow("no instance, not cloned") << "" << true << "" << "clone" << false;
        QTest::newRow("stopped") << "stopped" << false << "http://127.0.0.1:9400/project/shop/"
                                 << "start" << false;
        QTest::newRow("starting") << "starting" << false << "http://x/" << "starting" << false;
        QTest::newRow("starting, not cloned") << "starting" << true << "http://x/" << "starting" << false;
        // Spaces around the address do not matter, while an address of spaces alone, as in the
        // next row, counts as none. Such a project can be stopped but not opened.
        QTest::newRow("running") << "running" << false << " http://x/p/ " << "stop" << true;
        QTest::newRow("running without address") << "running" << false << "  " << "stop" << false;
        QTest::newRow("running, not cloned") << "running" << true << "http://x/" << "stop" << true;
        QTest::newRow("failed") << "error" << false << "http://x/" << "start" << false;
        QTest::newRow("failed, not cloned") << "error" << true << "http://x/" << "clone" << false;
        // clang-format on
    }
    void cardStateFollowsTheInstance() {
        QFETCH(QString, status);
        QFETCH(bool, needsClone);
        QFETCH(QString, url);
        QFETCH(QString, action);
        QFETCH(bool, canOpen);
        // Stays empty for the rows without a status, which stand for a project that the controller
        // knows no instance of.
        std::optional<CodeServerInstance> found;
        if (!status.isEmpty()) {
            found = CodeServerInstance{};
            found->status = status;
            found->url = url;
        }
        const remote_cards::CardState state = remote_cards::cardState(found, needsClone);
        QCOMPARE(remote_cards::cardActionName(state.action), action);
        QCOMPARE(state.canOpen, canOpen);
        // The clone offer has to agree with the action in each row, so the two fields cannot drift
        // apart.
        QCOMPARE(state.offersClone, action == "clone");
    }

    void projectNeedsClone() {
        QTemporaryDir dir;
        WorkspaceProject project;
        // Health stays at ready for the first three checks, so the folder alone decides them.
        project.health = WorkspaceHealth::ready;
        QVERIFY(remote_cards::projectNeedsClone(project)); // no folder named
        project.workspaceRoot = dir.filePath("missing");
        QVERIFY(remote_cards::projectNeedsClone(project)); // folder not on disk
        project.workspaceRoot = dir.path();
        QVERIFY(!remote_cards::projectNeedsClone(project)); // folder without checkout, health not needsClone
        project.health = WorkspaceHealth::needsClone;
        QVERIFY(remote_cards::projectNeedsClone(project));
        WorkspaceRepository repository;
        repository.isGitRepository = true;
        project.repositories = {repository};
        QVERIFY(!remote_cards::projectNeedsClone(project)); // a checkout wins over the health
    }

    void browserAddressesOnly_data() {
        // Only http and https addresses with a host may open. The last row has an accepted scheme
        // but an empty host, so checking the scheme alone would not be enough.
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("opens");
        // clang-format off
        QTest::newRow("https") << "https://dana.remote.example/overview?lang=en" << true;
        QTest::newRow("http loopback") << "http://127.0.0.1:9400/" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("custom scheme") << "wendmark://open" << false;
        QTest::newRow("no host") << "http:///x" << false;
        // clang-format on
    }
    void browserAddressesOnly() {
        QFETCH(QString, url);
        QFETCH(bool, opens);
        QCOMPARE(remote_cards::isBrowserUrl(QUrl(url)), opens);
    }

    // A card's icon reaches the view only through the media gate: a local file or plain http
    // from another host shows the initials; a path of the (http) backend is loaded from it.
    void cardIconsPassTheMediaGate() {
        // The backend's projects carry the same ids and slugs as the three in the snapshot, which
        // is how an icon finds its card.
        Section s;
        s.backend.onJson(
            "GET", "/my/organizations/o1/projects", 200,
            R"([{"id":"id-shop","name":"Shop","slug":"shop","iconUrl":"file:///etc/passwd"},)"
            R"({"id":"id-admin-portal","name":"Admin Portal","slug":"admin-portal",)"
            R"("iconUrl":"http://cdn.example.test/a.png"},)"
            R"({"id":"id-data-pipeline","name":"Data Pipeline","slug":"data-pipeline","iconUrl":"/media/d.png"}])");
        awaitTask(s.session.refreshProjectsForSelectedOrganization());
        // Signals are public in Qt, so the test can raise this one itself and have its listeners
        // catch up with the new project list before the rows are read.
        Q_EMIT s.controller->changed();
        QStringList icons;
        for (const RemoteProjectCardRow& card : s.controller->cardList())
            icons << card.iconUrl;
        // Rows come in snapshot order. The local file and the foreign plain http address end up
        // empty, and the relative path is completed with the backend's own address.
        QCOMPARE(icons, QStringList({QString(), QString(), s.backend.url("/media/d.png").toString()}));
    }

    void missingToolsDialogOffersTheDevSetupOnly() {
        // An empty snapshot has no status for code-server, so this is the built-in one for a
        // missing tool.
        DeveloperToolStatus codeServer =
            remote_cards::missingCodeServerStatus(DeveloperWorkspaceSnapshot{QString(), {}, {}});
        std::unique_ptr<MissingDevToolsDialogController> model(
            MainScaffoldRemoteHost::missingToolsModel({codeServer}));
        // Checks the row model against the rules of Qt's item models and reports a breach as a
        // test failure. Declared after the model, it is destroyed before it.
        QAbstractItemModelTester tester(model->rows(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model->rowList().size(), 1);
        QCOMPARE(model->rowList().at(0).title, QStringLiteral("Code-Server"));
        QVERIFY(!model->rowList().at(0).text.isEmpty());
        QCOMPARE(model->installLabel, QStringLiteral("Open dev setup"));
        QVERIFY(model->proceedLabel.isEmpty()); // nothing starts without code-server
    }

    // Flows --------------------------------------------------------------------------------------

    void noProjectsShowsOnlyTheEmptyState() {
        Section s(Options{.scriptedDialogs = false, .projects = 0});
        QVERIFY(s.show());
        QVERIFY(!s.controller->hasProjects());
        QVERIFY(s.harness->find("remote_development_empty"));
        QVERIFY(!s.harness->find("remote_development_disabled"));
        QVERIFY(!s.harness->find("local-remote-dev-activate"));
        // The button must reach the host's createProject(); the section itself has no project
        // dialog to show here.
        s.harness->click(s.harness->find("remote_development_create_project"));
        QCOMPARE(s.host.creates, 1);
        // Neither showing the empty section nor creating a project may run the command-line tool.
        QVERIFY(s.programs.calls("wk").isEmpty());
        s.harness->saveScreenshot("remote-empty");
    }

    void allInterfacesAsksFirst_data() {
        QTest::addColumn<QString>("answer"); // "close", "outside" or "enable"
        // clang-format off
        QTest::newRow("close icon") << "close";
        QTest::newRow("tap outside") << "outside";
        QTest::newRow("enable") << "enable";
        // clang-format on
    }
    void allInterfacesAsksFirst() {
        QFETCH(QString, answer);
        Section s(Options{.access = RemoteDevelopmentNetworkAccess::allInterfaces});
        // Needed for the "enable" answer, where the loading dialog follows the confirmation and
        // has to close for the flow to be complete.
        s.closeLoadingDialogsOnRequest();
        // The coroutine runs straight away up to its first wait, which is why the dialog can be
        // checked on the next line without polling.
        auto flow = s.controller->switchRemoteDevelopment(true);
        QCOMPARE(s.dialogViews(), QStringList{"LocalNetworkActivationConfirmDialog"});
        // Dialog ids count from 1 in the order shown, so 1 is the confirmation. Answering false
        // and dismissing are different calls but must both end as a refusal.
        if (answer == "close")
            s.dialogs().answer(1, false);
        else if (answer == "outside")
            s.dialogs().dismiss(1);
        else
            s.dialogs().answer(1, true);
        awaitTask(std::move(flow), 20s);
        if (answer != "enable") {
            // After a refusal not even the tool query has run, and no loading dialog was ever
            // shown.
            QCOMPARE(s.dialogViews(), QStringList{"LocalNetworkActivationConfirmDialog(closed)"});
            QVERIFY(s.programs.calls("wk").isEmpty());
            QVERIFY(!s.agent->isRunning());
            return;
        }
        QCOMPARE(s.dialogViews(), QStringList({"LocalNetworkActivationConfirmDialog(closed)",
                                               "RemoteDevelopmentLoadingDialog(closed)"}));
        QVERIFY(s.agent->isRunning());
        QVERIFY(s.controller->shownAsOn());
        // A completed start has the host look at its tools again exactly once; a start that was
        // called off does not, as a later test checks.
        QCOMPARE(s.host.refreshes, 1);
    }

    void startingWithAHealthyChildShowsItEnabled_data() {
        QTest::addColumn<QSize>("size");
        // Both widths run in both themes because each combination has its own screenshots. The
        // widths also give different grids: three columns at 1280 and two at 879.
        QTest::addColumn<bool>("dark");
        // clang-format off
        QTest::newRow("1280 light") << QSize(1280, 800) << false;
        QTest::newRow("1280 dark") << QSize(1280, 800) << true;
        QTest::newRow("879 light") << QSize(879, 800) << false;
        QTest::newRow("879 dark") << QSize(879, 800) << true;
        // clang-format on
    }
    void startingWithAHealthyChildShowsItEnabled() {
        QFETCH(QSize, size);
        QFETCH(bool, dark);
        Section s(Options{.size = size, .dark = dark, .scriptedDialogs = false});
        QVERIFY(s.show());
        ScreenHarness& h = *s.harness;
        QVERIFY(h.find("remote_development_disabled"));
        QCOMPARE(h.find("remote_development_disabled_title")->property("text").toString(),
                 QStringLiteral("Remote development is disabled"));
        // The three choices, localhost selected with the thicker primary border.
        for (const char* id : {"local-remote-dev-network-localhost",
                               "local-remote-dev-network-all-interfaces", "local-remote-dev-network-cloud"})
            QVERIFY2(h.find(QString::fromLatin1(id)), id);
        QQuickItem* localhost = h.find("local-remote-dev-network-localhost");
        QCOMPARE(localhost->property("selected").toBool(), true);
        // `border` is a grouped QML property, so its width is reached through the object behind it
        // and not with a single property name.
        QCOMPARE(localhost->property("background")
                     .value<QObject*>()
                     ->property("border")
                     .value<QObject*>()
                     ->property("width")
                     .toDouble(),
                 1.5);
        h.saveScreenshot(QStringLiteral("remote-off-%1-%2").arg(size.width()).arg(theme(dark)));

        h.click(h.find("local-remote-dev-activate"));
        QVERIFY(h.waitFor([&] { return h.find("remote_development_loading_dialog") != nullptr; }));
        h.saveScreenshot(QStringLiteral("remote-loading-%1-%2").arg(size.width()).arg(theme(dark)));
        // The longer limit covers a real child start, health check included. The loading dialog is
        // waited for separately, since it may still be closing when the card appears.
        QVERIFY(h.waitFor([&] { return h.find("remote_development_control_card") != nullptr; }, 20s));
        QVERIFY(h.waitFor([&] { return h.find("remote_development_loading_dialog") == nullptr; }));
        QVERIFY(s.agent->isRunning());
        QCOMPARE(h.find("remote_development_status_title")->property("text").toString(),
                 QStringLiteral("Remote development enabled"));
        QCOMPARE(h.find("remote_development_status_subtitle")->property("text").toString(),
                 s.network.serverDomainLabel());
        QVERIFY(sameColor(h.find("remote_development_status_icon")->property("color").value<QColor>(),
                          AppColors::instance()->success()));
        // Local mode: the start page opens without a tunnel.
        QVERIFY(h.find("remote_development_open_overview")->isEnabled());
        // The card's buttons: beside the status from 760 px of card width, else stacked.
        QQuickItem* card = h.find("remote_development_control_card");
        const QRectF open = h.sceneRect(h.find("remote_development_open_overview"));
        // The button that switches off has the same object name as the one that switched on, so it
        // has to be looked up again after the panel has changed.
        const QRectF off = h.sceneRect(h.find("local-remote-dev-activate"));
        // From 760 px of card width the buttons share a line with 12 px between them. Below that
        // they are stacked 10 px apart and equally wide. Positions are rounded, as layouts may
        // give fractions.
        if (card->width() >= 760) {
            QCOMPARE(open.top(), off.top());
            QCOMPARE(qRound(off.left() - open.right()), 12);
        } else {
            QCOMPARE(qRound(off.top() - open.bottom()), 10);
            QCOMPARE(open.width(), off.width());
        }
        // One card per project, in columns by the section's width.
        QQuickItem* shop = h.find("remote_project_card_shop");
        QQuickItem* admin = h.find("remote_project_card_admin-portal");
        QVERIFY(shop && admin);
        // The grid's real width goes through the same rule as the table test, then the result is
        // pinned per window size. Both give at least two columns, so the first two cards must
        // start at the same height.
        const int columns = remote_cards::gridColumns(h.find("remote_project_grid")->width());
        QCOMPARE(columns, size.width() == 1280 ? 3 : 2);
        QCOMPARE(h.sceneRect(shop).top(), h.sceneRect(admin).top());
        // A screen reader tells the cards' buttons apart by the card around them: it says the
        // project (the name shown on the card is no accessible text of its own).
        for (QQuickItem* card : {shop, admin}) {
            QAccessibleInterface* grouping = QAccessible::queryAccessibleInterface(card);
            QVERIFY(grouping);
            QCOMPARE(grouping->role(), QAccessible::Grouping);
            QCOMPARE(grouping->text(QAccessible::Name),
                     card->findChild<QQuickItem*>("remote_project_name")->property("text").toString());
        }
        // Every card has the same buttons: a screen reader hears which project each acts on.
        for (QQuickItem* card : {shop, admin}) {
            const QString name = card->property("name").toString();
            for (const char* id : {"remote_project_open", "remote_project_action"}) {
                QQuickItem* button = card->findChild<QQuickItem*>(QString::fromLatin1(id));
                QVERIFY(button);
                const QString heard = QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name);
                // Only the ending is fixed: the spoken name has to finish with a space and the
                // project's name, such as " Shop", whatever the action before it is called.
                QVERIFY2(heard.endsWith(QLatin1Char(' ') + name), qPrintable(heard));
            }
        }
        QVERIFY(
            sameColor(h.pixelAt(shop, QPointF(shop->width() / 2, 8)), AppColors::instance()->surface(), 3));
        h.saveScreenshot(QStringLiteral("remote-on-%1-%2").arg(size.width()).arg(theme(dark)));
    }

    void closingTheLoadingDialogDuringTheStartStopsTheChild_data() {
        QTest::addColumn<bool>("sectionGoes");
        QTest::newRow("section stays") << false;
        // The flow goes on with the services the section was given.
        QTest::newRow("section goes with the dialog") << true;
    }
    void closingTheLoadingDialogDuringTheStartStopsTheChild() {
        QFETCH(bool, sectionGoes);
        // The child's start is held (its /health fails) until the dialog is closed, so the close
        // always falls into the start; only the test's own limits bound the hold. The child gets
        // time to end by its input closing, as a loaded machine may need.
        Options options;
        options.childLimits.startPolls = 100000;
        options.childLimits.startWait = scaled(60s);
        options.childLimits.stopWait = scaled(20s);
        Section s(options);
        // Set before the switch, so that the very first health check already fails and the start
        // cannot slip through.
        s.healthStatus = 503;
        auto flow = s.controller->switchRemoteDevelopment(true);
        QCOMPARE(s.dialogViews(), QStringList{"RemoteDevelopmentLoadingDialog"});
        QVERIFY(s.controller->switching());
        // The child runs (it notes its process id first thing) and its start waits for health.
        QVERIFY(waitFor([&] { return !s.readMarks().isEmpty(); }, 20000));
        // The first mark is the child's process id. It is kept here because the end of the test
        // asks the system itself whether that process is gone.
        const qint64 child = s.readMarks().constFirst().toLongLong();
        QVERIFY(child > 0);
        // A counted health request proves that the agent is already polling the child, so the
        // dialog is closed during the start and not before it.
        QVERIFY(waitFor([&] { return s.api.count("GET", "/health") > 0; }, 20000));
        QVERIFY(!s.agent->isRunning());
        // The user closes it while the child is being started; then the child comes up.
        s.dialogs().dismiss(1);
        if (sectionGoes)
            s.controller.reset();
        // From here the child counts as healthy, so the start can succeed although nobody wants it
        // any more. The flow has to notice that and stop the child again.
        s.healthStatus = 200;
        awaitTask(std::move(flow), 60s);
        // The child that the start brought up has been stopped again, by its input closing.
        QVERIFY(waitFor([&] { return s.readMarks().contains("stdin-closed"); }, 30000));
        // Signal 0 sends nothing and only asks whether the process exists. A child that has ended
        // but was not yet collected by its parent still counts as existing, so this also waits for
        // that.
        QVERIFY(waitFor([&] { return ::kill(pid_t(child), 0) != 0 && errno == ESRCH; }, 30000));
        QVERIFY(!s.agent->isRunning());
        QVERIFY(!s.agent->running());
        // Closing the dialog is the user's own choice, so no error message may follow from it.
        QVERIFY(s.messageBar().isEmpty());
        // The controller no longer exists in this case, so the checks below must not touch it.
        if (sectionGoes)
            return;
        QCOMPARE(s.host.refreshes, 0);
        QVERIFY(!s.controller->switching());
        QVERIFY(!s.controller->shownAsOn());
    }

    // Switching off keeps the control card (busy) until the child has stopped; the off panel
    // comes only with the end of the operation.
    void switchingOffShowsTheSectionOnUntilItIsOff() {
        Section s;
        awaitTask(s.controller->switchRemoteDevelopment(true), 20s);
        QVERIFY(s.controller->shownAsOn());
        auto flow = s.controller->switchRemoteDevelopment(false);
        QVERIFY(s.controller->switching());
        // The agent already reports that it is not running while the child is still being stopped.
        // The controller must not pass that on to the view yet, hence the opposite answer on the
        // next line.
        QVERIFY(!s.agent->isRunning());
        QVERIFY(s.controller->shownAsOn());
        awaitTask(std::move(flow), 20s);
        QVERIFY(!s.controller->switching());
        QVERIFY(!s.controller->shownAsOn());
    }

    void missingCodeServerShowsTheMissingToolsRow() {
        Section s;
        s.closeLoadingDialogsOnRequest();
        // The snapshot thinks code-server is there; the command-line tool knows better.
        s.codeServerMissing();
        awaitTask(s.controller->switchRemoteDevelopment(true), 20s);
        QCOMPARE(s.host.missingTools.size(), 1);
        QCOMPARE(s.host.missingTools[0].first, QString());
        // The status comes from the snapshot, so it keeps the version 4.9.0, but the tool's answer
        // has turned it to not installed.
        QCOMPARE(s.host.missingTools[0].second, QStringList{"code-server:missing:4.9.0"});
        QVERIFY(s.programs.calls("wk").size() == 1); // the tool query, no child
        QVERIFY(!s.agent->isRunning());
        QCOMPARE(s.dialogViews(), QStringList{"RemoteDevelopmentLoadingDialog(closed)"});
        QVERIFY(!s.controller->switching());

        // Without any status in the snapshot: the fixed one.
        s.host.snapshot->tools.clear();
        // The marker file is still there, so code-server is reported missing again, this time with
        // nothing in the snapshot to describe it.
        const QList<DeveloperToolStatus> missing =
            awaitTask(s.controller->missingRemoteDevelopmentPrerequisites());
        QCOMPARE(missing.size(), 1);
        QCOMPARE(missing[0].name, QStringLiteral("Code-Server"));
        QCOMPARE(missing[0].versionLabel, QStringLiteral("Nicht installiert"));
        QCOMPARE(missing[0].category, DeveloperToolCategory::ide);
    }

    void cloudWithoutOrganizationAsksForOne() {
        Section s(Options{.access = RemoteDevelopmentNetworkAccess::cloud, .organization = false});
        // The precondition of this test: signing in without any organization leaves none selected.
        QVERIFY(!s.session.selectedOrganizationId());
        s.closeLoadingDialogsOnRequest();
        auto flow = s.controller->switchRemoteDevelopment(true);
        // The second dialog comes after asynchronous steps, so it has to be waited for. The
        // loading dialog stays open beneath it until the question is settled.
        QVERIFY(waitFor([&] { return s.dialogs().shown.size() == 2; }, 5000));
        QCOMPARE(s.dialogViews(),
                 QStringList({"RemoteDevelopmentLoadingDialog", "RemoteOrganizationRequiredDialog"}));
        s.dialogs().dismiss(2);
        awaitTask(std::move(flow), 20s);
        QCOMPARE(s.dialogViews(), QStringList({"RemoteDevelopmentLoadingDialog(closed)",
                                               "RemoteOrganizationRequiredDialog(closed)"}));
        QVERIFY(!s.agent->isRunning());
        // Giving up at this dialog must not leave a registration of this computer behind.
        QVERIFY(!awaitTask(s.computer.loadRegistration()));
        QVERIFY(!s.controller->switching());
    }

    // A choice made in the view reaches the settings, and the view names and marks it.
    void aNetworkAccessChosenInTheViewIsStoredAndShown() {
        Section s;
        QVERIFY(s.show());
        ScreenHarness& h = *s.harness;
        QQuickItem* allInterfaces = h.find("local-remote-dev-network-all-interfaces");
        QVERIFY(allInterfaces);
        QCOMPARE(allInterfaces->property("title").toString(), QStringLiteral("Local network (Beta)"));
        h.click(allInterfaces);
        // The setting is stored asynchronously after the click, so it is polled first and the view
        // after it.
        QVERIFY(h.waitFor(
            [&] { return s.network.networkAccess() == RemoteDevelopmentNetworkAccess::allInterfaces; }));
        QVERIFY(h.waitFor([&] {
            // Looked up anew in each round, because the view rebuilds its choices after a change
            // and the item clicked before may no longer be the one shown.
            QQuickItem* chosen = h.find("local-remote-dev-network-all-interfaces");
            return chosen && chosen->property("selected").toBool();
        }));
        QVERIFY(!h.find("local-remote-dev-network-localhost")->property("selected").toBool());
    }

    // While remote development is off, a screen reader hears what the panel says, not only its
    // title and buttons: the explanation and the label of the access choice.
    void theDisabledPanelIsHeard() {
        Section s;
        QVERIFY(s.show());
        ScreenHarness& h = *s.harness;
        QVERIFY(h.find("remote_development_disabled"));
        // Lets the scene settle for one frame, so that the accessible tree is read in the state a
        // user would meet.
        h.runFrame();
        QStringList heard;
        // A std::function is used because the walk calls itself. The depth limit ends it even if
        // the tree should lead back into itself.
        std::function<void(QAccessibleInterface*, int)> walk = [&](QAccessibleInterface* node, int depth) {
            for (int i = 0; node && depth < 40 && i < node->childCount(); ++i) {
                QAccessibleInterface* child = node->child(i);
                if (!child)
                    continue;
                // Name and description are both collected, since a text may be exposed as either.
                heard << child->text(QAccessible::Name) << child->text(QAccessible::Description);
                walk(child, depth + 1);
            }
        };
        // Starts at the window, so the texts only count if they can be reached from the top of the
        // tree, as a screen reader would do it.
        walk(QAccessible::queryAccessibleInterface(&h.view()), 0);
        const AppLocalizations& l10n = LocalizationScope::instance()->catalogue();
        QVERIFY2(heard.contains(l10n.local_remote_development_inactive_body()),
                 qPrintable(heard.join(" | ")));
        QVERIFY(heard.contains(l10n.local_remote_development_network_access_label()));
    }

    // From the keyboard the focus stays on what was pressed: a choice made with Space keeps it
    // as its view makes the choices anew, and switching on and off hands it to the button that
    // takes the place of the one pressed ("Disable" for "Start remote development" and back).
    void theFocusStaysOnWhatTheKeyboardPressed() {
        Section s(Options{.scriptedDialogs = false});
        QVERIFY(s.show());
        ScreenHarness& h = *s.harness;
        // Comparing the object name is not enough after a switch, because a hidden item may carry
        // the same one; the focused item must be visible too.
        const auto focusedControl = [&](const char* identifier) {
            QQuickItem* focused = h.view().activeFocusItem();
            return focused && focused->objectName() == QLatin1String(identifier) && focused->isVisible();
        };
        QQuickItem* start = h.find("local-remote-dev-activate");
        // Sets the focus with the reason the Tab key would give, so that the view treats it as
        // keyboard focus.
        start->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(&h.view(), Qt::Key_Space);
        QVERIFY(h.waitFor([&] { return h.find("remote_development_control_card") != nullptr; }, 20s));
        QVERIFY(h.waitFor([&] { return !h.find("remote_development_loading_dialog"); }, 20s));
        // Both buttons answer to the same name. The old one being hidden shows that the focus has
        // moved to the new button and did not stay behind.
        QVERIFY(
            h.waitFor([&] { return focusedControl("local-remote-dev-activate") && !start->isVisible(); }));
        // No focus is set before this key press. It goes to whatever holds the focus, so switching
        // off works only if the handover did.
        QTest::keyClick(&h.view(), Qt::Key_Space);
        QVERIFY(h.waitFor(
            [&] { return h.find("remote_development_disabled") != nullptr && !s.agent->isRunning(); }, 20s));
        QVERIFY(h.waitFor([&] { return !h.find("remote_development_loading_dialog"); }, 20s));
        QVERIFY(h.waitFor([&] { return focusedControl("local-remote-dev-activate"); }));

        h.find("local-remote-dev-network-all-interfaces")->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(&h.view(), Qt::Key_Space);
        QVERIFY(h.waitFor(
            [&] { return s.network.networkAccess() == RemoteDevelopmentNetworkAccess::allInterfaces; }));
        // The choices are made anew after the change, so the focus has to arrive on the new item
        // for the same choice.
        QVERIFY(h.waitFor([&] { return focusedControl("local-remote-dev-network-all-interfaces"); }));
    }

    void networkAccessChangesOnlyWhileNothingRuns() {
        Section s;
        awaitTask(s.controller->setNetworkAccess(RemoteDevelopmentNetworkAccess::cloud));
        QCOMPARE(s.network.networkAccess(), RemoteDevelopmentNetworkAccess::cloud);
        awaitTask(s.controller->setNetworkAccess(RemoteDevelopmentNetworkAccess::localhost));
        QCOMPARE(s.network.networkAccess(), RemoteDevelopmentNetworkAccess::localhost);
        QVERIFY(s.controller->canChangeNetworkAccess());
        QVERIFY(!s.agent->running()); // a restart starts only what was running
        // While remote development runs the choice is locked, whatever the view offered.
        awaitTask(s.agent->startLocalRemoteDevelopment(s.host.snapshot), 20s);
        QVERIFY(!s.controller->canChangeNetworkAccess());
        awaitTask(s.controller->setNetworkAccess(RemoteDevelopmentNetworkAccess::cloud));
        // The refused change leaves the old value in place, and the next check makes sure that the
        // controller does not stay in its changing state.
        QCOMPARE(s.network.networkAccess(), RemoteDevelopmentNetworkAccess::localhost);
        QVERIFY(!s.controller->networkChanging());
    }

    void cardsStartStopAndOpenTheirCodeServer() {
        Section s;
        s.closeLoadingDialogsOnRequest();
        // The handler also changes the instance list, so a later query of the fake API agrees with
        // the answer given to the start.
        s.api.on("POST", "/projects/shop/start", [&](const HttpServerRequest&) {
            s.instances = {instance("shop", "running")};
            return HttpServerResponse::json(200, QJsonDocument(instance("shop", "running")).toJson());
        });
        // The stop fails each time, which keeps the instance running for the check of the error
        // message further down.
        s.api.on("POST", "/projects/shop/stop",
                 HttpServerResponse::json(500, R"({"error":"container busy"})"));
        awaitTask(s.controller->switchRemoteDevelopment(true), 20s);
        QVERIFY(s.agent->isRunning());
        QAbstractItemModelTester tester(s.controller->cards(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Finds a card by slug in the current list and returns a copy, so it can be asked again
        // after each change. An unknown slug gives a default row.
        const auto cardOf = [&](const QString& slug) {
            for (const RemoteProjectCardRow& card : s.controller->cardList())
                if (card.slug == slug)
                    return card;
            return RemoteProjectCardRow{};
        };
        QCOMPARE(cardOf("shop").action, RemoteCardAction::Action::Start);
        QCOMPARE(cardOf("admin-portal").action, RemoteCardAction::Action::Clone);
        QCOMPARE(cardOf("admin-portal").subtitle, QStringLiteral("Not cloned yet"));

        // Starting one project changes its card alone, never the list.
        QSignalSpy changes(s.controller->cards(), &QAbstractItemModel::dataChanged);
        // A rebuilt list would show the right data too, but the view would lose its cards and with
        // them focus and scroll position. Both counts must therefore stay at zero.
        QSignalSpy resets(s.controller->cards(), &QAbstractItemModel::modelReset);
        QSignalSpy removals(s.controller->cards(), &QAbstractItemModel::rowsRemoved);
        int shopRow = -1;
        for (int row = 0; row < s.controller->cardList().size(); ++row)
            if (s.controller->cardList().at(row).slug == "shop")
                shopRow = row;
        // Runs the card's current action, which is Start at this point. There is nothing to await
        // here, so the test polls the card.
        s.controller->runCardAction("shop");
        QVERIFY(waitFor([&] { return cardOf("shop").action == RemoteCardAction::Action::Stop; }, 5000));
        QVERIFY(cardOf("shop").canOpen);
        // Without this check the loop below would also pass if no change had been announced at
        // all.
        QVERIFY(!changes.isEmpty());
        for (const QList<QVariant>& change : std::as_const(changes)) {
            // The first two arguments of dataChanged are the first and last cell of the range, so
            // both have to lie in Shop's row.
            QCOMPARE(change.at(0).toModelIndex().row(), shopRow);
            QCOMPARE(change.at(1).toModelIndex().row(), shopRow);
        }
        QCOMPARE(resets.size(), 0);
        QCOMPARE(removals.size(), 0);
        s.controller->openCodeServer("shop");
        QCOMPARE(s.host.opened.size(), 1);
        QCOMPARE(s.host.opened[0].second, QStringLiteral("Shop"));
        QVERIFY(s.host.opened[0].first.toString().contains("shop"));

        // A refused stop says so and leaves the card usable.
        awaitTask(s.controller->cardActions().stopProjectCodeServer(s.host.snapshot->projects[0]));
        QVERIFY2(s.messageBar().startsWith("Code-Server konnte nicht gestoppt werden: "),
                 qPrintable(s.messageBar()));
        // The button still offers Stop, so the user can try again after the error.
        QCOMPARE(cardOf("shop").action, RemoteCardAction::Action::Stop);

        // Code-server missing for a project: the dialog with the project, nothing started.
        s.codeServerMissing();
        s.host.snapshot->tools.clear();
        // Project 2 is Data Pipeline, which is cloned, so the missing code-server is what stops
        // the start and not a missing checkout.
        awaitTask(s.controller->cardActions().startProjectCodeServer(s.host.snapshot->projects[2]));
        QCOMPARE(s.host.missingTools.size(), 1);
        QCOMPARE(s.host.missingTools[0].first, QStringLiteral("id-data-pipeline"));
        // The check comes before the request: the fake API must not have seen a start for this
        // project.
        QCOMPARE(s.api.count("POST", "/projects/data-pipeline/start"), 0);
    }
};

// Supplies main() with the application object and runs the test slots. The .moc include after it
// is needed because classes with Q_OBJECT are defined in this source file itself.
QTEST_MAIN(RemoteDevelopmentSectionTest)
#include "test_remote_development_section.moc"
