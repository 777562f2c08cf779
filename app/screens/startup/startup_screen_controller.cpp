/*
 * Drives start-up as one coroutine, scheduled by the constructor and ended by a route change.
 * bootstrapNormally awaits the steps in turn, while the version check it started early runs beside
 * them. Each later step builds on the session that the earlier ones set up. The screen is held as
 * a QPointer and asked again after waits, because it can be destroyed while the coroutine is
 * suspended; the services are held by shared ownership instead. Preparation and the silent install
 * log their own failures and let start-up go on, whereas other exceptions lead to the sign-in
 * route.
 */
#include "startup_screen_controller.h"

#include "screens/startup/startup_screen_services.h"

#include "core/fk_logger.h"
#include "core/sentry_event.h"
#include "generated/localizations/localization_scope.h"
#include "models/git_identity.h"
#include "models/remote_app_update_asset.h"
#include "screens/common/version_check_result_dialog_controller.h"
#include "services/desktop/workspace_context_service.h"
#include "services/session/auth_session_service.h"
#include "services/updates/app_update_service.h"
#include "services/updates/app_version_check_service.h"
#include "services/workspace/developer_workspace_service.h"
#include "shell/guarded_task.h"
#include "shell/screen_service_hooks.h"
#include "shell/ui_shell.h"
#include "startup_steps.h"

using namespace std::chrono_literals;

namespace {

using Screen = QPointer<StartupScreenController>;

// Offered once the next route shows; the router outlives the start-up screen.
void offerUpdate(UiShell& shell, AppVersionCheckResult result,
                 VersionCheckResultDialogController::Installer installer) {
    // The closure owns the result and the installer, so it needs nothing of this function's frame;
    // only the shell is held by reference.
    startGuarded(&shell.router(), shell, QStringLiteral("[Startup] The version dialog"),
                 [&shell, result = std::move(result), installer = std::move(installer)] {
                     return VersionCheckResultDialogController::show(shell, result, installer);
                 });
}

// Drops the text when the screen is gone, so the coroutines can call this after a wait without a
// check of their own.
void setStatus(const Screen& screen, const QString& text) {
    if (screen)
        screen->setStatusText(text);
}

// The first-run tool check with the status line; answers the tool list of its `done` event
// (empty when none came). Stops at the next event once the screen is gone.
QCoro::Task<QList<DeveloperToolStatus>> checkTools(Screen screen, DeveloperWorkspaceService& workspace,
                                                   GitIdentity identity) {
    // Declared outside the try block so that a list received before an exception is still
    // answered.
    QList<DeveloperToolStatus> tools;
    try {
        EventStream<ToolCheckProgress> stream = workspace.inspectToolsWithProgress(identity);
        while (true) {
            std::optional<ToolCheckProgress> progress = co_await stream.next();
            // An empty answer is the end of the stream, and the only regular way out of the loop
            // while the screen lives.
            if (!progress)
                break;
            // The screen may have been destroyed during the wait; the caller makes the same check
            // before it uses the list.
            if (!screen)
                co_return tools;
            if (progress->done) {
                // Reading goes on after the `done` event until the stream itself ends, so a
                // further `done` event would replace this list.
                tools = progress->completedTools();
                continue;
            }
            // Only the first item being checked is named. With A finished and B and C being
            // checked, the line reads "Prüfe B…"; with none being checked, the former text stays.
            for (const ToolCheckItem& item : progress->items) {
                if (item.status == ToolCheckItemStatus::checking) {
                    setStatus(screen, QStringLiteral("Prüfe %1…").arg(item.name));
                    break;
                }
            }
        }
    } catch (...) {
        // After a failure the list is usually still empty, and an empty list makes the caller skip
        // the command-line tool and git.
        FkLogger::error(QStringLiteral("[Startup] Tool check failed"), std::current_exception(),
                        currentStackTrace());
    }
    co_return tools;
}

// The first run prepares the computer: tools, command-line tool, editor trust, git.
QCoro::Task<> prepareWorkspaceIfNeeded(Screen screen, StartupScreenServices& services,
                                       AuthSessionService& session) {
    if (!session.isSessionComplete())
        co_return;
    // Stored tool statuses mark a computer that has been prepared before, so later starts leave
    // here without any check.
    if (co_await services.workspace().hasPersistedToolStatuses())
        co_return;
    const std::optional<AuthenticatedUser> user = session.user();
    // Without a user both parts stay empty, and the git step below is then left to isConfigured().
    const GitIdentity identity{user ? user->name.trimmed() : QString(),
                               user ? user->email.trimmed() : QString()};
    ScreenServiceHooks& hooks = services.hooks();

    setStatus(screen, QStringLiteral("Entwicklertools werden geprüft…"));
    QList<DeveloperToolStatus> tools = co_await checkTools(screen, services.workspace(), identity);
    // checkTools also returns early when the screen goes away, so its list may be incomplete and
    // must not be acted on.
    if (!screen)
        co_return;

    if (!tools.isEmpty()) {
        try {
            // The hook answers the list that the git step then uses. If it throws, the assignment
            // does not happen and the list from the check stays in use.
            tools = co_await hooks.autoInstallCvCliIfNeeded(tools);
        } catch (...) {
            FkLogger::error(QStringLiteral("[Startup] cv CLI auto-install failed"), std::current_exception(),
                            currentStackTrace());
        }
    }
    // Each step has its own try block, so a failure here does not keep git from being configured.
    try {
        co_await hooks.ensureEditorTrust();
    } catch (...) {
        FkLogger::error(QStringLiteral("[Startup] editor trust settings failed"), std::current_exception());
    }
    // Git needs both a usable identity and a known tool list; with either one lacking, the step is
    // left out without a message.
    if (identity.isConfigured() && !tools.isEmpty()) {
        setStatus(screen, QStringLiteral("Git wird konfiguriert…"));
        try {
            co_await hooks.autoConfigureGitIfNeeded(identity.email, identity.email, identity.name, tools);
        } catch (...) {
            FkLogger::error(QStringLiteral("[Startup] Git auto-config failed"), std::current_exception());
        }
    }
}

// The installer of an available update runs without asking in workspace mode; a successful
// install ends the process from the update service.
QCoro::Task<> installSilently(Screen screen, StartupScreenServices& services,
                              const AppVersionCheckResult& version) {
    FkLogger::info(QStringLiteral("[Startup] Workspace auto-update %1 -> %2")
                       .arg(version.currentVersionLabel, version.latestVersionLabel));
    setStatus(screen, QStringLiteral("Wendmark Zevurar wird aktualisiert…"));
    try {
        // The asset is dereferenced unchecked, so callers must make sure that it is set, as
        // bootstrapNormally does.
        std::shared_ptr<AppUpdateSession> run = services.appUpdates().install(*version.asset);
        while (true) {
            const std::optional<AppUpdateProgress> event = co_await run->next();
            if (!event)
                break;
            // A failed install is only logged. Reading stops and start-up goes on with the
            // installed version.
            if (event->state == AppUpdateState::failed) {
                FkLogger::error(QStringLiteral("[Startup] Workspace auto-update failed: ") +
                                event->message.value_or(QString()));
                break;
            }
        }
    } catch (...) {
        FkLogger::error(QStringLiteral("[Startup] Workspace auto-update error"), std::current_exception(),
                        currentStackTrace());
    }
}

// Holds its services while it runs: the sequence goes on quietly after the screen has gone.
QCoro::Task<> bootstrapNormally(Screen screen, std::shared_ptr<StartupScreenServices> services,
                                UiShell& shell) {
    // The block spans the whole sequence, so an exception from a step without its own handler
    // still ends in a route change rather than a stuck start-up screen.
    try {
        // Start-up's own steps after the first frame (the workspace's bootstrap) go first.
        co_await services->afterFirstFrame();
        if (!screen)
            co_return;
        // This reference and those below stay valid across the waits because the coroutine's own
        // `services` parameter keeps the set alive.
        AuthSessionService& session = services->session();
        // The version check runs beside the whole sequence and is awaited near its end.
        QCoro::Task<std::optional<AppVersionCheckResult>> versionCheck =
            services->versionCheck().checkForUpdate();
        WorkspaceContextService& contextService = services->workspaceContext();
        const WorkspaceContext context = co_await contextService.load();
        const bool workspaceMode = context.isWorkspace();

        if (workspaceMode) {
            // The backend URL is set before the token exchange and the session restore, so both
            // already run with it.
            co_await session.configureWorkspaceBackendUrl(contextService);
            const QString tokenPath = context.bootstrapTokenPath.value_or(QString()).trimmed();
            const QString token = readWorkspaceBootstrapToken(tokenPath);
            // An empty token skips the exchange, and the stored session is tried below instead.
            if (!token.isEmpty()) {
                const QString deviceId = workspaceBootstrapDeviceId(services->workspace().host());
                // A refused token stays for the next start.
                if (co_await session.restoreWorkspaceBootstrapSession(token, deviceId))
                    removeWorkspaceBootstrapToken(tokenPath);
            }
        }
        // A session completed by the token exchange is kept; the stored one is restored only when
        // there is none yet, which in local mode is the usual way.
        if (!session.isSessionComplete())
            co_await session.restoreSession();
        // The organization is selected before the snapshot is loaded, because loadSnapshot is
        // given the selected organization and its projects.
        if (workspaceMode && session.isSessionComplete()) {
            const QString workspaceId = context.workspacePlatformId.value_or(QString()).trimmed();
            if (!workspaceId.isEmpty())
                co_await session.selectOrganizationForWorkspacePlatformId(workspaceId);
        }

        co_await prepareWorkspaceIfNeeded(screen, *services, session);

        if (workspaceMode) {
            co_await services->workspace().ensureWorkspaceDefaults();
            // Without a complete session this stays empty, and the agent is started all the same.
            std::optional<DeveloperWorkspaceSnapshot> snapshot;
            if (session.isSessionComplete())
                snapshot = co_await services->workspace().loadSnapshot(session.selectedOrganization(),
                                                                       session.projects());
            co_await services->hooks().startWorkspaceAgent(snapshot);
        }

        // An exception from the version check surfaces at this wait, not where the task was made.
        const std::optional<AppVersionCheckResult> version = co_await std::move(versionCheck);
        AppUpdateService& updates = services->appUpdates();
        // Read before the silent install below, so what is told later is the failure of an earlier
        // run and not of this one.
        const std::optional<AppUpdateFailureInfo> failure = co_await updates.consumePendingUpdateFailure();
        const QString logPath = updates.windowsUpdateResultLogPath();

        if (workspaceMode && version && version->asset)
            co_await installSilently(screen, *services, *version);

        if (!screen)
            co_return;
        // The session is asked only now, after the exchange and the restore have both had their
        // chance.
        const QString route = session.isSessionComplete() ? Router::homeRoute : Router::signInRoute;
        const bool offer = version.has_value() && !workspaceMode;
        // The update dialog outlives the screen and with it these services: it installs through
        // the update service itself.
        VersionCheckResultDialogController::Installer installer =
            [&updates](const RemoteAppUpdateAsset& asset) { return updates.install(asset); };
        // The callback copies what it uses, since it and the closures it schedules may run after
        // this coroutine's frame is gone. The router is their context for the same reason: the
        // screen may no longer exist. Offer and failure are independent, so local mode can show
        // both, while workspace mode can show only the failure.
        shell.router().replace(route, screen, [&shell, version, offer, failure, logPath, installer] {
            if (offer)
                shell.scheduler().schedule(&shell.router(), [&shell, version, installer] {
                    offerUpdate(shell, *version, installer);
                });
            if (failure) {
                shell.scheduler().schedule(&shell.router(), [&shell, logPath] {
                    const QString text =
                        LocalizationScope::instance()->catalogue().local_update_install_previous_failed(
                            logPath);
                    shell.messageBars().show(text, 10s);
                });
            }
        });
    } catch (...) {
        FkLogger::error(QStringLiteral("[Startup] Exception during bootstrap"), std::current_exception(),
                        currentStackTrace());
        // The failed step may have left the session in any state, so the route goes to sign-in
        // without asking it.
        if (screen)
            shell.router().replace(Router::signInRoute, screen);
    }
    // The signal also follows a failed sequence. The pointer is asked once more because the route
    // change may have taken the screen with it.
    if (screen)
        Q_EMIT screen->finished();
}

} // namespace

StartupScreenController::StartupScreenController(std::shared_ptr<StartupScreenServices> services,
                                                 UiShell& shell, QObject* parent)
    : QObject(parent) {
    // After the first frame: the sequence's first request loads the TLS back end, which would
    // otherwise hold the launch body back by a tenth of a second.
    shell.scheduler().schedule(this, [this, &shell, services = std::move(services)] {
        // The coroutine copies the shared pointer into its own parameter, so the services live
        // until the sequence ends, even after this closure has been destroyed.
        startGuarded(
            this, shell, QStringLiteral("[Startup] The start-up sequence"),
            [services, &shell](Screen screen) { return bootstrapNormally(screen, services, shell); });
    });
}

// An unchanged text emits nothing, as when two progress events in a row name the same tool.
void StartupScreenController::setStatusText(const QString& text) {
    if (m_statusText == text)
        return;
    m_statusText = text;
    Q_EMIT changed();
}
