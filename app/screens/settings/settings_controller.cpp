/*
 * Turns session, workspace and version data into strings and flags for the view, and runs the
 * pane's actions as coroutines. Getters for the user and the organization read the session live,
 * while the workspace root, its sync flag, the default tool and the installed tools are copies,
 * filled by loadWorkspaceSettings and refreshed after a change. Actions that wait go through
 * startGuarded with a label naming them. A single changed signal serves the properties that can
 * change, so fields must be set before it is emitted. Whether m_window is set decides if sign-out
 * and the organization switch run here or in the main window.
 */
#include "settings_controller.h"

#include "core/app_version_info.h"
#include "core/fk_logger.h"
#include "generated/localizations/localization_scope.h"
#include "l10n/local_client_messages.h"
#include "screens/common/initials_and_percent.h"
#include "screens/common/main_window_scaffold.h"
#include "screens/common/organization_switcher_controller.h"
#include "screens/common/version_check_result_dialog_controller.h"
#include "screens/settings/default_tool_dialog_controller.h"
#include "screens/settings/rdp_settings_controller.h"
#include "services/desktop/native_platform_shell.h"
#include "services/remote/rdp_gateway_settings.h"
#include "services/session/auth_session_service.h"
#include "services/updates/app_update_service.h"
#include "services/updates/app_version_check_service.h"
#include "services/workspace/developer_workspace_service.h"
#include "shell/browser_page_confirm_dialog_controller.h"
#include "shell/guarded_task.h"
#include "shell/media_source.h"
#include "shell/ui_shell.h"
#include "system/folder_picker.h"
#include "system/process_runner.h"
#include "system/url_opener.h"
#include "utils/mac_os_icloud_path.h"
#include "utils/web_addresses.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>

namespace {

// Looked up at each call; no member keeps the reference.
const AppLocalizations& texts() { return LocalizationScope::instance()->catalogue(); }

} // namespace

// The session and workspace pointers are taken through m_services, not the parameter, which is
// already moved from. That works because m_services is declared first in the class and so is
// initialized first.
SettingsController::SettingsController(std::unique_ptr<SettingsSectionServices> services, UiShell& shell,
                                       QObject* parent)
    : QObject(parent), m_services(std::move(services)), m_session(&m_services->session()),
      m_workspace(&m_services->workspace()), m_shell(shell) {
    m_rdp = new RdpSettingsController(m_services->rdpGateway(), m_shell, this);
    // Must exist before the two helpers that receive it as a raw pointer. The class also declares
    // it ahead of them, so it is destroyed after them.
    m_runner = std::make_shared<ProcessRunner>(m_workspace->host().environment);
    m_iCloudPath =
        std::make_shared<MacOsICloudPath>(m_runner.get(), m_workspace->host(), m_workspace->paths());
    // A session change is passed on as this object's own signal, which makes the view read the
    // user and organization getters again.
    connect(m_session, &AuthSessionService::changed, this, &SettingsController::changed);
    // First values for the view, read without waiting; loadWorkspaceSettings reads both again once
    // the default tool has been reconciled with what is installed.
    m_workspaceRoot = m_workspace->workspaceRoot();
    m_defaultToolExecutable = storedDefaultTool();
    startGuarded(this, m_shell, QStringLiteral("[Settings] Loading the workspace settings"),
                 [this] { return loadWorkspaceSettings(); });
}

SettingsController::~SettingsController() = default;

// The same resource is spelled two ways: QFile tests it under ":/", while QML needs a "qrc:/" URL.
// For "a/b.png" the test is on the ":/" path ending in a/b.png and the result is the "qrc:/" URL
// with the same ending.
QString SettingsController::assetSource(const QString& asset) {
    if (asset.isEmpty() || !QFile::exists(QStringLiteral(":/Zevurar/") + asset))
        return {};
    return QStringLiteral("qrc:/Zevurar/") + asset;
}

void SettingsController::setWindow(MainWindowScaffold* window) {
    if (m_window == window)
        return;
    m_window = window;
    Q_EMIT changed();
}

// Falls back in steps: the name, then the email when the name is blank or only spaces, then the
// letter U when nobody is signed in or the session is gone.
QString SettingsController::userInitials() const {
    const auto user = m_session ? m_session->user() : std::nullopt;
    if (!user)
        return project_overview::initialsFrom(QStringLiteral("U"));
    return project_overview::initialsFrom(user->name.trimmed().isEmpty() ? user->email : user->name);
}

QString SettingsController::userName() const {
    const auto user = m_session ? m_session->user() : std::nullopt;
    return user ? user->name : texts().local_settings_not_signed_in();
}

QString SettingsController::userEmail() const {
    const auto user = m_session ? m_session->user() : std::nullopt;
    return user ? user->email : QString();
}

// Yields "" for no user, no address or a blank one; any other address passes through
// safeMediaSource together with the backend before the view gets it.
QString SettingsController::avatarSource() const {
    const auto user = m_session ? m_session->user() : std::nullopt;
    if (!user || !user->avatarUrl || user->avatarUrl->trimmed().isEmpty())
        return {};
    return safeMediaSource(m_services->backend(), user->avatarUrl).toString();
}

bool SettingsController::hasOrganization() const { return m_session && m_session->selectedOrganization(); }

QString SettingsController::organizationName() const {
    const auto organization = m_session ? m_session->selectedOrganization() : std::nullopt;
    return organization ? organization->name : QString();
}

QString SettingsController::organizationLine() const {
    const auto organization = m_session ? m_session->selectedOrganization() : std::nullopt;
    return organization ? LocalClientMessages::organizationProjectLine(texts(), organization->role,
                                                                       organization->projectCount)
                        : QString();
}

QString SettingsController::organizationLogoSource() const {
    const auto organization = m_session ? m_session->selectedOrganization() : std::nullopt;
    return organization ? safeMediaSource(m_services->backend(), organization->logoUrl).toString()
                        : QString();
}

// Matches the stored executable against the installed tools. The result is "" until the list has
// loaded, and also when the stored tool is not in it.
QString SettingsController::defaultToolLabel() const {
    for (const ProjectLaunchToolOption& option : m_installedLaunchTools)
        if (option.executable == m_defaultToolExecutable)
            return option.label;
    return {};
}

QString SettingsController::defaultToolIconSource() const {
    for (const ProjectLaunchToolOption& option : m_installedLaunchTools)
        if (option.executable == m_defaultToolExecutable)
            return assetSource(option.asset);
    return {};
}

QString SettingsController::openInFileManagerLabel() const {
    return LocalClientMessages::openInFileManagerLabel(texts());
}
QString SettingsController::copyPathLabel() const { return texts().local_shell_copy_path(); }
QString SettingsController::versionLabel() const {
    return texts().local_settings_app_version_label(AppVersionInfo::versionLabel());
}
QString SettingsController::version() const { return AppVersionInfo::version(); }
QString SettingsController::buildNumber() const { return AppVersionInfo::buildNumber(); }

// Never returns an empty string: "cursor" stands in when the workspace service is gone or has no
// executable stored, the same value the member starts with.
QString SettingsController::storedDefaultTool() const {
    const QString executable = m_workspace ? m_workspace->defaultProjectToolOption().executable : QString();
    return executable.isEmpty() ? QStringLiteral("cursor") : executable;
}

// Fetches everything first and writes the fields only after the last wait, so the view sees one
// complete update instead of a half-loaded pane. After each wait both the pane and the workspace
// service are checked, since either may have been destroyed meanwhile.
QCoro::Task<> SettingsController::loadWorkspaceSettings() {
    QPointer<SettingsController> self(this);
    QPointer<DeveloperWorkspaceService> workspace = m_workspace;
    // Runs before the rest because it may change the stored default tool, which storedDefaultTool
    // reads further down.
    co_await workspace->reconcileDefaultProjectToolWithInstalled();
    if (!self || !workspace)
        co_return;
    const QList<ProjectLaunchToolOption> installed = co_await workspace->installedProjectLaunchTools();
    if (!self || !workspace)
        co_return;
    const bool synced = co_await workspace->isWorkspaceRootICloudSynced();
    if (!self || !workspace)
        co_return;
    m_rdp->takeStoredPort();
    m_workspaceRoot = workspace->workspaceRoot();
    m_workspaceRootICloudSynced = synced;
    m_defaultToolExecutable = storedDefaultTool();
    m_installedLaunchTools = installed;
    m_loadingWorkspaceSettings = false;
    Q_EMIT changed();
}

void SettingsController::editUser() {
    startGuarded(this, m_shell, QStringLiteral("[Settings] Editing the user"),
                 [](QPointer<SettingsController> self) -> QCoro::Task<> {
                     auto* confirm = new BrowserPageConfirmDialogController(
                         texts().local_settings_edit_user_title(), texts().local_settings_edit_user_body());
                     DialogRequest request{QString(BrowserPageConfirmDialogController::view), confirm, true};
                     const std::optional<QVariant> answer =
                         co_await self->m_shell.dialogs().present(std::move(request));
                     // A dismissed dialog gives no answer and a refusal gives false; both leave
                     // the browser closed.
                     if (self && answer && answer->toBool())
                         self->openPage(PlatformFrontendUrl::settingsUri(),
                                        texts().local_settings_account_open_failed());
                 });
}

// Shared by the links: the caller supplies the message shown when the opener reports that it could
// not open the address.
void SettingsController::openPage(const QUrl& url, const QString& failureText) {
    if (!m_shell.urlOpener().openUrl(url))
        m_shell.messageBars().show(failureText);
}

void SettingsController::openWebPanel() {
    openPage(PlatformFrontendUrl::baseUri(), texts().local_settings_web_panel_open_failed());
}

void SettingsController::openWiki() {
    openPage(PlatformFrontendUrl::wikiUri(), texts().local_settings_wiki_open_failed());
}

void SettingsController::logout() {
    startGuarded(this, m_shell, QStringLiteral("[Settings] Signing out"), [this] { return logoutNow(); });
}

QCoro::Task<> SettingsController::logoutNow() {
    // The main window takes over the whole sign-out, including any navigation; only without one
    // does this pane log the session out and replace the route itself.
    if (m_window) {
        m_window->logout();
        co_return;
    }
    QPointer<SettingsController> self(this);
    co_await m_session->logout();
    if (self)
        m_shell.router().replace(Router::signInRoute, this);
}

void SettingsController::openOrganizationSwitcher() {
    if (m_window) {
        m_window->showOrganizationSwitcher();
        return;
    }
    // The session is captured as its own guarded pointer, because it can disappear independently
    // of the pane while the dialog is open.
    startGuarded(this, m_shell, QStringLiteral("[Settings] Switching the organization"),
                 [session = QPointer<AuthSessionService>(m_session)](
                     QPointer<SettingsController> self) -> QCoro::Task<> {
                     const std::optional<QString> chosen = co_await OrganizationSwitcherController::show(
                         self->m_shell, *session, self->m_services->backend());
                     // Choosing the organization that is already selected counts as no choice, so
                     // no switch is started.
                     if (!self || !session || !chosen || *chosen == session->selectedOrganizationId())
                         co_return;
                     co_await session->selectOrganization(*chosen);
                 });
}

void SettingsController::selectDefaultTool() {
    startGuarded(this, m_shell, QStringLiteral("[Settings] Choosing the default tool"),
                 [this] { return selectDefaultToolNow(); });
}

// Does nothing while no installed tools are known, which includes the time before the first load
// has finished.
QCoro::Task<> SettingsController::selectDefaultToolNow() {
    if (m_installedLaunchTools.isEmpty())
        co_return;
    QPointer<SettingsController> self(this);
    QList<DefaultToolOptionRow> options;
    for (const ProjectLaunchToolOption& option : m_installedLaunchTools)
        options.append({option.label, option.executable, assetSource(option.asset)});
    auto* choice = new DefaultToolDialogController(std::move(options), m_defaultToolExecutable);
    DialogRequest request{QString(DefaultToolDialogController::view), choice, true};
    const std::optional<QVariant> answer = co_await m_shell.dialogs().present(std::move(request));
    // Ends without storing anything on a dismissed dialog, an empty answer or the tool that is
    // already the default.
    if (!self || !answer || answer->toString().isEmpty() || answer->toString() == m_defaultToolExecutable)
        co_return;
    QPointer<DeveloperWorkspaceService> workspace = m_workspace;
    co_await workspace->setDefaultProjectToolExecutable(answer->toString());
    if (!self || !workspace)
        co_return;
    const QList<ProjectLaunchToolOption> installed = co_await workspace->installedProjectLaunchTools();
    if (!self || !workspace)
        co_return;
    // Read back from the service instead of copied from the answer, so the pane shows what was
    // actually stored.
    m_defaultToolExecutable = storedDefaultTool();
    m_installedLaunchTools = installed;
    Q_EMIT changed();
}

void SettingsController::editWorkspaceRoot() {
    startGuarded(this, m_shell, QStringLiteral("[Settings] Changing the workspace root"),
                 [this] { return editWorkspaceRootNow(); });
}

QCoro::Task<> SettingsController::editWorkspaceRootNow() {
    if (m_savingWorkspaceRoot)
        co_return;
    QPointer<SettingsController> self(this);
    // Built on first use and then kept, as only this action needs the folder picker.
    if (!m_platformShell) {
        m_platformShell = std::make_shared<NativePlatformShell>(
            m_runner.get(), m_workspace->host(), m_workspace->paths(), m_services->folderPicker());
    }
    // Kept here: the pane may go while the picker or the check still runs.
    const std::shared_ptr<NativePlatformShell> platformShell = m_platformShell;
    // Local shared copies keep these helpers alive through the waits below; the runner is held too
    // because the others have only a raw pointer to it.
    const std::shared_ptr<MacOsICloudPath> iCloudPath = m_iCloudPath;
    const std::shared_ptr<ProcessRunner> runner = m_runner;
    const QString prompt = texts().local_settings_workspace_root_picker_prompt();
    const std::optional<QString> picked = co_await platformShell->pickDirectory(m_workspaceRoot, prompt);
    if (!self || !picked || picked->trimmed().isEmpty())
        co_return;
    const QString path = picked->trimmed();
    // Checked before the saving flag goes up, so a rejected folder never puts the row into its
    // saving state.
    if (co_await iCloudPath->isICloudSyncedPath(path)) {
        if (self)
            m_shell.messageBars().show(texts().local_icloud_workspace_picker_rejected());
        co_return;
    }
    if (!self)
        co_return;
    m_savingWorkspaceRoot = true;
    Q_EMIT changed();
    QPointer<DeveloperWorkspaceService> workspace = m_workspace;
    // Carries three outcomes: empty when storing threw, false when the service refused the folder,
    // true when it was stored.
    std::optional<bool> stored;
    bool synced = false;
    try {
        stored = co_await workspace->setWorkspaceRoot(path);
        // The sync state is asked only for a root that was stored. If this question throws, stored
        // is already true and the change still counts as saved, with synced left false.
        if (*stored && self && workspace)
            synced = co_await workspace->isWorkspaceRootICloudSynced();
    } catch (...) {
        FkLogger::error(QStringLiteral("[Settings] Storing the workspace root failed"),
                        std::current_exception());
    }
    if (!self)
        co_return;
    // Cleared on every path: a failure must not leave the row's menu replaced by a ring.
    m_savingWorkspaceRoot = false;
    if (!stored) {
        Q_EMIT changed();
        m_shell.messageBars().show(texts().local_settings_workspace_root_save_failed());
        co_return;
    }
    if (!*stored) {
        Q_EMIT changed();
        m_shell.messageBars().show(texts().local_icloud_workspace_picker_rejected());
        co_return;
    }
    // Taken from the service, not from the picked path, so the field matches the root now in
    // force.
    if (workspace)
        m_workspaceRoot = workspace->workspaceRoot();
    m_workspaceRootICloudSynced = synced;
    Q_EMIT changed();
    // Comes after the new root is stored and the fields are updated; on the plain route there is
    // no window to reload.
    if (m_window)
        m_window->reloadWorkspace();
    m_shell.messageBars().show(texts().local_settings_workspace_root_updated());
}

void SettingsController::copyWorkspaceRoot() {
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(m_workspaceRoot);
    m_shell.messageBars().show(texts().local_settings_workspace_root_copied());
}

void SettingsController::openWorkspaceRootInFileManager() {
    startGuarded(this, m_shell, QStringLiteral("[Settings] Opening the workspace root"),
                 [](QPointer<SettingsController> self) -> QCoro::Task<> {
                     // Held for the whole wait, since the shell gets only a raw pointer and the
                     // pane may go first. Declared before the shell, it also outlives it.
                     const std::shared_ptr<ProcessRunner> runner = self->m_runner;
                     // No folder picker is passed, as this shell only opens a path.
                     const auto shell = std::make_shared<NativePlatformShell>(
                         runner.get(), self->m_workspace->host(), self->m_workspace->paths(), nullptr);
                     const bool opened = co_await shell->openPathInFileManager(self->m_workspaceRoot, true);
                     if (!opened && self)
                         self->m_shell.messageBars().show(
                             LocalClientMessages::workspaceRootOpenFailureMessage(texts()));
                 });
}

void SettingsController::checkForUpdates() {
    startGuarded(this, m_shell, QStringLiteral("[Settings] The update check"),
                 [this] { return checkForUpdatesNow(); });
}

QCoro::Task<> SettingsController::checkForUpdatesNow() {
    // One check at a time: the flag stays up until the result dialog's task has finished, so
    // further calls return at once.
    if (m_checkingForUpdates)
        co_return;
    QPointer<SettingsController> self(this);
    m_checkingForUpdates = true;
    Q_EMIT changed();
    // The exception is parked here so the flag can be cleared first; it is then rethrown to the
    // caller.
    std::exception_ptr failure;
    try {
        const std::optional<AppVersionCheckResult> result =
            co_await m_services->versionCheck().checkVersionStatus();
        // An empty result means the check gave no answer and is told as a failure in the message
        // bar, without a dialog.
        if (self && result) {
            // The dialog may outlive this section; it installs through the update service itself.
            AppUpdateService& updates = m_services->appUpdates();
            co_await VersionCheckResultDialogController::show(
                m_shell, *result,
                [&updates](const RemoteAppUpdateAsset& asset) { return updates.install(asset); });
        } else if (self)
            m_shell.messageBars().show(texts().local_version_check_failed());
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        m_checkingForUpdates = false;
        Q_EMIT changed();
    }
    if (failure)
        std::rethrow_exception(failure);
}
