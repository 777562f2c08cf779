// Serves 20 small repositories of one project with git http-backend on loopback (the demo
// platform's repositories, basic authentication with a token), then times in every round, the
// two sides taking turns at going first, into fresh folders:
//  - each repository cloned on its own with `git clone`, one after another, summed;
//  - the app's project clone of the same 20 repositories into a fresh project folder.
// The figure is the median of the per-round ratios project clone / single clones: what it has
// above 1 is the app's own share (its script, the plan, the links). Exits 2 above the goal.

#include "demo_git_repositories.h"
#include "generated/localizations/app_localizations.h"
#include "services/clone/project_clone_service.h"
#include "services/install/shell_script_runner.h"
#include "support/bench_verdict.h"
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
constexpr int kRounds = 7;
constexpr int kCiRounds = 5;
// The project clone runs the same git clones one after another in one script; what it adds
// (the script, the plan, the links and the follow-up steps) stays below a tenth.
constexpr double kGoal = 1.10;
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

QCoro::Task<int> runBench(int rounds) {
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

    // Each repository cloned on its own, one after another; the sum of their times, or -1.
    auto singleClones = [&](int round) -> QCoro::Task<qint64> {
        qint64 total = 0;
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
            total += timer.elapsed();
            if (!result.ok()) {
                std::fprintf(stderr, "git clone %s failed: %s\n", qPrintable(path),
                             result.standardError.constData());
                co_return -1;
            }
        }
        co_return total;
    };

    // The app's project clone of the same repositories; its time, or -1.
    auto projectClone = [&](int round) -> QCoro::Task<qint64> {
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
        const qint64 elapsed = timer.elapsed();
        if (outcome != DeveloperToolInstallState::success) {
            std::fprintf(stderr, "project clone failed: %s\n", qPrintable(last));
            co_return -1;
        }
        // Every repository arrived, checked out.
        for (const QString& path : std::as_const(paths))
            if (!QFile::exists(project.workspaceRoot + u'/' + path.section(u'/', -1) +
                               QStringLiteral("/README.md")))
                co_return -1;
        co_return elapsed;
    };

    bench::Verdict verdict(QStringLiteral("bench_clone"));
    QList<double> ratios;
    for (int round = 0; round < rounds; ++round) {
        qint64 single = -1;
        qint64 whole = -1;
        if (bench::firstSideFirst(round)) {
            single = co_await singleClones(round);
            whole = co_await projectClone(round);
        } else {
            whole = co_await projectClone(round);
            single = co_await singleClones(round);
        }
        if (single <= 0 || whole <= 0) {
            verdict.failed(QStringLiteral("round %1: a clone failed").arg(round + 1));
            co_return verdict.finish();
        }
        ratios.append(double(whole) / double(single));
        verdict.round(round, rounds,
                      QStringLiteral("%1 single git clones %2 ms, project clone %3 ms, ratio %4")
                          .arg(kRepositories)
                          .arg(single)
                          .arg(whole)
                          .arg(ratios.last(), 0, 'f', 3));
    }
    verdict.judge(QStringLiteral("project clone / the same git clones one by one"), ratios,
                  bench::Verdict::Bound::atMost, kGoal);
    co_return verdict.finish();
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int exitCode = 1;
    QTimer::singleShot(0, &app, [&] {
        const int rounds = bench::roundsFromArguments(QCoreApplication::arguments(), kRounds, kCiRounds);
        QCoro::connect(runBench(rounds), &app, [&exitCode](int code) {
            exitCode = code;
            QCoreApplication::exit(code);
        });
    });
    app.exec();
    return exitCode;
}
