#pragma once

#include "screens/common/install_cancel_confirm_dialog_controller.h"
#include "theme/status_tint.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

class AppLocalizations;
class ToolInstallQueueService;
class ToolInstallTask;

// A job's status as the queue shows it: its label, and the palette colour of its pill.
QString installTaskStatusLabel(const AppLocalizations& texts, const ToolInstallTask& task);
StatusTint::Tint installTaskStatusColorRole(const ToolInstallTask& task);

// Whether the job still waits or runs.
bool isActive(const ToolInstallTask& task);
// "Cancel installation of <name>?" about an operation; true only for its confirm button.
using ConfirmInstallCancel = std::function<QCoro::Task<bool>(QString name, CancelledOperation operation)>;
// Asks through `confirm` (a question the job's end withdraws), then cancels the job, but only
// when the user said yes and `dialog`, the one that asked, is still there.
QCoro::Task<> cancelAfterConfirmation(QPointer<QObject> dialog, QPointer<ToolInstallQueueService> queue,
                                      std::shared_ptr<ToolInstallTask> task, ConfirmInstallCancel confirm);
