// Serves 20 small repositories of one project with git http-backend on loopback (the demo
// platform's repositories, basic authentication with a token), then times:
//  - each repository cloned on its own with `git clone`, one after another, summed;
//  - the app's project clone of the same 20 repositories into a fresh project folder.
// Prints both wall times and their ratio; what the ratio has above 1 is the app's own share.

#include "demo_git_repositories.h"
#include "generated/localizations/app_localizations.h"
#include "services/clone/project_clone_service.h"
#include "services/install/shell_script_runner.h"
#include "support/fake_tool_executables.h"
#include "system/loopback_http_server.h"
#include "system/process_runner.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>

namespace {
constexpr int kRepositories = 20;
constexpr int kRounds = 3;
const QString kToken = QStringLiteral("bench-token");
const QString kGroup = QStringLiteral("bench/shop");

// GitLab at the demo server's address.
class FixedGitlab final : public GitlabConfigSource {
public:
    QString origin;
    QCoro::Task<GitlabPublicConfig> ensureGitlabPublicConfigLoaded() override {
        const GitlabPublicConfig config{origin, origin + QStringLiteral("/api/v4")};
        co_return config;
    }
};

// The command-line tool counts as there, so its follow-up costs nothing.
class InstalledCvCli final : public CvCliSetup {
public:
    QCoro::Task<bool> ensureCvCliInstalled(Log, std::function<bool()>) const override { co_return true; }
    QCoro::Task<> ensureAgentPluginInstalled(Log) const override { co_return; }
};

QCoro::Task<int> runBench() {
    QTemporaryDir dir;
    DemoGitRepositories repositories([](const QString& token) { return token == kToken; });
    QStringList paths;
    for (int i = 0; i < kRepositories; ++i)
        paths.append(kGroup + QStringLiteral("/repo-%1").arg(i, 2, 10, QLatin1Char('0')));
    if (!co_await repositories.prepare(paths)) {
        std::fprintf(stderr, "repositories: %s\n", qPrintable(repositories.errorString()));
        co_return 1;
    }
    LoopbackHttpServer server;
    server.setHandler([&repositories](HttpServerRequest request) -> QCoro::Task<HttpServerResponse> {
        if (!repositories.handles(request))
            co_return HttpServerResponse::text(404, "not found\n");
        co_return co_await repositories.serve(std::move(request));
    });
    if (!server.listen()) {
        std::fprintf(stderr, "listen: %s\n", qPrintable(server.errorString()));
        co_return 1;
    }
    const QString origin = server.baseUrl().toString(QUrl::StripTrailingSlash);

    // Git as a user's would be: its own HOME and settings, the token from a credential helper.
    QFile config(dir.filePath(QStringLiteral("gitconfig")));
    if (!config.open(QIODevice::WriteOnly))
        co_return 1;
    config.write(
        QStringLiteral("[credential]\n\thelper = \"!f() { echo username=oauth2; echo password=%1; }; f\"\n")
            .arg(kToken)
            .toUtf8());
    config.close();
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    environment.insert(QStringLiteral("HOME"), dir.path());
    environment.insert(QStringLiteral("GIT_CONFIG_GLOBAL"), config.fileName());
    environment.insert(QStringLiteral("GIT_CONFIG_NOSYSTEM"), QStringLiteral("1"));
    ProcessRunner runner(environment);

    // Plain clones, one after another, then the project clone; three rounds into fresh folders.
    QList<qint64> singleTotals;
    QList<qint64> projectClones;
    for (int round = 0; round < kRounds; ++round) {
        qint64 singleTotal = 0;
        for (const QString& path : std::as_const(paths)) {
            ProcessRequest clone;
            clone.program = QStringLiteral("git");
            clone.arguments = {
                QStringLiteral("clone"),
                QStringLiteral("-q"),
                QStringLiteral("-b"),
                QStringLiteral("main"),
                QStringLiteral("--"),
                origin + u'/' + path + QStringLiteral(".git"),
                dir.filePath(QStringLiteral("single-%1/").arg(round) + path.section(u'/', -1))};
            clone.timeout = std::chrono::seconds(60);
            QElapsedTimer timer;
            timer.start();
            const ProcessResult result = co_await runner.run(std::move(clone));
            singleTotal += timer.elapsed();
            if (!result.ok()) {
                std::fprintf(stderr, "git clone %s failed: %s\n", qPrintable(path),
                             result.standardError.constData());
                co_return 1;
            }
        }
        singleTotals.append(singleTotal);

        // The app's project clone.
        ProjectCloneRepositoriesPayload plan;
        plan.gitlabGroupPath = kGroup;
        for (const QString& path : std::as_const(paths)) {
            ProjectCloneRepository repository;
            repository.name = path.section(u'/', -1);
            repository.gitlabPath = path;
            plan.repositories.append(repository);
        }
        ShellScriptRunner scripts{ProcessRunner(environment)};
        ProjectCloneService::Dependencies dependencies;
        dependencies.session.refreshProjects = []() -> QCoro::Task<> { co_return; };
        dependencies.session.backendProjects = [] { return QList<UserProject>(); };
        dependencies.session.fetchCloneRepositories =
            [plan](QString) -> QCoro::Task<ProjectCloneRepositoriesPayload> {
            const ProjectCloneRepositoriesPayload answer = plan; // never co_return a capture
            co_return answer;
        };
        FakeToolExecutables executables;
        executables.paths.insert(QStringLiteral("git"), QStringLiteral("/usr/bin/git"));
        dependencies.executables = &executables;
        FixedGitlab gitlab;
        gitlab.origin = origin;
        dependencies.gitlab = &gitlab;
        dependencies.scripts = &scripts;
        const InstalledCvCli cvCli;
        dependencies.cvCli = &cvCli;
        const ProjectCloneService service(std::move(dependencies));
        WorkspaceProject project;
        project.id = QStringLiteral("bench");
        project.name = QStringLiteral("Bench");
        project.slug = QStringLiteral("shop");
        project.organizationSlug = QStringLiteral("bench");
        project.accessLevel = QStringLiteral("developer");
        project.workspaceRoot = dir.filePath(QStringLiteral("workspace-%1/bench/shop").arg(round));
        const std::shared_ptr<const AppLocalizations> catalogue =
            lookupAppLocalizations(QLocale(QStringLiteral("de")));

        QElapsedTimer timer;
        timer.start();
        const ToolInstallSession session = service.cloneProjectGroup(project, kToken, catalogue);
        QString last;
        std::function<void(const ToolInstallProgress&)> onEvent = [&last](const ToolInstallProgress& event) {
            last = event.message;
        };
        const DeveloperToolInstallState outcome =
            co_await ToolInstallSession::outcome(session, std::move(onEvent));
        const qint64 projectClone = timer.elapsed();
        if (outcome != DeveloperToolInstallState::success) {
            std::fprintf(stderr, "project clone failed: %s\n", qPrintable(last));
            co_return 1;
        }

        projectClones.append(projectClone);
    }

    std::sort(singleTotals.begin(), singleTotals.end());
    std::sort(projectClones.begin(), projectClones.end());
    const qint64 single = singleTotals.at(kRounds / 2);
    const qint64 whole = projectClones.at(kRounds / 2);
    std::printf("repositories:                        %d (median of %d rounds)\n", kRepositories, kRounds);
    std::printf("sum of single git clones:            %lld ms\n", static_cast<long long>(single));
    std::printf("project clone (app):                 %lld ms\n", static_cast<long long>(whole));
    std::printf("ratio project clone / single sum:    %.3f\n",
                single > 0 ? static_cast<double>(whole) / static_cast<double>(single) : 0.0);
    std::printf("app's own share of the project clone: %.1f %%\n",
                whole > 0 ? 100.0 * static_cast<double>(whole - single) / static_cast<double>(whole) : 0.0);
    co_return 0;
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int exitCode = 1;
    QTimer::singleShot(0, &app, [&] {
        QCoro::connect(runBench(), &app, [&exitCode](int code) {
            exitCode = code;
            QCoreApplication::exit(code);
        });
    });
    app.exec();
    return exitCode;
}
