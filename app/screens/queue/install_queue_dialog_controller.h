#pragma once

#include "screens/queue/install_log_row.h"
#include "shell/row_list_model.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>

class AppLocalizations;
class MainWindowFlowServices;
class ToolInstallQueueService;
class ToolInstallTask;
class UiShell;

// A job's status as the queue shows it: its label, and the palette colour of its pill by name
// ("primary", "success", "warning", "textSecondary").
QString installTaskStatusLabel(const AppLocalizations& texts, const ToolInstallTask& task);
QString installTaskStatusColorRole(const ToolInstallTask& task);

// One job of the queue as its row shows it.
struct InstallQueueRow {
    Q_GADGET
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString executable MEMBER executable)
    Q_PROPERTY(QString picture MEMBER picture)
    Q_PROPERTY(QString statusLabel MEMBER statusLabel)
    // The pill's palette colour by name (installTaskStatusColorRole).
    Q_PROPERTY(QString statusColor MEMBER statusColor)
    Q_PROPERTY(bool active MEMBER active)
    Q_PROPERTY(bool running MEMBER running)
    Q_PROPERTY(bool finished MEMBER finished)
    Q_PROPERTY(QString message MEMBER message)

public:
    QString name;
    QString executable;
    QString picture;
    QString statusLabel;
    QString statusColor;
    bool active = false;
    bool running = false;
    bool finished = false;
    QString message;
    // Which job the row is (the same tool can be queued again after a finished job): no role.
    const ToolInstallTask* task = nullptr;

    bool operator==(const InstallQueueRow&) const = default;
};

// The queue dialog: every job in the queue's order with its status, cancel for a waiting or
// running one, remove for a finished one, and "Clear finished". A live view: it reads the
// queue and the jobs whenever they notify and keeps nothing of its own.
class InstallQueueDialogController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the main window's downloads button")
    // One row per job in the queue's order; a job's change changes its row alone.
    Q_PROPERTY(RowListModel* rows READ rows CONSTANT)
    Q_PROPERTY(bool hasFinished READ hasFinished NOTIFY changed)

public:
    static constexpr QLatin1StringView view{"screens/queue/InstallQueueDialog.qml"};
    using TaskPtr = std::shared_ptr<ToolInstallTask>;
    using ConfirmCancel = std::function<QCoro::Task<bool>(QString name)>;
    using OpenTask = std::function<void(TaskPtr task)>;

    InstallQueueDialogController(ToolInstallQueueService& queue, ConfirmCancel confirmCancel,
                                 OpenTask openTask, QObject* parent = nullptr);

    RowListModel* rows() { return &m_rows; }
    const QList<InstallQueueRow>& rowList() const { return m_rows.rows(); }
    bool hasFinished() const;

    // Asks first; cancels only a job that is still waiting or running.
    Q_INVOKABLE void cancelTask(int row);
    Q_INVOKABLE void removeTask(int row);
    Q_INVOKABLE void clearFinished();
    // Closes the queue dialog, then opens the job's details: the two never stack.
    Q_INVOKABLE void openTask(int row);

    QCoro::Task<> cancelWithConfirmation(TaskPtr task);

Q_SIGNALS:
    void changed();
    void closeRequested();

private:
    void watchTasks();
    void refresh();
    TaskPtr taskAt(int row) const;

    QPointer<ToolInstallQueueService> m_queue;
    ConfirmCancel m_confirmCancel;
    OpenTask m_openTask;
    QList<QMetaObject::Connection> m_taskConnections;
    GadgetListModel<InstallQueueRow> m_rows;
};

// The details of one job: status, latest message, help and the debug report after a failure,
// the log, and Cancel while it waits or runs. It holds the job itself, so a job removed from
// the queue stays on screen here.
class InstallTaskDetailDialogController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the main window")
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(QString executable READ executable CONSTANT)
    // The tool's own picture (a resource URL), empty when it has none.
    Q_PROPERTY(QString picture READ picture CONSTANT)
    Q_PROPERTY(QString statusLabel READ statusLabel NOTIFY changed)
    Q_PROPERTY(QString statusColor READ statusColor NOTIFY changed)
    Q_PROPERTY(bool running READ running NOTIFY changed)
    Q_PROPERTY(bool active READ active NOTIFY changed)
    Q_PROPERTY(bool failed READ failed NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(bool waitingForDockerDesktop READ waitingForDockerDesktop NOTIFY changed)
    Q_PROPERTY(bool hasDebugReport READ hasDebugReport NOTIFY changed)
    Q_PROPERTY(int logCount READ logCount NOTIFY changed)
    Q_PROPERTY(bool logShown READ logShown NOTIFY changed)
    Q_PROPERTY(QString logToggleText READ logToggleText NOTIFY changed)
    // One row per log entry, in order; a new entry adds a row.
    Q_PROPERTY(RowListModel* log READ log CONSTANT)

public:
    static constexpr QLatin1StringView view{"screens/queue/InstallTaskDetailDialog.qml"};
    using TaskPtr = std::shared_ptr<ToolInstallTask>;
    using ConfirmCancel = std::function<QCoro::Task<bool>(QString name)>;

    InstallTaskDetailDialogController(TaskPtr task, ToolInstallQueueService& queue,
                                MainWindowFlowServices& services, UiShell& shell, ConfirmCancel confirmCancel,
                                QObject* parent = nullptr);

    QString name() const;
    QString executable() const;
    QString picture() const;
    QString statusLabel() const;
    QString statusColor() const;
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
    bool m_logExpanded = false;
    GadgetListModel<InstallLogRow> m_log;
};
