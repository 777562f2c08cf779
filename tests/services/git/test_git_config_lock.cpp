#include "services/git/git_config_lock.h"
#include "support/async_test.h"

#include <QFile>
#include <QProcess>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

const char* const kHoldTheLock = "--hold-the-lock";

int g_quitPipe[2] = {-1, -1};

// Runs as a program of its own (the test binary started again): takes the lock of the file and
// holds it until a signal comes. With "quit", SIGTERM and SIGINT quit the event loop as the app
// does; the program then checks, as the app's quit path goes on, that the lock is gone and that
// letting go of it leaves the lock another program has taken since alone.
int holdTheLock(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString file = QString::fromLocal8Bit(argv[2]);
    const bool quitOnSignal = qstrcmp(argv[3], "quit") == 0;
    if (quitOnSignal) {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_quitPipe) != 0)
            return 6;
        struct sigaction action {};
        action.sa_handler = [](int) {
            const char byte = 1;
            [[maybe_unused]] const ssize_t written = ::write(g_quitPipe[0], &byte, 1);
        };
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGTERM, &action, nullptr);
        ::sigaction(SIGINT, &action, nullptr);
        auto* notifier = new QSocketNotifier(g_quitPipe[1], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    }
    std::unique_ptr<GitConfigLock> lock = awaitTask(GitConfigLock::acquire(file, GitConfigLock::Limits{}));
    std::puts("held");
    std::fflush(stdout);
    QTimer::singleShot(15s, &app, [] { QCoreApplication::exit(3); });
    const int code = app.exec();
    if (code != 0)
        return code;
    const QString lockPath = file + QStringLiteral(".lock");
    if (QFile::exists(lockPath))
        return 4;
    // git takes the lock now; letting go of ours must not remove git's.
    QFile other(lockPath);
    if (!other.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return 5;
    other.close();
    lock.reset();
    return QFile::exists(lockPath) ? 0 : 7;
}

} // namespace

class GitConfigLockTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // git removes its lock when SIGTERM or SIGINT ends it, and so does the app: a lock left
    // behind would make every later `git config` of the user fail.
    void aTerminationWhileTheLockIsHeldLeavesNoLock_data() {
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("quitOnSignal");
        // clang-format off
        QTest::addRow("SIGTERM ends the process") << int(SIGTERM) << false;
        QTest::addRow("SIGINT ends the process") << int(SIGINT) << false;
        QTest::addRow("SIGTERM quits the app cleanly") << int(SIGTERM) << true;
        QTest::addRow("SIGINT quits the app cleanly") << int(SIGINT) << true;
        // clang-format on
    }
    void aTerminationWhileTheLockIsHeldLeavesNoLock() {
        QFETCH(int, signal);
        QFETCH(bool, quitOnSignal);
        QTemporaryDir home;
        const QString file = home.filePath(".gitconfig");
        QFile config(file);
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write("[user]\n\tname = D\n");
        config.close();

        QProcess holder;
        holder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        holder.start(QCoreApplication::applicationFilePath(),
                     {QString::fromLatin1(kHoldTheLock), file, quitOnSignal ? "quit" : "end"});
        QVERIFY(holder.waitForStarted(scaledMs(10000)));
        QByteArray said;
        QVERIFY(waitFor([&] { return (said += holder.readAllStandardOutput()).contains("held"); }, 15000));
        QVERIFY(QFile::exists(file + ".lock"));

        ::kill(static_cast<pid_t>(holder.processId()), signal);
        QVERIFY(holder.waitForFinished(scaledMs(15000)));
        if (quitOnSignal) {
            // The app's own clean quit still runs, and reports what it saw.
            QCOMPARE(holder.exitStatus(), QProcess::NormalExit);
            QCOMPARE(holder.exitCode(), 0);
            QFile::remove(file + ".lock");
        } else {
            QCOMPARE(holder.exitStatus(), QProcess::CrashExit);
            QCOMPARE(holder.exitCode(), signal);
            QVERIFY(!QFile::exists(file + ".lock"));
        }
        QVERIFY(config.open(QIODevice::ReadOnly));
        QCOMPARE(config.readAll(), QByteArray("[user]\n\tname = D\n"));
    }
};

int main(int argc, char** argv) {
    if (argc == 4 && qstrcmp(argv[1], kHoldTheLock) == 0)
        return holdTheLock(argc, argv);
    QCoreApplication app(argc, argv);
    GitConfigLockTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_git_config_lock.moc"
