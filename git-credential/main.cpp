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

QCoro::Task<> answer(GitCredentialHelper& helper, QString action, QByteArray input, int* exitCode) {
    const GitCredentialReply reply = co_await helper.run(std::move(action), std::move(input));
    if (!reply.output.isEmpty())
        std::fwrite(reply.output.constData(), 1, static_cast<size_t>(reply.output.size()), stdout);
    std::fflush(stdout);
    if (!reply.error.isEmpty())
        std::fprintf(stderr, "wendmark-zevurar-git-credential: %s\n", qPrintable(reply.error));
    *exitCode = reply.exitCode;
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
    int exitCode = 1;
    // The store waits at most 20 s per operation; this is the outer bound of the whole run.
    QTimer::singleShot(30000, &application, [] {
        std::fprintf(stderr,
                     "wendmark-zevurar-git-credential: the credential store did not answer in time\n");
        QCoreApplication::exit(1);
    });
    // Started from the loop, so that an answer ready at once still ends a running loop.
    QTimer::singleShot(0, &application, [&] { answer(helper, arguments.at(1), request, &exitCode); });
    return application.exec();
}
