#pragma once
// What several benchmarks need alike: sample git repositories and the demo platform's address.
#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace bench {

inline bool git(const QString& folder, const QStringList& arguments, const QProcessEnvironment& env) {
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setProcessEnvironment(env);
    process.start(QStringLiteral("git"), arguments);
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// One commit on "develop" or "main", an origin on `originHost`, every other one with a changed
// file. The first status of a new checkout refreshes its index; done here, so that what is timed
// later finds every repository in the same settled state.
inline bool makeRepository(const QString& folder, int index, const QProcessEnvironment& env,
                           const QString& originHost) {
    QDir().mkpath(folder);
    if (!git(folder, {"init", "-q", "-b", index % 3 == 0 ? "develop" : "main"}, env))
        return false;
    QFile file(folder + QStringLiteral("/README.md"));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write("readme\n");
    file.close();
    if (!git(folder, {"add", "README.md"}, env) ||
        !git(folder,
             {"-c", "user.name=Bench", "-c", "user.email=bench@example.com", "commit", "-q", "-m", "init"},
             env) ||
        !git(folder,
             {"remote", "add", "origin",
              QStringLiteral("https://%1/acme/repo-%2.git").arg(originHost).arg(index)},
             env))
        return false;
    if (index % 2 == 0) {
        QFile dirty(folder + QStringLiteral("/changed.txt"));
        if (!dirty.open(QIODevice::WriteOnly))
            return false;
        dirty.write("x");
    }
    return git(folder, {"status", "--porcelain"}, env);
}

// The demo platform builds its sample repositories before it prints its address, which takes
// seconds: wait for that line until the limit, not for the first quiet moment.
inline QString waitForBackend(QProcess& demo, int limitMs) {
    QElapsedTimer wait;
    wait.start();
    QByteArray pending;
    while (wait.elapsed() < limitMs && demo.state() != QProcess::NotRunning) {
        demo.waitForReadyRead(200);
        pending += demo.readAllStandardOutput();
        qsizetype newline;
        while ((newline = pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pending.left(newline)).trimmed();
            pending.remove(0, newline + 1);
            if (line.startsWith(QLatin1String("BACKEND_BASE_URL=")))
                return line.section(QLatin1Char('='), 1);
        }
    }
    return {};
}

} // namespace bench
