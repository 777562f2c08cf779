#include "screens/common/docker_desktop_confirm_dialog_controller.h"

#include "core/fk_logger.h"
#include "core/service_locator.h"
#include "services/workspace/developer_workspace_service.h"
#include "shell/guarded_task.h"
#include "shell/ui_shell.h"

void DockerDesktopConfirmDialogController::revealDockerDesktopQuietly(UiShell& shell) {
    ServiceLocator& services = shell.services();
    if (!services.isRegistered<DeveloperWorkspaceService>())
        return;
    startGuarded(&services.get<DeveloperWorkspaceService>(), shell,
                 QStringLiteral("[InstallProgress] Bringing Docker Desktop forward"),
                 [](QPointer<DeveloperWorkspaceService> workspace) -> QCoro::Task<> {
                     // A courtesy to the user: its failure is only logged, never shown.
                     try {
                         co_await workspace->revealDockerDesktopOnWindows();
                     } catch (...) {
                         FkLogger::warning(
                             QStringLiteral("[InstallProgress] Docker Desktop could not be brought forward"));
                     }
                 });
}

void DockerDesktopConfirmDialogController::revealDockerDesktop() {
    try {
        revealDockerDesktopQuietly(UiShell::current());
    } catch (const std::logic_error&) {
        // No root view: nothing to bring forward for.
    }
}
