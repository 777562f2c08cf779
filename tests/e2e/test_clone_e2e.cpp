// A project clone against the demo platform, end to end: the app signs in, sets git up (the
// GitLab token goes to our credential helper in a throw-away Secret Service), then clones the
// sample project's repositories over HTTP from git http-backend and updates them on a second run.
#include "demo_git_setup.h"
#include "generated/localizations/app_localizations.h"
#include "services/clone/project_clone_service.h"
#include "services/git/git_setup_service.h"
#include "services/install/shell_script_runner.h"
#include "services/session/auth_session_service.h"
#include "support/async_test.h"
#include "support/fake_programs.h"
#include "support/fake_tool_executables.h"
#include "support/temp_home.h"
#include "support/test_files.h"
#include "system/process_runner.h"

#include <QDirIterator>
#include <QLocale>
#include <QProcess>
#include <QtTest>

using namespace std::chrono_literals;

// Runs one scenario whose steps feed each other: sign-in yields the session, the session lets
// GitSetupService obtain and store a token, and that token goes with a project from the session to
// ProjectCloneService. Each clone run is judged by its outcome, its progress messages and, after
// the first, the files on disk. The child processes share one environment built on the fixture's
// HOME and stub directory, so it has to be complete before the runners are made. The services
// refer to each other by pointer or reference, so they are declared in the order in which they
// depend on one another.
class CloneEndToEndTest : public QObject {
    Q_OBJECT

    TempHome m_home;
    FakePrograms m_programs;

private Q_SLOTS:
    void clonesAndUpdatesTheSampleProjectOverHttp() {
        // Sign in as the user does.
        SignedInDemoPlatform demo;
        const QString failure = demo.start();
        // Must stay ahead of the dereference of demo.session: when the platform does not start,
        // start() returns before creating the session and the pointer is still null.
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        const QUrl base = demo.base;
        HttpClient& http = demo.http;
        AuthSessionService& session = *demo.session;

        m_programs.add("cv", "exit 0");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", m_home.home());
        // The stub directory comes first, so the `cv` that exits with 0 is found before one in the
        // system directories.
        environment.insert("PATH", m_programs.binDir() + ":/usr/bin:/bin");
        environment.insert("GIT_CONFIG_NOSYSTEM", "1");
        ProcessRunner runner(environment);
        const QString workspace = m_home.home() + "/Developer";

        GitSetupService git(demoGitDependencies(runner, http, session, m_home.home(), workspace),
                            GitSetupService::Limits{});
        QCOMPARE(awaitTask(ToolInstallSession::outcome(
                               git.configureGitIdentitySession("dana@example.com", "", "Dana Demo")),
                           90s),
                 DeveloperToolInstallState::success);
        // Read only after set-up has succeeded, because set-up stores it. The same value is passed
        // to the clone and later searched for below HOME.
        const auto token = awaitTask(git.loadLocalGitAccessToken(), 30s);
        QVERIFY(token.has_value());

        ShellScriptRunner scripts{ProcessRunner(environment)};
        ProjectCloneService::Dependencies dependencies;
        dependencies.session.refreshProjects = [&session]() -> QCoro::Task<> {
            co_await session.refreshProjectsForSelectedOrganization();
        };
        dependencies.session.backendProjects = [&session] { return session.projects(); };
        dependencies.session.fetchCloneRepositories = [&session](QString id) {
            return session.backend().fetchProjectCloneRepositories(std::move(id));
        };
        FakeToolExecutables executables;
        executables.paths.insert(QStringLiteral("git"), QStringLiteral("/usr/bin/git"));
        dependencies.executables = &executables;
        dependencies.gitlab = &git.gitlab();
        dependencies.scripts = &scripts;
        dependencies.gitHooks = &git;
        const ProjectCloneService clones(std::move(dependencies));

        // Stays default-constructed when no slug matches. The comparison after the loop turns that
        // into a failure instead of a clone of an empty project.
        UserProject sample;
        for (const auto& candidate : session.projects())
            if (candidate.slug == QLatin1String("polarstern"))
                sample = candidate;
        QCOMPARE(sample.slug, QString("polarstern"));
        WorkspaceProject project;
        project.id = sample.id;
        project.name = sample.name;
        project.slug = sample.slug;
        project.organizationSlug = "nordlicht-labs";
        project.accessLevel = sample.accessLevel;
        project.workspaceRoot = workspace + "/nordlicht-labs/polarstern";
        // Fixes the language of the progress messages, since the checks below compare German texts
        // whatever the locale of the machine.
        const std::shared_ptr<const AppLocalizations> catalogue = lookupAppLocalizations(QLocale("de"));

        // Each call starts with an empty list, so a message checked after the second run cannot be
        // left over from the first.
        const auto run = [&] {
            QStringList messages;
            std::function<void(const ToolInstallProgress&)> collect =
                [&messages](const ToolInstallProgress& event) { messages.append(event.message); };
            const auto outcome = awaitTask(
                ToolInstallSession::outcome(clones.cloneProjectGroup(project, *token, catalogue), collect),
                120s);
            return std::make_pair(outcome, messages);
        };
        auto [outcome, messages] = run();
        QVERIFY2(outcome == DeveloperToolInstallState::success, qPrintable(messages.join('\n')));
        QVERIFY(messages.contains("Abgeschlossen: polarstern-app"));
        QVERIFY(messages.contains("Abgeschlossen: polarstern-api"));
        QVERIFY(QFile::exists(project.workspaceRoot + "/polarstern-app/README.md"));
        QVERIFY(QFile::exists(project.workspaceRoot + "/polarstern-api/src/hello.txt"));

        // The remote names the GitLab origin and nothing else; the token is nowhere below HOME.
        QProcess remote;
        remote.setProcessEnvironment(environment);
        remote.start("/usr/bin/git",
                     {"-C", project.workspaceRoot + "/polarstern-app", "remote", "get-url", "origin"});
        QVERIFY(remote.waitForFinished(scaledMs(30000)));
        QCOMPARE(QString::fromUtf8(remote.readAllStandardOutput()).trimmed(),
                 base.toString(QUrl::StripTrailingSlash) +
                     "/customers/nordlicht-labs/polarstern/polarstern-app.git");
        // QDir::Hidden also makes the iterator enter hidden directories; without it the .git
        // directories and dot files such as .gitconfig would go unsearched.
        QDirIterator files(m_home.home(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            QVERIFY2(!readFile(path).contains(token->toUtf8()), qPrintable(path));
        }

        // The checkouts now exist, so the same call with the same project and token has to update
        // them. std::tie overwrites both results of the first run.
        std::tie(outcome, messages) = run();
        QVERIFY2(outcome == DeveloperToolInstallState::success, qPrintable(messages.join('\n')));
        QVERIFY(messages.contains("Aktualisiere: polarstern-app"));
        awaitTask(demo.platform.stop());
    }
};

// Runs on a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(CloneEndToEndTest)
#include "test_clone_e2e.moc"
