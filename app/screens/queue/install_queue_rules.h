#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

class AppLocalizations;
class ToolInstallQueueService;
class ToolInstallTask;

// A job's status as the queue shows it: its label, and the palette colour of its pill by name
// ("primary", "success", "warning", "textSecondary").
QString installTaskStatusLabel(const AppLocalizations& texts, const ToolInstallTask& task);
QString installTaskStatusColorRole(const ToolInstallTask& task);

// Whether the job still waits or runs.
bool isActive(const ToolInstallTask& task);
// Asks through `confirm`, then cancels the job, but only when the user said yes and `dialog`,
// the one that asked, is still there.
QCoro::Task<> cancelAfterConfirmation(QPointer<QObject> dialog, QPointer<ToolInstallQueueService> queue,
                                      std::shared_ptr<ToolInstallTask> task,
                                      std::function<QCoro::Task<bool>(QString)> confirm);
