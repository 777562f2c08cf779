// A stand-in of the platform command-line tool `wk` for the demo: `wk remote-dev up` serves the
// remote-development HTTP API on loopback for as long as its standard input stays open, and
// `wk remote-dev tools --json` answers the tool query. The app finds a real `wk` first.
#include "demo_remote_dev_service.h"

#include <QCoreApplication>
#include <QProcessEnvironment>
#include <QSocketNotifier>
#include <QTextStream>

#include <cerrno>
#include <unistd.h>

namespace {
int usage(QTextStream& err) {
    err << "wk (demo stand-in): serves only `wk remote-dev up --manage --stdio-lifetime --projects-file FILE "
           "--listen HOST:PORT [--local-only] [--native-sidecar URL]`, `wk remote-dev tools --json` and "
           "`wk --version`."
        << Qt::endl;
    return 2;
}

// The value after `name`, or empty.
QString option(const QStringList& arguments, const QString& name) {
    const qsizetype at = arguments.indexOf(name);
    return at >= 0 && at + 1 < arguments.size() ? arguments.at(at + 1) : QString();
}
} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    const QStringList arguments = app.arguments().mid(1);

    if (arguments == QStringList{"--version"}) {
        out << "wk 0.0.0-demo (stand-in of the demo platform)" << Qt::endl;
        return 0;
    }
    if (arguments == QStringList{"remote-dev", "tools", "--json"}) {
        out << R"({"codeServerAvailable":true,"demo":true})" << Qt::endl;
        return 0;
    }
    if (arguments.mid(0, 2) != QStringList{"remote-dev", "up"} || !arguments.contains("--stdio-lifetime"))
        return usage(err);

    const QString listen = option(arguments, "--listen");
    const qsizetype colon = listen.lastIndexOf(u':');
    bool ok = false;
    const uint port = colon > 0 ? listen.mid(colon + 1).toUInt(&ok) : 0;
    if (!ok || port == 0 || port > 65535)
        return usage(err);
    const QString host = listen.left(colon);
    if (host != QLatin1String("127.0.0.1"))
        err << "wk (demo): serving " << host << " on 127.0.0.1 only; the stand-in stays on loopback."
            << Qt::endl;

    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    DemoRemoteDevService::Settings settings;
    settings.projectsFile = option(arguments, "--projects-file");
    settings.localOnly = arguments.contains("--local-only");
    settings.nativeSidecarUrl = option(arguments, "--native-sidecar");
    settings.workspaceId = environment.value("WK_WORKSPACE_ID").trimmed();
    settings.computerId = environment.value("WK_COMPUTER_ID").trimmed();
    DemoRemoteDevService service(settings);
    if (!service.listen(static_cast<quint16>(port))) {
        err << "wk (demo): cannot listen on 127.0.0.1:" << port << ": " << service.errorString() << Qt::endl;
        return 1;
    }
    err << "wk (demo): remote development on http://127.0.0.1:" << port << "/ until standard input closes"
        << Qt::endl;

    // "--stdio-lifetime": the app holds our standard input open; its end is the end of the run.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&input] {
        char buffer[4096];
        const ssize_t read = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (read == 0 || (read < 0 && errno != EINTR && errno != EAGAIN)) {
            input.setEnabled(false);
            QCoreApplication::quit();
        }
    });
    return app.exec();
}
