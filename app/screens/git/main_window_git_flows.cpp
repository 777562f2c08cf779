/*
 * Drives two dialog flows from start to end. configureGit runs the identity session in the host's
 * progress display, opens the set-up dialog while its two loads run, and then refreshes git's
 * state in the host's snapshot. showGitlabTokenInfo opens the token dialog and may restart the
 * snapshot afterwards. This object can be destroyed while a flow waits, so self is tested after a
 * wait before members are used again.
 */
#include "screens/git/main_window_git_flows.h"

#include "core/fk_logger.h"
#include "generated/localizations/localization_scope.h"
#include "screens/common/main_window_flow_host.h"
#include "screens/common/main_window_flow_services.h"
#include "screens/git/git_setup_dialog_controller.h"
#include "screens/git/gitlab_token_dialog_controller.h"
#include "shell/dialog_presenter.h"
#include "shell/guarded_task.h"
#include "shell/ui_shell.h"

namespace {

const AppLocalizations& texts() { return LocalizationScope::instance()->catalogue(); }

} // namespace

MainWindowGitFlows::MainWindowGitFlows(MainWindowFlowServices& services, MainWindowFlowHost& host,
                                       UiShell& shell, QObject* parent)
    : QObject(parent), m_services(services), m_host(&host), m_shell(shell) {}

QCoro::Task<> MainWindowGitFlows::configureGit() {
    QPointer<MainWindowGitFlows> self(this);
    const std::optional<AuthenticatedUser> user = m_services.user();
    const QString name = user ? user->name.trimmed() : QString();
    const QString email = user ? user->email.trimmed() : QString();
    // Both values are trimmed, so a name of blanks counts as missing; the flow then ends with a
    // message and opens no dialog.
    if (name.isEmpty() || email.isEmpty()) {
        m_shell.messageBars().show(texts().local_git_identity_missing());
        co_return;
    }
    // user can be dereferenced here: without one, name and email are empty and the flow has
    // already returned.
    const QString accountLabel = user->email.isEmpty() ? email : user->email;
    if (m_host) {
        ToolInstallSession session = m_services.configureGitIdentitySession(email, accountLabel, name);
        const QString title = texts().local_git_configure_title();
        // No result is read, so the set-up dialog follows whatever the session's outcome, unless
        // an exception ends the flow.
        co_await m_host->showInstallProgress(title, std::move(session));
    }
    if (!self)
        co_return;
    auto* controller = new GitSetupDialogController(m_services, m_shell);
    // Neither load is awaited, so the dialog can open before they finish and each fills in its own
    // part.
    startGuarded(controller, m_shell, QStringLiteral("[GitSetup] Loading the identity"),
                 [](QPointer<GitSetupDialogController> c) { return c->loadIdentity(); });
    startGuarded(controller, m_shell, QStringLiteral("[GitSetup] Loading the token status"),
                 [](QPointer<GitSetupDialogController> c) { return c->loadTokenStatus(); });
    DialogRequest request{QString(GitSetupDialogController::view), controller, true};
    co_await m_shell.dialogs().present(std::move(request));
    // The dialog's answer is not read; git is checked again however it was closed.
    if (self)
        co_await patchGitToolInSnapshot();
}

QCoro::Task<> MainWindowGitFlows::patchGitToolInSnapshot() {
    QPointer<MainWindowGitFlows> self(this);
    const std::optional<DeveloperWorkspaceSnapshot> snapshot =
        m_host ? m_host->currentSnapshot() : std::nullopt;
    if (!snapshot)
        co_return;
    const std::optional<AuthenticatedUser> user = m_services.user();
    // Taken from the user anew, so a change made while the dialog was open is picked up. Without a
    // user both fields are empty and the check still runs.
    const GitIdentity identity{user ? user->name.trimmed() : QString(),
                               user ? user->email.trimmed() : QString()};
    try {
        DeveloperWorkspaceSnapshot next = co_await m_services.refreshGitToolStatus(*snapshot, identity);
        if (self && m_host)
            m_host->applySnapshot(std::move(next));
    } catch (...) {
        // A failed refresh is only logged, and the host keeps the snapshot it had.
        FkLogger::warning(QStringLiteral("[GitSetup] Re-checking git failed"));
    }
}

QCoro::Task<> MainWindowGitFlows::showGitlabTokenInfo() {
    QPointer<MainWindowGitFlows> self(this);
    auto* controller = new GitlabTokenDialogController(m_services);
    startGuarded(controller, m_shell, QStringLiteral("[GitlabToken] Loading the status"),
                 [](QPointer<GitlabTokenDialogController> c) { return c->loadStatus(); });
    DialogRequest request{QString(GitlabTokenDialogController::view), controller, true};
    const std::optional<QVariant> answer = co_await m_shell.dialogs().present(std::move(request));
    // A dismissed dialog gives no answer and must be told apart before toBool; only an answer of
    // true restarts the snapshot.
    if (self && m_host && answer && answer->toBool())
        co_await m_host->restartWorkspaceSnapshot();
}
