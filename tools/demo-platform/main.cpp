// The demo platform: everything the app talks to, on loopback, for trying the app out on
// one machine. Prints the addresses to build the app against, then serves until stopped.
#include "demo_platform.h"
#include "system/background_task.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>
#include <QTimer>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("demo-platform"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Wendmark demo platform on loopback"));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("Port to listen on (0: any free port)."),
                                        QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption hostOption(QStringLiteral("host"),
                                        QStringLiteral("Address to listen on; only 127.0.0.1."),
                                        QStringLiteral("host"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption lifetimeOption(QStringLiteral("token-lifetime"),
                                            QStringLiteral("Lifetime of issued tokens in seconds."),
                                            QStringLiteral("seconds"), QStringLiteral("3600"));
    const QCommandLineOption quietOption(QStringLiteral("quiet"), QStringLiteral("Do not log requests."));
    const QCommandLineOption extraProjectsOption(
        QStringLiteral("extra-projects"),
        QStringLiteral("Generated projects (without repositories) added to the first organization."),
        QStringLiteral("count"), QStringLiteral("0"));
    const QCommandLineOption holdOption(
        QStringLiteral("hold-downloads-while"),
        QStringLiteral("Hold downloads back while this file exists (at most five minutes)."),
        QStringLiteral("file"));
    parser.addOptions({portOption, hostOption, lifetimeOption, quietOption, extraProjectsOption, holdOption});
    parser.process(app);

    QTextStream err(stderr);
    QTextStream out(stdout);
    if (parser.value(hostOption) != QLatin1String("127.0.0.1")) {
        err << "demo-platform: only --host 127.0.0.1 is served (the demo platform stays on loopback)."
            << Qt::endl;
        return 2;
    }
    bool ok = false;
    const uint port = parser.value(portOption).toUInt(&ok);
    if (!ok || port > 65535) {
        err << "demo-platform: --port needs a number from 0 to 65535." << Qt::endl;
        return 2;
    }
    const qint64 lifetime = parser.value(lifetimeOption).toLongLong(&ok);
    if (!ok || lifetime < 1 || lifetime > 7 * 24 * 3600) {
        err << "demo-platform: --token-lifetime needs a number of seconds from 1 to 604800." << Qt::endl;
        return 2;
    }

    const int extraProjects = parser.value(extraProjectsOption).toInt(&ok);
    if (!ok || extraProjects < 0 || extraProjects > 100000) {
        err << "demo-platform: --extra-projects needs a number from 0 to 100000." << Qt::endl;
        return 2;
    }

    DemoPlatform::Options options;
    options.extraProjects = extraProjects;
    options.port = static_cast<quint16>(port);
    options.identity.tokenLifetime = std::chrono::seconds(lifetime);
    options.quiet = parser.isSet(quietOption);
    options.holdDownloadsWhile = parser.value(holdOption);
    DemoPlatform platform(options);
    if (!platform.start()) {
        err << "demo-platform: cannot listen on 127.0.0.1:" << port << ": " << platform.errorString()
            << Qt::endl;
        return 1;
    }

    // Ready only once the sample repositories exist, so a clone right after "ready" works.
    const auto announce = [&]() -> QCoro::Task<> {
        if (!co_await platform.prepareRepositories()) {
            err << "demo-platform: cannot build the sample repositories: " << platform.repositoriesError()
                << Qt::endl;
            QCoreApplication::exit(1);
            co_return;
        }
        out << "demo-platform listening on " << platform.baseUrl().toString() << Qt::endl;
        for (const QString& line : platform.configurationLines())
            out << line << Qt::endl;
        out << "ready" << Qt::endl;
    };
    QTimer::singleShot(
        0, &app, [&] { runInBackground(QStringLiteral("[main] Starting the demo platform"), announce()); });
    return app.exec();
}
