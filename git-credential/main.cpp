// wendmark-zevurar-git-credential: git's credential helper backed by the operating system's
// credential store. git runs it as `<path> get|store|erase` with the request on standard input.

#include "git_credential_helper.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>

#include <cstdio>

namespace {
// The service name the app keeps every secret under.
const QString kServiceName = QStringLiteral("com.wendmark.zevurar");

// Writes the helper's answer for git and ends the run with its exit code.
void answer(const GitCredentialReply& reply) {
    if (!reply.output.isEmpty())
        std::fwrite(reply.output.constData(), 1, static_cast<size_t>(reply.output.size()), stdout);
    std::fflush(stdout);
    if (!reply.error.isEmpty())
        std::fprintf(stderr, "wendmark-zevurar-git-credential: %s\n", qPrintable(reply.error));
    QCoreApplication::exit(reply.exitCode);
}
} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() < 2) {
        std::fprintf(stderr, "usage: wendmark-zevurar-git-credential get|store|erase\n");
        return 2;
    }
    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly))
        return 1;
    const QByteArray request = input.readAll();

    KeychainCredentialStore store(kServiceName);
    GitCredentialHelper helper(store);
    // The store waits at most 20 s per operation; this is the outer bound of the whole run.
    QTimer::singleShot(30000, &application, [] {
        std::fprintf(stderr,
                     "wendmark-zevurar-git-credential: the credential store did not answer in time\n");
        QCoreApplication::exit(1);
    });
    // Started from the loop, so that an answer ready at once still ends a running loop.
    QTimer::singleShot(0, &application,
                       [&] { QCoro::connect(helper.run(arguments.at(1), request), &application, answer); });
    return application.exec();
}
