/*
 * Starts the request to bring Docker Desktop forward as a guarded task of its owner. The member
 * forwards to the static form, which callers without a dialog controller can use as well; neither
 * reports an outcome to its caller.
 */
#include "screens/common/docker_desktop_confirm_dialog_controller.h"

#include "core/fk_logger.h"
#include "shell/guarded_task.h"

DockerDesktopConfirmDialogController::DockerDesktopConfirmDialogController(
    UiShell& shell, std::shared_ptr<DockerDesktopServices> services, QObject* parent)
    : QObject(parent), m_shell(shell), m_services(std::move(services)) {}

void DockerDesktopConfirmDialogController::revealDockerDesktopQuietly(
    QObject* owner, UiShell& shell, std::shared_ptr<DockerDesktopServices> services) {
    if (!services)
        return;
    // The capture takes over the by-value pointer, so the task does not depend on a controller's
    // member.
    startGuarded(owner, shell, QStringLiteral("[InstallProgress] Bringing Docker Desktop forward"),
                 [services = std::move(services)]() -> QCoro::Task<> {
                     // A courtesy to the user: its failure is only logged, never shown.
                     try {
                         // The bool answer is dropped: a false leaves no log line, only an
                         // exception does.
                         co_await services->revealDockerDesktop();
                     } catch (...) {
                         FkLogger::warning(
                             QStringLiteral("[InstallProgress] Docker Desktop could not be brought forward"));
                     }
                 });
}

void DockerDesktopConfirmDialogController::revealDockerDesktop() {
    revealDockerDesktopQuietly(this, m_shell, m_services);
}
