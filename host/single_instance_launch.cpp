#include "single_instance_launch.h"

#include "core/fk_logger.h"
#include "services/desktop/single_instance_deep_link_receiver.h"
#include "services/desktop/url_scheme_registration.h"
#include "system/host_info.h"
#include "system/process_runner.h"
#include "system/system_paths.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QPointer>
#include <QQuickView>
#include <QTimer>

#include <cstdio>

namespace {
using namespace std::chrono_literals;

constexpr std::chrono::milliseconds kAfterFirstFrame = 500ms;
// The longest a later launch waits for this one to listen when its first frame is slow; well
// within the hand-over limit of the launch that waits.
constexpr std::chrono::milliseconds kListenLimit = 3s;

QCoro::Task<> registerUrlSchemes() {
    const HostInfo host = HostInfo::current();
    const ProcessRunner runner(host.environment);
    UrlSchemeRegistration registration(&runner, host, SystemPaths::fromEnvironment(host.environment));
    co_await registration.install(QCoreApplication::applicationFilePath());
}

// Waits until the window has drawn a frame with its root view loaded, at most `limit`; true
// when it has.
QCoro::Task<bool> firstRootViewFrame(QQuickView* window, std::chrono::milliseconds limit) {
    QTimer wait;
    wait.setSingleShot(true);
    bool shownInTime = false;
    if (window) {
        QObject::connect(window, &QQuickWindow::frameSwapped, &wait,
                         [&wait, &shownInTime, shown = QPointer<QQuickView>(window)] {
                             // Frames before that show only the launch background.
                             if (shownInTime || !shown || shown->status() != QQuickView::Ready)
                                 return;
                             shownInTime = true;
                             wait.start(0);
                         });
    }
    wait.start(limit);
    co_await wait;
    co_return shownInTime;
}

QCoro::Task<> pause(std::chrono::milliseconds length) {
    QTimer wait;
    wait.setSingleShot(true);
    wait.start(length);
    co_await wait;
}
} // namespace

QCoro::Task<> launchAsSingleInstance(SingleInstanceDeepLinkReceiver* receiver, QQuickView* window,
                                     std::function<void()> runApp, std::function<void()> afterFirstFrame,
                                     std::chrono::milliseconds registrationDelay) {
    try {
        QPointer<SingleInstanceDeepLinkReceiver> guard(receiver);
        const auto role = co_await receiver->claim();
        if (!guard)
            co_return;
        if (receiver->initialLinkRefused()) {
            std::fprintf(stderr, "wendmark-zevurar: the link is longer than %lld bytes and was refused\n",
                         static_cast<long long>(SingleInstanceDeepLinkReceiver::kMaxLinkBytes));
            std::fflush(stderr);
        }
        if (role == SingleInstanceDeepLinkReceiver::Role::handedOver) {
            // Said where the one who started it looks, so a launch that shows no window of its
            // own is never a silent one.
            std::fprintf(stdout, "wendmark-zevurar: handed over to the instance already running\n");
            std::fflush(stdout);
            QCoreApplication::exit(0);
            co_return;
        }
        if (role == SingleInstanceDeepLinkReceiver::Role::refused) {
            // A launch from a browser has no terminal: the running window has said it too.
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
        // Serving later launches and the rest of the host's set-up wait for the first frame:
        // it needs neither. Launches meanwhile find this instance's lock and try again.
        const std::chrono::milliseconds listenLimit = std::min(registrationDelay, kListenLimit);
        const bool shownInTime = co_await firstRootViewFrame(shown, listenLimit);
        if (!guard)
            co_return;
        receiver->listenForLaterLaunches();
        if (afterFirstFrame)
            afterFirstFrame();
        if (!shownInTime)
            co_await firstRootViewFrame(shown, registrationDelay - listenLimit);
        co_await pause(kAfterFirstFrame);
        co_await registerUrlSchemes();
    } catch (...) {
        FkLogger::error(QStringLiteral("[main] Single-instance start failed"), std::current_exception());
    }
}
