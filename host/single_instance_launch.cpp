#include "single_instance_launch.h"

#include "core/fk_logger.h"
#include "system/host_info.h"
#include "system/process_runner.h"
#include "system/single_instance_deep_link_receiver.h"
#include "system/system_paths.h"
#include "system/url_scheme_registration.h"

#include <QCoreApplication>
#include <QPointer>

#include <cstdio>

namespace {
QCoro::Task<> registerUrlSchemes() {
    const HostInfo host = HostInfo::current();
    const ProcessRunner runner(host.environment);
    UrlSchemeRegistration registration(&runner, host, SystemPaths::fromEnvironment(host.environment));
    co_await registration.install(QCoreApplication::applicationFilePath());
}
} // namespace

QCoro::Task<> launchAsSingleInstance(SingleInstanceDeepLinkReceiver* receiver, std::function<void()> runApp) {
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
        runApp();
        co_await registerUrlSchemes();
    } catch (...) {
        FkLogger::error(QStringLiteral("[main] Single-instance start failed"), std::current_exception());
    }
}
