#include "services/install/install_session_run.h"

#include "core/fk_logger.h"
#include "system/background_task.h"

ToolInstallSession InstallSessionRun::start(Body body, std::optional<QString> cancelMessage, QString logTag) {
    std::shared_ptr<InstallSessionRun> run(new InstallSessionRun());
    run->m_body = std::move(body);
    run->m_cancelMessage = std::move(cancelMessage);
    ToolInstallSession::CancelRequest cancel;
    if (run->m_cancelMessage) {
        // The handle must not keep a finished run alive.
        cancel = [weak = std::weak_ptr<InstallSessionRun>(run)] {
            if (auto alive = weak.lock())
                alive->requestCancel();
        };
    }
    ToolInstallSession session(run->m_controller.stream(), std::move(cancel));
    // execute catches and logs everything itself.
    runInBackground(QStringLiteral("[Install] An install session"), execute(run, std::move(logTag)));
    return session;
}

QCoro::Task<> InstallSessionRun::execute(std::shared_ptr<InstallSessionRun> run, QString logTag) {
    try {
        co_await run->m_body(run);
    } catch (const std::exception& error) {
        FkLogger::error((logTag.isEmpty() ? QStringLiteral("[Install]") : logTag) +
                            QStringLiteral(" Vorgang unerwartet abgebrochen"),
                        error);
    } catch (...) {
        FkLogger::error((logTag.isEmpty() ? QStringLiteral("[Install]") : logTag) +
                            QStringLiteral(" Vorgang unerwartet abgebrochen"),
                        std::current_exception());
    }
    run->m_stop = nullptr;
    run->close();
}

void InstallSessionRun::add(DeveloperToolInstallState state, const QString& message) {
    m_controller.add(ToolInstallProgress{message, state, m_steps, std::nullopt});
}

void InstallSessionRun::report(const QString& message) { add(DeveloperToolInstallState::running, message); }

void InstallSessionRun::finish(DeveloperToolInstallState state, const QString& message) {
    if (isClosed())
        return;
    // After a cancel the cancelled event is the last word.
    if (!m_cancelled)
        add(state, message);
    close();
}

void InstallSessionRun::close() { m_controller.close(); }

void InstallSessionRun::setStepStatus(const QString& id, InstallProgressStepStatus status) {
    for (auto& step : m_steps)
        if (step.id == id)
            step = step.withStatus(status);
}

void InstallSessionRun::requestCancel() {
    if (m_cancelled || isClosed() || !m_cancelMessage)
        return;
    m_cancelled = true;
    if (auto stop = std::exchange(m_stop, nullptr))
        stop();
    add(DeveloperToolInstallState::cancelled, *m_cancelMessage);
}
