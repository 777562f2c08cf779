// Goes down the way a crashing app does, with error reporting on, so that a test can look at
// what the reporting hooks left behind: crash_helper <terminate|fatal> <dsn> <outbox folder>
#include "core/sentry_bootstrap.h"
#include "utils/compile_time_env.h"

#include <QCoreApplication>
#include <stdexcept>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 4)
        return 2;
    const QString mode = QString::fromLocal8Bit(argv[1]);
    CompileTimeEnv::Override table({{QStringLiteral("SENTRY_DSN"), QString::fromLocal8Bit(argv[2])}});
    SentryBootstrap::setOutboxFolder(QString::fromLocal8Bit(argv[3]));
    SentryBootstrap::setRelease(QStringLiteral("wendmark-zevurar@test"));
    const auto goDown = [mode]() -> QCoro::Task<> {
        if (mode == QLatin1String("terminate")) {
            try {
                throw std::runtime_error("helper crash");
            } catch (...) {
                std::terminate();
            }
        }
        qFatal("helper fatal");
        co_return;
    };
    // The body goes down before its first suspension, inside this call.
    QCoro::connect(SentryBootstrap::run(goDown), &app, [] {});
    return 3;
}
