#pragma once
// What several benchmarks need alike: sample git repositories and the demo platform's address.
#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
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

// Sample repositories for a run: one commit on "develop" (every third) or "main", an origin on
// `originHost`, every other one with a changed file. Each is a copy of one of two that git makes
// once: git itself would start five processes for every repository, a minute for the 1,250 of a
// run. The first status of a new checkout refreshes its index; done here, so that what is timed
// later finds every repository in the same settled state.
class SampleRepositories {
public:
    SampleRepositories(QString templates, QProcessEnvironment env, QString originHost)
        : m_templates(std::move(templates)), m_env(std::move(env)), m_originHost(std::move(originHost)) {}

    bool make(const QString& folder, int index) {
        const QString branch = index % 3 == 0 ? QStringLiteral("develop") : QStringLiteral("main");
        const QString from = m_templates + u'/' + branch;
        if (!QFileInfo::exists(from + QStringLiteral("/.git")) && !makeTemplate(from, branch))
            return false;
        if (!copyTree(from, folder))
            return false;
        QFile config(folder + QStringLiteral("/.git/config"));
        if (!config.open(QIODevice::ReadWrite))
            return false;
        const QByteArray text = config.readAll().replace(kTemplateName, "repo-" + QByteArray::number(index));
        config.resize(0);
        config.write(text);
        config.close();
        if (index % 2 == 0) {
            QFile dirty(folder + QStringLiteral("/changed.txt"));
            if (!dirty.open(QIODevice::WriteOnly))
                return false;
            dirty.write("x");
        }
        return git(folder, {"status", "--porcelain"}, m_env);
    }

private:
    static constexpr const char* kTemplateName = "repo-template";

    bool makeTemplate(const QString& folder, const QString& branch) {
        QDir().mkpath(folder);
        if (!git(folder, {"init", "-q", "-b", branch}, m_env))
            return false;
        QFile file(folder + QStringLiteral("/README.md"));
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write("readme\n");
        file.close();
        return git(folder, {"add", "README.md"}, m_env) &&
               git(folder,
                   {"-c", "user.name=Bench", "-c", "user.email=bench@example.com", "commit", "-q", "-m",
                    "init"},
                   m_env) &&
               git(folder,
                   {"remote", "add", "origin",
                    QStringLiteral("https://%1/acme/%2.git").arg(m_originHost, QLatin1String(kTemplateName))},
                   m_env);
    }

    static bool copyTree(const QString& from, const QString& to) {
        if (!QDir().mkpath(to))
            return false;
        QDirIterator entries(from, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                             QDirIterator::Subdirectories);
        while (entries.hasNext()) {
            const QString path = entries.next();
            const QString target = to + path.mid(from.size());
            const bool copied =
                entries.fileInfo().isDir() ? QDir().mkpath(target) : QFile::copy(path, target);
            if (!copied)
                return false;
        }
        return true;
    }

    QString m_templates;
    QProcessEnvironment m_env;
    QString m_originHost;
};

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
