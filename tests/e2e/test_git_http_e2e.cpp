// Git set-up against the demo platform, end to end: the app signs in, sets git up, and real git
// then clones, pushes and fetches over HTTP with basic authentication (Debian's git
// http-backend behind the demo platform) while the token comes only from our credential
// helper, which keeps it in a throw-away Secret Service.
#include "demo_git_setup.h"
#include "services/git/git_setup_service.h"
#include "services/session/auth_session_service.h"
#include "support/async_test.h"
#include "support/demo_platform_process.h"
#include "support/fake_programs.h"
#include "support/in_memory_credential_store.h"
#include "support/in_memory_preferences.h"
#include "support/temp_home.h"
#include "support/test_browser.h"
#include "system/clock.h"
#include "system/http_client.h"
#include "system/process_runner.h"
#include "utils/compile_time_env.h"

#include <QDirIterator>
#include <QProcess>
#include <QtTest>

using namespace std::chrono_literals;

class GitHttpEndToEndTest : public QObject {
    Q_OBJECT

    TempHome m_home;
    FakePrograms m_programs;
    QProcessEnvironment m_environment;

    // Real git as the user runs it: this HOME, the private Secret Service of the test, no prompts.
    int git(const QStringList& arguments, QString* output = nullptr) {
        QProcess process;
        process.setProcessEnvironment(m_environment);
        process.start("/usr/bin/git", arguments);
        if (!process.waitForFinished(scaledMs(60000)))
            return -1;
        const QString all =
            QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
        if (output)
            *output = all.trimmed();
        if (process.exitCode() != 0)
            qWarning("git %s: %s", qPrintable(arguments.join(' ')), qPrintable(all));
        return process.exitCode();
    }

private Q_SLOTS:
    void cloneCommitPushAndFetchWithTheTokenFromTheHelperOnly() {
        // Sign in as the user does.
        SignedInDemoPlatform demo;
        const QString failure = demo.start();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        const QUrl base = demo.base;
        HttpClient& http = demo.http;
        AuthSessionService& session = *demo.session;

        // The commit hook hands over to the command-line tool; this one accepts every commit.
        m_programs.add("cv", "exit 0");
        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert("HOME", m_home.home());
        m_environment.insert("PATH", m_programs.binDir() + ":/usr/bin:/bin");
        m_environment.insert("GIT_CONFIG_NOSYSTEM", "1");
        m_environment.insert("GIT_TERMINAL_PROMPT", "0");
        ProcessRunner runner(m_environment);
        const QString workspace = m_home.home() + "/Developer";

        GitSetupService::Dependencies deps =
            demoGitDependencies(runner, http, session, m_home.home(), workspace);
        GitSetupService service(std::move(deps), GitSetupService::Limits{});

        const auto outcome = awaitTask(ToolInstallSession::outcome(service.configureGitIdentitySession(
                                           "dana@example.com", "", "Dana Demo")),
                                       90s);
        QCOMPARE(outcome, DeveloperToolInstallState::success);
        const auto token = awaitTask(service.loadLocalGitAccessToken(), 30s);
        QVERIFY(token && token->startsWith("glpat-"));
        const GitConnectionStatus check = awaitTask(service.gitlab().inspectGitToken(*token), 30s);
        QVERIFY2(check.tokenValid, qPrintable(check.message));

        // Clone one of the sample project's repositories into the workspace.
        const QString projectId = session.projects().first().id;
        const auto plan = awaitTask(session.backend().fetchProjectCloneRepositories(projectId), 30s);
        const QString cloneUrl = plan.repositories.first().cloneUrl.value();
        QVERIFY(cloneUrl.startsWith(base.toString() + "/gitlab/"));
        const QString checkout = workspace + "/org/project/app";
        QCOMPARE(git({"clone", "-q", cloneUrl, checkout}), 0);
        QVERIFY(QFile::exists(checkout + "/README.md"));

        // Commit with the platform identity (through the scope) and push it.
        QFile file(checkout + "/CHANGES.md");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("Erste Änderung\n");
        file.close();
        QCOMPARE(git({"-C", checkout, "add", "CHANGES.md"}), 0);
        QCOMPARE(git({"-C", checkout, "commit", "-q", "-m", "Erste Änderung"}), 0);
        QString author;
        git({"-C", checkout, "log", "-1", "--format=%an <%ae>"}, &author);
        QCOMPARE(author, QString("Dana Demo <dana@example.com>"));
        QCOMPARE(git({"-C", checkout, "push", "-q", "origin", "main"}), 0);

        // A second checkout fetches what was pushed.
        const QString second = workspace + "/org/project/second";
        QCOMPARE(git({"clone", "-q", cloneUrl, second}), 0);
        QCOMPARE(git({"-C", second, "fetch", "-q", "origin"}), 0);
        QVERIFY(QFile::exists(second + "/CHANGES.md"));

        // Without the helper GitLab refuses: the token really is what opens the door.
        QVERIFY(git({"-c", "credential.helper=", "ls-remote", cloneUrl}) != 0);

        // Nothing below HOME holds the token, and no remote carries it.
        QDirIterator it(m_home.home(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile candidate(it.next());
            QVERIFY(candidate.open(QIODevice::ReadOnly));
            QVERIFY2(!candidate.readAll().contains(token->toUtf8()), qPrintable(candidate.fileName()));
        }
        QString remote;
        git({"-C", checkout, "remote", "get-url", "origin"}, &remote);
        QCOMPARE(remote, cloneUrl);
        awaitTask(demo.platform.stop());
    }
};

QTEST_GUILESS_MAIN(GitHttpEndToEndTest)
#include "test_git_http_e2e.moc"
