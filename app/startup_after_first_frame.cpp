/*
 * Holds back the preference writes of start-up and releases them together once the steps after the
 * first frame have ended. holdStartupWrites() has to run first: it puts the holder into the
 * locator and returns a context whose preferences lead to it. runStartupAfterFirstFrame() then
 * does the workspace steps and calls finish(), whose signal ends the wait in
 * awaitStartupAfterFirstFrame().
 */
#include "startup_after_first_frame.h"

#include "core/fk_logger.h"
#include "core/service_locator.h"
#include "services/desktop/workspace_context_service.h"
#include "services/remote/remote_development_config_service.h"
#include "services/workspace/editor_trust_settings_service.h"
#include "startup_steps.h"
#include "system/signal_wait.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

StartupAfterFirstFrame::StartupAfterFirstFrame(Preferences& store, std::shared_ptr<Preferences> owned)
    : m_owned(std::move(owned)), m_preferences(store) {}

void StartupAfterFirstFrame::finish() {
    if (m_finished)
        return;
    // Set before the commit and the signal, so a repeated call returns early and a slot of
    // finished() already sees isFinished() as true.
    m_finished = true;
    try {
        m_preferences.commit();
    } catch (...) {
        // A failed write is only logged, because the signal below must still go out; otherwise
        // waiters would sit until their limit.
        FkLogger::error(QStringLiteral("[main] The preferences could not be written"),
                        std::current_exception());
    }
    Q_EMIT finished();
}

std::shared_ptr<const StartupContext> holdStartupWrites(std::shared_ptr<const StartupContext> context,
                                                        ServiceLocator& locator) {
    // With a holder already registered, the store in this context is not looked at; the existing
    // holder is used again.
    if (!locator.isRegistered<StartupAfterFirstFrame>()) {
        std::unique_ptr<StartupAfterFirstFrame> held;
        if (context->platform.preferences) {
            held = std::make_unique<StartupAfterFirstFrame>(*context->platform.preferences);
        } else {
            // The same file the services would each have opened without a host store.
            const QString file = context->fallbackPreferencesFile();
            QDir().mkpath(QFileInfo(file).absolutePath());
            auto store = std::make_shared<SettingsPreferences>(file);
            // The holder refers to the store by reference, so the shared pointer goes along to
            // keep it alive.
            held = std::make_unique<StartupAfterFirstFrame>(*store, store);
        }
        locator.registerSingleton(std::move(held));
    }
    // The caller's context is const and shared, so a copy gets the new pointer. That pointer is
    // not owning: it is good only as long as the locator keeps the holder.
    auto holding = std::make_shared<StartupContext>(*context);
    holding->platform.preferences = &locator.get<StartupAfterFirstFrame>().preferences();
    return holding;
}

namespace {
// The workspace runs its remote development through the cloud, and its editors trust its
// folders; both are written on every start.
QCoro::Task<> applyWorkspaceSettings(std::shared_ptr<const StartupContext> context, ServiceLocator& locator) {
    co_await locator.get<RemoteDevelopmentConfigService>().setNetworkAccess(
        RemoteDevelopmentNetworkAccess::cloud);
    EditorTrustSettingsService editorTrust(context->paths.home(), context->host.platform);
    co_await editorTrust.ensureConfigured();
}
} // namespace

QCoro::Task<> runStartupAfterFirstFrame(std::shared_ptr<const StartupContext> context,
                                        ServiceLocator& locator) {
    // The steps below suspend, and the holder may be destroyed meanwhile; the guarded pointer then
    // turns null and finish() is skipped.
    QPointer<StartupAfterFirstFrame> steps;
    if (locator.isRegistered<StartupAfterFirstFrame>())
        steps = &locator.get<StartupAfterFirstFrame>();
    try {
        const WorkspaceContext runtime = co_await locator.get<WorkspaceContextService>().load();
        if (runtime.isWorkspace()) {
            // The settings come before the bootstrap; if they throw, the bootstrap is skipped too.
            co_await applyWorkspaceSettings(context, locator);
            co_await bootstrapWorkspaceAgentBeforeUi(context, locator);
        }
    } catch (...) {
        FkLogger::error(QStringLiteral("[main] Start-up steps after the first frame failed"),
                        std::current_exception());
    }
    // Outside the try block, so the held preferences are written after failed steps and outside
    // workspace mode as well.
    if (steps)
        steps->finish();
}

QCoro::Task<> awaitStartupAfterFirstFrame(ServiceLocator& locator, std::chrono::milliseconds limit) {
    if (!locator.isRegistered<StartupAfterFirstFrame>())
        co_return;
    StartupAfterFirstFrame& steps = locator.get<StartupAfterFirstFrame>();
    // finished() is emitted only once, so a wait begun after it would last the whole limit.
    if (steps.isFinished())
        co_return;
    // Running out of time cancels nothing: the steps carry on and the caller merely stops waiting.
    if (!co_await awaitSignal(&steps, &StartupAfterFirstFrame::finished, limit))
        FkLogger::warning(
            QStringLiteral("[main] Start-up steps after the first frame still running; going on"));
}
