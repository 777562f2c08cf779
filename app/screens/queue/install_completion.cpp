/*
 * Follows install jobs from the queue's signals to the window. A finished job is handled once: its
 * tools are checked again, the new snapshot is handed to the host, and a notification is shown. A
 * job that asks for Docker Desktop gets a dialog, which closes by itself when the request is over.
 * Subscribing comes first, since the signals drive both paths. The coroutines keep a guarded
 * pointer to this object and test it after a wait before touching members, because the window may
 * go away in between.
 */
#include "install_completion.h"

#include "core/fk_logger.h"
#include "generated/localizations/localization_scope.h"
#include "l10n/local_client_messages.h"
#include "screens/common/main_window_flow_host.h"
#include "screens/common/main_window_flow_services.h"
#include "screens/queue/install_queue_dialog_controller.h"
#include "screens/queue/install_task_detail_dialog_controller.h"
#include "services/install/tool_install_queue_service.h"
#include "services/install/tool_install_task.h"
#include "services/tools/tool_status_refresher.h"
#include "shell/dialog_presenter.h"
#include "shell/guarded_task.h"
#include "shell/ui_shell.h"
#include "system/signal_wait.h"

namespace {

const AppLocalizations& texts() { return LocalizationScope::instance()->catalogue(); }

const QString kDockerDesktopTag = QStringLiteral("docker-desktop-confirm");

// Uninstalling is tested before the start action, so an uninstall job gets the uninstall wording
// whatever its tool is. A status other than success reads as a failure, which is why cancelled
// jobs have to be filtered out before this is called.
QString finishedTitle(const ToolInstallTask& task) {
    const AppLocalizations& l10n = texts();
    const bool success = task.status() == ToolInstallTaskStatus::success;
    if (task.uninstall())
        return success ? l10n.local_install_queue_finished_success_uninstall()
                       : l10n.local_install_queue_finished_failure_uninstall();
    if (LocalClientMessages::toolIsStartAction(l10n, task.tool()))
        return success ? l10n.local_install_queue_finished_success_start()
                       : l10n.local_install_queue_finished_failure_start();
    return success ? l10n.local_install_queue_finished_success()
                   : l10n.local_install_queue_finished_failure();
}

GitIdentity identityOf(const MainWindowFlowServices& services) {
    const std::optional<AuthenticatedUser> user = services.user();
    return GitIdentity{user ? user->name.trimmed() : QString(), user ? user->email.trimmed() : QString()};
}

// The main window's "Cancel installation of <name>?", for the queue's dialogs.
ConfirmInstallCancel cancelConfirmation(QPointer<MainWindowFlowHost> host) {
    // The captured host is read only before the wait. The coroutine frame does not hold the
    // lambda's captures, so code after co_await must use locals such as confirmed. A window that
    // is gone counts as not confirmed.
    return [host](QString name, CancelledOperation operation) -> QCoro::Task<bool> {
        if (!host)
            co_return false;
        const bool confirmed = co_await host->confirmInstallCancel(std::move(name), std::move(operation));
        co_return confirmed;
    };
}

} // namespace

// The host is held by a guarded pointer and may go first; services and shell are plain references
// and must outlive this object.
InstallCompletion::InstallCompletion(MainWindowFlowServices& services, MainWindowFlowHost& host,
                                     UiShell& shell, QObject* parent)
    : QObject(parent), m_services(services), m_host(&host), m_shell(shell) {}

InstallCompletion::~InstallCompletion() {
    disconnect(m_finishedSubscription);
    disconnect(m_userActionSubscription);
}

void InstallCompletion::subscribe() {
    // Dropping the old connections first makes a repeated call replace them, so one signal does
    // not run a handler twice.
    disconnect(m_finishedSubscription);
    disconnect(m_userActionSubscription);
    ToolInstallQueueService& queue = m_services.queue();
    m_finishedSubscription =
        queue.onTaskFinished(this, [this](TaskPtr task) { handleInstallTaskFinished(std::move(task)); });
    m_userActionSubscription =
        queue.onUserActionRequired(this, [this](TaskPtr task) { handleInstallUserAction(std::move(task)); });
}

InstallCompletion::TaskPtr InstallCompletion::installTaskFor(const QString& executable) const {
    return m_services.queue().activeTaskFor(executable);
}

// Task finished ------------------------------------------------------------------------------------

void InstallCompletion::handleInstallTaskFinished(TaskPtr task) {
    // The handled mark sits on the job itself, so a second signal for the same job neither checks
    // nor announces again. Cancelled jobs leave here without being marked.
    if (!task || task->status() == ToolInstallTaskStatus::cancelled || task->finishHandled())
        return;
    task->setFinishHandled(true);
    const QString executable = task->executable();
    // A success may have changed related tools too, so those are checked and shown as being
    // verified. After another outcome just the job's own tool is read again, without marks.
    if (task->status() == ToolInstallTaskStatus::success)
        startGuarded(this, m_shell, QStringLiteral("[InstallCompletion] Checking the installed tool"),
                     [this, executable] { return refreshInstalledToolStatus(executable); });
    else
        startGuarded(this, m_shell,
                     QStringLiteral("[InstallCompletion] Checking the tools after the install"),
                     [this, executable] { return refreshToolsAfterInstall(executable, false); });

    m_services.dismissNotifications();
    QPointer<InstallCompletion> self(this);
    QPointer<ToolInstallQueueService> queue(&m_services.queue());
    // The notification can outlast the job, the queue and this object. Its callbacks hold weak
    // references, keep none of them alive, and do nothing once one they need is gone.
    std::weak_ptr<ToolInstallTask> weak = task;
    m_services.notify(
        finishedTitle(*task), task->name(),
        [self, weak] {
            if (TaskPtr shown = weak.lock(); shown && self)
                startGuarded(self.data(), self->m_shell,
                             QStringLiteral("[InstallCompletion] The task's details"),
                             [self, shown] { return self->openInstallTaskDetails(shown); });
        },
        [queue, weak] {
            if (TaskPtr announced = weak.lock(); announced && queue)
                queue->remove(announced);
        });
}

// Re-checks and verifying marks --------------------------------------------------------------------

QSet<QString> InstallCompletion::executablesPendingVerification(const QString& executable) const {
    const std::optional<DeveloperWorkspaceSnapshot> snapshot =
        m_host ? m_host->currentSnapshot() : std::nullopt;
    // Without a snapshot there are no known tools to relate, so the set holds just the executable
    // itself.
    if (!snapshot)
        return {executable};
    QStringList known;
    for (const DeveloperToolStatus& tool : snapshot->tools)
        known.append(tool.executable);
    const QStringList related = relatedExecutablesForInstall(executable, known);
    return QSet<QString>(related.begin(), related.end());
}

// Marks are counted per executable because checks can overlap. If one check marks a and b and a
// second marks b, the counts are a 1 and b 2; ending the first clears a and leaves b at 1, still
// shown until the second ends. Each call must be paired with endToolVerification on the same set.
void InstallCompletion::beginToolVerification(const QSet<QString>& executables) {
    if (executables.isEmpty())
        return;
    // The set is built aside and assigned once, so listeners get one signal per call with the
    // finished set.
    QSet<QString> next = m_verifying;
    for (const QString& executable : executables) {
        m_verificationCounts[executable] = m_verificationCounts.value(executable, 0) + 1;
        next.insert(executable);
    }
    m_verifying = next;
    Q_EMIT verifyingExecutablesChanged();
}

void InstallCompletion::endToolVerification(const QSet<QString>& executables) {
    if (executables.isEmpty())
        return;
    QSet<QString> next = m_verifying;
    for (const QString& executable : executables) {
        // An executable without a count is read as 1 and simply removed, so a count never drops to
        // zero or below in the table.
        const int count = m_verificationCounts.value(executable, 1);
        if (count <= 1) {
            m_verificationCounts.remove(executable);
            next.remove(executable);
        } else {
            m_verificationCounts[executable] = count - 1;
        }
    }
    m_verifying = next;
    Q_EMIT verifyingExecutablesChanged();
}

QCoro::Task<> InstallCompletion::refreshInstalledToolStatus(QString executable) {
    QPointer<InstallCompletion> self(this);
    // Worked out once and kept across the wait: the snapshot may list other tools afterwards, and
    // ending a different set would leave counts behind.
    const QSet<QString> marked = executablesPendingVerification(executable);
    beginToolVerification(marked);
    // Errors of the check itself are caught inside the awaited method, so the marks come off after
    // a failed check as well.
    co_await refreshToolsAfterInstall(executable, true);
    if (self)
        endToolVerification(marked);
}

QCoro::Task<> InstallCompletion::refreshToolsAfterInstall(QString executable, bool related) {
    QPointer<InstallCompletion> self(this);
    if (!m_host)
        co_return;
    std::optional<DeveloperWorkspaceSnapshot> current = m_host->currentSnapshot();
    if (!current)
        co_return;
    try {
        // Read before the first wait, so the check and the git setup below work with the same name
        // and email even if the user changes meanwhile.
        const GitIdentity identity = identityOf(m_services);
        DeveloperWorkspaceSnapshot next;
        if (related)
            next = co_await m_services.refreshRelatedToolStatuses(*current, executable, identity);
        else
            next = co_await m_services.refreshSingleToolStatus(*current, executable, identity);
        // The next step reads m_services through this object, so it must still exist here.
        if (!self)
            co_return;
        if (executable == QStringLiteral("git") && identity.isConfigured()) {
            const QString email = identity.email;
            const QString name = identity.name;
            QList<DeveloperToolStatus> tools = next.tools;
            // If this throws, the checked statuses are dropped too, because the snapshot is
            // applied only after it.
            next.tools = co_await m_services.autoConfigureGitIfNeeded(email, email, name, std::move(tools));
        }
        // Tested again because the git step may have waited a second time, and the host can
        // disappear separately from this object.
        if (self && m_host)
            m_host->applySnapshot(std::move(next));
    } catch (...) {
        // The tool keeps the status it had.
        FkLogger::warning(
            QStringLiteral("[InstallCompletion] Re-checking %1 after its install failed").arg(executable));
    }
}

// Docker Desktop -----------------------------------------------------------------------------------

void InstallCompletion::handleInstallUserAction(TaskPtr task) {
    // One confirmation at a time: while it is open or about to open, requests are ignored, those
    // of other jobs included.
    if (!task || m_dockerDesktopDialogOpen || task->actionTag() != kDockerDesktopTag)
        return;
    // Set before the dialog is scheduled, so a further signal arriving before it opens cannot
    // schedule a second one.
    m_dockerDesktopDialogOpen = true;
    // The lambda needs its own connection, which exists only once connect has returned; the shared
    // holder is captured empty and filled afterwards.
    auto watcher = std::make_shared<QMetaObject::Connection>();
    auto acted = std::make_shared<bool>(false);
    // A strong reference inside a connection on the job would let the job keep itself alive.
    std::weak_ptr<ToolInstallTask> weak = task;
    *watcher = connect(task.get(), &ToolInstallTask::changed, this, [this, weak, watcher, acted] {
        const TaskPtr watched = weak.lock();
        if (*acted || !watched)
            return;
        // The dialog stays while the job is running and still carries the tag; finishing or losing
        // the tag ends the need for it.
        if (!watched->isFinished() && watched->actionTag() == kDockerDesktopTag)
            return;
        *acted = true;
        // Disconnecting and closing are left to the scheduler instead of being done inside the
        // job's own signal. Until that runs the signal may fire again, and acted keeps the close
        // from being requested twice.
        m_shell.scheduler().schedule(this, [this, watcher] {
            disconnect(*watcher);
            if (m_host)
                m_host->closeDockerDesktopConfirm();
        });
    });
    m_shell.scheduler().schedule(this, [this, watcher] {
        startGuarded(this, m_shell, QStringLiteral("[InstallCompletion] The Docker Desktop confirmation"),
                     [this, watcher] { return showDockerDesktopDialog(watcher); });
    });
}

QCoro::Task<> InstallCompletion::showDockerDesktopDialog(std::shared_ptr<QMetaObject::Connection> watcher) {
    QPointer<InstallCompletion> self(this);
    // Errors are caught so that the lines after the wait still run; a flag left true would block
    // later confirmations.
    try {
        if (m_host)
            co_await m_host->showDockerDesktopConfirm();
    } catch (...) {
        FkLogger::warning(QStringLiteral("[InstallCompletion] The Docker Desktop confirmation failed"));
    }
    if (!self)
        co_return;
    // Needed when the dialog closes before the job moves on. If the watcher has already
    // disconnected itself, a second disconnect does nothing.
    disconnect(*watcher);
    m_dockerDesktopDialogOpen = false;
}

// The dialogs ----------------------------------------------------------------------------------------

QCoro::Task<> InstallCompletion::openInstallQueueDialog() {
    QPointer<InstallCompletion> self(this);
    QPointer<MainWindowFlowHost> host = m_host;
    auto confirm = cancelConfirmation(host);
    // After the queue dialog has gone: the two dialogs never stack.
    auto open = [self](TaskPtr task) {
        // Tested here and again in the scheduled step, since this object can be destroyed between
        // the two.
        if (self)
            self->m_shell.scheduler().schedule(self, [self, task] {
                if (self)
                    startGuarded(self.data(), self->m_shell,
                                 QStringLiteral("[InstallCompletion] The task's details"),
                                 [self, task] { return self->openInstallTaskDetails(task); });
            });
    };
    auto* controller = new InstallQueueDialogController(m_services.queue(), confirm, open);
    DialogRequest request{QString(InstallQueueDialogController::view), controller, true};
    co_await m_shell.dialogs().present(std::move(request));
}

// The task is taken by value, so the coroutine keeps the job alive until the dialog's presentation
// completes, even if the queue drops it.
QCoro::Task<> InstallCompletion::openInstallTaskDetails(TaskPtr task) {
    if (!task)
        co_return;
    QPointer<MainWindowFlowHost> host = m_host;
    auto confirm = cancelConfirmation(host);
    auto* controller =
        new InstallTaskDetailDialogController(task, m_services.queue(), m_services, m_shell, confirm);
    DialogRequest request{QString(InstallTaskDetailDialogController::view), controller, true};
    co_await m_shell.dialogs().present(std::move(request));
}

QCoro::Task<> waitForInstall(std::shared_ptr<ToolInstallTask> task) {
    if (!task)
        co_return;
    // An install may run for an hour: each wait is bounded and the loop reads the status again.
    ToolInstallTask* watched = task.get();
    // The raw pointer is valid throughout because the task parameter lives in the coroutine frame.
    // An install of one hour that sends no signal is read about 120 times, once per 30 seconds, so
    // a missed signal delays the end by roughly one such wait.
    auto finishedNow = [watched] { return watched->isFinished(); };
    while (!task->isFinished())
        co_await awaitSignal(watched, &ToolInstallTask::changed, std::chrono::seconds(30), finishedNow);
}
