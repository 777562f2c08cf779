#include "services/clone/project_clone_service.h"

#include "core/fk_logger.h"
#include "generated/localizations/app_localizations.h"
#include "models/backend_request_exception.h"
#include "models/workspace_models.h"
#include "services/clone/local_configuration_links.h"
#include "services/clone/project_clone_layout.h"
#include "services/clone/project_clone_script.h"
#include "services/install/asdf_project_versions.h"
#include "services/install/install_session_run.h"
#include "services/install/shell_script_runner.h"

#include <QDir>
#include <stdexcept>

namespace {
const QString kLoadReposStep = QStringLiteral("load-repos");
const QString kCvCliStep = QStringLiteral("cv-cli");
const QString kConfigLinksStep = QStringLiteral("config-links");
const QString kExtensionStep = QStringLiteral("extension");

QString repoStepId(const QString& path) { return QStringLiteral("repo:") + path; }

// A refused entry's path as its row shows it: whatever broke the line reading is made visible.
QString displayPath(QString path) {
    for (QChar& c : path)
        if (c.category() == QChar::Other_Control)
            c = QChar::ReplacementCharacter;
    return path;
}

void replaceStep(InstallSessionRun& run, const QString& id, const QList<InstallProgressStep>& replacement) {
    QList<InstallProgressStep> steps;
    for (const auto& step : run.steps()) {
        if (step.id == id)
            steps.append(replacement);
        else
            steps.append(step);
    }
    run.setSteps(std::move(steps));
}
} // namespace

struct ProjectCloneService::Run {
    std::shared_ptr<const Dependencies> dependencies;
    WorkspaceProject project;
    QString token;
    std::shared_ptr<const AppLocalizations> catalogue;
    QStringList candidatePaths;

    // Running events only while the run has not been cancelled, so the cancelled event stays last.
    void publish(InstallSessionRun& run, const QString& message) const {
        if (!run.isCancelled())
            run.report(message);
    }
};

ProjectCloneService::ProjectCloneService(Dependencies dependencies)
    : m_dependencies(std::make_shared<const Dependencies>(std::move(dependencies))) {
    Q_ASSERT(m_dependencies->executables && m_dependencies->gitlab);
}

ToolInstallSession
ProjectCloneService::cloneProjectGroup(WorkspaceProject project, QString token,
                                       std::shared_ptr<const AppLocalizations> catalogue) const {
    auto state = std::make_shared<Run>();
    state->dependencies = m_dependencies;
    state->project = std::move(project);
    state->token = std::move(token);
    state->catalogue = std::move(catalogue);
    const QString cancelled = state->catalogue->local_clone_cancelled();
    return InstallSessionRun::start(
        [state](std::shared_ptr<InstallSessionRun> run) { return execute(state, run); }, cancelled,
        QStringLiteral("[Clone]"));
}

QCoro::Task<> ProjectCloneService::execute(std::shared_ptr<Run> state,
                                           std::shared_ptr<InstallSessionRun> run) {
    std::exception_ptr failure;
    try {
        co_await cloneAndPrepare(state, run);
    } catch (...) {
        failure = std::current_exception();
    }
    run->setStopHandler({});
    if (failure) {
        FkLogger::error(QStringLiteral("Projekt-Klon für ") + state->project.slug +
                            QStringLiteral(" ist unerwartet fehlgeschlagen"),
                        failure);
        if (!run->isCancelled())
            run->finish(DeveloperToolInstallState::failure, state->catalogue->local_clone_incomplete());
    }
    run->close();
}

QCoro::Task<> ProjectCloneService::cloneAndPrepare(std::shared_ptr<Run> state,
                                                   std::shared_ptr<InstallSessionRun> run) {
    const Dependencies& dependencies = *state->dependencies;
    const AppLocalizations& catalogue = *state->catalogue;
    const WorkspaceProject& project = state->project;
    const auto failed = DeveloperToolInstallState::failure;

    co_await dependencies.session.refreshProjects();
    if (!canCloneWorkspaceProject(project, dependencies.session.backendProjects())) {
        run->finish(failed, catalogue.local_clone_membership_required_body(project.name));
        co_return;
    }
    bool inICloud = false;
    if (dependencies.workspaceRoot)
        inICloud = co_await dependencies.workspaceRoot->isWorkspaceRootICloudSynced();
    if (inICloud) {
        run->finish(failed, catalogue.local_clone_icloud_blocked());
        co_return;
    }
    const bool gitFound = co_await dependencies.executables->commandExists(QStringLiteral("git"));
    if (!gitFound) {
        run->finish(failed, catalogue.local_clone_git_required());
        co_return;
    }
    if (state->token.trimmed().isEmpty()) {
        run->finish(failed, catalogue.local_clone_git_token_missing());
        co_return;
    }

    // A project whose slugs name no single folder has no project folder; bash would take an
    // empty one as the current folder and clone wherever the app happens to run.
    if (project.workspaceRoot.trimmed().isEmpty() || !QDir::isAbsolutePath(project.workspaceRoot)) {
        FkLogger::warning(QStringLiteral("[Clone] Projekt ") + project.slug +
                          QStringLiteral(" hat keinen Projektordner"));
        run->finish(failed, catalogue.local_clone_incomplete());
        co_return;
    }

    run->setSteps(
        {{kLoadReposStep, catalogue.local_clone_step_load_repos(), InstallProgressStepStatus::running}});
    state->publish(*run, catalogue.local_clone_loading_repos());
    ProjectCloneRepositoriesPayload plan;
    std::optional<QString> planFailure;
    try {
        plan = co_await dependencies.session.fetchCloneRepositories(project.id);
    } catch (const BackendRequestException& error) {
        FkLogger::error(QStringLiteral("Repository-Liste für ") + project.slug +
                            QStringLiteral(" konnte nicht geladen werden"),
                        error);
        planFailure = error.message();
    } catch (const std::exception& error) {
        FkLogger::error(QStringLiteral("Repository-Liste für ") + project.slug +
                            QStringLiteral(" konnte nicht geladen werden"),
                        error);
        planFailure = catalogue.local_clone_load_repos_failed(QString::fromUtf8(error.what()));
    }
    if (planFailure) {
        run->setStepStatus(kLoadReposStep, InstallProgressStepStatus::failed);
        run->finish(failed, *planFailure);
        co_return;
    }
    if (plan.repositories.isEmpty()) {
        run->setStepStatus(kLoadReposStep, InstallProgressStepStatus::failed);
        run->finish(failed, catalogue.local_clone_no_repositories());
        co_return;
    }

    const QString groupPath = ProjectCloneLayout::resolveGitlabGroupPathForClone(
        plan.gitlabGroupPath, project.organizationSlug, project.slug);
    const int exitCode = co_await runCloneScript(state, run, plan, groupPath);
    if (run->isCancelled())
        co_return;

    // Rows the script never reached were skipped; rows it left running failed with it.
    bool anyRepositoryFailed = false;
    QList<InstallProgressStep> settled;
    for (const auto& step : run->steps()) {
        if (!step.id.startsWith(QLatin1String("repo:"))) {
            settled.append(step);
            continue;
        }
        auto status = step.status;
        if (status == InstallProgressStepStatus::running)
            status = exitCode == 0 ? InstallProgressStepStatus::done : InstallProgressStepStatus::failed;
        else if (status == InstallProgressStepStatus::pending)
            status = InstallProgressStepStatus::skipped;
        anyRepositoryFailed = anyRepositoryFailed || status == InstallProgressStepStatus::failed;
        settled.append(step.withStatus(status));
    }
    run->setSteps(std::move(settled));
    const int result = exitCode != 0 ? exitCode : (anyRepositoryFailed ? 1 : 0);

    const int finalResult = co_await runFollowUps(state, run, result);
    if (run->isCancelled())
        co_return;
    if (finalResult == 0)
        run->finish(DeveloperToolInstallState::success, catalogue.local_clone_success());
    else
        run->finish(failed, catalogue.local_clone_incomplete());
}

QCoro::Task<int> ProjectCloneService::runCloneScript(std::shared_ptr<Run> state,
                                                     std::shared_ptr<InstallSessionRun> run,
                                                     ProjectCloneRepositoriesPayload plan,
                                                     QString groupPath) {
    const Dependencies& dependencies = *state->dependencies;
    const AppLocalizations& catalogue = *state->catalogue;
    const QString folder = state->project.workspaceRoot;

    // The plan is outside data: an entry that could steer the script or git elsewhere gets a
    // failed row of its own and stays out of the script.
    QList<InstallProgressStep> steps{run->steps().value(0).withStatus(InstallProgressStepStatus::done)};
    QList<ProjectCloneRepository> accepted;
    QStringList refusals;
    qint64 usable = 0;
    for (const auto& repository : plan.repositories) {
        if (!ProjectCloneLayout::isUsableRepositoryName(repository.name))
            continue;
        ++usable;
        const QString localPath = ProjectCloneLayout::localRepositoryRelativePath(repository);
        // Where the path leads on disk is the script's to judge, row by row as it gets there.
        const std::optional<QString> refusal = ProjectCloneLayout::refusalReason(repository, groupPath);
        if (refusal) {
            const QString shown = displayPath(localPath);
            steps.append({repoStepId(shown), shown, InstallProgressStepStatus::failed});
            refusals.append(QStringLiteral("Repository abgelehnt: ") + shown + QStringLiteral(" (") +
                            *refusal + QStringLiteral(")"));
            continue;
        }
        accepted.append(repository);
        state->candidatePaths.append(localPath);
        steps.append({repoStepId(localPath), localPath, InstallProgressStepStatus::pending});
    }
    steps.append({AsdfProjectVersions::kStepId, catalogue.local_clone_step_asdf(),
                  InstallProgressStepStatus::pending});
    steps.append({kCvCliStep, catalogue.local_clone_step_cv_cli(), InstallProgressStepStatus::pending});
    steps.append(
        {kConfigLinksStep, catalogue.local_clone_step_config_links(), InstallProgressStepStatus::pending});
    steps.append(
        {kExtensionStep, catalogue.local_clone_step_extension(), InstallProgressStepStatus::pending});
    run->setSteps(std::move(steps));
    for (const QString& refusal : refusals) {
        FkLogger::warning(QStringLiteral("[Clone] ") + refusal);
        state->publish(*run, refusal);
    }

    const GitlabPublicConfig config = co_await dependencies.gitlab->ensureGitlabPublicConfigLoaded();
    state->publish(*run, catalogue.local_clone_progress(usable, plan.gitlabGroupPath));
    if (run->isCancelled())
        co_return 0;

    const QString script =
        ProjectCloneScript::cloneProjectScript(config.webOrigin, groupPath, folder, accepted);
    ShellScriptRunner::LineCallback onLine =
        [state, weak = std::weak_ptr<InstallSessionRun>(run)](const QString& raw) {
            const auto alive = weak.lock();
            const QString line = raw.trimmed();
            if (!alive || alive->isCancelled() || line.isEmpty())
                return;
            if (const auto event = parseProjectCloneProgressLine(line, state->candidatePaths)) {
                alive->setStepStatus(repoStepId(event->repositoryPath), event->status);
                if (isProjectCloneFailureLogLine(line)) {
                    const std::runtime_error error(line.toStdString());
                    FkLogger::error(QStringLiteral("Klonen von ") + state->project.slug + u'/' +
                                        event->repositoryPath + QStringLiteral(" fehlgeschlagen"),
                                    error);
                }
            }
            alive->report(line);
        };
    ShellScriptRunner::ProcessCallback onProcess = dependencies.scripts->processTracker(run);
    const int exitCode = co_await dependencies.scripts->run(script, std::move(onLine), std::move(onProcess));
    run->setStopHandler({});
    co_return exitCode;
}

QCoro::Task<int> ProjectCloneService::runFollowUps(std::shared_ptr<Run> state,
                                                   std::shared_ptr<InstallSessionRun> run, int result) {
    const Dependencies& dependencies = *state->dependencies;
    const AppLocalizations& catalogue = *state->catalogue;
    const QString folder = state->project.workspaceRoot;
    const std::weak_ptr<InstallSessionRun> weak(run);
    const ShouldCancel cancelled = [weak] {
        const auto alive = weak.lock();
        return !alive || alive->isCancelled();
    };

    AsdfProjectVersions::Callbacks asdf;
    asdf.isCancelled = cancelled;
    asdf.publish = [state, weak](const QString& message, DeveloperToolInstallState) {
        if (const auto alive = weak.lock())
            state->publish(*alive, message);
    };
    asdf.onProcess = dependencies.scripts->processTracker(run);
    asdf.replaceStep = [weak](const QString& id, const QList<InstallProgressStep>& steps) {
        if (const auto alive = weak.lock())
            replaceStep(*alive, id, steps);
    };
    asdf.setStepStatus = [weak](const QString& id, InstallProgressStepStatus status) {
        if (const auto alive = weak.lock())
            alive->setStepStatus(id, status);
    };
    const int asdfResult = co_await AsdfProjectVersions::installClonedProjectAsdfVersions(
        *dependencies.scripts, std::move(asdf), folder, catalogue);
    run->setStopHandler({});
    if (!run->isCancelled() && asdfResult != 0)
        result = asdfResult;
    if (run->isCancelled())
        co_return result;

    const ShellScriptRunner::LineCallback log = ShellScriptRunner::lineReporter(run);
    run->setStepStatus(kCvCliStep, InstallProgressStepStatus::running);
    state->publish(*run, catalogue.local_clone_install_cv_cli());
    bool cliInstalled = false;
    if (dependencies.cvCli)
        cliInstalled = co_await dependencies.cvCli->ensureCvCliInstalled(log, cancelled);
    run->setStopHandler({});
    if (!cliInstalled && !run->isCancelled()) {
        // Commits fail without it, but the clone itself is complete: a warning, not a failure.
        state->publish(*run, catalogue.local_clone_cv_cli_failed());
    } else if (cliInstalled && !run->isCancelled()) {
        state->publish(*run, QStringLiteral("Installiere Wendmark KI-Skills..."));
        co_await dependencies.cvCli->ensureAgentPluginInstalled(log);
    }
    if (!run->isCancelled() && dependencies.gitHooks)
        co_await dependencies.gitHooks->ensureWorkspaceGitHooksConfigured();
    run->setStepStatus(kCvCliStep, run->isCancelled() ? InstallProgressStepStatus::skipped
                                                      : InstallProgressStepStatus::done);
    if (run->isCancelled())
        co_return result;

    run->setStepStatus(kConfigLinksStep, InstallProgressStepStatus::running);
    state->publish(*run, catalogue.local_clone_config_links());
    const int linkResult = LocalConfigurationLinks::linkLocalConfigurationEntries(log, folder);
    if (linkResult != 0) {
        run->setStepStatus(kConfigLinksStep, InstallProgressStepStatus::failed);
        result = linkResult;
    } else {
        run->setStepStatus(kConfigLinksStep, InstallProgressStepStatus::done);
    }
    if (run->isCancelled())
        co_return result;

    run->setStepStatus(kExtensionStep, InstallProgressStepStatus::running);
    state->publish(*run, catalogue.local_clone_install_extension());
    if (dependencies.editorExtension) {
        // Its outcome is the extension's own business; the clone is complete either way.
        const std::optional<QStringList> everyEditor;
        co_await dependencies.editorExtension->installInAvailableEditors(everyEditor, false, log);
    }
    run->setStopHandler({});
    if (run->isCancelled())
        co_return result;
    run->setStepStatus(kExtensionStep, InstallProgressStepStatus::done);
    co_return result;
}
