/*
 * Carries out what the user can do with a project: open it in a tool, a terminal, a file manager
 * or the browser, copy a text, and show its details. Work on the system goes through the services,
 * cloning and the missing-tools question through the clone flow, and messages and dialogs through
 * the shell. The methods are mostly coroutines that may outlive this object, so they hold a
 * QPointer to it and test it after a wait before touching members again. The host can disappear as
 * well and is tested separately.
 */
#include "screens/projects/project_actions.h"

#include "core/fk_logger.h"
#include "generated/localizations/localization_scope.h"
#include "l10n/local_client_messages.h"
#include "screens/common/projects_section_host.h"
#include "screens/projects/project_details_dialog_controller.h"
#include "screens/projects/project_overview.h"
#include "screens/projects/projects_section_rules.h"
#include "screens/projects/projects_section_services.h"
#include "shell/browser_page_confirm_dialog_controller.h"
#include "shell/media_source.h"
#include "shell/message_bar_host.h"
#include "shell/ui_shell.h"
#include "utils/gitlab_urls.h"

namespace {

const AppLocalizations& texts() { return LocalizationScope::instance()->catalogue(); }

} // namespace

ProjectActions::ProjectActions(ProjectsSectionServices& services, UiShell& shell,
                               const QPointer<ProjectsSectionHost>& host, ProjectCloneFlow& clones,
                               QObject* parent)
    : ProjectDetailsActions(parent), m_services(&services), m_shell(shell), m_host(host), m_clones(clones) {}

ProjectActions::~ProjectActions() = default;

std::optional<DeveloperWorkspaceSnapshot> ProjectActions::snapshot() const {
    return projects_section::snapshotOf(m_host);
}

bool ProjectActions::projectNeedsClone(const WorkspaceProject& project) const {
    return projects_section::projectNeedsClone(project);
}

void ProjectActions::showMessage(const QString& text) { m_shell.messageBars().show(text); }

QCoro::Task<bool> ProjectActions::cloneProject(WorkspaceProject project) {
    return m_clones.cloneProject(std::move(project));
}

QCoro::Task<std::optional<ProjectActions::MissingToolsAnswer>>
ProjectActions::showMissingDevToolsDialog(QList<DeveloperToolStatus> tools, bool allowProceedAnyway,
                                          bool forClone, std::optional<QString> launchToolLabel,
                                          std::optional<QString> projectName) {
    return m_clones.showMissingDevToolsDialog(std::move(tools), allowProceedAnyway, forClone,
                                              std::move(launchToolLabel), std::move(projectName));
}

// Drops only the tools the snapshot reports as unavailable on this platform. A tool that is merely
// not installed, or that the snapshot does not know, stays in the list; without a snapshot all are
// offered.
QList<ProjectLaunchToolRow> ProjectActions::launchToolsOfferedHere() const {
    QList<ProjectLaunchToolRow> tools = ProjectDetailsDialogController::launchTools();
    const std::optional<DeveloperWorkspaceSnapshot> current = snapshot();
    if (!current)
        return tools;
    tools.removeIf([&](const ProjectLaunchToolRow& tool) {
        const std::optional<DeveloperToolStatus> status = current->toolByExecutable(tool.executable);
        return status && status->platformUnavailable();
    });
    return tools;
}

// The arguments are taken by value because the coroutine is suspended while the dialog is open,
// when references to a caller's variables could dangle.
QCoro::Task<> ProjectActions::openBrowserPage(QString title, QString message, QString label, QUrl url) {
    QPointer<ProjectActions> self(this);
    auto* confirm = new BrowserPageConfirmDialogController(std::move(title), std::move(message));
    DialogRequest request{QString(BrowserPageConfirmDialogController::view), confirm, true};
    const std::optional<QVariant> answer = co_await m_shell.dialogs().present(std::move(request));
    // A dialog closed without an answer gives an empty optional and counts as a refusal.
    if (self && answer && answer->toBool())
        openWebPage(url, label);
}

bool ProjectActions::openWebPage(const QUrl& url, const QString& label) {
    return projects_section::openWebPage(m_host, m_shell, url, label);
}

// Opening in a tool ------------------------------------------------------------------------------

QCoro::Task<> ProjectActions::openProjectWithDefaultTool(WorkspaceProject project) {
    const ProjectLaunchToolOption option = m_services->defaultProjectToolOption();
    QString label = option.label;
    QString executable = option.executable;
    // The label from the details dialog's list wins, so the tool has the same name in both places.
    // The option's own label remains when no entry has its executable.
    for (const ProjectLaunchToolRow& tool : ProjectDetailsDialogController::launchTools()) {
        if (tool.executable == option.executable) {
            label = tool.label;
            break;
        }
    }
    co_await openProjectTool(std::move(label), std::move(executable), std::move(project));
}

// Goes through cloning, the tool check, the launch and the record of the opening in that order,
// and ends at the first step that fails or is declined. Without a snapshot nothing happens, as
// there is nothing to check the tools against.
QCoro::Task<> ProjectActions::openProjectTool(QString label, QString executable, WorkspaceProject project) {
    QPointer<ProjectActions> self(this);
    std::optional<DeveloperWorkspaceSnapshot> current = snapshot();
    if (!current)
        co_return;
    if (projectNeedsClone(project)) {
        const bool cloned = co_await cloneProject(project);
        if (!self || !cloned)
            co_return;
        // The snapshot taken before the clone is out of date by now, so the tool checks below use
        // a new one.
        current = snapshot();
        if (!current)
            co_return;
        // The caller's copy was made before the clone; the entry with the same id replaces it, so
        // that the launch uses the current workspaceRoot. If no entry matches, the old copy is
        // kept.
        for (const WorkspaceProject& latest : current->projects)
            if (latest.id == project.id)
                project = latest;
    }
    const std::optional<DeveloperToolStatus> tool = current->toolByExecutable(executable);
    // A tool with an update available is still usable. One that the snapshot does not list counts
    // as missing.
    const bool toolMissing = !tool || !(tool->installed || tool->hasUpdateAvailable());
    const QList<DeveloperToolStatus> missing = m_services->missingToolsForProject(*current, project);
    if (!missing.isEmpty() || toolMissing) {
        // The launch tool's label is passed only when that tool is itself missing. With no missing
        // project tools and an absent launch tool, the dialog still opens, with an empty tool list
        // and that label.
        const auto answer = co_await showMissingDevToolsDialog(
            missing, true, false, toolMissing ? std::optional<QString>(label) : std::nullopt, std::nullopt);
        if (!self)
            co_return;
        if (answer == MissingToolsAnswer::openDevSetup) {
            if (m_host)
                m_host->activateDevSetupTab(project.id);
            co_return;
        }
        // Going on takes an explicit answer: a dismissed dialog and one that gave no answer both
        // stop here.
        if (answer != MissingToolsAnswer::proceedAnyway)
            co_return;
    }
    // Stays false when the launch throws, so an exception and a plain refusal lead to the same
    // message below.
    bool launched = false;
    try {
        launched = co_await m_services->launchToolForProject(executable, project.workspaceRoot);
    } catch (...) {
        FkLogger::warning(QStringLiteral("[Projects] Launching a tool failed"));
    }
    if (!self)
        co_return;
    if (!launched) {
        showMessage(texts().local_snackbar_open_failed(label));
        co_return;
    }
    // The opening is recorded before the snapshot is restarted, so the reload starts with the
    // record in place. Tools are reused because opening a project does not call for checking them
    // again.
    co_await m_services->markProjectOpened(project.id);
    if (self && m_host)
        co_await m_host->restartWorkspaceSnapshot(
            {.quiet = true, .refreshToolsOnly = false, .reuseTools = true});
}

// Folder actions ---------------------------------------------------------------------------------

QCoro::Task<> ProjectActions::openInTerminal(QString folder) {
    QPointer<ProjectActions> self(this);
    // Success is silent; only a failure is reported, and only while this object still exists to
    // show it.
    const bool opened = co_await m_services->openInTerminal(std::move(folder));
    if (self && !opened)
        showMessage(LocalClientMessages::openInTerminalFailureMessage(texts()));
}

QCoro::Task<> ProjectActions::openInFileManager(QString folder) {
    QPointer<ProjectActions> self(this);
    const bool opened = co_await m_services->openInFileManager(std::move(folder));
    if (self && !opened)
        showMessage(LocalClientMessages::openInFileManagerFailureMessage(texts()));
}

void ProjectActions::copy(const QString& text, const QString& label) {
    m_services->copyToClipboard(text);
    // The message names the copied thing by its label and does not show the text itself.
    showMessage(texts().local_snackbar_copied(label));
}

QCoro::Task<> ProjectActions::openWorkspaceRepository(WorkspaceProject project,
                                                      WorkspaceRepository repository,
                                                      QString gitlabWebOrigin) {
    QPointer<ProjectActions> self(this);
    // A repository without a browser address, or with one of only spaces, is inspected first,
    // since its remote may supply one. A folder that is not a git repository has no remote to read
    // and skips this.
    if (repository.browserUrl.value_or(QString()).trimmed().isEmpty() && repository.isGitRepository) {
        try {
            // The copy is given just this repository, so the inspection is limited to it and the
            // first result is its counterpart.
            WorkspaceProject single = project.copyWith({repository});
            const WorkspaceProject inspected =
                co_await m_services->inspectProjectForDetails(std::move(single));
            if (!inspected.repositories.isEmpty())
                repository = inspected.repositories.first();
        } catch (...) {
            // Not fatal: the repository is used as it came, and the address may still be worked
            // out from the project and the GitLab origin.
            FkLogger::warning(QStringLiteral("[Projects] Reading a repository's remote failed"));
        }
    }
    if (!self)
        co_return;
    const std::optional<QString> url =
        WorkspaceProjectGitlabUrls::gitlabRepositoryBrowserUrl(project, gitlabWebOrigin, repository);
    // Where no address can be formed, the call ends without opening a page or showing a message.
    if (url)
        openWebPage(QUrl(*url), repository.displayLabel());
}

// Details ----------------------------------------------------------------------------------------

QCoro::Task<WorkspaceProject> ProjectActions::loadProjectDetails(WorkspaceProject project) {
    QPointer<ProjectActions> self(this);
    WorkspaceProject refreshed = co_await m_services->inspectProjectForDetails(std::move(project));
    if (self && m_host) {
        // The snapshot is read after the inspection, not before, so changes that arrived meanwhile
        // are kept and only this project is replaced. The caller gets the refreshed project even
        // when the host is gone; an inspection error reaches the caller.
        if (const auto current = m_host->currentSnapshot())
            m_host->applySnapshot(project_overview::withProjectReplaced(*current, refreshed));
    }
    co_return refreshed;
}

QCoro::Task<> ProjectActions::openDetails(WorkspaceProject project) {
    QPointer<ProjectActions> self(this);
    QString gitlabOrigin;
    try {
        gitlabOrigin = co_await m_services->gitlabWebOrigin();
    } catch (...) {
        // The origin then stays empty and the details still open.
        FkLogger::warning(QStringLiteral("[Projects] The GitLab configuration could not be read"));
    }
    if (!self)
        co_return;
    ProjectDetailsDialogController::Pages pages;
    pages.gitlabWebOrigin = gitlabOrigin;
    pages.gitlabGroup = WorkspaceProjectGitlabUrls::gitlabOrganizationDashboardUrl(project, gitlabOrigin);
    pages.webApp = WorkspaceProjectGitlabUrls::corvanaDashboardUrl(project, m_services->webAppOrigin());
    // Holds the backend address by value, so resolving an icon needs nothing further from the
    // services.
    const auto resolve = [backend = m_services->backendUrl()](const std::optional<QString>& url) {
        return backendMediaSource(url, backend).toString();
    };
    // Worked out before the dialog is made, because the project is moved into it and its id must
    // not be read after that.
    const QString iconUrl =
        project_overview::projectIconUrl(project.id, m_services->sessionProjects(), resolve)
            .value_or(QString());
    // The dialog gets this object as its ProjectDetailsActions, so what the user does there comes
    // back to the methods above.
    auto* dialog = new ProjectDetailsDialogController(*this, std::move(project), iconUrl, std::move(pages));
    DialogRequest request{QString(ProjectDetailsDialogController::view), dialog, true};
    co_await m_shell.dialogs().present(std::move(request));
}
