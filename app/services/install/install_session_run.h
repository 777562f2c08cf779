#pragma once

#include "models/tool_install_session.h"

#include <QCoroTask>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

// The producer side of a ToolInstallSession. `start` hands back the session with the body
// already running; the body reports through the run and ends with `finish`. Whatever way the
// body ends, the stream is closed: an escaping error is logged and leaves no final event, which
// the consumer reads as a failure.
class InstallSessionRun : public std::enable_shared_from_this<InstallSessionRun> {
public:
    using Body = std::function<QCoro::Task<>(std::shared_ptr<InstallSessionRun> run)>;

    // `cancelMessage` none: the operation cannot be stopped and the session has no cancel.
    // `logTag` names the operation in the log line of an escaping error.
    static ToolInstallSession start(Body body, std::optional<QString> cancelMessage, QString logTag = {});

    // A running event with the current step list.
    void report(const QString& message);
    // The final event, then the end of the stream. After a cancel only the end; ignored once
    // the stream is closed.
    void finish(DeveloperToolInstallState state, const QString& message);
    // Ends the stream without a further event.
    void close();

    bool isCancelled() const { return m_cancelled; }
    bool isClosed() const { return m_controller.isClosed(); }

    // Stops whatever the run waits for (a child process) when the user cancels; cleared by
    // passing an empty function once that wait is over.
    void setStopHandler(std::function<void()> stop) { m_stop = std::move(stop); }

    const QList<InstallProgressStep>& steps() const { return m_steps; }
    void setSteps(QList<InstallProgressStep> steps) { m_steps = std::move(steps); }
    // Replaces the step with this id by the same step in the new status.
    void setStepStatus(const QString& id, InstallProgressStepStatus status);

    void requestCancel();

private:
    InstallSessionRun() = default;
    void add(DeveloperToolInstallState state, const QString& message);
    static QCoro::Task<> execute(std::shared_ptr<InstallSessionRun> run, QString logTag);

    Body m_body;
    std::optional<QString> m_cancelMessage;
    EventStream<ToolInstallProgress>::Controller m_controller;
    QList<InstallProgressStep> m_steps;
    std::function<void()> m_stop;
    bool m_cancelled = false;
};
