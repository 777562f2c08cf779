#include "single_instance_launch.h"

#include "core/fk_logger.h"
#include "system/host_info.h"
#include "system/process_runner.h"
#include "system/single_instance_deep_link_receiver.h"
#include "system/system_paths.h"
#include "system/url_scheme_registration.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QPointer>
#include <QQuickView>
#include <QTimer>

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

// Waits until the window has drawn a frame with its root view loaded (at most `limit`), then
// a little longer: the start route's own work after that frame goes first.
QCoro::Task<> afterFirstRootViewFrame(QQuickView* window, std::chrono::milliseconds limit) {
    QTimer wait;
    wait.setSingleShot(true);
    bool frameShown = false;
    if (window) {
        QObject::connect(window, &QQuickWindow::frameSwapped, &wait,
                         [&wait, &frameShown, shown = QPointer<QQuickView>(window)] {
                             // Frames before that show only the launch background.
                             if (frameShown || !shown || shown->status() != QQuickView::Ready)
                                 return;
                             frameShown = true;
                             wait.start(kAfterFirstFrame);
                         });
    }
    wait.start(limit);
    co_await wait;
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
        if (role == SingleInstanceDeepLinkReceiver::Role::refused) {
            std::fprintf(stderr, "wendmark-zevurar: the link is longer than %lld bytes and was refused\n",
                         static_cast<long long>(SingleInstanceDeepLinkReceiver::kMaxLinkBytes));
            std::fflush(stderr);
            QCoreApplication::exit(2);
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
        co_await afterFirstRootViewFrame(shown, registrationDelay);
        co_await registerUrlSchemes();
    } catch (...) {
        FkLogger::error(QStringLiteral("[main] Single-instance start failed"), std::current_exception());
    }
}
