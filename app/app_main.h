#pragma once

#include "core/service_locator.h"
#include "startup_context.h"

#include <QCoroTask>
#include <QPointer>
#include <QQuickView>
#include <QStringList>
#include <cstdio>
#include <memory>

// Starts, on other threads, what the first frame needs and does not need the window for: the
// carried fonts and the image format plugins. The host calls it as soon as its application
// object exists, well before its window is ready; zevurar_app_main calls it too, for a host that
// did not. zevurar_app_shutdown waits for what it started.
extern "C" void zevurar_app_prepare();

// The App library's entry point, called by the host once its window and platform services
// exist and before its event loop runs. Schedules start-up on the event loop and returns 0.
// When start-up fails, the failure is logged, one line goes to stderr and the application
// exits with code 1.
extern "C" int zevurar_app_main(QQuickView* view, const QStringList* arguments);

struct StartupResult {
    int exitCode = 0; // 0 once the root view runs
    QString failure;  // why start-up ended, for the one stderr line
};

// Drops every registered service, newest first, while the application object still exists.
// The host calls it after its event loop has ended.
extern "C" void zevurar_app_shutdown();

// The whole start-up: error reporting around it, service registration, the runtime mode's
// step, notifications, then the root view in `view`. Never throws.
QCoro::Task<StartupResult> runZevurarApp(QQuickView* view, std::shared_ptr<const StartupContext> context,
                                         ServiceLocator& locator);

// runZevurarApp, then on failure: the one line on `errorStream` and context->exitProcess
// with the failure's code. What zevurar_app_main runs from the event loop.
QCoro::Task<> runAndExitOnFailure(QPointer<QQuickView> window, std::shared_ptr<const StartupContext> context,
                                  ServiceLocator& locator, std::FILE* errorStream);

// The one stderr line for a failed start-up.
QString startupFailureLine(const QString& reason);
