/*
 * Presents a single job and follows it through its changed signal. Each signal rebuilds the log
 * rows and then announces a change, while the other values are read from the job whenever they are
 * asked for. Cancelling and revealing the debug report run as guarded coroutines that can outlive
 * this object. The log's visibility combines the user's last choice with whether the job has
 * failed.
 */
#include "screens/queue/install_task_detail_dialog_controller.h"

#include "core/fk_logger.h"
#include "generated/localizations/localization_scope.h"
#include "screens/common/dev_setup_rules.h"
#include "screens/common/main_window_flow_services.h"
#include "screens/queue/install_queue_rules.h"
#include "services/install/tool_install_queue_service.h"
#include "services/install/tool_install_task.h"
#include "shell/guarded_task.h"
#include "shell/ui_shell.h"

namespace {

const AppLocalizations& texts() { return LocalizationScope::instance()->catalogue(); }

} // namespace

InstallTaskDetailDialogController::InstallTaskDetailDialogController(
    TaskPtr task, ToolInstallQueueService& queue, MainWindowFlowServices& services, UiShell& shell,
    ConfirmCancel confirmCancel, QObject* parent)
    : QObject(parent), m_task(std::move(task)), m_queue(&queue), m_services(services), m_shell(shell),
      m_confirmCancel(std::move(confirmCancel)), m_log(this) {
    auto refresh = [this] {
        QList<InstallLogRow> rows;
        for (const ToolInstallLogEntry& entry : m_task->log())
            rows.append({InstallState::of(entry.state), entry.message});
        // The rows are replaced before the signal, so a view that reads the log on changed finds
        // it in step with logCount().
        m_log.setRows(std::move(rows));
        Q_EMIT changed();
    };
    connect(m_task.get(), &ToolInstallTask::changed, this, refresh);
    refresh();
}

QString InstallTaskDetailDialogController::name() const { return m_task->name(); }
QString InstallTaskDetailDialogController::executable() const { return m_task->executable(); }

QString InstallTaskDetailDialogController::picture() const {
    return dev_setup::toolAssetPathForExecutable(executable()).value_or(QString());
}
QString InstallTaskDetailDialogController::statusLabel() const {
    return installTaskStatusLabel(texts(), *m_task);
}
StatusTint::Tint InstallTaskDetailDialogController::statusColor() const {
    return installTaskStatusColorRole(*m_task);
}
bool InstallTaskDetailDialogController::running() const {
    return m_task->status() == ToolInstallTaskStatus::running;
}
bool InstallTaskDetailDialogController::active() const { return isActive(*m_task); }
bool InstallTaskDetailDialogController::failed() const {
    return m_task->status() == ToolInstallTaskStatus::failure;
}

QString InstallTaskDetailDialogController::message() const {
    // A job that has not reported anything yet shows the preparing text.
    return m_task->lastMessage().value_or(texts().local_install_preparing());
}

bool InstallTaskDetailDialogController::waitingForDockerDesktop() const {
    // The tag alone is not enough: once the job stops running, the hint goes away even if the tag
    // is still set.
    return running() && m_task->actionTag() == QStringLiteral("docker-desktop-confirm");
}

bool InstallTaskDetailDialogController::hasDebugReport() const {
    return failed() && m_task->debugReportPath().has_value();
}
int InstallTaskDetailDialogController::logCount() const { return int(m_task->log().size()); }
bool InstallTaskDetailDialogController::logShown() const {
    // A choice counts only while the failure state is the one it was made in. If the user hides
    // the log of a running job, the pair is (false, false); when the job fails, failed() no longer
    // matches and the line below shows the log. Hiding it again stores (false, true), which
    // matches, so it stays hidden.
    if (m_logExpanded && m_logChosenAfterFailure == failed())
        return *m_logExpanded;
    return m_logExpanded.value_or(false) || failed();
}

QString InstallTaskDetailDialogController::logToggleText() const {
    return logShown() ? texts().local_install_log_hide() : texts().local_install_log_show(logCount());
}

void InstallTaskDetailDialogController::toggleLog() {
    // logShown() reads both fields, so the new choice must be worked out before the failure state
    // beside it is overwritten.
    m_logExpanded = !logShown();
    m_logChosenAfterFailure = failed();
    Q_EMIT changed();
}

void InstallTaskDetailDialogController::cancel() {
    startGuarded(this, m_shell, QStringLiteral("[InstallQueue] Cancelling a task"),
                 [](QPointer<InstallTaskDetailDialogController> self) { return self->handleCancel(); });
}

QCoro::Task<> InstallTaskDetailDialogController::handleCancel() {
    co_await cancelAfterConfirmation(QPointer<QObject>(this), m_queue, m_task, m_confirmCancel);
}

void InstallTaskDetailDialogController::revealDebugFile() {
    if (const std::optional<QString> path = m_task->debugReportPath())
        startGuarded(this, m_shell, QStringLiteral("[InstallQueue] Revealing the debug report"),
                     [path = *path](QPointer<InstallTaskDetailDialogController> self) {
                         return self->handleRevealDebugFile(path);
                     });
}

QCoro::Task<> InstallTaskDetailDialogController::handleRevealDebugFile(QString path) {
    // Taken before the wait, because m_shell may be reached afterwards only while this object
    // still exists.
    QPointer<InstallTaskDetailDialogController> self(this);
    bool shown = false;
    try {
        shown = co_await m_services.revealInFileManager(path);
    } catch (...) {
        FkLogger::warning(QStringLiteral("[InstallQueue] Revealing the debug report failed"));
    }
    // A refusal and an exception both leave shown false and lead to the same message.
    if (!shown && self)
        m_shell.messageBars().show(texts().local_install_help_reveal_failed());
}
