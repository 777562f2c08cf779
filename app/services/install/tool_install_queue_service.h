#pragma once

#include "services/install/install_failure_reporter.h"
#include "services/install/tool_install_task.h"
#include "system/clock.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

// The one application-wide queue of tool installs and uninstalls: jobs run one at a time, in
// the order they were asked for, each reading its session to the end into the job's log. The
// queue never knows how a tool is installed; each job brings the factory of its session.
class ToolInstallQueueService : public QObject {
    Q_OBJECT
    Q_PROPERTY(int activeCount READ activeCount NOTIFY changed FINAL)
    Q_PROPERTY(bool hasFailedTasks READ hasFailedTasks NOTIFY changed FINAL)
public:
    using TaskPtr = std::shared_ptr<ToolInstallTask>;

    // `failureReporter` is told, not awaited, of every job that ends in failure; its errors
    // never reach the queue. None reports nothing.
    explicit ToolInstallQueueService(const Clock& clock = Clock::system(),
                                     InstallFailureReporter* failureReporter = nullptr,
                                     QObject* parent = nullptr);
    // Cancels the job that runs and ends the queue's own wait for it at once; nothing queued
    // starts and nothing more is published.
    ~ToolInstallQueueService() override;

    // The queued or running job of the tool when there is one (whatever it does), else a new
    // job, already running when the queue was idle.
    TaskPtr enqueue(QString name, ToolInstallTask::SessionFactory createSession, DeveloperToolStatus tool,
                    bool uninstall = false);
    // Queued: cancelled at once. Running: asks its session to stop (nothing for sessions that
    // cannot be stopped). Finished: nothing.
    void cancel(const TaskPtr& task);
    // Removes a finished job; queued and running ones stay.
    void remove(const TaskPtr& task);
    void clearFinished();

    TaskPtr activeTaskFor(const QString& executable) const;
    QList<TaskPtr> tasks() const { return m_tasks; }
    int activeCount() const;
    bool hasFailedTasks() const;

    // The two channels: every listener connected when a job is published gets it, later, on
    // the event loop; none gets a job published before it connected.
    QMetaObject::Connection onTaskFinished(QObject* context, std::function<void(TaskPtr)> listener);
    QMetaObject::Connection onUserActionRequired(QObject* context, std::function<void(TaskPtr)> listener);

Q_SIGNALS:
    // The list or a job's status changed (synchronously, inside the queue's step).
    void changed();
    // The channels' signals; connect through onTaskFinished / onUserActionRequired, which
    // deliver them queued.
    void taskFinished(std::shared_ptr<ToolInstallTask> task);
    void userActionRequired(std::shared_ptr<ToolInstallTask> task);

private:
    class RunEvents;

    void _drain();
    QCoro::Task<> _drainLoop();
    QCoro::Task<> _runTask(TaskPtr task);
    void _finishTask(const TaskPtr& task, ToolInstallTaskStatus status);
    static QCoro::Task<> _reportFailure(InstallFailureReporter& reporter, TaskPtr task);

    const Clock& m_clock;
    InstallFailureReporter* m_failureReporter;
    QList<TaskPtr> m_tasks;
    bool m_draining = false;
    // The events of the job that runs; the destructor ends the run's wait on them.
    std::weak_ptr<RunEvents> m_runEvents;
    bool m_closing = false;
};
