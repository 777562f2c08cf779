/*
 * Brings Docker Desktop forward without making the caller wait or handle errors; without a
 * registered workspace service nothing happens.
 */
#include "screens/queue/docker_desktop_confirm_dialog_controller.h"

#include "core/fk_logger.h"
#include "core/service_locator.h"
#include "services/workspace/developer_workspace_service.h"
#include "shell/ui_shell.h"

void DockerDesktopConfirmDialogController::revealDockerDesktopQuietly(ServiceLocator& services) {
    if (!services.isRegistered<DeveloperWorkspaceService>())
        return;
    // The service is a parameter, not a capture: the coroutine frame keeps parameters, while
    // captures would vanish with this temporary lambda at the first suspension.
    [](DeveloperWorkspaceService& workspace) -> QCoro::Task<> {
        try {
            co_await workspace.revealDockerDesktopOnWindows();
        } catch (...) {
            FkLogger::warning(
                QStringLiteral("[InstallProgress] Docker Desktop could not be brought forward"));
        }
    }(services.get<DeveloperWorkspaceService>());
}

void DockerDesktopConfirmDialogController::revealDockerDesktop() {
    try {
        revealDockerDesktopQuietly(UiShell::current().services());
    } catch (const std::logic_error&) {
        // No root view: nothing to bring forward for.
    }
}
