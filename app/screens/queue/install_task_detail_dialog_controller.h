#pragma once

#include "screens/common/install_log_row.h"
#include "screens/queue/install_queue_rules.h"
#include "shell/row_list_model.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>

class MainWindowFlowServices;
class ToolInstallQueueService;
class ToolInstallTask;
class UiShell;

// The details of one job: status, latest message, help and the debug report after a failure,
// the log, and Cancel while it waits or runs. It holds the job itself, so a job removed from
// the queue stays on screen here.
class InstallTaskDetailDialogController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the main window")
    Q_PROPERTY(QString name READ name CONSTANT FINAL)
    Q_PROPERTY(QString executable READ executable CONSTANT FINAL)
    // The tool's own picture (a resource URL), empty when it has none.
    Q_PROPERTY(QString picture READ picture CONSTANT FINAL)
    Q_PROPERTY(QString statusLabel READ statusLabel NOTIFY changed FINAL)
    Q_PROPERTY(StatusTint::Tint statusColor READ statusColor NOTIFY changed FINAL)
    Q_PROPERTY(bool running READ running NOTIFY changed FINAL)
    Q_PROPERTY(bool active READ active NOTIFY changed FINAL)
    Q_PROPERTY(bool failed READ failed NOTIFY changed FINAL)
    Q_PROPERTY(QString message READ message NOTIFY changed FINAL)
    Q_PROPERTY(bool waitingForDockerDesktop READ waitingForDockerDesktop NOTIFY changed FINAL)
    Q_PROPERTY(bool hasDebugReport READ hasDebugReport NOTIFY changed FINAL)
    Q_PROPERTY(int logCount READ logCount NOTIFY changed FINAL)
    Q_PROPERTY(bool logShown READ logShown NOTIFY changed FINAL)
    Q_PROPERTY(QString logToggleText READ logToggleText NOTIFY changed FINAL)
    // One row per log entry, in order; a new entry adds a row.
    Q_PROPERTY(RowListModel* log READ log CONSTANT FINAL)

public:
    static constexpr QLatin1StringView view{"Queue/InstallTaskDetailDialog.qml"};
    using TaskPtr = std::shared_ptr<ToolInstallTask>;
    using ConfirmCancel = ConfirmInstallCancel;

    InstallTaskDetailDialogController(TaskPtr task, ToolInstallQueueService& queue,
                                      MainWindowFlowServices& services, UiShell& shell,
                                      ConfirmCancel confirmCancel, QObject* parent = nullptr);

    QString name() const;
    QString executable() const;
    QString picture() const;
    QString statusLabel() const;
    StatusTint::Tint statusColor() const;
    bool running() const;
    bool active() const;
    bool failed() const;
    QString message() const;
    bool waitingForDockerDesktop() const;
    bool hasDebugReport() const;
    int logCount() const;
    bool logShown() const;
    QString logToggleText() const;
    RowListModel* log() { return &m_log; }

    Q_INVOKABLE void toggleLog();
    Q_INVOKABLE void cancel();
    Q_INVOKABLE void revealDebugFile();

    QCoro::Task<> handleCancel();
    QCoro::Task<> handleRevealDebugFile(QString path);

Q_SIGNALS:
    void changed();

private:
    TaskPtr m_task;
    QPointer<ToolInstallQueueService> m_queue;
    MainWindowFlowServices& m_services;
    UiShell& m_shell;
    ConfirmCancel m_confirmCancel;
    // What the user chose, and whether the job had failed by then; without a choice made since
    // the failure, the log shows after a failure.
    std::optional<bool> m_logExpanded;
    bool m_logChosenAfterFailure = false;
    GadgetListModel<InstallLogRow> m_log;
};
