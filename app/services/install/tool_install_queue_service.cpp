#include "services/install/tool_install_queue_service.h"

#include "core/fk_logger.h"
#include "core/sentry_event.h"
#include "system/background_task.h"

#include <coroutine>
#include <deque>
#include <utility>

// What the running job's session has delivered and the run has not read yet. The stream hands
// its events over from the event loop; the run waits here rather than on the stream, so that the
// queue's destructor can end the wait at once: the session's cancelled end arrives only through
// an event loop that may never turn again (at shutdown), and a run left waiting would keep its
// frames, its job and its session for ever.
class ToolInstallQueueService::RunEvents {
public:
    std::deque<ToolInstallProgress> events;
    bool ended = false;
    std::exception_ptr error;
    bool abandoned = false;

    void wake() {
        if (const auto waiter = std::exchange(m_waiter, nullptr))
            waiter.resume();
    }

    struct Next {
        RunEvents& run;
        bool await_ready() const noexcept { return !run.events.empty() || run.ended || run.abandoned; }
        void await_suspend(std::coroutine_handle<> waiter) noexcept { run.m_waiter = waiter; }
        void await_resume() const noexcept {}
    };

private:
    std::coroutine_handle<> m_waiter;
};

ToolInstallQueueService::ToolInstallQueueService(const Clock& clock, InstallFailureReporter* failureReporter,
                                                 QObject* parent)
    : QObject(parent), m_clock(clock), m_failureReporter(failureReporter) {}

ToolInstallQueueService::~ToolInstallQueueService() {
    m_closing = true;
    // What runs is cancelled, so that its session stops its work.
    for (const auto& task : std::as_const(m_tasks)) {
        if (task->status() == ToolInstallTaskStatus::running && task->m_cancel) {
            auto cancelSession = std::move(task->m_cancel);
            cancelSession();
        }
    }
    // The run returns here and now, and the drain with it.
    if (const auto run = m_runEvents.lock()) {
        run->abandoned = true;
        run->wake();
    }
}

ToolInstallQueueService::TaskPtr
ToolInstallQueueService::enqueue(QString name, ToolInstallTask::SessionFactory createSession,
                                 DeveloperToolStatus tool, bool uninstall) {
    if (auto active = activeTaskFor(tool.executable))
        return active;
    auto task = std::make_shared<ToolInstallTask>(std::move(tool), std::move(name), std::move(createSession),
                                                  uninstall);
    m_tasks.append(task);
    Q_EMIT changed();
    _drain();
    return task;
}

ToolInstallQueueService::TaskPtr ToolInstallQueueService::activeTaskFor(const QString& executable) const {
    for (const auto& task : m_tasks)
        if (!task->isFinished() && task->executable() == executable)
            return task;
    return nullptr;
}

int ToolInstallQueueService::activeCount() const {
    int count = 0;
    for (const auto& task : m_tasks)
        if (!task->isFinished())
            ++count;
    return count;
}

bool ToolInstallQueueService::hasFailedTasks() const {
    for (const auto& task : m_tasks)
        if (task->status() == ToolInstallTaskStatus::failure)
            return true;
    return false;
}

void ToolInstallQueueService::cancel(const TaskPtr& task) {
    if (!task)
        return;
    switch (task->status()) {
    case ToolInstallTaskStatus::queued:
        task->m_finishedAt = m_clock.now();
        task->_setStatus(ToolInstallTaskStatus::cancelled);
        Q_EMIT taskFinished(task);
        Q_EMIT changed();
        break;
    case ToolInstallTaskStatus::running:
        // The session answers with its cancelled event; the run then finishes the job.
        if (task->m_cancel) {
            auto cancelSession = task->m_cancel;
            cancelSession();
        }
        break;
    default:
        break;
    }
}

void ToolInstallQueueService::remove(const TaskPtr& task) {
    if (!task || !task->isFinished())
        return;
    if (m_tasks.removeAll(task) > 0)
        Q_EMIT changed();
}

void ToolInstallQueueService::clearFinished() {
    m_tasks.removeIf([](const TaskPtr& task) { return task->isFinished(); });
    Q_EMIT changed();
}

QMetaObject::Connection ToolInstallQueueService::onTaskFinished(QObject* context,
                                                                std::function<void(TaskPtr)> listener) {
    return connect(this, &ToolInstallQueueService::taskFinished, context ? context : this,
                   std::move(listener), Qt::QueuedConnection);
}

QMetaObject::Connection ToolInstallQueueService::onUserActionRequired(QObject* context,
                                                                      std::function<void(TaskPtr)> listener) {
    return connect(this, &ToolInstallQueueService::userActionRequired, context ? context : this,
                   std::move(listener), Qt::QueuedConnection);
}

void ToolInstallQueueService::_drain() {
    if (m_draining)
        return;
    m_draining = true;
    runInBackground(QStringLiteral("[InstallQueue] The queue's run"), _drainLoop());
}

QCoro::Task<> ToolInstallQueueService::_drainLoop() {
    QPointer<ToolInstallQueueService> self(this);
    try {
        while (true) {
            TaskPtr next;
            for (const auto& task : std::as_const(m_tasks)) {
                if (task->status() == ToolInstallTaskStatus::queued) {
                    next = task;
                    break;
                }
            }
            if (!next)
                break;
            co_await _runTask(next);
            if (!self || m_closing)
                co_return;
        }
    } catch (...) {
        FkLogger::error(QStringLiteral("[InstallQueue] Warteschlange unerwartet angehalten"),
                        std::current_exception());
    }
    if (self)
        m_draining = false;
}

QCoro::Task<> ToolInstallQueueService::_runTask(TaskPtr task) {
    QPointer<ToolInstallQueueService> self(this);
    task->m_startedAt = m_clock.now();
    task->_setStatus(ToolInstallTaskStatus::running);
    Q_EMIT changed();

    auto finalState = DeveloperToolInstallState::failure;
    std::exception_ptr failure;
    try {
        const ToolInstallSession session = task->createSession()();
        if (session.canCancel())
            task->m_cancel = [session] { session.requestCancel(); };
        const auto run = std::make_shared<RunEvents>();
        m_runEvents = run;
        const std::weak_ptr<RunEvents> events = run;
        session.progress().listen(
            [events](const ToolInstallProgress& event) {
                if (const auto run = events.lock()) {
                    run->events.push_back(event);
                    run->wake();
                }
            },
            [events](std::exception_ptr error) {
                if (const auto run = events.lock()) {
                    run->ended = true;
                    run->error = error;
                    run->wake();
                }
            },
            this);
        while (true) {
            co_await RunEvents::Next{*run};
            if (!self || run->abandoned)
                co_return;
            if (run->events.empty()) {
                if (run->error)
                    std::rethrow_exception(run->error);
                break;
            }
            const ToolInstallProgress event = std::move(run->events.front());
            run->events.pop_front();
            task->_appendLog(event, m_clock.now());
            if (event.actionTag)
                Q_EMIT userActionRequired(task);
            if (event.isFinal())
                finalState = event.state;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || m_closing)
        co_return;
    if (failure) {
        ToolInstallProgress entry{QStringLiteral("Installation fehlgeschlagen: ") +
                                      scrubSecrets(ErrorDescription::of(failure).value),
                                  DeveloperToolInstallState::failure,
                                  {},
                                  std::nullopt};
        task->_appendLog(entry, m_clock.now());
        finalState = DeveloperToolInstallState::failure;
    }

    ToolInstallTaskStatus status = ToolInstallTaskStatus::failure;
    if (finalState == DeveloperToolInstallState::success)
        status = ToolInstallTaskStatus::success;
    else if (finalState == DeveloperToolInstallState::cancelled)
        status = ToolInstallTaskStatus::cancelled;
    _finishTask(task, status);
}

void ToolInstallQueueService::_finishTask(const TaskPtr& task, ToolInstallTaskStatus status) {
    task->m_cancel = nullptr;
    task->m_finishedAt = m_clock.now();
    task->_setStatus(status);
    if (status == ToolInstallTaskStatus::failure && m_failureReporter)
        runInBackground(QStringLiteral("[InstallQueue] Reporting a failed install"),
                        _reportFailure(*m_failureReporter, task));
    Q_EMIT taskFinished(task);
    Q_EMIT changed();
}

QCoro::Task<> ToolInstallQueueService::_reportFailure(InstallFailureReporter& reporter, TaskPtr task) {
    try {
        co_await reporter.reportInstallFailure(std::move(task));
    } catch (...) {
        FkLogger::error(QStringLiteral("[InstallQueue] Fehlerbericht fehlgeschlagen"),
                        std::current_exception());
    }
}
