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

class AppLocalizations;
class MainWindowFlowServices;
class ToolInstallQueueService;
class ToolInstallTask;
class UiShell;

// One job of the queue as its row shows it.
struct InstallQueueRow {
    Q_GADGET
    Q_PROPERTY(QString name MEMBER name FINAL)
    Q_PROPERTY(QString executable MEMBER executable FINAL)
    Q_PROPERTY(QString picture MEMBER picture FINAL)
    Q_PROPERTY(QString statusLabel MEMBER statusLabel FINAL)
    // The pill's palette colour (installTaskStatusColorRole).
    Q_PROPERTY(StatusTint::Tint statusColor MEMBER statusColor FINAL)
    Q_PROPERTY(bool active MEMBER active FINAL)
    Q_PROPERTY(bool running MEMBER running FINAL)
    Q_PROPERTY(bool finished MEMBER finished FINAL)
    Q_PROPERTY(QString message MEMBER message FINAL)

public:
    QString name;
    QString executable;
    QString picture;
    QString statusLabel;
    StatusTint::Tint statusColor = StatusTint::Tint::Secondary;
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
    Q_PROPERTY(RowListModel* rows READ rows CONSTANT FINAL)
    Q_PROPERTY(bool hasFinished READ hasFinished NOTIFY changed FINAL)

public:
    static constexpr QLatin1StringView view{"Queue/InstallQueueDialog.qml"};
    using TaskPtr = std::shared_ptr<ToolInstallTask>;
    using ConfirmCancel = ConfirmInstallCancel;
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
