/*
 * Holds what the queue's dialogs share: how a job's status is worded and coloured, when a job
 * counts as active, and how a cancel is asked for and carried out. The cancel takes its objects by
 * value, weakly for the dialog and the queue, so it can outlive both.
 */
#include "screens/queue/install_queue_rules.h"

#include "core/fk_logger.h"
#include "l10n/local_client_messages.h"
#include "services/install/tool_install_queue_service.h"
#include "services/install/tool_install_task.h"

bool isActive(const ToolInstallTask& task) {
    return task.status() == ToolInstallTaskStatus::queued || task.status() == ToolInstallTaskStatus::running;
}

// The job is cancelled only when the user said yes and the asking dialog is still there.
QCoro::Task<> cancelAfterConfirmation(QPointer<QObject> dialog, QPointer<ToolInstallQueueService> queue,
                                      std::shared_ptr<ToolInstallTask> task, ConfirmInstallCancel confirm) {
    bool confirmed = false;
    try {
        const QString name = task->name();
        // A weak pointer keeps the predicate from prolonging the job's life; a job that is gone
        // counts as ended.
        std::weak_ptr<ToolInstallTask> watched = task;
        CancelledOperation operation = CancelledOperation::of(task.get(), [watched] {
            const std::shared_ptr<ToolInstallTask> current = watched.lock();
            return !current || !isActive(*current);
        });
        if (confirm)
            confirmed = co_await confirm(name, std::move(operation));
    } catch (...) {
        // confirmed is still false here, so a question that failed counts as a no.
        FkLogger::warning(QStringLiteral("[InstallQueue] The cancel confirmation failed"));
    }
    // Dialog and queue may both have disappeared during the wait, so they are tested only now.
    if (dialog && confirmed && queue)
        queue->cancel(task);
}

QString installTaskStatusLabel(const AppLocalizations& l10n, const ToolInstallTask& task) {
    switch (task.status()) {
    case ToolInstallTaskStatus::queued:
        return l10n.local_install_queue_status_queued();
    case ToolInstallTaskStatus::running:
        // Tested before the start action, so removing a tool that has one still reads as
        // uninstalling.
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
    // Reached only by a value outside the enumerators listed above.
    return {};
}

StatusTint::Tint installTaskStatusColorRole(const ToolInstallTask& task) {
    switch (task.status()) {
    case ToolInstallTaskStatus::running:
        return StatusTint::Tint::Primary;
    case ToolInstallTaskStatus::success:
        return StatusTint::Tint::Success;
    case ToolInstallTaskStatus::failure:
        return StatusTint::Tint::Warning;
    // Waiting and cancelled jobs share the neutral colour, which is also the fallback for an
    // unlisted value.
    case ToolInstallTaskStatus::queued:
    case ToolInstallTaskStatus::cancelled:
        break;
    }
    return StatusTint::Tint::Secondary;
}
