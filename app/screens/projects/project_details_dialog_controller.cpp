/*
 * Holds the state behind the project details dialog and passes the user's actions on to the
 * section. It keeps two copies of the project: m_project stays as it was handed in and is what the
 * actions send, while m_shown feeds the view and is replaced once load() has read the folder. The
 * constructor fills both row lists, connects projectChanged and then starts load(), so the dialog
 * has content before the disk is read. An action first checks that it is possible, then calls
 * closeForAction, and only then reaches the section.
 */
#include "screens/projects/project_details_dialog_controller.h"

#include "core/fk_logger.h"
#include "generated/localizations/localization_scope.h"
#include "screens/projects/project_details_actions.h"
#include "screens/projects/project_overview.h"
#include "services/workspace/project_launch_tool_option.h"
#include "shell/guarded_task.h"

#include <algorithm>

namespace {

const AppLocalizations& texts() { return LocalizationScope::instance()->catalogue(); }

// The launch tools by kind, each kind in the order the dialog offers them.
const QStringList& launchToolOrder() {
    static const QStringList order = {// IDEs
                                      QStringLiteral("idea"), QStringLiteral("code"),
                                      // AI apps
                                      QStringLiteral("claude-desktop"), QStringLiteral("codex-desktop"),
                                      QStringLiteral("cursor"), QStringLiteral("antigravity"),
                                      // AI terminals
                                      QStringLiteral("claude"), QStringLiteral("codex")};
    return order;
}

// The dialog closes as its action starts: the action belongs to the section.
template <typename Work> void startOnSection(ProjectDetailsActions* section, const char* what, Work work) {
    startGuarded(section, section->shell(), QStringLiteral("[Projects] %1").arg(QLatin1String(what)),
                 std::move(work));
}

} // namespace

// m_project is copied before m_shown takes the argument by move; this relies on m_project being
// declared first in the class.
ProjectDetailsDialogController::ProjectDetailsDialogController(ProjectDetailsActions& section,
                                                               WorkspaceProject project, QString iconUrl,
                                                               Pages pages, QObject* parent)
    : QObject(parent), m_section(&section), m_project(project), m_shown(std::move(project)),
      m_iconUrl(std::move(iconUrl)), m_pages(std::move(pages)), m_tools(this), m_repositories(this) {
    // Set once and not refreshed; openWithTool later accepts only tools found in these rows.
    m_tools.setRows(section.launchToolsOfferedHere());
    refreshRepositories();
    // Connected before any view binds, so the rows are new when the view hears the change.
    connect(this, &ProjectDetailsDialogController::projectChanged, this,
            &ProjectDetailsDialogController::refreshRepositories);
    startGuarded(this, section.shell(), QStringLiteral("[Projects] Reading the project's folder"),
                 [this] { return load(); });
}

QList<ProjectLaunchToolRow> ProjectDetailsDialogController::launchTools() {
    QList<ProjectLaunchToolRow> tools;
    for (const QString& executable : launchToolOrder()) {
        // A name without a known option is skipped, so the result can be shorter than the order
        // list.
        if (const std::optional<ProjectLaunchToolOption> option = projectLaunchToolOption(executable))
            tools.append({option->label, option->executable, project_overview::assetPicture(option->asset)});
    }
    return tools;
}

QString ProjectDetailsDialogController::initials() const {
    return project_overview::projectInitials(m_shown.name, m_shown.slug);
}

// Rows keep the order of m_shown.repositories without gaps, because openRepository uses a row's
// index directly in that list.
void ProjectDetailsDialogController::refreshRepositories() {
    QList<ProjectRepositoryRow> rows;
    for (const WorkspaceRepository& repository : m_shown.repositories) {
        // A path of blanks only counts as empty: "  " shows the repository's name, while "
        // libs/core " shows "libs/core".
        const QString path = repository.relativePath.trimmed();
        rows.append({path.isEmpty() ? repository.name : path,
                     project_overview::repositoryCanOpenInGitlab(m_shown, repository)});
    }
    m_repositories.setRows(std::move(rows));
}

QCoro::Task<> ProjectDetailsDialogController::load() {
    QPointer<ProjectDetailsDialogController> self(this);
    QPointer<ProjectDetailsActions> section = m_section;
    if (!section)
        co_return;
    try {
        // The section outlives the dialog; the refreshed project reaches its snapshot either way.
        WorkspaceProject refreshed = co_await section->loadProjectDetails(m_project);
        // From here on members are written, which is only possible while the dialog's controller
        // still exists.
        if (!self)
            co_return;
        m_shown = std::move(refreshed);
        // Counts the repositories with inspected git metadata: with three repositories of which
        // two have it, the view reads 2. It is set before the signal, since repositoriesRead is
        // announced by projectChanged too.
        m_repositoriesRead = int(std::count_if(
            m_shown.repositories.cbegin(), m_shown.repositories.cend(),
            [](const WorkspaceRepository& repository) { return repository.holdsInspectedGitMetadata(); }));
        Q_EMIT projectChanged();
    } catch (...) {
        // The dialog stays usable after a failure: m_shown keeps the project as handed in and the
        // count remains 0.
        FkLogger::warning(QStringLiteral("[Projects] Reading the project's folder failed"));
    }
}

// Callers test their own conditions before this call, so a refused action leaves the dialog open.
// They also read members after it, so a handler of closeRequested must not delete this object on
// the spot.
bool ProjectDetailsDialogController::closeForAction() {
    Q_EMIT closeRequested();
    return !m_section.isNull();
}

void ProjectDetailsDialogController::cloneProject() {
    // The lambda carries copies and the section's pointer, never `this`, because the controller
    // may be gone while the clone runs.
    if (closeForAction())
        startOnSection(m_section, "Cloning a project", [section = m_section.data(), project = m_project] {
            return section->cloneProject(project);
        });
}

void ProjectDetailsDialogController::openInFileManager() {
    if (closeForAction())
        startOnSection(m_section, "Opening the project folder",
                       [section = m_section.data(), folder = m_project.workspaceRoot] {
                           return section->openInFileManager(folder);
                       });
}

void ProjectDetailsDialogController::openInTerminal() {
    if (closeForAction())
        startOnSection(m_section, "Opening a terminal",
                       [section = m_section.data(), folder = m_project.workspaceRoot] {
                           return section->openInTerminal(folder);
                       });
}

// Copying needs no guarded task: it is a plain call that finishes before this method returns.
void ProjectDetailsDialogController::copyPath() {
    if (closeForAction())
        m_section->copy(m_project.workspaceRoot, texts().local_project_path_label());
}

void ProjectDetailsDialogController::openWebApp() {
    // The page is tested first, which makes the dereference below valid and keeps the dialog open
    // when there is no page.
    if (m_pages.webApp && closeForAction())
        m_section->openWebPage(QUrl(*m_pages.webApp), texts().local_action_open_in_corvana());
}

void ProjectDetailsDialogController::openWithTool(const QString& executable) {
    const std::optional<ProjectLaunchToolOption> option = projectLaunchToolOption(executable);
    // A known option is not enough: a tool that exists in the table but was not offered on this
    // computer is refused.
    const bool offered =
        std::any_of(m_tools.rows().cbegin(), m_tools.rows().cend(),
                    [&](const ProjectLaunchToolRow& row) { return row.executable == executable; });
    if (option && offered && closeForAction())
        startOnSection(m_section, "Opening a project tool",
                       [section = m_section.data(), tool = *option, project = m_project] {
                           return section->openProjectTool(tool.label, tool.executable, project);
                       });
}

void ProjectDetailsDialogController::openRepository(int index) {
    // The index comes from the view and may no longer fit after a refresh; with three
    // repositories, -1 and 3 are both ignored.
    if (index < 0 || index >= m_shown.repositories.size())
        return;
    // Copied, not referenced: load() may replace m_shown while the action is still running.
    const WorkspaceRepository repository = m_shown.repositories.at(index);
    if (!project_overview::repositoryCanOpenInGitlab(m_shown, repository))
        return;
    const WorkspaceProject project = m_project;
    const QString origin = m_pages.gitlabWebOrigin;
    if (closeForAction())
        startOnSection(m_section, "Opening a repository",
                       [section = m_section.data(), project, repository, origin] {
                           return section->openWorkspaceRepository(project, repository, origin);
                       });
}

int ProjectDetailsDialogController::openableRepository(int from, int step) const {
    // Other steps are refused because 0 would stay on a closed row forever and larger ones would
    // skip rows.
    if (step != 1 && step != -1)
        return -1;
    const QList<ProjectRepositoryRow>& rows = m_repositories.rows();
    // The search includes `from` itself. If only row 1 of three can open, from 0 with step 1 gives
    // 1, and from 2 with step 1 gives -1. A start outside the list gives -1 at once.
    for (int row = from; row >= 0 && row < rows.size(); row += step)
        if (rows.at(row).canOpen)
            return row;
    return -1;
}

void ProjectDetailsDialogController::openGitlabGroup() {
    if (m_pages.gitlabGroup && closeForAction())
        m_section->openWebPage(QUrl(*m_pages.gitlabGroup), QStringLiteral("GitLab"));
}
