/*
 * Gives the remote development section its way into the main window: the snapshot, a tools
 * refresh, dialogs and the browser. Calls go through a guarded pointer to the scaffold controller
 * and come to nothing once the window is gone. The flows with a dialog or a backend call are
 * coroutines, so they check again after each wait whether this host still exists before they use
 * it. Pages are opened through openUrl, which openOverview reaches either directly or after the
 * backend has set up a browser session.
 */
#include "screens/main_window/main_scaffold_remote_host.h"

#include "generated/localizations/localization_scope.h"
#include "l10n/local_client_messages.h"
#include "models/backend_request_exception.h"
#include "screens/main_window/main_scaffold_controller.h"
#include "screens/projects/missing_dev_tools_dialog_controller.h"
#include "screens/remote/remote_project_cards.h"
#include "services/remote/remote_development_config_service.h"
#include "services/session/auth_session_service.h"
#include "services/session/platform_backend_client.h"
#include "shell/browser_page_confirm_dialog_controller.h"
#include "shell/dialog_answer.h"
#include "shell/guarded_task.h"
#include "shell/ui_shell.h"
#include "utils/web_addresses.h"

namespace {

const AppLocalizations& texts() { return LocalizationScope::instance()->catalogue(); }

} // namespace

MainScaffoldRemoteHost::MainScaffoldRemoteHost(MainScaffoldController& scaffold, QObject* parent)
    : RemoteDevelopmentSectionHost(parent), m_scaffold(&scaffold) {
    connect(m_scaffold, &MainScaffoldController::workspaceChanged, this,
            &RemoteDevelopmentSectionHost::snapshotChanged);
}

std::optional<DeveloperWorkspaceSnapshot> MainScaffoldRemoteHost::currentSnapshot() const {
    if (!m_scaffold)
        return std::nullopt;
    return m_scaffold->workspace()->snapshot();
}

QCoro::Task<> MainScaffoldRemoteHost::refreshTools() {
    // The caller resumes when the restart is over; without a window the task ends at once.
    if (m_scaffold)
        co_await m_scaffold->restartWorkspaceSnapshot(
            {.quiet = true, .refreshToolsOnly = true, .reuseTools = false});
}

void MainScaffoldRemoteHost::createProject() {
    if (!m_scaffold)
        return;
    UiShell& shell = m_scaffold->shell();
    // The call returns without waiting for the user; the question and what follows run in the
    // guarded task.
    startGuarded(this, shell, QStringLiteral("[RemoteHost] Creating a project"),
                 [&shell](QPointer<MainScaffoldRemoteHost> self) -> QCoro::Task<> {
                     auto* confirm =
                         new BrowserPageConfirmDialogController(texts().local_empty_no_projects_open_title(),
                                                                texts().local_empty_no_projects_open_body());
                     DialogRequest request{QString(BrowserPageConfirmDialogController::view), confirm, true};
                     const std::optional<QVariant> answer =
                         co_await shell.dialogs().present(std::move(request));
                     // A dialog that ends without an answer gives nullopt and counts as no. The
                     // host may have been destroyed while the dialog was open, hence the check of
                     // self before openUrl.
                     if (self && answer && answer->toBool())
                         self->openUrl(PlatformFrontendUrl::projectsCreateUri(),
                                       texts().local_empty_no_projects_cta());
                 });
}

MissingDevToolsDialogController*
MainScaffoldRemoteHost::missingToolsModel(const QList<DeveloperToolStatus>& tools) {
    // Created without a parent; showMissingTools hands it straight to its DialogRequest, and
    // another caller has to see to its ownership as well.
    auto* model = new MissingDevToolsDialogController();
    const AppLocalizations& l10n = texts();
    model->body = l10n.local_missing_tools_body();
    QList<MissingDevToolRow> rows;
    for (const DeveloperToolStatus& tool : tools) {
        // A tool that can be installed gets its install hint, one that cannot gets its info text,
        // so each tool passed in yields one row, in the same order.
        const QString text = tool.installEnabled ? LocalClientMessages::localizedToolInstallHint(l10n, tool)
                                                 : LocalClientMessages::localizedToolInfoText(l10n, tool);
        rows.append({tool.name, text});
    }
    model->setRows(std::move(rows));
    model->installLabel = l10n.local_missing_tools_open_dev_setup();
    return model;
}

QCoro::Task<> MainScaffoldRemoteHost::showMissingTools(std::optional<WorkspaceProject> project,
                                                       QList<DeveloperToolStatus> tools) {
    QPointer<MainScaffoldRemoteHost> self(this);
    if (!m_scaffold)
        co_return;
    DialogRequest request{QString(MissingDevToolsDialogController::view), missingToolsModel(tools), true};
    const auto answer = enumAnswer<MissingDevToolsDialogController::Answer>(
        co_await m_scaffold->shell().dialogs().present(std::move(request)));
    // Both pointers can have become null during the dialog. Any answer but OpenDevSetup leaves the
    // window as it is.
    if (!self || !m_scaffold || answer != MissingDevToolsDialogController::Answer::OpenDevSetup)
        co_return;
    // Without a project the tab is still opened, just with none named.
    m_scaffold->activateDevSetupTab(project ? std::optional<QString>(project->id) : std::nullopt);
}

bool MainScaffoldRemoteHost::openUrl(const QUrl& url, const QString& label) {
    return m_scaffold && m_scaffold->openUrl(url, label);
}

QCoro::Task<> MainScaffoldRemoteHost::openOverview(QUrl url, QString label) {
    QPointer<MainScaffoldRemoteHost> self(this);
    if (!m_scaffold)
        co_return;
    // Taken before the first wait, so that later messages need not go through m_scaffold, which
    // may be null by then.
    UiShell& shell = m_scaffold->shell();
    const RemoteDevelopmentConfigService* config = m_scaffold->remoteDevelopmentConfig();
    // Only cloud access needs a browser session from the backend. With no config service, or with
    // any other access, the page is opened as it is.
    if (!config || config->networkAccess() != RemoteDevelopmentNetworkAccess::cloud) {
        openUrl(url, label);
        co_return;
    }
    // Signed out, the backend is not asked and the user sees the open-failed message.
    if (!m_scaffold->session().isSignedIn()) {
        shell.messageBars().show(texts().local_snackbar_open_failed(label));
        co_return;
    }
    // Both handlers only fill in this text, so the check of self and the message are written once,
    // after the try block.
    QString failure;
    try {
        const QString returnUrl = url.toString();
        PlatformBackendClient& backend = m_scaffold->backend();
        const QUrl establish(co_await backend.establishRemoteDevelopmentBrowserSession(returnUrl));
        // Destroyed while the backend was working: the page is not opened and no message is shown.
        if (!self)
            co_return;
        // The backend names the page; only a web page goes to the browser.
        if (remote_cards::isBrowserUrl(establish))
            openUrl(establish, label);
        else
            shell.messageBars().show(texts().local_snackbar_open_failed(label));
        co_return;
    } catch (const BackendRequestException& error) {
        failure = error.message();
    } catch (const std::exception& error) {
        failure = QString::fromStdString(error.what());
    }
    if (self)
        shell.messageBars().show(failure);
}
