/*
 * Mirrors the install queue as rows for its dialog and carries the dialog's commands back to the
 * queue. The queue's signal and the signal of each job in it both lead to refresh(), which
 * rebuilds the whole row list. Commands arrive as row numbers, and taskAt() turns them into shared
 * job pointers before anything else happens. The queue is held weakly, so with the queue gone the
 * list is empty and commands do nothing.
 */
#include "install_queue_dialog_controller.h"

#include "core/fk_logger.h"
#include "generated/localizations/localization_scope.h"
#include "l10n/local_client_messages.h"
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

// The key given to m_rows is the job's address in hexadecimal, so two jobs for the same tool still
// get different keys.
InstallQueueDialogController::InstallQueueDialogController(ToolInstallQueueService& queue,
                                                           ConfirmCancel confirmCancel, OpenTask openTask,
                                                           QObject* parent)
    : QObject(parent), m_queue(&queue), m_confirmCancel(std::move(confirmCancel)),
      m_openTask(std::move(openTask)),
      m_rows(this, [](const InstallQueueRow& row) { return QString::number(quintptr(row.task), 16); }) {
    connect(&queue, &ToolInstallQueueService::changed, this, [this] {
        watchTasks();
        refresh();
    });
    watchTasks();
    refresh();
}

// A job's own changes (a new log line) do not always change the queue.
void InstallQueueDialogController::watchTasks() {
    // Without this step a job that stays in the queue would be connected again at each queue
    // change: after three changes, one log line would run refresh() four times.
    for (const QMetaObject::Connection& connection : std::as_const(m_taskConnections))
        disconnect(connection);
    m_taskConnections.clear();
    if (!m_queue)
        return;
    for (const TaskPtr& task : m_queue->tasks())
        m_taskConnections.append(
            connect(task.get(), &ToolInstallTask::changed, this, &InstallQueueDialogController::refresh));
}

void InstallQueueDialogController::refresh() {
    QList<InstallQueueRow> rows;
    if (m_queue) {
        // Rows keep the order of tasks(), because taskAt() uses the row number as an index into
        // that same list.
        for (const TaskPtr& task : m_queue->tasks()) {
            // The values must follow the field order of InstallQueueRow, since this is aggregate
            // initialisation.
            rows.append({task->name(), task->executable(),
                         dev_setup::toolAssetPathForExecutable(task->executable()).value_or(QString()),
                         installTaskStatusLabel(texts(), *task), installTaskStatusColorRole(*task),
                         isActive(*task), task->status() == ToolInstallTaskStatus::running,
                         task->isFinished(), task->lastMessage().value_or(QString()), task.get()});
        }
    }
    m_rows.setRows(std::move(rows));
    Q_EMIT changed();
}

bool InstallQueueDialogController::hasFinished() const {
    if (!m_queue)
        return false;
    const QList<TaskPtr> tasks = m_queue->tasks();
    return std::any_of(tasks.begin(), tasks.end(), [](const TaskPtr& task) { return task->isFinished(); });
}

InstallQueueDialogController::TaskPtr InstallQueueDialogController::taskAt(int row) const {
    if (!m_queue)
        return {};
    const QList<TaskPtr> tasks = m_queue->tasks();
    return row >= 0 && row < tasks.size() ? tasks[row] : TaskPtr();
}

void InstallQueueDialogController::cancelTask(int row) {
    // The job is captured, not its row number, because the queue can change while the question is
    // open.
    if (TaskPtr task = taskAt(row))
        startGuarded(this, QStringLiteral("[InstallQueue] Cancelling a task"),
                     [task = std::move(task)](QPointer<InstallQueueDialogController> self) mutable {
                         return self->cancelWithConfirmation(std::move(task));
                     });
}

QCoro::Task<> InstallQueueDialogController::cancelWithConfirmation(TaskPtr task) {
    co_await cancelAfterConfirmation(QPointer<QObject>(this), m_queue, std::move(task), m_confirmCancel);
}

void InstallQueueDialogController::removeTask(int row) {
    if (TaskPtr task = taskAt(row); task && m_queue)
        m_queue->remove(task);
}

void InstallQueueDialogController::clearFinished() {
    if (m_queue)
        m_queue->clearFinished();
}

void InstallQueueDialogController::openTask(int row) {
    TaskPtr task = taskAt(row);
    if (!task)
        return;
    // A closeRequested handler may destroy this controller, so after the signal only the two local
    // copies are used.
    OpenTask open = m_openTask;
    Q_EMIT closeRequested();
    if (open)
        open(std::move(task));
}
