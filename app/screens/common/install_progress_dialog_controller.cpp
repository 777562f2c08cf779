/*
 * Turns the event stream of one long operation into the state that a modal progress dialog binds
 * to. Each event, or the end of the stream, is first folded into the stored steps, messages and
 * flags; publish then rebuilds the rows and signals the view. Opening or closing the Docker
 * Desktop dialog and closing after a success are handed to the scheduler instead of being done
 * inside the event handler. The coroutines that wait for a nested dialog check that the controller
 * still exists before they touch its members again.
 */
#include "screens/common/install_progress_dialog_controller.h"

#include "screens/common/docker_desktop_confirm_dialog_controller.h"
#include "screens/common/install_cancel_confirm_dialog_controller.h"

#include "core/fk_logger.h"
#include "generated/localizations/localization_scope.h"
#include "screens/common/initials_and_percent.h"
#include "screens/common/workspace_snapshot_notifier.h"
#include "shell/guarded_task.h"
#include "shell/ui_shell.h"

namespace {

const AppLocalizations& texts() { return LocalizationScope::instance()->catalogue(); }

} // namespace

InstallProgressDialogController::InstallProgressDialogController(
    UiShell& shell, std::shared_ptr<DockerDesktopServices> dockerDesktop, QString title,
    ToolInstallSession session, QObject* parent)
    : QObject(parent), m_shell(shell), m_dockerDesktop(std::move(dockerDesktop)), m_title(std::move(title)),
      m_session(std::move(session)), m_stepRows(this), m_logRows(this) {
    m_session.progress().listen([this](const ToolInstallProgress& event) { onEvent(event); },
                                [this](std::exception_ptr error) { onStreamEnded(error); }, this);
}

QCoro::Task<std::optional<bool>>
InstallProgressDialogController::show(UiShell& shell, std::shared_ptr<DockerDesktopServices> dockerDesktop,
                                      QString title, ToolInstallSession session) {
    auto* controller = new InstallProgressDialogController(shell, std::move(dockerDesktop), std::move(title),
                                                           std::move(session));
    DialogRequest request{QString(InstallProgressDialogController::view), controller, false};
    const std::optional<QVariant> answer = co_await shell.dialogs().present(std::move(request));
    if (!answer)
        co_return std::nullopt;
    co_return answer->toBool();
}

QCoro::Task<bool> InstallProgressDialogController::confirmInstallCancel(UiShell& shell, QString name,
                                                                        CancelledOperation operation) {
    auto* confirm = new InstallCancelConfirmDialogController(texts().local_install_cancel_confirm_title(name),
                                                             std::move(operation));
    DialogRequest request{QString(InstallCancelConfirmDialogController::view), confirm, true};
    const std::optional<QVariant> answer = co_await shell.dialogs().present(std::move(request));
    // A dismissal without an answer counts as no here, whereas show passes it on as none.
    co_return answer && answer->toBool();
}

QString InstallProgressDialogController::message() const {
    // The error text of a broken stream wins over the last event's message. A stream that ends
    // without an error leaves that message standing, or the preparing text if no event came.
    if (!m_endMessage.isEmpty())
        return m_endMessage;
    return m_events.isEmpty() ? texts().local_install_preparing() : m_events.last().message;
}

void InstallProgressDialogController::publish() {
    QList<InstallStepRow> steps;
    for (const InstallProgressStep& step : m_steps)
        steps.append({step.label, InstallStepState::of(step.status)});
    m_stepRows.setRows(std::move(steps));
    QList<InstallLogRow> log;
    for (const ToolInstallProgress& event : m_events)
        log.append({InstallState::of(event.state), event.message});
    m_logRows.setRows(std::move(log));
    // Signalled after both models are set, so a view that rereads its properties finds rows and
    // figures in step.
    Q_EMIT changed();
}

double InstallProgressDialogController::fraction() const { return project_overview::stepFraction(m_steps); }

QString InstallProgressDialogController::percentText() const {
    // With three steps, one done and one skipped, this shows 67 while fraction gives 0.666…;
    // failed steps count as finished too, and an empty list gives 0.
    return texts().local_progress_percent(project_overview::stepPercent(m_steps));
}

QString InstallProgressDialogController::logToggleText() const {
    return m_logExpanded ? texts().local_install_log_hide() : texts().local_install_log_show(eventCount());
}

void InstallProgressDialogController::toggleLog() {
    m_logExpanded = !m_logExpanded;
    Q_EMIT changed();
}

void InstallProgressDialogController::onEvent(const ToolInstallProgress& event) {
    m_succeeded = event.state == DeveloperToolInstallState::success;
    m_events.append(event);
    // An event without steps keeps the earlier list, so a message-only event does not drop the
    // percentage to 0.
    if (!event.steps.isEmpty())
        m_steps = event.steps;
    m_finished = m_succeeded || event.state == DeveloperToolInstallState::failure ||
                 event.state == DeveloperToolInstallState::cancelled;
    // Runs after the new step list is taken over, so a final list that still holds a running step
    // is corrected too.
    if (m_finished && !m_succeeded)
        endRunningSteps();
    m_waitingForDocker = event.needsDockerDesktopConfirmation();
    m_endMessage.clear();
    publish();

    // The dialog is shown and closed at most once per controller, since neither flag is reset. For
    // two waiting events and then an ordinary one, the first schedules the dialog, the second does
    // nothing and the third schedules the closing.
    if (m_dockerShown && !m_waitingForDocker && !m_dockerClosed) {
        m_dockerClosed = true;
        m_shell.scheduler().schedule(this, [this] { closeDockerDesktopDialog(); });
    }
    if (event.needsDockerDesktopConfirmation() && !m_dockerShown) {
        m_dockerShown = true;
        m_shell.scheduler().schedule(this, [this] {
            startGuarded(this, m_shell, QStringLiteral("[InstallProgress] The Docker Desktop dialog"),
                         [this] { return showDockerDesktopDialog(); });
        });
    }
    if (m_succeeded)
        m_shell.scheduler().schedule(this, [this] { Q_EMIT closeRequested(true); });
}

void InstallProgressDialogController::onStreamEnded(std::exception_ptr error) {
    // After a final event the end of the stream changes nothing, and an error arriving with it is
    // dropped.
    if (m_finished)
        return;
    // No final event: the operation is over all the same, and it did not succeed.
    m_finished = true;
    m_succeeded = false;
    m_waitingForDocker = false;
    endRunningSteps();
    if (error) {
        m_endMessage = errorMessageOf(error);
        FkLogger::warning(QStringLiteral("[InstallProgress] The operation's events ended with an error"));
    }
    publish();
}

// A cancelled or failed operation often ends without a last step list: the step that was
// running when it stopped did not finish, and must not go on showing its busy mark.
void InstallProgressDialogController::endRunningSteps() {
    // Pending steps stay pending. A failed step counts as finished: with one of four steps done
    // and one running, the percentage moves from 25 to 50.
    for (InstallProgressStep& step : m_steps)
        if (step.status == InstallProgressStepStatus::running)
            step.status = InstallProgressStepStatus::failed;
}

void InstallProgressDialogController::requestCancel() {
    // m_confirming blocks a second press while the question is open; m_cancelRequested is never
    // reset, so the session is asked at most once.
    if (m_finished || m_cancelRequested || m_confirming || !m_session.canCancel())
        return;
    startGuarded(this, m_shell, QStringLiteral("[InstallProgress] Cancelling the install"),
                 [this] { return confirmAndCancel(); });
}

QCoro::Task<> InstallProgressDialogController::confirmAndCancel() {
    QPointer<InstallProgressDialogController> self(this);
    m_confirming = true;
    // The question rechecks m_finished on each `changed` of this controller. Both event handlers
    // set the flag before publish emits the signal, so the end of the operation withdraws the
    // question.
    const bool confirmed = co_await confirmInstallCancel(
        m_shell, m_title, CancelledOperation::of(this, [this] { return m_finished; }));
    // The controller may have been destroyed while the question was open, so no member may be
    // touched before this check.
    if (!self)
        co_return;
    m_confirming = false;
    if (!confirmed || m_cancelRequested)
        co_return;
    m_cancelRequested = true;
    // Emitted before the session is asked, so the view already knows of the request if cancelling
    // brings an event at once.
    Q_EMIT changed();
    m_session.requestCancel();
}

QCoro::Task<> InstallProgressDialogController::showDockerDesktopDialog() {
    QPointer<InstallProgressDialogController> self(this);
    auto* dialog = new DockerDesktopConfirmDialogController(m_shell, m_dockerDesktop);
    m_dockerDialog = dialog;
    DialogRequest request{QString(DockerDesktopConfirmDialogController::view), dialog, true};
    // The task starts eagerly, so it is held here and awaited only after the count is read;
    // awaiting it directly would give the count after the dialog had closed. Over the progress
    // dialog alone the depth is 2.
    auto shown = m_shell.dialogs().present(std::move(request));
    m_dockerDialogDepth = m_shell.dialogs().openCount();
    co_await std::move(shown);
    if (self)
        m_dockerDialog.clear();
}

void InstallProgressDialogController::closeDockerDesktopDialog() {
    // Only while it is still the top dialog: one opened above it stays untouched.
    auto* dialog = qobject_cast<DockerDesktopConfirmDialogController*>(m_dockerDialog.data());
    // Once the dialog has gone the pointer is null and nothing is emitted. With a depth of 2, a
    // cancel question on top makes the count 3, so the signal is held back.
    if (dialog && m_shell.dialogs().openCount() == m_dockerDialogDepth)
        Q_EMIT dialog->closeRequested();
}

void InstallProgressDialogController::revealDockerDesktop() {
    DockerDesktopConfirmDialogController::revealDockerDesktopQuietly(this, m_shell, m_dockerDesktop);
}
