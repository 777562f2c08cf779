#include "install_queue_dialog_controller.h"

#include "core/fk_logger.h"
#include "generated/localizations/localization_scope.h"
#include "l10n/local_client_messages.h"
#include "services/install/tool_install_queue_service.h"
#include "services/install/tool_install_task.h"
#include "screens/dev_setup/dev_setup_rules.h"
#include "screens/main_window/main_window_flow_services.h"
#include "shell/ui_shell.h"

namespace {

const AppLocalizations& texts() {
    return LocalizationScope::instance()->catalogue();
}

bool isActive(const ToolInstallTask& task) {
    return task.status() == ToolInstallTaskStatus::queued || task.status() == ToolInstallTaskStatus::running;
}

// The job is cancelled only when the user said yes and the asking dialog is still there.
QCoro::Task<> cancelAfterConfirmation(QPointer<QObject> dialog, QPointer<ToolInstallQueueService> queue,
                                      std::shared_ptr<ToolInstallTask> task,
                                      std::function<QCoro::Task<bool>(QString)> confirm) {
    bool confirmed = false;
    try {
        const QString name = task->name();
        if (confirm)
            confirmed = co_await confirm(name);
    } catch (...) {
        FkLogger::warning(QStringLiteral("[InstallQueue] The cancel confirmation failed"));
    }
    if (dialog && confirmed && queue)
        queue->cancel(task);
}

} // namespace

QString installTaskStatusLabel(const AppLocalizations& l10n, const ToolInstallTask& task) {
    switch (task.status()) {
    case ToolInstallTaskStatus::queued:
        return l10n.local_install_queue_status_queued();
    case ToolInstallTaskStatus::running:
        if (task.uninstall())
            return l10n.local_install_queue_status_uninstalling();
        if (LocalClientMessages::toolIsStartAction(l10n, task.tool()))
            return l10n.local_install_queue_status_starting();
        return l10n.local_install_queue_status_running();
    case ToolInstallTaskStatus::success:
        return l10n.local_install_queue_status_success();
    case ToolInstallTaskStatus::failure:
        return l10n.local_install_queue_status_failure();
    case ToolInstallTaskStatus::cancelled:
        return l10n.local_install_queue_status_cancelled();
    }
    return {};
}

QString installTaskStatusColorRole(const ToolInstallTask& task) {
    switch (task.status()) {
    case ToolInstallTaskStatus::running:
        return QStringLiteral("primary");
    case ToolInstallTaskStatus::success:
        return QStringLiteral("success");
    case ToolInstallTaskStatus::failure:
        return QStringLiteral("warning");
    case ToolInstallTaskStatus::queued:
    case ToolInstallTaskStatus::cancelled:
        break;
    }
    return QStringLiteral("textSecondary");
}

// Queue dialog ----------------------------------------------------------------------------------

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
        for (const TaskPtr& task : m_queue->tasks()) {
            rows.append({task->name(), task->executable(),
                         dev_setup::toolAssetPathForExecutable(task->executable()).value_or(QString()),
                         installTaskStatusLabel(texts(), *task), installTaskStatusColorRole(*task), isActive(*task),
                         task->status() == ToolInstallTaskStatus::running, task->isFinished(),
                         task->lastMessage().value_or(QString()), task.get()});
        }
    }
    m_rows.setRows(std::move(rows));
    emit changed();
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
    if (TaskPtr task = taskAt(row))
        cancelWithConfirmation(std::move(task));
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
    OpenTask open = m_openTask;
    emit closeRequested();
    if (open)
        open(std::move(task));
}

// Task details -----------------------------------------------------------------------------------

InstallTaskDetailDialogController::InstallTaskDetailDialogController(TaskPtr task, ToolInstallQueueService& queue,
                                                         MainWindowFlowServices& services, UiShell& shell,
                                                         ConfirmCancel confirmCancel, QObject* parent)
    : QObject(parent), m_task(std::move(task)), m_queue(&queue), m_services(services), m_shell(shell),
      m_confirmCancel(std::move(confirmCancel)), m_log(this) {
    auto refresh = [this] {
        QList<InstallLogRow> rows;
        for (const ToolInstallLogEntry& entry : m_task->log())
            rows.append({developerToolInstallStateName(entry.state), entry.message});
        m_log.setRows(std::move(rows));
        emit changed();
    };
    connect(m_task.get(), &ToolInstallTask::changed, this, refresh);
    refresh();
}

QString InstallTaskDetailDialogController::name() const {
    return m_task->name();
}
QString InstallTaskDetailDialogController::executable() const {
    return m_task->executable();
}

QString InstallTaskDetailDialogController::picture() const {
    return dev_setup::toolAssetPathForExecutable(executable()).value_or(QString());
}
QString InstallTaskDetailDialogController::statusLabel() const {
    return installTaskStatusLabel(texts(), *m_task);
}
QString InstallTaskDetailDialogController::statusColor() const {
    return installTaskStatusColorRole(*m_task);
}
bool InstallTaskDetailDialogController::running() const {
    return m_task->status() == ToolInstallTaskStatus::running;
}
bool InstallTaskDetailDialogController::active() const {
    return isActive(*m_task);
}
bool InstallTaskDetailDialogController::failed() const {
    return m_task->status() == ToolInstallTaskStatus::failure;
}

QString InstallTaskDetailDialogController::message() const {
    return m_task->lastMessage().value_or(texts().local_install_preparing());
}

bool InstallTaskDetailDialogController::waitingForDockerDesktop() const {
    return running() && m_task->actionTag() == QStringLiteral("docker-desktop-confirm");
}

bool InstallTaskDetailDialogController::hasDebugReport() const {
    return failed() && m_task->debugReportPath().has_value();
}
int InstallTaskDetailDialogController::logCount() const {
    return int(m_task->log().size());
}
bool InstallTaskDetailDialogController::logShown() const {
    return m_logExpanded || failed();
}

QString InstallTaskDetailDialogController::logToggleText() const {
    return logShown() ? texts().local_install_log_hide() : texts().local_install_log_show(logCount());
}

void InstallTaskDetailDialogController::toggleLog() {
    m_logExpanded = !logShown();
    emit changed();
}

void InstallTaskDetailDialogController::cancel() {
    handleCancel();
}

QCoro::Task<> InstallTaskDetailDialogController::handleCancel() {
    co_await cancelAfterConfirmation(QPointer<QObject>(this), m_queue, m_task, m_confirmCancel);
}

void InstallTaskDetailDialogController::revealDebugFile() {
    if (const std::optional<QString> path = m_task->debugReportPath())
        handleRevealDebugFile(*path);
}

QCoro::Task<> InstallTaskDetailDialogController::handleRevealDebugFile(QString path) {
    QPointer<InstallTaskDetailDialogController> self(this);
    bool shown = false;
    try {
        shown = co_await m_services.revealInFileManager(path);
    } catch (...) {
        FkLogger::warning(QStringLiteral("[InstallQueue] Revealing the debug report failed"));
    }
    if (!shown && self)
        m_shell.messageBars().show(texts().local_install_help_reveal_failed());
}
