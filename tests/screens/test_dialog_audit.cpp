// Every dialog, panel and banner of the app as a screen reader meets it. The files are found in
// the source tree when the test runs, so a new one is audited without a change here; each is
// opened with sample data through the real dialog layer, in both themes, and read through Qt's
// accessibility interfaces from the window down:
// - every text it shows is on the tree, as a label or as the name or description of the control
//   or dialog it belongs to;
// - every control has a name, and no two controls of one dialog share one;
// - a progress bar or busy indicator says what is in progress, has a value only when it shows
//   one, and offers no action (nobody can move an operation's progress);
// - a dialog holds the keyboard's focus when it opens and keeps it on the first Tab, and Escape
//   closes it unless it runs an operation that must end first.
// A file that the table below cannot open fails by name, unless it is listed as no dialog.
#include "core/service_locator.h"
#include "generated/localizations/localization_scope.h"
#include "main_window/main_window_flow_fakes.h"
#include "models/auth_models.h"
#include "models/remote_app_update_asset.h"
#include "projects/projects_fakes.h"
#include "screens/common/docker_desktop_confirm_dialog_controller.h"
#include "screens/common/install_cancel_confirm_dialog_controller.h"
#include "screens/common/install_progress_dialog_controller.h"
#include "screens/common/organization_switcher_controller.h"
#include "screens/common/version_check_result_dialog_controller.h"
#include "screens/dev_setup/brew_install_confirm_dialog_controller.h"
#include "screens/dev_setup/platform_unavailable_tool_dialog_controller.h"
#include "screens/dev_setup/project_filter_dialog_controller.h"
#include "screens/dev_setup/tool_settings_dialog_controller.h"
#include "screens/dev_setup/tool_uninstall_confirm_dialog_controller.h"
#include "screens/dev_setup/tool_versions_dialog_controller.h"
#include "screens/git/git_setup_dialog_controller.h"
#include "screens/git/gitlab_token_dialog_controller.h"
#include "screens/main_window/deep_link_confirm_dialog_controller.h"
#include "screens/projects/missing_dev_tools_dialog_controller.h"
#include "screens/projects/project_details_dialog_controller.h"
#include "screens/projects/project_membership_required_dialog_controller.h"
#include "screens/projects/projects_section_controller.h"
#include "screens/queue/install_queue_dialog_controller.h"
#include "screens/queue/install_task_detail_dialog_controller.h"
#include "screens/remote/remote_development_loading_dialog_controller.h"
#include "screens/search/search_controller.h"
#include "screens/settings/default_tool_dialog_controller.h"
#include "screens_fixture.h"
#include "services/updates/app_update_session.h"
#include "shell/browser_page_confirm_dialog_controller.h"
#include "shell/dialog_presenter.h"
#include "shell/quick_accessible_attached.h"
#include "support/test_time.h"
#include "system/background_task.h"

#include <QAccessible>
#include <QDirIterator>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QtTest>
#include <functional>
#include <memory>

using namespace std::chrono_literals;
using State = DeveloperToolInstallState;

namespace {

// Files whose names make them look like dialogs but which are parts of one.
const QHash<QString, QString> notDialogs{
    {QStringLiteral("widgets/ZDialogCard.qml"),
     QStringLiteral("the card every dialog is drawn on: audited through each dialog")},
    {QStringLiteral("shell/ZDialogLayer.qml"), QStringLiteral("the layer that draws the open dialogs")},
    {QStringLiteral("screens/dev_setup/ToolDialogTitle.qml"),
     QStringLiteral("the header of the tool dialogs: audited inside them")},
};

// Every dialog, panel and banner file under app/, relative to it.
QStringList dialogFiles() {
    // The path is a string literal put in by the build, so the audit reads the source tree the
    // test was built from, not the files packed into the binary.
    const QDir app(QStringLiteral(ZEVURAR_APP_SOURCE_DIR));
    QStringList found;
    // The walk goes through all subfolders and sees only *.qml files; a dialog written in another
    // kind of file would not be found here.
    QDirIterator it(app.path(), {QStringLiteral("*.qml")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo file(it.next());
        // completeBaseName drops just the last suffix, so "GitSetupDialog.qml" is tested as
        // "GitSetupDialog".
        const QString name = file.completeBaseName();
        // "Dialog" may stand anywhere in the name, while "Panel" and "Banner" must end it. That is
        // why ToolDialogTitle and ZDialogLayer are picked up too and have to be listed in
        // notDialogs.
        if (name.contains(QLatin1String("Dialog")) || name.endsWith(QLatin1String("Panel")) ||
            name.endsWith(QLatin1String("Banner")))
            found.append(app.relativeFilePath(file.filePath()));
    }
    // A directory walk has no fixed order. Sorting makes each run open the dialogs in the same
    // sequence, which matters because they share one window and its queues.
    found.sort();
    return found;
}

// The name the app loads a file by: a screens feature's files are served by its module
// (screens/dev_setup/X.qml is DevSetup/X.qml), the rest by their place below app/.
QString viewOf(const QString& file) {
    // Two shapes come in. "shell/BrowserPageConfirmDialog.qml" has two parts and is returned as it
    // is; "screens/git/GitSetupDialog.qml" has three and becomes "Git/GitSetupDialog.qml". A
    // screens file nested one folder deeper would have four parts and also come back unchanged.
    const QStringList parts = file.split(QLatin1Char('/'));
    if (parts.size() != 3 || parts[0] != QLatin1String("screens"))
        return file;
    QString module;
    // Only the first letter of a word is changed: "main_window" is split into "main" and "window"
    // and joined as "MainWindow".
    for (const QString& word : parts[1].split(QLatin1Char('_')))
        module += word.left(1).toUpper() + word.mid(1);
    return module + QLatin1Char('/') + parts[2];
}

// The least a queue entry needs here: the name and the executable. The other fields keep their
// defaults.
DeveloperToolStatus tool(const QString& executable, const QString& name) {
    DeveloperToolStatus status;
    status.name = name;
    status.executable = executable;
    return status;
}

// One signed-out window with the fakes the dialogs' controllers are made over.
struct AuditWindow {
    // The fixture is made from the theme in the initializer list because its options are fixed at
    // construction; a second theme therefore needs a second AuditWindow.
    explicit AuditWindow(bool dark) : f(options(dark)) {
        auto fake = std::make_unique<FakeProjectsServices>();
        // The raw pointer is taken before the move, since `fake` is empty afterwards. It lets
        // openings reach the fake's docker member, and it owns nothing.
        projectServices = fake.get();
        projects =
            std::make_unique<ProjectsSectionController>(std::move(fake), f.harness.shell(), projectsHost);
        // The workspace root is the temporary directory, so sample paths lie in a folder that
        // belongs to this window alone.
        projectsHost.snapshot = DeveloperWorkspaceSnapshot{workspace.path(), {}, {}};
        // The result is kept rather than checked here: a QVERIFY in a constructor would only leave
        // the constructor, not the test. The test function checks `shown` before it opens
        // anything.
        shown = f.harness.show(QStringLiteral("/"));
    }
    // The body runs before any member is destroyed, so the dialogs are dismissed while the
    // services, queues and jobs they were given still exist. The jobs are closed after that, which
    // ends those that were left running for the audit.
    ~AuditWindow() {
        f.harness.shell().dialogs().dismissAll();
        for (const std::unique_ptr<ScriptedProgress>& job : jobs)
            job->controller.close();
    }
    // Static, because it is called while the first member is being initialized and no other member
    // exists yet.
    static ScreenHarness::Options options(bool dark) {
        ScreenHarness::Options options;
        options.dark = dark;
        return options;
    }

    UiShell& shell() { return f.harness.shell(); }
    // A job that stays running while the window is audited.
    ScriptedProgress& job() { return *jobs.emplace_back(std::make_unique<ScriptedProgress>()).get(); }
    // The presentation is started and not waited for, so the caller has to watch the dialog
    // layer's open count to learn when the view is there. audit() passes no third argument, so
    // each dialog is requested as dismissible, and whether Escape works is left to the dialog
    // itself.
    void present(const QString& view, QObject* controller, bool dismissible = true) {
        runInBackground(QStringLiteral("[audit] Presenting %1").arg(view),
                        shell().dialogs().present(DialogRequest{view, controller, dismissible}));
    }

    // The order of these members matters, as they are destroyed from the last to the first: the
    // fixture with its shell is made first and goes last, after everything that was built over it.
    ScreensFixture f;
    // Openings write their sample answers into this fake before they create the controller that
    // reads them. Values stay set for the dialogs opened later in the same window.
    FakeFlowServices services;
    // No opening enqueues anything here, so the empty state of the queue dialog stays empty
    // whatever ran before it.
    ToolInstallQueueService emptyQueue;
    // Takes the jobs of the task detail dialog, so they do not appear among the two jobs that the
    // queue dialog shows from services.installQueue.
    ToolInstallQueueService detailQueue;
    // Declared before `projects`, which is constructed with a reference to it and must be
    // destroyed first.
    FakeProjectsHost projectsHost;
    FakeProjectsServices* projectServices = nullptr;
    std::unique_ptr<ProjectsSectionController> projects;
    // Removes its folder when the window is destroyed.
    QTemporaryDir workspace;
    // Each job has its own allocation, so a reference from job() stays valid when the vector
    // grows. The queue dialog's opening relies on this: it holds `first` while it asks for
    // `second`.
    std::vector<std::unique_ptr<ScriptedProgress>> jobs;
    bool shown = false;
};

// What a check of one opened view finds wrong, each fault in words.
using Check = std::function<QStringList(AuditWindow&, QQuickItem* root)>;

// How one file is opened: a dialog through the presenter, or an inline view (a panel, a banner)
// made in the window with the given properties.
struct Opening {
    // Names the sample state in the fault list, to tell apart two openings of one file.
    QString state;
    // Called when the dialog is about to be opened, not when the table is built, so it can prepare
    // the window's fakes and jobs at that moment. It may return null for a dialog that needs no
    // controller, and it is left empty for an inline view.
    std::function<QObject*(AuditWindow&)> controller;
    // Set while the view is being created, before its bindings are complete. Read for inline views
    // only.
    QVariantMap inlineProperties;
    bool inlineView = false;
    // Escape closes the dialog (a running operation's progress keeps it).
    bool escapeCloses = true;
    // What this file must do beyond the rules every file follows.
    Check check;
};

// The braces fill Opening by position, so a field added or moved in that struct has to be matched
// here and in inlineView().
Opening dialog(QString state, std::function<QObject*(AuditWindow&)> controller, bool escapeCloses = true,
               Check check = {}) {
    return Opening{std::move(state), std::move(controller), {}, false, escapeCloses, std::move(check)};
}
Opening inlineView(QString state, QVariantMap properties = {}) {
    // The false for escapeCloses has no effect: audit() skips the Tab and Escape steps for inline
    // views.
    return Opening{std::move(state), {}, std::move(properties), true, false, {}};
}

// Returns null both when the window has no item of that object name and when the item has no
// accessible interface, so callers need a single test for "not on the tree".
QAccessibleInterface* nodeOf(AuditWindow& w, const char* objectName) {
    QQuickItem* item = w.f.harness.find(QString::fromLatin1(objectName));
    return item ? QAccessible::queryAccessibleInterface(item) : nullptr;
}

// The radio buttons of the default tool: the current tool is checked when the dialog opens, and
// the arrow keys move through the group, choosing as they go.
QStringList defaultToolChoice(AuditWindow& w, QQuickItem*) {
    // Depends on the sample data of DefaultToolDialog.qml in openings(): Cursor is listed first,
    // VS Code second, and "code" is the current tool. With another order the up arrow would have
    // nowhere to go.
    QStringList faults;
    QAccessibleInterface* cursor = nodeOf(w, "default_tool_option_cursor");
    QAccessibleInterface* code = nodeOf(w, "default_tool_option_code");
    // Everything below dereferences both nodes, so the check ends here when one is missing.
    if (!cursor || !code)
        return {QStringLiteral("the options are not on the tree")};
    // Looked at before any key is pressed, because this is the state the dialog opened with.
    if (code->role() != QAccessible::RadioButton || !code->state().checked || cursor->state().checked)
        faults << QStringLiteral("the current tool is not the checked radio button");
    QQuickItem* codeItem = w.f.harness.find(QStringLiteral("default_tool_option_code"));
    // Key events go to the item with active focus, so the radio button has to hold it before the
    // arrow is sent.
    codeItem->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(&w.f.harness.view(), Qt::Key_Up);
    // A frame lets the dialog act on the key before focus and state are read. The interfaces
    // answer from the live items, so the same pointers give the new state.
    w.f.harness.runFrame();
    QQuickItem* cursorItem = w.f.harness.find(QStringLiteral("default_tool_option_cursor"));
    // Three things must hold after one press: focus has moved to Cursor, Cursor is checked, and VS
    // Code no longer is.
    if (w.f.harness.view().activeFocusItem() != cursorItem || !cursor->state().checked ||
        code->state().checked)
        faults << QStringLiteral("the up arrow does not move to the option above and choose it");
    // Tests the way back and leaves the dialog as it was opened, with VS Code chosen and focused,
    // for the Tab and Escape steps that audit() runs next.
    QTest::keyClick(&w.f.harness.view(), Qt::Key_Down);
    w.f.harness.runFrame();
    if (w.f.harness.view().activeFocusItem() != codeItem || !code->state().checked)
        faults << QStringLiteral("the down arrow does not move to the option below and choose it");
    return faults;
}

// The chip of the filter in use is the selected one.
QStringList projectFilterChoice(AuditWindow& w, QQuickItem*) {
    // Matches the opening of ProjectFilterDialog.qml, which passes "id-polarstern" as the chosen
    // project.
    QAccessibleInterface* chosen = nodeOf(w, "project_filter_polarstern");
    QAccessibleInterface* other = nodeOf(w, "project_filter_shop");
    QAccessibleInterface* all = nodeOf(w, "project_filter_all");
    if (!chosen || !other || !all)
        return {QStringLiteral("the chips are not on the tree")};
    // The other project's chip and the "all" chip are tested as well, since a dialog that marks
    // each chip as selected would pass a test of the chosen one alone.
    if (!chosen->state().selected || other->state().selected || all->state().selected)
        return {QStringLiteral("the chip of the filter in use is not the selected one")};
    return {};
}

// A dialog named after the one tool it is about.
Check namesTheTool(QString tool) {
    // The tool is captured by value because the check is stored in the table and runs long after
    // this call has returned. Both returns spell out QStringList so that the lambda has one return
    // type.
    return [tool](AuditWindow&, QQuickItem* root) {
        // The name is read from the dialog's root, which is what a screen reader announces on
        // opening; the tool's name in a text further down does not count.
        QAccessibleInterface* dialog = QAccessible::queryAccessibleInterface(root);
        if (!dialog || !dialog->text(QAccessible::Name).contains(tool))
            return QStringList{QStringLiteral("the dialog's name does not say which tool it is about")};
        return QStringList{};
    };
}

// The folder becomes part of a path string and nothing is created on disk by this function. Two
// repositories give the dialog a list with more than one row, so that names repeated from row to
// row show up in nameFaults().
WorkspaceProject sampleProject(const QString& folder) {
    WorkspaceProject project;
    project.id = QStringLiteral("id-polarstern");
    project.name = QStringLiteral("Polarstern");
    project.slug = QStringLiteral("polarstern");
    project.description = QStringLiteral("Expedition logbook and its API");
    project.workspaceRoot = folder + QStringLiteral("/polarstern");
    project.accessLevel = QStringLiteral("developer");
    project.gitlabGroupPath = QStringLiteral("acme/polarstern");
    WorkspaceRepository api;
    api.name = QStringLiteral("api");
    api.relativePath = QStringLiteral("api");
    WorkspaceRepository web;
    web.name = QStringLiteral("web");
    web.relativePath = QStringLiteral("web");
    project.repositories = {api, web};
    return project;
}

// "org-1" is also the id that the switcher's opening passes as the current organization, so one
// entry is the current one and the other is not.
QList<UserOrganization> sampleOrganizations() {
    return {UserOrganization{QStringLiteral("org-1"), QStringLiteral("Acme"), QStringLiteral("acme"),
                             QStringLiteral("admin"), 4, std::nullopt},
            UserOrganization{QStringLiteral("org-2"), QStringLiteral("Polar Lab"),
                             QStringLiteral("polar-lab"), QStringLiteral("developer"), 1, std::nullopt}};
}

// One step in each of three states, done, running and pending, so a single opening shows how each
// of them is read.
QList<InstallProgressStep> cloneSteps() {
    return {{QStringLiteral("plan"), QStringLiteral("Load repository list"), InstallProgressStepStatus::done},
            {QStringLiteral("api"), QStringLiteral("Clone api"), InstallProgressStepStatus::running},
            {QStringLiteral("web"), QStringLiteral("Clone web"), InstallProgressStepStatus::pending}};
}

// The sample state of every file the audit knows, by its path below app/.
QHash<QString, QList<Opening>> openings() {
    using Make = std::function<QObject*(AuditWindow&)>;
    // Building the table opens nothing and creates no controller; it only stores the functions
    // that will.
    QHash<QString, QList<Opening>> table;
    // insert() replaces an earlier entry of the same key, so all states of a file must be given in
    // one call. The key must be spelled exactly as dialogFiles() returns the path, or the file is
    // reported as one that cannot be opened.
    const auto add = [&table](const char* file, QList<Opening> states) {
        table.insert(QString::fromLatin1(file), std::move(states));
    };

    add("screens/dev_setup/BrewInstallConfirmDialog.qml",
        {dialog(
            "consent", Make([](AuditWindow&) {
                return new BrewInstallConfirmDialogController(QStringLiteral(
                    "/bin/bash -c \"$(curl -fsSL https://example.org/Homebrew/install/HEAD/install.sh)\""));
            }))});
    // The `true` repeats the default for Escape because the check that follows it is a positional
    // argument.
    add("screens/dev_setup/PlatformUnavailableToolDialog.qml",
        {dialog("Xcode", Make([](AuditWindow&) {
                    return new PlatformUnavailableToolDialogController(
                        QStringLiteral("Xcode"), QStringLiteral("Xcode is only available on macOS."));
                }),
                true, namesTheTool(QStringLiteral("Xcode")))});
    // The ids and the chosen id belong together with projectFilterChoice(), which expects
    // Polarstern to be the selected chip.
    add("screens/dev_setup/ProjectFilterDialog.qml",
        {dialog("two projects, one chosen", Make([](AuditWindow&) {
                    return new ProjectFilterDialogController(
                        {{QStringLiteral("id-polarstern"), QStringLiteral("Polarstern"),
                          QStringLiteral("polarstern")},
                         {QStringLiteral("id-shop"), QStringLiteral("Shop"), QStringLiteral("shop")}},
                        QStringLiteral("id-polarstern"));
                }),
                true, projectFilterChoice)});
    add("screens/dev_setup/ToolSettingsDialog.qml",
        {dialog("installed extension", Make([](AuditWindow&) {
                    // A part that a dialog leaves out for want of data is not audited. The sample
                    // therefore fills the description, info, version, path, reveal, configure and
                    // uninstall fields, and gives one installed and one missing editor.
                    auto* c = new ToolSettingsDialogController(
                        {QStringLiteral("Wendmark Extension"), {}, QStringLiteral("build"), true});
                    c->description = QStringLiteral("The platform's extension for your editors.");
                    c->info = QStringLiteral("Restart the editor after an update.");
                    c->versionLabel = QStringLiteral("1.4.2");
                    c->path = QStringLiteral("/home/ada/.vscode/extensions/wendmark");
                    c->revealLabel = QStringLiteral("Show in Files");
                    c->setEditors({{QStringLiteral("code"),
                                    QStringLiteral("VS Code"),
                                    QStringLiteral("Installed"),
                                    {},
                                    QStringLiteral("build"),
                                    StatusTint::Tint::Success},
                                   {QStringLiteral("cursor"),
                                    QStringLiteral("Cursor"),
                                    QStringLiteral("Not installed"),
                                    {},
                                    QStringLiteral("build"),
                                    StatusTint::Tint::Secondary}});
                    c->configure = ToolSettingsDialogController::Configure::Versions;
                    c->configureSubtitle = QStringLiteral("Show installed versions");
                    c->canUninstall = true;
                    c->uninstallDescription = QStringLiteral("Removes the extension from every editor.");
                    return c;
                }))});
    add("screens/dev_setup/ToolUninstallConfirmDialog.qml",
        {dialog("question", Make([](AuditWindow&) {
                    return new ToolUninstallConfirmDialogController(
                        QStringLiteral("Uninstall Node.js?"),
                        QStringLiteral(
                            "Do you really want to uninstall Node.js? This cannot be undone from here."));
                }))});
    // An empty list of versions is a state of its own, so the file is opened twice: once with two
    // versions and once with none.
    add("screens/dev_setup/ToolVersionsDialog.qml",
        {dialog("two versions", Make([](AuditWindow&) {
                    return new ToolVersionsDialogController(
                        {QStringLiteral("Node.js"), {}, QStringLiteral("build"), true},
                        QStringLiteral("Installed versions of Node.js"),
                        QStringLiteral("Install it with asdf."),
                        {QStringLiteral("20.11.1"), QStringLiteral("22.2.0")});
                })),
         dialog("none", Make([](AuditWindow&) {
                    return new ToolVersionsDialogController(
                        {QStringLiteral("Ruby"), {}, QStringLiteral("build"), true},
                        QStringLiteral("Installed versions of Ruby"), QStringLiteral("Install it with asdf."),
                        {});
                }))});
    add("screens/git/GitSetupDialog.qml",
        {dialog("configured, token valid", Make([](AuditWindow& w) {
                    // The fake's answers are set before the controller starts its loads, which
                    // would otherwise read what the fake held before.
                    w.services.storedIdentity =
                        GitIdentity{QStringLiteral("Ada Lovelace"), QStringLiteral("ada@example.org")};
                    w.services.storedToken = QStringLiteral("glpat-stored");
                    // The expiry is counted from now, so the sample token is still 30 days from
                    // its end whenever the test runs.
                    w.services.gitStatus = GitConnectionStatus{
                        QStringLiteral("https://gitlab.example.org"), true, true,
                        QStringLiteral("Token ist gültig."), QDateTime::currentDateTimeUtc().addDays(30)};
                    auto* c = new GitSetupDialogController(w.services, w.shell());
                    // Both loads run on while the controller is returned. Their results reach the
                    // dialog as audit() runs the event loop, first while it waits for the card and
                    // then in settle().
                    runInBackground(QStringLiteral("[audit] Identity"), c->loadIdentity());
                    runInBackground(QStringLiteral("[audit] Token"), c->loadTokenStatus());
                    return c;
                }))});
    add("screens/git/GitlabTokenDialog.qml",
        {dialog("token valid", Make([](AuditWindow& w) {
                    // This dialog reads its status from cliStatus, not from the gitStatus set for
                    // the Git setup dialog.
                    w.services.cliStatus =
                        GitlabCliConnectionStatus{true, true, true, QStringLiteral("Token ist gültig."),
                                                  QDateTime::currentDateTimeUtc().addDays(30)};
                    auto* c = new GitlabTokenDialogController(w.services);
                    runInBackground(QStringLiteral("[audit] Token"), c->loadStatus());
                    return c;
                }))});
    add("screens/main_window/DeepLinkConfirmDialog.qml",
        {dialog("install tools", Make([](AuditWindow&) {
                    return new DeepLinkConfirmDialogController(
                        QStringLiteral("Install tools for Polarstern?"),
                        QStringLiteral("A link wants to install these tools for Polarstern: Node.js, pnpm. "
                                       "Only continue if you opened the link yourself."),
                        QStringLiteral("Install"));
                }))});
    add("screens/main_window/OrganizationSwitcherDialog.qml",
        {dialog("two organizations", Make([](AuditWindow& w) {
                    return new OrganizationSwitcherController(w.f.session->backend(), sampleOrganizations(),
                                                              QStringLiteral("org-1"));
                }))});
    // The panel has two states: with an error text alone, and with an error text while it is
    // reloading.
    add("screens/main_window/WorkspaceLoadFailedPanel.qml",
        {inlineView("failed",
                    {{QStringLiteral("errorText"), QStringLiteral("Backend nicht erreichbar (HTTP 503).")}}),
         inlineView("reloading", {{QStringLiteral("errorText"), QStringLiteral("Zeitüberschreitung.")},
                                  {QStringLiteral("reloading"), true}})});
    // There is no controller for this dialog, so null is passed on to the presenter. The local
    // network and remote organization dialogs are opened in the same way.
    add("screens/projects/ICloudWorkspaceBlockedDialog.qml",
        {dialog("blocked", Make([](AuditWindow&) { return nullptr; }))});
    add("screens/projects/MissingDevToolsDialog.qml",
        {dialog("clone", Make([](AuditWindow&) {
                    // The fields and rows are set before the controller is handed to the
                    // presenter, so the dialog is complete when it first appears.
                    auto* c = new MissingDevToolsDialogController;
                    c->body = QStringLiteral("The following tools are recommended for \"Polarstern\":");
                    c->proceedLabel = QStringLiteral("Clone anyway");
                    c->installLabel = QStringLiteral("Install tools");
                    c->setRows(
                        {{QStringLiteral("Node.js"), QStringLiteral("Install it in dev setup.")},
                         {QStringLiteral("Cursor"),
                          QStringLiteral("Cursor is recommended to open the project in your editor.")}});
                    return c;
                }))});
    // The actions come from the projects section that AuditWindow builds; the pages are plain
    // example addresses passed as text.
    add("screens/projects/ProjectDetailsDialog.qml",
        {dialog("cloned project", Make([](AuditWindow& w) {
                    return new ProjectDetailsDialogController(
                        w.projects->actions(), sampleProject(w.workspace.path()), {},
                        ProjectDetailsDialogController::Pages{
                            QStringLiteral("https://app.example.org/projects/1"),
                            QStringLiteral("https://gitlab.example.org/acme"),
                            QStringLiteral("https://gitlab.example.org")});
                }))});
    add("screens/projects/ProjectMembershipRequiredDialog.qml",
        {dialog("not a member", Make([](AuditWindow&) {
                    return new ProjectMembershipRequiredDialogController(
                        QStringLiteral("You can see \"Polarstern\" as an organization administrator, but you "
                                       "are not a member of "
                                       "this project."));
                }))});
    add("screens/queue/DockerDesktopConfirmDialog.qml",
        {dialog("waiting", Make([](AuditWindow& w) {
                    return new DockerDesktopConfirmDialogController(w.shell(), w.projectServices->docker);
                }))});
    add("screens/queue/DockerDesktopWaitingBanner.qml", {inlineView("waiting")});
    add("screens/queue/InstallCancelConfirmDialog.qml",
        {dialog("question", Make([](AuditWindow&) {
                    return new InstallCancelConfirmDialogController(
                        QStringLiteral("Cancel installation of Docker Desktop?"));
                }))});
    add("screens/queue/InstallProgressDialog.qml",
        {dialog("clone running", Make([](AuditWindow& w) {
                    // The job receives a running state and is not closed until the window is
                    // destroyed. The dialog therefore shows an operation in progress for the whole
                    // audit, and the opening passes false for escapeCloses.
                    ScriptedProgress& job = w.job();
                    auto* c = new InstallProgressDialogController(w.shell(), w.projectServices->docker,
                                                                  QStringLiteral("Clone Polarstern"),
                                                                  job.session());
                    // Added after the controller has been given the session, the way progress
                    // arrives in an operation already being watched.
                    job.controller.add(
                        {QStringLiteral("Klone api…"), State::running, cloneSteps(), std::nullopt});
                    return c;
                }),
                false),
         dialog("before the first step", Make([](AuditWindow& w) {
                    // Nothing is added to this job, so the dialog is read in the moment before it
                    // has any message or step. It must still say what is in progress, and Escape
                    // must still not close it.
                    ScriptedProgress& job = w.job();
                    return new InstallProgressDialogController(
                        w.shell(), w.projectServices->docker, QStringLiteral("Configure Git"), job.session());
                }),
                false)});
    add("screens/queue/InstallQueueDialog.qml",
        {dialog("empty", Make([](AuditWindow& w) {
                    // A queue of its own: the window's queue holds the jobs of the other dialogs.
                    return new InstallQueueDialogController(w.emptyQueue, {}, {});
                })),
         dialog("two running and waiting jobs", Make([](AuditWindow& w) {
                    ScriptedProgress& first = w.job();
                    ScriptedProgress& second = w.job();
                    // Both jobs go into the fake services' queue, and neither is ended before the
                    // window goes.
                    w.services.installQueue.enqueue(
                        QStringLiteral("Docker Desktop"), first.factory(),
                        tool(QStringLiteral("docker"), QStringLiteral("Docker Desktop")));
                    w.services.installQueue.enqueue(QStringLiteral("Node.js"), second.factory(),
                                                    tool(QStringLiteral("node"), QStringLiteral("Node.js")));
                    // Only the first job reports progress; the second stays as it was enqueued, so
                    // the list is read with both kinds of row.
                    first.controller.add(
                        {QStringLiteral("Lade Docker Desktop herunter…"), State::running, {}, std::nullopt});
                    return new InstallQueueDialogController(w.services.installQueue, {}, {});
                }))});
    add("screens/queue/InstallTaskDetailDialog.qml",
        {dialog("failed", Make([](AuditWindow& w) {
                    // The job has to fail for real before the dialog is made: it is enqueued,
                    // reports that it runs, reports the failure, and is closed to end its
                    // progress.
                    ScriptedProgress& job = w.job();
                    ToolInstallQueueService& queue = w.detailQueue;
                    auto task = queue.enqueue(QStringLiteral("Homebrew"), job.factory(),
                                              tool(QStringLiteral("brew"), QStringLiteral("Homebrew")));
                    job.controller.add(
                        {QStringLiteral("Lade Homebrew herunter…"), State::running, {}, std::nullopt});
                    job.controller.add({QStringLiteral("Homebrew konnte nicht installiert werden."),
                                        State::failure,
                                        {},
                                        std::nullopt});
                    job.controller.close();
                    // The queue learns of the end through the event loop, so the opening waits for
                    // it. A timeout is a warning and not a fault; the dialog is opened all the
                    // same, with the task as it then is.
                    if (!waitFor([&] { return task->isFinished(); }))
                        qWarning("the failed job did not end");
                    // Attached once the task has ended. It is a path only, and nothing here writes
                    // the file.
                    task->attachDebugReport(QStringLiteral("/tmp/debug-brew.txt"));
                    return new InstallTaskDetailDialogController(task, queue, w.services, w.shell(), {});
                })),
         dialog("running", Make([](AuditWindow& w) {
                    // The states of a file are opened in list order, so this job enters a queue
                    // that the failed one has already been through. It is left running while the
                    // dialog is audited.
                    ScriptedProgress& job = w.job();
                    ToolInstallQueueService& queue = w.detailQueue;
                    auto task =
                        queue.enqueue(QStringLiteral("Docker Desktop"), job.factory(),
                                      tool(QStringLiteral("docker"), QStringLiteral("Docker Desktop")));
                    job.controller.add(
                        {QStringLiteral("Lade Docker Desktop herunter…"), State::running, {}, std::nullopt});
                    return new InstallTaskDetailDialogController(task, queue, w.services, w.shell(), {});
                }))});
    add("screens/remote/LocalNetworkActivationConfirmDialog.qml",
        {dialog("question", Make([](AuditWindow&) { return nullptr; }))});
    add("screens/remote/RemoteDevelopmentLoadingDialog.qml",
        {dialog("switching on", Make([](AuditWindow&) {
                    return new RemoteDevelopmentLoadingDialogController(
                        QStringLiteral("Enabling remote development"),
                        QStringLiteral("Starting workspace agent and connection."));
                }))});
    add("screens/remote/RemoteOrganizationRequiredDialog.qml",
        {dialog("no organization", Make([](AuditWindow&) { return nullptr; }))});
    add("screens/search/SearchDialog.qml",
        {dialog("every kind of result", Make([](AuditWindow&) {
                    QList<SearchTarget> targets;
                    // Fills the three fields that all the samples share; what makes a result a
                    // page, a document, a project or an organization is set on the entry
                    // afterwards.
                    const auto target = [](QString title, QString subtitle, int section) {
                        SearchTarget made;
                        made.title = std::move(title);
                        made.subtitle = std::move(subtitle);
                        made.section = section;
                        return made;
                    };
                    targets.append(target(QStringLiteral("Projects"),
                                          QStringLiteral("Switch to the projects section"), 0));
                    targets.append(
                        target(QStringLiteral("Documentation"), QStringLiteral("Opens the docs"), 3));
                    // last() is the entry appended just before. Each of these assignments has to
                    // stay directly below its append, or it marks the wrong result.
                    targets.last().opensDocs = true;
                    targets.append(target(QStringLiteral("Polarstern"),
                                          QStringLiteral("/home/ada/Wendmark/acme/polarstern"), 0));
                    targets.last().projectId = QStringLiteral("id-polarstern");
                    targets.append(target(QStringLiteral("Acme"), QStringLiteral("Organization"), 3));
                    targets.last().organizationId = QStringLiteral("org-1");
                    return new SearchController(targets);
                }))});
    add("screens/settings/DefaultToolDialog.qml",
        {dialog("two tools", Make([](AuditWindow&) {
                    // The order and the current tool are what defaultToolChoice() counts on:
                    // Cursor above VS Code, and "code" chosen.
                    return new DefaultToolDialogController(
                        {{QStringLiteral("Cursor"), QStringLiteral("cursor"), {}},
                         {QStringLiteral("VS Code"), QStringLiteral("code"), {}}},
                        QStringLiteral("code"));
                }),
                true, defaultToolChoice)});
    add("screens/settings/RdpPortClosedDialog.qml",
        {dialog("port closed", Make([](AuditWindow&) {
                    // The same controller serves BrowserPageConfirmDialog.qml; here it is opened
                    // with the texts of the closed port.
                    return new BrowserPageConfirmDialogController(
                        QStringLiteral("No RDP server"),
                        QStringLiteral("No service is listening on RDP port 3389."));
                }))});
    // Returns an opening function for one of two results. The flag is captured by value, as the
    // function runs after this lambda is gone.
    const auto versionDialog = [](bool update) {
        return Make([update](AuditWindow& w) {
            // Without an update, the running and the latest version are both 1.8.0; with one, the
            // latest is 1.9.0.
            AppVersionCheckResult result{QStringLiteral("1.8.0"),
                                         QString::fromLatin1(update ? "1.9.0" : "1.8.0"), update,
                                         std::nullopt};
            // The asset is present only when there is an update. It can stay empty because the
            // session factory below ignores it and returns a new session with nothing downloaded.
            if (update)
                result.asset = RemoteAppUpdateAsset{};
            auto* c = new VersionCheckResultDialogController(
                std::move(result),
                [](const RemoteAppUpdateAsset&) { return std::make_shared<AppUpdateSession>(); },
                w.f.harness.urlOpener(), w.shell().messageBars());
            // Started before the dialog is presented, so the dialog opens in its installing state
            // and its progress is there to be audited. This opening keeps the default that Escape
            // closes it.
            if (update)
                c->startUpdateInstall();
            return c;
        });
    };
    add("screens/settings/VersionCheckResultDialog.qml",
        {dialog("up to date", versionDialog(false)), dialog("installing", versionDialog(true))});
    add("shell/BrowserPageConfirmDialog.qml",
        {dialog("help page", Make([](AuditWindow&) {
                    return new BrowserPageConfirmDialogController(
                        QStringLiteral("Open help in browser"),
                        QStringLiteral("The help page opens in your browser."));
                }))});
    return table;
}

// Whether the item and every parent is visible and not fully transparent, and nothing that clips
// it (a list, a scrolled body) cuts it off entirely.
bool onScreen(const QQuickItem* item) {
    // Worked out once in scene coordinates, so it can be compared with ancestors that have their
    // own offsets or scale.
    const QRectF own = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    // Visibility already takes the parents into account, but opacity and clipping do not, so the
    // whole chain of parents has to be walked.
    for (const QQuickItem* up = item; up; up = up->parentItem()) {
        if (!up->isVisible() || qFuzzyIsNull(up->opacity()))
            return false;
        // A partly visible item counts as on screen. In a list that is 280 high, a row from 260 to
        // 300 is kept and one from 300 to 340 is not. An item of zero width or height intersects
        // nothing, so inside a clipping parent it counts as cut off.
        if (up != item && up->clip() &&
            !up->mapRectToScene(QRectF(0, 0, up->width(), up->height())).intersects(own))
            return false;
    }
    return true;
}

// Trims the ends and turns line breaks and runs of spaces into one space, so a text that wraps
// over several lines equals a name written on one.
QString normalized(QString text) { return text.simplified(); }

bool isControl(QAccessibleInterface* iface) {
    static const QList<QAccessible::Role> controls{
        QAccessible::Button,  QAccessible::CheckBox, QAccessible::RadioButton,  QAccessible::MenuItem,
        QAccessible::Link,    QAccessible::ComboBox, QAccessible::EditableText, QAccessible::Slider,
        QAccessible::SpinBox, QAccessible::PageTab};
    if (controls.contains(iface->role()))
        return true;
    // Catches what has another role but can be pressed, such as a list row that acts as a button;
    // it needs a name as much as a button does.
    QAccessibleActionInterface* actions = iface->actionInterface();
    return actions && actions->actionNames().contains(QAccessibleActionInterface::pressAction());
}

// Tested by role and also by QML type, so a ZSpinner or ZProgressBar that reports another role is
// still held to the progress rules. An interface may have no object, hence the null test.
bool isProgress(QAccessibleInterface* iface) {
    const QObject* object = iface->object();
    return iface->role() == QAccessible::ProgressBar || iface->role() == QAccessible::Animation ||
           (object && (inheritsQmlType(object, "ZSpinner") || inheritsQmlType(object, "ZProgressBar")));
}

// For a button named Close with the object name dialog_close this gives "'Close' (role 43,
// dialog_close)". The object name is left out when there is none.
QString describe(QAccessibleInterface* iface) {
    const QObject* object = iface->object();
    return QStringLiteral("'%1' (role %2%3)")
        .arg(iface->text(QAccessible::Name))
        .arg(int(iface->role()))
        .arg(object && !object->objectName().isEmpty() ? QStringLiteral(", ") + object->objectName()
                                                       : QString());
}

// What a screen reader can read of the view `root`: its nodes on the window's tree.
QHash<QQuickItem*, QAccessibleInterface*> nodesInside(QQuickWindow& window, QQuickItem* root) {
    // The walk starts at the window, as a screen reader's does, and is narrowed to the view
    // afterwards. A node that cannot be reached from the window is thus missing from the result,
    // even if its item could be queried directly.
    QList<QAccessibleInterface*> all;
    collectAccessible(QAccessible::queryAccessibleInterface(&window), all);
    QHash<QQuickItem*, QAccessibleInterface*> inside;
    for (QAccessibleInterface* iface : all) {
        // Nodes whose object is not a Quick item have no place in the scene and are dropped. The
        // interfaces belong to Qt's accessibility cache, so the result may only be used while the
        // view is alive.
        auto* item = qobject_cast<QQuickItem*>(iface->object());
        if (item && (item == root || root->isAncestorOf(item)))
            inside.insert(item, iface);
    }
    return inside;
}

void collectTexts(QQuickItem* item, QList<QQuickItem*>& texts) {
    // Matched by class name because these classes are not part of Qt's public API; inherits() also
    // accepts types derived from them. The content of a single-line input, a QQuickTextInput, is
    // not collected.
    if (item->inherits("QQuickText") || item->inherits("QQuickTextEdit"))
        texts.append(item);
    for (QQuickItem* child : item->childItems())
        collectTexts(child, texts);
}

// `text` must already be normalized; only the node's side is treated here. Being part of the name
// or description is enough, so "api" is said by a node named "Clone api".
bool says(QAccessibleInterface* node, const QString& text) {
    return normalized(node->text(QAccessible::Name)).contains(text) ||
           normalized(node->text(QAccessible::Description)).contains(text);
}

// Whether the view declared the item, or one around it, decoration (an icon, a project's
// initials standing in for its picture).
bool decoration(const QQuickItem* item, const QQuickItem* root) {
    // Goes from the item up to and including the root, then stops: what lies around the view has
    // no say. Items without an Accessible attachment give null and are passed over.
    for (const QQuickItem* up = item; up; up = up == root ? nullptr : up->parentItem()) {
        const QObject* attached = accessibleAttachedOf(up);
        if (attached && attached->property("ignored").toBool())
            return true;
    }
    return false;
}

// Texts on screen that no node says: neither one of their own, nor one around them (the control
// or dialog they belong to), nor the control drawn over them (a row that is one button).
QStringList textFaults(QQuickItem* root, const QHash<QQuickItem*, QAccessibleInterface*>& nodes) {
    QStringList faults;
    QList<QQuickItem*> texts;
    collectTexts(root, texts);
    for (QQuickItem* text : std::as_const(texts)) {
        // Both collected classes have a `text` property, so it is read by name without casting to
        // either.
        const QString shown = normalized(text->property("text").toString());
        // Decoration is tested last because it walks the parents once more; empty and hidden texts
        // are out before that.
        if (shown.isEmpty() || !onScreen(text) || decoration(text, root))
            continue;
        bool heard = false;
        // First way to be heard: the text's own node or that of something around it, up to the
        // root. Items without a node yield null here and the walk goes on.
        for (QQuickItem* up = text; up && !heard; up = up == root ? nullptr : up->parentItem()) {
            QAccessibleInterface* node = nodes.value(up);
            heard = node && says(node, shown);
        }
        // Second way: in a row whose text and button are siblings, the button is not a parent of
        // the text, so the two are matched by position. The centre is used so that a button
        // touching the text's edge does not count.
        const QPointF centre = text->mapToScene(QPointF(text->width() / 2, text->height() / 2));
        for (auto it = nodes.cbegin(); it != nodes.cend() && !heard; ++it) {
            QQuickItem* over = it.key();
            // Lying over the text is not enough. The node must be a control and its name or
            // description must contain the text, so a button named "Open" over the text
            // "Polarstern" leaves the fault standing.
            heard = isControl(it.value()) &&
                    over->mapRectToScene(QRectF(0, 0, over->width(), over->height())).contains(centre) &&
                    says(it.value(), shown);
        }
        if (!heard)
            faults << QStringLiteral("text not on the tree: \"%1\"").arg(shown);
    }
    return faults;
}

// Controls without a name, and names that two controls share.
QStringList nameFaults(const QHash<QQuickItem*, QAccessibleInterface*>& nodes) {
    // Two steps: count how often each name is used, then report the names used more than once. A
    // nameless control is reported at once and not counted, so several of them do not also appear
    // as sharing an empty name.
    QStringList faults;
    QHash<QString, int> uses;
    for (auto it = nodes.cbegin(); it != nodes.cend(); ++it) {
        QAccessibleInterface* iface = it.value();
        // Hidden controls are skipped, so two buttons that take turns in one place may have the
        // same name.
        if (!isControl(iface) || iface->state().invisible || !onScreen(it.key()))
            continue;
        const QString name = normalized(iface->text(QAccessible::Name));
        if (name.isEmpty())
            faults << QStringLiteral("control without a name: %1").arg(describe(iface));
        else
            ++uses[name];
    }
    // One fault for each shared name, whatever the number: three buttons named Remove give "3
    // controls named 'Remove'".
    for (auto it = uses.cbegin(); it != uses.cend(); ++it) {
        if (it.value() > 1)
            faults << QStringLiteral("%1 controls named '%2'").arg(it.value()).arg(it.key());
    }
    return faults;
}

// Progress bars and busy indicators: named, a value exactly when they show one, no actions.
QStringList progressFaults(const QHash<QQuickItem*, QAccessibleInterface*>& nodes) {
    // Faults are gathered one rule at a time, so a single bar can be reported several times.
    QStringList faults;
    for (auto it = nodes.cbegin(); it != nodes.cend(); ++it) {
        QAccessibleInterface* iface = it.value();
        if (!isProgress(iface) || !onScreen(it.key()))
            continue;
        if (normalized(iface->text(QAccessible::Name)).isEmpty())
            faults << QStringLiteral("progress without a name: %1").arg(describe(iface));
        // A `value` of 0 or more means that progress is shown: 0.4 is determinate, -1 is not, and
        // neither is a spinner that has no such property.
        const bool determinate =
            it.key()->property("value").isValid() && it.key()->property("value").toDouble() >= 0;
        // Both directions are checked: a value interface must return a valid value, and an item
        // that shows a value must have the interface.
        QAccessibleValueInterface* value = iface->valueInterface();
        if (value && !value->currentValue().isValid())
            faults << QStringLiteral("progress with a value interface but no value: %1").arg(describe(iface));
        if (determinate && !value)
            faults << QStringLiteral("progress without its value: %1").arg(describe(iface));
        // A screen reader expects a value from a progress bar, so an indicator without one has to
        // use another role.
        if (!determinate && iface->role() == QAccessible::ProgressBar)
            faults << QStringLiteral("busy indicator reported as a progress bar: %1").arg(describe(iface));
        if (value) {
            // Tries what an assistive tool could do, setting the value to its minimum, and expects
            // to read the same value as before.
            const QVariant before = value->currentValue();
            value->setCurrentValue(value->minimumValue());
            if (value->currentValue() != before)
                faults << QStringLiteral("progress whose value assistive technology can change: %1")
                              .arg(describe(iface));
        }
        // Having an action interface is fine as long as it offers no action; the names it does
        // offer are listed in the fault.
        if (QAccessibleActionInterface* actions = iface->actionInterface();
            actions && !actions->actionNames().isEmpty())
            faults << QStringLiteral("progress that offers %1: %2")
                          .arg(actions->actionNames().join(QStringLiteral(", ")), describe(iface));
    }
    return faults;
}

// Walks the whole tree and keeps the last visible card it meets, so a later sibling wins over an
// earlier one and an inner card over the one around it. Returns null when no card is visible.
QQuickItem* topDialogCard(QQuickItem* item) {
    QQuickItem* found = nullptr;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* at) {
        if (inheritsQmlType(at, "ZDialogCard") && at->isVisible())
            found = at;
        for (QQuickItem* child : at->childItems())
            walk(child);
    };
    walk(item);
    return found;
}

// Accepts null, since a window may have no focus item, and answers false for it. The container
// counts as inside itself, so focus on the dialog's root is enough.
bool inside(const QQuickItem* item, const QQuickItem* container) {
    return item && (item == container || container->isAncestorOf(item));
}

} // namespace

// Runs the audit once for each theme. All files of a theme are opened one after the other in the
// same window, so audit() has to leave it without open dialogs.
class DialogAuditTest : public QObject {
    Q_OBJECT

    // Lets the dialog layer, the visibility guard and the dialog's own loads settle.
    static void settle(AuditWindow& w) {
        // One round is not enough: a frame can start work that ends in the event queue, and its
        // result is drawn in the next frame.
        for (int i = 0; i < 3; ++i) {
            w.f.harness.runFrame();
            drainEvents();
        }
    }

    // Opens `file` in `state`, checks it, closes it; the faults found, each naming the rule.
    static QStringList audit(AuditWindow& w, const QString& file, const Opening& opening) {
        // Opens the view, reads it while nothing has been touched, runs the file's own check, and
        // only then presses Tab and Escape. The steps change focus and state, so their order is
        // part of the test.
        ScreenHarness& h = w.f.harness;
        QQuickWindow& window = h.view();
        QStringList faults;
        QQuickItem* root = nullptr;
        std::unique_ptr<QQuickItem> inlineItem;
        if (opening.inlineView) {
            // The component is made with the window's own engine, so the view sees the same
            // imports and context as the app's screens.
            // "screens/queue/DockerDesktopWaitingBanner.qml" is loaded from
            // "qrc:/Zevurar/Queue/DockerDesktopWaitingBanner.qml".
            QQmlComponent component(h.view().engine(), QUrl(QStringLiteral("qrc:/Zevurar/") + viewOf(file)));
            QObject* made = component.createWithInitialProperties(opening.inlineProperties);
            inlineItem.reset(qobject_cast<QQuickItem*>(made));
            // The cast gives null when creation failed and also when the root is not an item; the
            // delete covers the second case and does nothing in the first.
            if (!inlineItem) {
                delete made;
                return {QStringLiteral("could not be made: ") + component.errorString()};
            }
            // The visual parent puts the view in the window but does not own it. inlineItem does,
            // and takes it out of the window when this function returns.
            inlineItem->setParentItem(window.contentItem());
            // Nothing lays the view out here, so it needs a width for its texts to wrap in, and a
            // high z to lie above the page behind it.
            inlineItem->setWidth(560);
            inlineItem->setZ(1000);
            root = inlineItem.get();
        } else {
            // present() does not wait, so the count from before is what shows that a new dialog
            // has arrived.
            const int before = w.shell().dialogs().openCount();
            w.present(viewOf(file), opening.controller(w));
            // Both conditions are needed: the layer may count a dialog as open before its card is
            // visible, and the card is the root of all the checks below.
            if (!h.waitFor(
                    [&] {
                        return w.shell().dialogs().openCount() > before &&
                               topDialogCard(window.contentItem());
                    },
                    10s))
                return {QStringLiteral("could not be opened")};
            root = topDialogCard(window.contentItem());
        }
        // Called before settle(), so that whatever it sets off is done by the time focus and tree
        // are read.
        announceAssistiveTechnology();
        settle(w);

        // Checked first, because a file's own check may move the focus, as defaultToolChoice()
        // does.
        if (!opening.inlineView && !inside(window.activeFocusItem(), root))
            faults << QStringLiteral("the focus is not inside the dialog when it opens");
        // One reading of the tree serves the three general checks, so they judge the same moment.
        const QHash<QQuickItem*, QAccessibleInterface*> nodes = nodesInside(window, root);
        // A dialog's card must itself be a node, as its name is what is announced. An inline
        // view's root may be a plain container.
        if (!nodes.contains(root) && !opening.inlineView)
            faults << QStringLiteral("the dialog is not on the tree");
        faults << textFaults(root, nodes) << nameFaults(nodes) << progressFaults(nodes);
        // Runs after the general rules since it may press keys, and before Tab and Escape since it
        // needs the dialog open.
        if (opening.check)
            faults << opening.check(w, root);

        if (!opening.inlineView) {
            QTest::keyClick(&window, Qt::Key_Tab);
            settle(w);
            if (!inside(window.activeFocusItem(), root))
                faults << QStringLiteral("the first Tab stop is not inside the dialog");
            // Counted again after Tab, so that the wait below measures what Escape alone does.
            const int open = w.shell().dialogs().openCount();
            QTest::keyClick(&window, Qt::Key_Escape);
            // The two waits differ because they succeed differently: a dialog that should close
            // ends the wait early and gets 5 seconds to do so, while one that should stay open
            // uses up the whole time, so that is kept to 300 ms.
            const bool closed = h.waitFor([&] { return w.shell().dialogs().openCount() < open; },
                                          opening.escapeCloses ? 5s : 300ms);
            if (closed != opening.escapeCloses)
                faults << (opening.escapeCloses
                               ? QStringLiteral("Escape does not close it")
                               : QStringLiteral("Escape closes it while its operation runs"));
            // Removes a dialog that Escape rightly left open. If it stayed, it would still be on
            // screen when the next opening looks for its own card.
            w.shell().dialogs().dismissAll();
            if (!h.waitFor([&] { return w.shell().dialogs().openCount() == 0; }))
                faults << QStringLiteral("it did not go when every dialog was dismissed");
            // Lets the dismissed dialog's last frames and events pass before the next one is
            // opened in the same window.
            settle(w);
        }
        return faults;
    }

private Q_SLOTS:
    void everyDialogFileIsHeardAndNamed_data() {
        // Qt Test calls the function of the same name without "_data" once for each row; the
        // column name must match the QFETCH there.
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void everyDialogFileIsHeardAndNamed() {
        QFETCH(bool, dark);
        // A new window for each theme, with its own fakes, queues and jobs, so nothing is carried
        // over from light to dark.
        AuditWindow w(dark);
        QVERIFY(w.shown);
        const QHash<QString, QList<Opening>> table = openings();
        const QStringList files = dialogFiles();
        // A wrong source folder would give an empty list, and an audit of nothing would pass. The
        // lower bound turns that into a failure that prints what was found.
        QVERIFY2(files.size() > 20, qPrintable(files.join(", ")));
        QStringList faults;
        int audited = 0;
        for (const QString& file : files) {
            if (notDialogs.contains(file))
                continue;
            // Recorded as a fault and not stopped at, so one run names all files that lack sample
            // data along with the faults of the others.
            if (!table.contains(file)) {
                faults << file + QStringLiteral(": the audit cannot open it (no sample state)");
                continue;
            }
            for (const Opening& opening : table.value(file)) {
                for (const QString& fault : audit(w, file, opening))
                    faults << QStringLiteral("%1 (%2): %3").arg(file, opening.state, fault);
            }
            // Counts files, not states: a file opened in two states adds one, and so does a file
            // whose dialog could not be opened.
            ++audited;
        }
        qInfo("audited %d dialog files", audited);
        // The faults are printed one to a line, because QVERIFY2 takes a single message and leaves
        // the function when it fails. noquote() keeps the quotation marks inside a fault readable.
        for (const QString& fault : std::as_const(faults))
            qInfo().noquote() << fault;
        QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("%1 faults, listed above").arg(faults.size())));
    }
};

// Supplies main() with the application object that windows and events need. The class uses
// Q_OBJECT inside a .cpp file, so its moc output has to be included below it.
QTEST_MAIN(DialogAuditTest)
#include "test_dialog_audit.moc"
