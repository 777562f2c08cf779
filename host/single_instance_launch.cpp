#include "single_instance_launch.h"

#include "core/fk_logger.h"
#include "system/host_info.h"
#include "system/process_runner.h"
#include "system/single_instance_deep_link_receiver.h"
#include "system/system_paths.h"
#include "system/url_scheme_registration.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QCoroTimer>
#include <QElapsedTimer>
#include <QPointer>
#include <QQuickView>

#include <cstdio>

namespace {
using namespace std::chrono_literals;

constexpr std::chrono::milliseconds kAfterFirstFrame = 500ms;

QCoro::Task<> registerUrlSchemes() {
    const HostInfo host = HostInfo::current();
    const ProcessRunner runner(host.environment);
    UrlSchemeRegistration registration(&runner, host, SystemPaths::fromEnvironment(host.environment));
    co_await registration.install(QCoreApplication::applicationFilePath());
}

// Waits until the window has drawn a frame with its root view loaded, at most `limit`.
QCoro::Task<> firstRootViewFrame(QQuickView* window, std::chrono::milliseconds limit) {
    QPointer<QQuickView> guard(window);
    QElapsedTimer clock;
    clock.start();
    while (guard && clock.elapsed() < limit.count()) {
        const std::chrono::milliseconds left(limit.count() - clock.elapsed());
        const auto swapped = co_await qCoro(guard.data(), &QQuickWindow::frameSwapped, left);
        if (!swapped.has_value())
            co_return;
        // Frames before that show only the launch background.
        if (guard && guard->status() == QQuickView::Ready)
            co_return;
    }
}
} // namespace

QCoro::Task<> launchAsSingleInstance(SingleInstanceDeepLinkReceiver* receiver, QQuickView* window,
                                     std::function<void()> runApp,
                                     std::chrono::milliseconds registrationDelay) {
    try {
        QPointer<SingleInstanceDeepLinkReceiver> guard(receiver);
        const auto role = co_await receiver->start();
        if (!guard)
            co_return;
        if (role == SingleInstanceDeepLinkReceiver::Role::handedOver) {
            QCoreApplication::exit(0);
            co_return;
        }
        if (role == SingleInstanceDeepLinkReceiver::Role::unanswered) {
            std::fprintf(stderr, "wendmark-zevurar: another instance is running but does not answer\n");
            std::fflush(stderr);
            QCoreApplication::exit(1);
            co_return;
        }
        QPointer<QQuickView> shown(window);
        runApp();
        co_await firstRootViewFrame(shown, registrationDelay);
        // The start route's own work after its first frame goes first.
        co_await QCoro::sleepFor(kAfterFirstFrame);
        co_await registerUrlSchemes();
    } catch (...) {
        FkLogger::error(QStringLiteral("[main] Single-instance start failed"), std::current_exception());
    }
}
