#include "startup_screen_controller.h"

#include "core/fk_logger.h"
#include "core/service_locator.h"
#include "core/sentry_event.h"
#include "generated/localizations/localization_scope.h"
#include "services/updates/app_update_service.h"
#include "services/updates/app_version_check_service.h"
#include "services/session/auth_session_service.h"
#include "services/desktop/workspace_context_service.h"
#include "ui/ui_shell.h"
#include "ui/version_check_result_dialog_controller.h"

#include <QTimer>

using namespace std::chrono_literals;

namespace {

void offerUpdate(UiShell& shell, AppVersionCheckResult result) {
    [](UiShell& shell, AppVersionCheckResult result) -> QCoro::Task<> {
        try {
            co_await VersionCheckResultDialogController::show(shell, std::move(result));
        } catch (...) {
            FkLogger::error(QStringLiteral("[Startup] The version dialog failed"), std::current_exception());
        }
    }(shell, std::move(result));
}

QCoro::Task<> bootstrap(QPointer<StartupScreenController> screen) {
    UiShell& shell = di().get<UiShell>();
    try {
        AuthSessionService& session = di().get<AuthSessionService>();
        // The version check runs beside the restore and is awaited afterwards.
        QCoro::Task<std::optional<AppVersionCheckResult>> versionCheck =
            di().get<AppVersionCheckService>().checkForUpdate();
        const WorkspaceContext context = co_await di().get<WorkspaceContextService>().load();
        if (!session.isSessionComplete())
            co_await session.restoreSession();
        const std::optional<AppVersionCheckResult> version = co_await std::move(versionCheck);
        const std::optional<AppUpdateFailureInfo> failure =
            co_await di().get<AppUpdateService>().consumePendingUpdateFailure();
        const QString logPath = di().get<AppUpdateService>().windowsUpdateResultLogPath();
        if (!screen)
            co_return;

        const QString route = session.isSessionComplete() ? Router::homeRoute : Router::signInRoute;
        const bool offer = version.has_value() && !context.isWorkspace();
        shell.router().replace(route, screen, [&shell, version, offer, failure, logPath] {
            if (offer)
                shell.scheduler().schedule(&shell.router(), [&shell, version] { offerUpdate(shell, *version); });
            if (failure) {
                shell.scheduler().schedule(&shell.router(), [&shell, logPath] {
                    const QString text =
                        LocalizationScope::instance()->catalogue().local_update_install_previous_failed(logPath);
                    shell.messageBars().show(text, 10s);
                });
            }
        });
    } catch (...) {
        FkLogger::error(QStringLiteral("[Startup] Exception during bootstrap"), std::current_exception(),
                        currentStackTrace());
        if (screen)
            shell.router().replace(Router::signInRoute, screen);
    }
    if (screen)
        emit screen->finished();
}

} // namespace

StartupScreenController::StartupScreenController(QObject* parent) : QObject(parent) {
    // Not inside the view's creation: the sequence starts from the event loop.
    QTimer::singleShot(0, this, [this] { bootstrap(QPointer<StartupScreenController>(this)); });
}
