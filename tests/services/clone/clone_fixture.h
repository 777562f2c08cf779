#pragma once

// A project clone against real git and bash: bare repositories in a temporary folder stand in
// for GitLab (git's url.<base>.insteadOf maps the GitLab origin onto them), the session and the
// follow-up steps are small fakes that record what they were asked.
#include "generated/localizations/app_localizations.h"
#include "services/clone/project_clone_service.h"
#include "services/install/shell_script_runner.h"
#include "support/async_test.h"
#include "support/fake_programs.h"
#include "support/fake_tool_executables.h"
#include "support/test_files.h"
#include "system/process_runner.h"

#include <QDir>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <utility>

inline constexpr auto kGitlabOrigin = "https://gitlab.wendmark.test";
inline constexpr auto kGroup = "customers/acme/shop";

// The fixture answers for GitLab's address and the follow-ups itself.
struct CloneFixture final : WorkspaceRootSyncCheck,
                            GitlabConfigSource,
                            CvCliSetup,
                            WorkspaceGitHooks,
                            EditorExtensionRollout {
    QTemporaryDir dir;
    FakePrograms programs;
    QProcessEnvironment environment;
    std::unique_ptr<ShellScriptRunner> scripts;
    std::shared_ptr<const AppLocalizations> catalogue{lookupAppLocalizations(QLocale(QStringLiteral("de")))};

    // The session and the follow-ups, as the test sets them.
    QList<UserProject> backendProjects;
    ProjectCloneRepositoriesPayload plan;
    std::optional<QString> planError; // thrown as a plain error when set
    bool inICloud = false;
    bool gitInstalled = true;
    FakeToolExecutables executables;
    bool cliInstalls = true;
    int refreshes = 0;
    int planRequests = 0;
    mutable int cliInstalls_ = 0;
    int hookRuns = 0;
    mutable int extensionRuns = 0;
    std::function<void()> onExtension;
    std::function<void()> onHooks;
    QString webOrigin = QString::fromLatin1(kGitlabOrigin);

    CloneFixture() {
        environment = programs.environment();
        environment.insert(QStringLiteral("HOME"), dir.path());
        environment.insert(QStringLiteral("GIT_CONFIG_GLOBAL"), dir.filePath(QStringLiteral("gitconfig")));
        environment.insert(QStringLiteral("GIT_CONFIG_NOSYSTEM"), QStringLiteral("1"));
        writeFile(dir.filePath(QStringLiteral("gitconfig")),
                  QStringLiteral("[url \"file://%1/\"]\n\tinsteadOf = %2/\n[user]\n\tname = Test\n\temail = "
                                 "t@example.invalid\n")
                      .arg(remotes(), QString::fromLatin1(kGitlabOrigin))
                      .toUtf8());
        scripts = std::make_unique<ShellScriptRunner>(ProcessRunner(environment));
    }

    QString remotes() const { return dir.filePath(QStringLiteral("remotes")); }
    QString projectFolder() const { return dir.filePath(QStringLiteral("workspace/acme/shop")); }

    // git's exit code and standard output.
    std::pair<int, QByteArray> runGit(const QStringList& arguments,
                                      const QString& workingDirectory = {}) const {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(workingDirectory.isEmpty() ? dir.path() : workingDirectory);
        process.start(QStringLiteral("/usr/bin/git"), arguments);
        process.waitForFinished(scaledMs(30000));
        return {process.exitCode(), process.readAllStandardOutput()};
    }
    int git(const QStringList& arguments, const QString& workingDirectory = {}) const {
        return runGit(arguments, workingDirectory).first;
    }
    QByteArray gitOutput(const QStringList& arguments) const { return runGit(arguments).second; }

    // A bare repository at <remotes>/<path>.git whose branch `branch` holds `files` and the
    // symbolic links `links` (path in the repository -> target).
    void addRemote(const QString& path, const QMap<QString, QByteArray>& files = {{"README.md", "hello\n"}},
                   const QString& branch = QStringLiteral("main"), const QMap<QString, QString>& links = {}) {
        const QString work = dir.filePath(QStringLiteral("seed/") + path);
        for (auto it = files.begin(); it != files.end(); ++it)
            writeFile(work + u'/' + it.key(), it.value());
        addLinks(work, links);
        QCOMPARE(git({"init", "-q", "-b", branch, work}), 0);
        QCOMPARE(git({"add", "-A"}, work), 0);
        QCOMPARE(git({"commit", "-q", "-m", "first"}, work), 0);
        QCOMPARE(git({"clone", "-q", "--bare", work, remotes() + u'/' + path + QStringLiteral(".git")}), 0);
    }

    static void addLinks(const QString& work, const QMap<QString, QString>& links) {
        for (auto it = links.begin(); it != links.end(); ++it) {
            const QString link = work + u'/' + it.key();
            QVERIFY(QDir().mkpath(QFileInfo(link).path()));
            QVERIFY(QFile::link(it.value(), link));
        }
    }

    // A new commit on the remote's main with `file` written (when named) and `links` added.
    void pushChange(const QString& path, const QString& file, const QByteArray& content,
                    const QMap<QString, QString>& links = {}) {
        const QString work = dir.filePath(QStringLiteral("seed/") + path);
        if (!file.isEmpty())
            writeFile(work + u'/' + file, content);
        addLinks(work, links);
        QCOMPARE(git({"add", "-A"}, work), 0);
        QCOMPARE(git({"commit", "-q", "-m", "change"}, work), 0);
        QCOMPARE(git({"push", "-q", remotes() + u'/' + path + QStringLiteral(".git"), "main"}, work), 0);
    }

    static ProjectCloneRepository entry(const QString& name,
                                        std::optional<QString> componentType = std::nullopt,
                                        std::optional<QString> techStack = std::nullopt) {
        ProjectCloneRepository repository;
        repository.name = name;
        repository.source = QStringLiteral("gitlab");
        repository.componentType = std::move(componentType);
        repository.techStack = std::move(techStack);
        return repository;
    }

    WorkspaceProject project() const {
        WorkspaceProject project;
        project.id = QStringLiteral("p-1");
        project.name = QStringLiteral("Shop");
        project.slug = QStringLiteral("shop");
        project.organizationSlug = QStringLiteral("acme");
        project.workspaceRoot = projectFolder();
        project.accessLevel = QStringLiteral("developer");
        return project;
    }

    ProjectCloneService service() {
        ProjectCloneService::Dependencies dependencies;
        dependencies.session.refreshProjects = [this]() -> QCoro::Task<> {
            ++refreshes;
            co_return;
        };
        dependencies.session.backendProjects = [this] { return backendProjects; };
        dependencies.session.fetchCloneRepositories =
            [this](QString) -> QCoro::Task<ProjectCloneRepositoriesPayload> {
            ++planRequests;
            if (planError)
                throw std::runtime_error(planError->toStdString());
            const ProjectCloneRepositoriesPayload answer = plan; // never co_return a member
            co_return answer;
        };
        dependencies.workspaceRoot = this;
        executables.paths.clear();
        if (gitInstalled)
            executables.paths.insert(QStringLiteral("git"), QStringLiteral("/usr/bin/git"));
        dependencies.executables = &executables;
        dependencies.gitlab = this;
        dependencies.scripts = scripts.get();
        dependencies.cvCli = this;
        dependencies.gitHooks = this;
        dependencies.editorExtension = this;
        return ProjectCloneService(std::move(dependencies));
    }

    QCoro::Task<bool> isWorkspaceRootICloudSynced() const override {
        const bool synced = inICloud;
        co_return synced;
    }
    QCoro::Task<GitlabPublicConfig> ensureGitlabPublicConfigLoaded() override {
        const GitlabPublicConfig config{webOrigin, webOrigin + QStringLiteral("/api/v4")};
        co_return config;
    }
    QCoro::Task<bool> ensureCvCliInstalled(Log log, std::function<bool()>) const override {
        ++cliInstalls_;
        log(QStringLiteral("cv installiert"));
        const bool installed = cliInstalls;
        co_return installed;
    }
    QCoro::Task<> ensureAgentPluginInstalled(Log) const override { co_return; }
    QCoro::Task<> ensureWorkspaceGitHooksConfigured() override {
        ++hookRuns;
        if (onHooks)
            onHooks();
        co_return;
    }
    QCoro::Task<QStringList> installInAvailableEditors(std::optional<QStringList>, bool,
                                                       Progress) const override {
        ++extensionRuns;
        if (onExtension)
            onExtension();
        co_return QStringList();
    }

    struct Result {
        DeveloperToolInstallState outcome = DeveloperToolInstallState::failure;
        QList<ToolInstallProgress> events;

        const ToolInstallProgress& last() const { return events.last(); }
        QStringList messages() const {
            QStringList all;
            for (const auto& event : events)
                all.append(event.message);
            return all;
        }
        std::optional<InstallProgressStepStatus> status(const QString& id) const {
            for (const auto& step : last().steps)
                if (step.id == id)
                    return step.status;
            return std::nullopt;
        }
        QStringList stepIds() const {
            QStringList ids;
            for (const auto& step : last().steps)
                ids.append(step.id);
            return ids;
        }
    };

    // Runs a clone to its end; `onEvent` may act on the session (cancel) while it runs.
    Result clone(const QString& token = QStringLiteral("glpat-test"),
                 std::function<void(const ToolInstallProgress&, const ToolInstallSession&)> onEvent = {}) {
        ProjectCloneService clones = service();
        const ToolInstallSession session = clones.cloneProjectGroup(project(), token, catalogue);
        Result result;
        std::function<void(const ToolInstallProgress&)> collect =
            [&result, &session, onEvent](const ToolInstallProgress& event) {
                result.events.append(event);
                if (onEvent)
                    onEvent(event, session);
            };
        result.outcome =
            awaitTask(ToolInstallSession::outcome(session, std::move(collect)), std::chrono::seconds(60));
        if (qEnvironmentVariableIsSet("CLONE_TEST_TRACE"))
            for (const auto& event : result.events)
                qInfo("%d %s", int(event.state), qPrintable(event.message));
        return result;
    }
};
