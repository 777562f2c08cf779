/*
 * Joins the session, the snapshot holder and the install queue to the main window's views. A
 * session change updates the recorded sign-in state; that state and the holder's tool-check flag
 * give the gate, while the section and the holder's load state give the pane. The holder calls
 * back into this class for its data, so an organization switch or reload changes the session first
 * and then restarts the holder instead of writing a snapshot itself. User actions that wait run as
 * guarded coroutines, which test a QPointer to the window before they touch its members again.
 */
#include "main_scaffold_controller.h"

#include "core/fk_logger.h"
#include "generated/localizations/localization_scope.h"
#include "models/backend_request_exception.h"
#include "screens/common/organization_switcher_controller.h"
#include "screens/dev_setup/dev_setup_services.h"
#include "screens/main_window/main_scaffold_projects_host.h"
#include "screens/main_window/main_scaffold_remote_host.h"
#include "screens/main_window/main_window_flows.h"
#include "screens/main_window/scaffold_dev_setup_host.h"
#include "screens/queue/install_completion.h"
#include "screens/search/search_controller.h"
#include "services/computer/developer_computer_service.h"
#include "services/session/auth_session_service.h"
#include "services/workspace/developer_workspace_service.h"
#include "shell/browser_page_confirm_dialog_controller.h"
#include "shell/guarded_task.h"
#include "shell/media_source.h"
#include "shell/screen_service_hooks.h"
#include "shell/ui_shell.h"
#include "system/url_opener.h"
#include "utils/display_names.h"
#include "utils/web_addresses.h"

#include <QLocale>

namespace {

const AppLocalizations& texts() { return LocalizationScope::instance()->catalogue(); }

} // namespace

MainScaffoldController::DesktopSection MainScaffoldController::persistedSection(const UiShell& shell) {
    // Memory only: every process start opens the projects section.
    return DesktopSection(shell.lastMainWindowSection().value_or(int(DesktopSection::projects)));
}

QString MainScaffoldController::sectionTitleFor(DesktopSection section) {
    switch (section) {
    case DesktopSection::projects:
        return texts().local_tab_projects();
    case DesktopSection::remoteDevelopment:
        return texts().local_tab_remote_development();
    case DesktopSection::devSetup:
        return texts().local_tab_dev_setup();
    case DesktopSection::settings:
        return texts().local_tab_settings();
    }
    // The switch has no default, so a compiler can warn when a section is added without a title. A
    // value outside the enum ends here with an empty title.
    return {};
}

MainScaffoldController::MainScaffoldController(std::unique_ptr<MainScaffoldServices> services, UiShell& shell,
                                               QObject* parent)
    : MainWindowScaffold(parent), m_services(std::move(services)), m_shell(shell),
      m_session(&m_services->session()), m_workspaceService(&m_services->workspace()),
      m_hooks(&m_services->hooks()), m_section(persistedSection(shell)) {
    // Recorded before the signal is connected, so that onSessionChanged compares its first call
    // with the state the window opened in.
    m_lastSessionRestored = m_session->sessionRestored();
    m_lastSignedIn = m_session->isSessionComplete();
    // gate() reads the two fields just set. The tool-check flag is still false here, so this gives
    // Launch or Layout, and a later move to ToolCheck counts as a new check.
    m_lastGate = gate();
    connect(m_session, &AuthSessionService::changed, this, &MainScaffoldController::onSessionChanged);
    connect(m_hooks, &ScreenServiceHooks::installQueueChanged, this,
            &MainScaffoldController::installQueueChanged);

    QPointer<MainScaffoldController> self(this);
    WorkspaceSnapshotNotifier::Callbacks callbacks;
    callbacks.onToolCheckRequiredChanged = [self] {
        if (!self)
            return;
        self->m_toolCheckRequired = self->m_workspace->toolCheckRequired();
        self->emitGateChanged();
    };
    // Captures the hooks alone, as passing the snapshot on needs nothing of the window.
    QPointer<ScreenServiceHooks> hooks = m_hooks;
    callbacks.syncWorkspaceAgent = [hooks](const DeveloperWorkspaceSnapshot& snapshot) {
        if (hooks)
            hooks->updateWorkspaceAgentSnapshot(snapshot);
    };
    // The source is a private base, so the conversion has to happen inside this class; make_unique
    // could not do it from `*this`.
    WorkspaceSnapshotSource& source = *this;
    m_workspace = std::make_unique<WorkspaceSnapshotNotifier>(source, std::move(callbacks));
    connect(m_workspace.get(), &WorkspaceSnapshotNotifier::changed, this,
            &MainScaffoldController::workspaceChanged);
    // The pane state is worked out from both the holder and the section, so a change of either one
    // has to announce it.
    connect(m_workspace.get(), &WorkspaceSnapshotNotifier::changed, this,
            &MainScaffoldController::paneStateChanged);
    connect(this, &MainScaffoldController::sectionChanged, this, &MainScaffoldController::paneStateChanged);
    // Started only once m_workspace is assigned and the signals are connected: the tool-check
    // callback reads m_workspace, and a change raised during the start would otherwise go unheard.
    m_workspace->ensureStarted();
    m_flows = MainWindowFlows::forScaffold(*this, m_shell, m_services->deepLinks());

    // After the first frame, as the window appears: a pending link, then the computer is
    // announced.
    m_shell.scheduler().schedule(this, [this] {
        m_flows->handlePendingLink();
        startGuarded(this, m_shell, QStringLiteral("[MainScaffold] Announcing the computer"),
                     [this] { return announceSignedIn(); });
    });
    // A session already restored as signed out may send no further change, so the handler is run
    // once by hand to leave for sign-in. Both recorded values still match, so it stops after that
    // step.
    if (m_lastSessionRestored && !m_lastSignedIn)
        onSessionChanged();
}

MainScaffoldController::~MainScaffoldController() {
    // As children these would otherwise be deleted by the QObject base, after the members they
    // were built on. Deleting them here keeps the services, flows and holder alive meanwhile; a
    // controller never made is null, which delete accepts.
    delete m_toolCheck.data();
    delete m_remoteDevelopmentSection.data();
    delete m_devSetupSection.data();
    delete m_projectsSection.data();
    // The flows were built on this window, so they go while its holder still exists.
    m_flows.reset();
    m_workspace->dispose();
    if (DeveloperComputerService* computer = m_services->computer())
        computer->stopPeriodicHeartbeat();
}

// The holder asks while this window owns it, so the window is there when each call starts;
// after its wait a call touches nothing of the window. The session is read now, not earlier.
QCoro::Task<bool> MainScaffoldController::hasPersistedToolStatuses() {
    const bool stored = co_await m_services->workspace().hasPersistedToolStatuses();
    co_return stored;
}

QCoro::Task<DeveloperWorkspaceSnapshot>
MainScaffoldController::loadSnapshot(std::optional<DeveloperWorkspaceSnapshot> reuseToolsFrom) {
    DeveloperWorkspaceService::SnapshotOptions options;
    options.reuseToolsFrom = std::move(reuseToolsFrom);
    options.expectedGitIdentity = gitIdentity();
    // The preview callback guards the holder itself, the only object it touches, so a preview that
    // comes after the holder is gone is dropped.
    QPointer<WorkspaceSnapshotNotifier> holder(m_workspace.get());
    options.onPreview = [holder](const DeveloperWorkspaceSnapshot& preview) {
        if (holder)
            holder->publishPartial(preview);
    };
    // Organizations or projects that could not be loaded are a failed load with its reason,
    // not an empty workspace.
    if (const std::optional<QString> failure = m_session->workspaceLoadError())
        throw BackendRequestException(*failure);
    DeveloperWorkspaceService& service = *m_workspaceService;
    const std::optional<UserOrganization> organization = m_session->selectedOrganization();
    QList<UserProject> projects = m_session->projects();
    DeveloperWorkspaceSnapshot snapshot =
        co_await service.loadSnapshot(organization, std::move(projects), std::move(options));
    co_return snapshot;
}

QCoro::Task<DeveloperWorkspaceSnapshot>
MainScaffoldController::refreshTools(DeveloperWorkspaceSnapshot snapshot) {
    const GitIdentity identity = gitIdentity();
    DeveloperWorkspaceSnapshot refreshed =
        co_await m_services->workspace().refreshToolStatuses(std::move(snapshot), identity);
    co_return refreshed;
}

// Uses the recorded session values, not the live ones, so the gate moves only once
// onSessionChanged has stored them. A required tool check counts only for a signed-in user: signed
// out with the flag set is still Launch.
MainScaffoldController::Gate MainScaffoldController::gate() const {
    if (m_session && m_lastSessionRestored && m_lastSignedIn)
        return m_toolCheckRequired ? Gate::ToolCheck : Gate::Layout;
    return Gate::Launch;
}

void MainScaffoldController::onSessionChanged() {
    if (!m_session)
        return;
    // Sent for every change, as the organization's name, its logo and the busy mark depend on it
    // even when the sign-in state stays the same.
    Q_EMIT sessionChanged();
    const bool restored = m_session->sessionRestored();
    const bool signedIn = m_session->isSessionComplete();
    // m_leaving is shared with logout(), so whichever comes first replaces the route and the other
    // does not do it again.
    if (restored && !signedIn && !m_leaving) {
        // A signed-out user goes back to sign-in, after the frame.
        m_leaving = true;
        m_shell.router().replace(Router::signInRoute, this);
    }
    // A change of organization alone leaves both values equal and ends here. Without this test
    // each such change would announce the computer again.
    if (restored == m_lastSessionRestored && signedIn == m_lastSignedIn)
        return;
    // Stored before the gate is announced, because gate() reads these two fields.
    m_lastSessionRestored = restored;
    m_lastSignedIn = signedIn;
    emitGateChanged();
    if (signedIn) {
        m_flows->handlePendingLink();
        startGuarded(this, m_shell, QStringLiteral("[MainScaffold] Announcing the computer"),
                     [this] { return announceSignedIn(); });
    }
}

QCoro::Task<> MainScaffoldController::announceSignedIn() {
    QPointer<MainScaffoldController> self(this);
    if (!m_session || !m_session->isSessionComplete())
        co_return;
    // A missing organization and one whose id is only spaces both become empty, and nothing is
    // announced for them.
    const QString organizationId = m_session->selectedOrganizationId().value_or(QString()).trimmed();
    DeveloperComputerService* registered = m_services->computer();
    if (organizationId.isEmpty() || !registered)
        co_return;
    try {
        // Held as a local, since the coroutine may resume after the window and m_services are
        // gone. The destructor's own stop would then have come before the announcement finished.
        DeveloperComputerService& computer = *registered;
        co_await computer.announceSignedIn(organizationId);
        // The window went away while the announcement ran: its heartbeat must not outlive it.
        if (!self)
            computer.stopPeriodicHeartbeat();
    } catch (...) {
        // Only logged: the window stays usable when the announcement fails.
        FkLogger::warning(QStringLiteral("[MainScaffold] The computer could not be announced"));
    }
}

int MainScaffoldController::projectCount() const {
    return m_workspace->snapshot() ? int(m_workspace->snapshot()->projects.size()) : 0;
}

bool MainScaffoldController::hasOrganization() const {
    return m_session && m_session->selectedOrganization();
}

QString MainScaffoldController::organizationName() const {
    const auto organization = m_session ? m_session->selectedOrganization() : std::nullopt;
    return organization ? displayName(organization->name) : QString();
}

QString MainScaffoldController::organizationLogoSource() const {
    const auto organization = m_session ? m_session->selectedOrganization() : std::nullopt;
    return organization ? safeMediaSource(backend(), organization->logoUrl).toString() : QString();
}

bool MainScaffoldController::sessionBusy() const { return m_session && m_session->isBusy(); }
int MainScaffoldController::activeInstallCount() const { return m_hooks ? m_hooks->activeInstallCount() : 0; }
bool MainScaffoldController::hasFailedInstallTasks() const {
    return m_hooks && m_hooks->hasFailedInstallTasks();
}

// Without a user both parts are empty. Trimming makes a name of only spaces empty too, which
// completeToolCheckWithGit relies on when it decides whether git can be configured.
GitIdentity MainScaffoldController::gitIdentity() const {
    const auto user = m_session ? m_session->user() : std::nullopt;
    return GitIdentity{user ? user->name.trimmed() : QString(), user ? user->email.trimmed() : QString()};
}

void MainScaffoldController::setSection(DesktopSection section) {
    // Remembered before the early return, so the stored section is also written when it is the one
    // already shown.
    m_shell.rememberMainWindowSection(int(section));
    if (m_section == section)
        return;
    // Set before the signal, as the properties read it while the views react.
    m_section = section;
    Q_EMIT sectionChanged();
    // A section left goes with its view, which the frame drops as it hears of the change.
    if (section != DesktopSection::devSetup && m_devSetupSection)
        m_devSetupSection->deleteLater();
    if (section != DesktopSection::remoteDevelopment && m_remoteDevelopmentSection)
        m_remoteDevelopmentSection->deleteLater();
    // deleteLater leaves the object alive until the event loop runs, so the pointer is cleared at
    // once. Going from dev setup to settings and straight back would otherwise hand the view a
    // controller that is about to be deleted.
    m_devSetupSection = section == DesktopSection::devSetup ? m_devSetupSection : nullptr;
    m_remoteDevelopmentSection =
        section == DesktopSection::remoteDevelopment ? m_remoteDevelopmentSection : nullptr;
}

// The order of the tests is the rule. Settings win over everything, and a snapshot wins over an
// error, so a failed reload keeps the section on screen. Without a snapshot, an error gives
// LoadFailed, but the same error while loading gives Busy.
MainScaffoldController::PaneState MainScaffoldController::paneStateFor(bool settings, bool hasSnapshot,
                                                                       bool loading, bool refreshing,
                                                                       bool hasError) {
    if (settings)
        return PaneState::SettingsShown;
    if (hasSnapshot)
        return PaneState::SectionShown;
    // A failed load that is being tried again shows the busy mark, not the old failure.
    return hasError && !loading && !refreshing ? PaneState::LoadFailed : PaneState::Busy;
}

MainScaffoldController::PaneState MainScaffoldController::paneState() const {
    return paneStateFor(m_section == DesktopSection::settings, m_workspace->hasSnapshot(),
                        m_workspace->isLoading(), m_workspace->isRefreshing(), m_workspace->hasError());
}

// Takes the number QML sends; the assertions in the class keep both enums in step. A number that
// names no section matches no case and changes nothing.
void MainScaffoldController::selectSection(int section) {
    switch (DesktopSection(section)) {
    case DesktopSection::projects:
        startGuarded(this, m_shell, QStringLiteral("[MainScaffold] Opening the projects"),
                     [this] { return activateProjectsTab(); });
        break;
    case DesktopSection::devSetup:
        // Called without a project, so choosing the section this way clears a filter set earlier.
        activateDevSetupTab();
        break;
    case DesktopSection::remoteDevelopment:
    case DesktopSection::settings:
        setSection(DesktopSection(section));
        break;
    }
}

QCoro::Task<> MainScaffoldController::activateProjectsTab() {
    if (m_section == DesktopSection::projects)
        co_return;
    QPointer<MainScaffoldController> self(this);
    // Switched before the wait, so the section shows at once and its projects follow.
    setSection(DesktopSection::projects);
    const bool changed = co_await m_session->refreshProjectsForSelectedOrganization();
    // The window is tested first, as the rest reads its members. An unchanged project list needs
    // no restart unless there is no snapshot to show yet.
    if (self && (changed || !m_workspace->hasSnapshot()))
        co_await restartWorkspaceSnapshot({.quiet = true, .refreshToolsOnly = false, .reuseTools = true});
}

void MainScaffoldController::activateDevSetupTab(std::optional<QString> projectId) {
    // The filter goes first, so whatever reacts to the section change already finds the right
    // project.
    setDevSetupProjectFilter(std::move(projectId));
    setSection(DesktopSection::devSetup);
}

// The shown dev setup section follows every change of the filter, including those made while it
// is already shown (a link, the search entry, an organization switch).
void MainScaffoldController::setDevSetupProjectFilter(std::optional<QString> projectId) {
    // Two empty filters compare equal as well, so clearing a filter that is not set sends no
    // signal.
    if (m_devSetupProjectFilter == projectId)
        return;
    m_devSetupProjectFilter = std::move(projectId);
    Q_EMIT devSetupProjectFilterChanged();
}

QCoro::Task<> MainScaffoldController::restartWorkspaceSnapshot(SnapshotRestart how) {
    co_await m_workspace->restart(how);
}

void MainScaffoldController::reloadWorkspace() {
    startGuarded(this, m_shell, QStringLiteral("[MainScaffold] Reloading the workspace"),
                 [this] { return reloadWorkspaceFlow(); });
}

QCoro::Task<> MainScaffoldController::reloadWorkspaceFlow() {
    QPointer<MainScaffoldController> self(this);
    // The load failed for want of the organizations or projects: fetch them again first. That is
    // the organizations' reload, so a press while one runs is ignored as the sidebar's is: a
    // large list that is slow to come would otherwise be asked for again on every press.
    if (m_session && m_session->workspaceLoadError()) {
        if (m_organizationsReloading)
            co_return;
        setOrganizationsReloading(true);
        // A failed fetch does not end the flow. The restart below still runs, and loadSnapshot
        // throws the session's load error if there still is one, which brings the reason to the
        // holder.
        try {
            co_await m_session->refreshSession();
        } catch (...) {
            FkLogger::warning(QStringLiteral("[MainScaffold] Reloading the organizations failed"));
        }
        if (!self)
            co_return;
        // Here the flag covers only the session's fetch and is dropped before the snapshot
        // restarts; reloadOrganizations() holds it through both.
        setOrganizationsReloading(false);
    }
    co_await restartWorkspaceSnapshot();
}

void MainScaffoldController::showOrganizationSwitcher() {
    if (sessionBusy())
        return;
    startGuarded(this, m_shell, QStringLiteral("[MainScaffold] The organization switcher"),
                 [this] { return showOrganizationSwitcherFlow(); });
}

QCoro::Task<> MainScaffoldController::showOrganizationSwitcherFlow() {
    QPointer<MainScaffoldController> self(this);
    const std::optional<QString> chosen =
        co_await OrganizationSwitcherController::show(m_shell, *m_session, backend());
    // Closing the switcher or picking the current organization changes nothing. With none
    // selected, the comparison with an empty optional is unequal, so any choice goes through.
    if (!self || !chosen || !m_session || *chosen == m_session->selectedOrganizationId())
        co_return;
    co_await selectOrganization(*chosen);
}

QCoro::Task<> MainScaffoldController::selectOrganization(QString organizationId) {
    QPointer<MainScaffoldController> self(this);
    // Kept for after the handler: the window must be tested before the message is shown, and the
    // steps below run for a failed switch too.
    std::exception_ptr failure;
    try {
        co_await m_session->selectOrganization(organizationId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        // The session keeps the new organization without projects; the snapshot follows it, so
        // that the window never shows one organization's projects under another's name.
        m_shell.messageBars().show(errorMessageOf(failure));
    }
    // The filter survives only if its project is in the list the session now has. A filter on "a"
    // with projects "b" and "c" is cleared, as is any filter when the list is empty.
    if (m_devSetupProjectFilter) {
        bool kept = false;
        for (const UserProject& project : m_session->projects())
            kept = kept || project.id == *m_devSetupProjectFilter;
        if (!kept)
            setDevSetupProjectFilter(std::nullopt);
    }
    if (m_section == DesktopSection::settings) {
        // Settings stays shown: the snapshot follows in the background.
        startGuarded(this, m_shell, QStringLiteral("[MainScaffold] Following the organization"),
                     [this] { return patchWorkspaceSnapshotForSession(); });
        co_return;
    }
    co_await patchWorkspaceSnapshotForSession();
}

// A reload that reuses the current tools, started as a restart: it takes its generation now,
// so neither an older load can overwrite it nor can it overwrite a newer one. Its error stays
// in the holder, behind the snapshot that is still shown.
QCoro::Task<> MainScaffoldController::patchWorkspaceSnapshotForSession() {
    co_await restartWorkspaceSnapshot({.quiet = true, .refreshToolsOnly = false, .reuseTools = true});
}

void MainScaffoldController::reloadOrganizationsFromSidebar() {
    startGuarded(this, m_shell, QStringLiteral("[MainScaffold] Reloading the organizations"),
                 [this] { return reloadOrganizations(); });
}

QCoro::Task<> MainScaffoldController::reloadOrganizations() {
    // No wait lies between this test and setting the flag, so a second press on the same thread
    // sees it set and starts nothing.
    if (m_organizationsReloading)
        co_return;
    QPointer<MainScaffoldController> self(this);
    setOrganizationsReloading(true);
    try {
        co_await m_session->refreshSession();
        // Inside the try, so a failed session fetch skips the restart and the current snapshot
        // stays as it is.
        if (self)
            co_await restartWorkspaceSnapshot({.quiet = true, .refreshToolsOnly = false, .reuseTools = true});
    } catch (...) {
        FkLogger::warning(QStringLiteral("[MainScaffold] Reloading the organizations failed"));
    }
    // Reached after success and failure alike; otherwise one failed reload would block each later
    // one.
    if (self)
        setOrganizationsReloading(false);
}

void MainScaffoldController::setOrganizationsReloading(bool reloading) {
    if (m_organizationsReloading == reloading)
        return;
    m_organizationsReloading = reloading;
    Q_EMIT organizationsReloadingChanged();
}

// Runs the two automatic steps in turn, each taking the tool list the one before returned. A step
// that throws leaves the list as it was, and the check is completed all the same, so a failed
// install or git set-up cannot hold the user at the tool check.
QCoro::Task<> MainScaffoldController::completeToolCheckWithGit(QList<DeveloperToolStatus> tools) {
    QPointer<MainScaffoldController> self(this);
    // Read before the first wait, so the git step uses the user who was signed in when the check
    // finished.
    const GitIdentity identity = gitIdentity();
    QPointer<ScreenServiceHooks> hooks = m_hooks;
    try {
        if (hooks)
            tools = co_await hooks->autoInstallCvCliIfNeeded(tools);
    } catch (...) {
        FkLogger::error(QStringLiteral("[MainScaffold] cv CLI auto-install after the tool check failed"),
                        std::current_exception());
    }
    if (!self)
        co_return;
    // Git needs both a name and an email, so a user with only one of them skips this step.
    if (!identity.name.isEmpty() && !identity.email.isEmpty()) {
        try {
            if (hooks)
                tools = co_await hooks->autoConfigureGitIfNeeded(identity.email, identity.email,
                                                                 identity.name, tools);
        } catch (...) {
            FkLogger::error(QStringLiteral("[MainScaffold] Git auto-config after the tool check failed"),
                            std::current_exception());
        }
    }
    // Tested again, as the git step may have waited too. The list goes to the holder even when
    // both steps were skipped.
    if (self)
        m_workspace->completeToolCheck(std::move(tools));
}

bool MainScaffoldController::openUrl(const QUrl& url, const QString& label) {
    // Only this reference is used once the opener has been called, so nothing of the window is
    // read after that point.
    UiShell& shell = m_shell;
    const bool opened = shell.urlOpener().openUrl(url);
    if (!opened)
        shell.messageBars().show(texts().local_snackbar_open_failed(label));
    return opened;
}

void MainScaffoldController::openHelp() {
    UiShell& shell = m_shell;
    startGuarded(this, shell, QStringLiteral("[MainScaffold] Opening the help"),
                 [&shell](QPointer<MainScaffoldController> self) -> QCoro::Task<> {
                     auto* confirm = new BrowserPageConfirmDialogController(texts().local_help_open_title(),
                                                                            texts().local_help_open_body());
                     DialogRequest request{QString(BrowserPageConfirmDialogController::view), confirm, true};
                     const std::optional<QVariant> answer =
                         co_await shell.dialogs().present(std::move(request));
                     // A refusal and a dialog closed without an answer both leave the page
                     // unopened.
                     if (self && answer && answer->toBool())
                         self->openUrl(QUrl(platformSupportUrl(QLocale())), texts().local_help_page_label());
                 });
}

void MainScaffoldController::openMoreSettings() {
    openUrl(PlatformFrontendUrl::settingsUri(), texts().local_sidebar_more_settings());
}

void MainScaffoldController::openSearch() {
    startGuarded(this, m_shell, QStringLiteral("[MainScaffold] The search's choice"),
                 [this] { return SearchController::open(*this); });
}

void MainScaffoldController::openDownloads() {
    startGuarded(this, m_shell, QStringLiteral("[MainScaffold] Opening the downloads"),
                 [this] { return m_flows->installs().openInstallQueueDialog(); });
}

void MainScaffoldController::logout() {
    // The session is captured as a guarded pointer of its own, so signing out does not depend on
    // the window's members.
    startGuarded(this, m_shell, QStringLiteral("[MainScaffold] Signing out"),
                 [session = QPointer<AuthSessionService>(m_session)](
                     QPointer<MainScaffoldController> self) -> QCoro::Task<> {
                     if (session)
                         co_await session->logout();
                     // Signing out may already have led onSessionChanged to replace the route.
                     // This covers the case where it did not, and m_leaving keeps it to one
                     // replacement.
                     if (self && !self->m_leaving) {
                         self->m_leaving = true;
                         self->m_shell.router().replace(Router::signInRoute, self);
                     }
                 });
}

UiShell& MainScaffoldController::shell() const { return m_shell; }

DeveloperWorkspaceService& MainScaffoldController::workspaceService() const {
    return m_services->workspace();
}

AuthSessionService& MainScaffoldController::session() const { return m_services->session(); }

PlatformBackendClient& MainScaffoldController::backend() const { return m_services->backend(); }

RemoteDevelopmentConfigService* MainScaffoldController::remoteDevelopmentConfig() const {
    return m_services->remoteDevelopmentConfig();
}

// Made at the first request and kept when the section changes, unlike the other two sections; that
// is why its property can be constant.
ProjectsSectionController* MainScaffoldController::projectsSection() {
    if (!m_projectsSection) {
        auto host = std::make_unique<MainScaffoldProjectsHost>(*this);
        m_projectsSection =
            new ProjectsSectionController(m_services->makeProjectsSectionServices(), m_shell, *host, this);
        // The unique_ptr frees the host if the constructor throws. Afterwards the controller owns
        // it as a child, and children are deleted after the controller's own destructor body, so
        // the host is still there while that runs.
        host.release()->setParent(m_projectsSection);
    }
    return m_projectsSection;
}

// setSection clears the pointer when the section is left, so each visit starts with a new
// controller. A call while another section is shown makes one as well, which goes at the next
// change to a section other than dev setup.
DevSetupController* MainScaffoldController::devSetupSection() {
    if (!m_devSetupSection) {
        auto host = std::make_unique<ScaffoldDevSetupHost>(this);
        m_devSetupSection = new DevSetupController(m_services->makeDevSetupServices(), m_shell, *host, this);
        host.release()->setParent(m_devSetupSection);
    }
    return m_devSetupSection;
}

// Follows the same life as the dev setup controller: made when asked for, dropped by setSection,
// its host owned by it.
RemoteDevelopmentSectionController* MainScaffoldController::remoteDevelopmentSection() {
    if (!m_remoteDevelopmentSection) {
        auto host = std::make_unique<MainScaffoldRemoteHost>(*this);
        m_remoteDevelopmentSection = new RemoteDevelopmentSectionController(
            m_services->makeRemoteDevelopmentSectionServices(), m_shell, *host, this);
        host.release()->setParent(m_remoteDevelopmentSection);
    }
    return m_remoteDevelopmentSection;
}

// Kept after the check is over, so a later check finds the same object, which emitGateChanged then
// restarts.
ToolCheckViewController* MainScaffoldController::toolCheck() {
    if (!m_toolCheck) {
        ToolCheckHost& host = *this;
        m_toolCheck = new ToolCheckViewController(host, this);
    }
    return m_toolCheck;
}

EventStream<ToolCheckProgress> MainScaffoldController::inspectToolsWithProgress() {
    return m_services->workspace().inspectToolsWithProgress(gitIdentity());
}

void MainScaffoldController::completeToolCheck(QList<DeveloperToolStatus> tools) {
    // The window finishes the check; the check's view goes as soon as it has.
    startGuarded(this, m_shell, QStringLiteral("[ToolCheck] Completing the tool check"),
                 [this, tools = std::move(tools)] { return completeToolCheckWithGit(tools); });
}

// A later check starts anew on the controller its view shows.
void MainScaffoldController::emitGateChanged() {
    const Gate now = gate();
    // Compared with the gate before this call: Layout to ToolCheck is a new check, while ToolCheck
    // to ToolCheck is the same one and must not lose its progress.
    const bool newCheck = now == Gate::ToolCheck && m_lastGate != Gate::ToolCheck;
    // Stored before the signal, so a nested call made by a listener compares with the current
    // gate.
    m_lastGate = now;
    Q_EMIT gateChanged();
    // Restarted after the signal, when listeners have heard of the new gate. Without a controller
    // there is nothing to restart, as toolCheck() makes a fresh one.
    if (newCheck && m_toolCheck)
        m_toolCheck->restart();
}
