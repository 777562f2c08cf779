#include "screens/projects/projects_section_controller.h"

#include "core/fk_logger.h"
#include "generated/localizations/localization_scope.h"
#include "l10n/local_client_messages.h"
#include "screens/projects/project_details_dialog_controller.h"
#include "screens/projects/project_overview.h"
#include "shell/browser_page_confirm_dialog_controller.h"
#include "shell/guarded_task.h"
#include "shell/media_source.h"
#include "shell/ui_shell.h"
#include "system/url_opener.h"
#include "utils/gitlab_urls.h"
#include "utils/off_thread.h"
#include "utils/web_addresses.h"

#include <QFileInfo>
#include <QHash>

namespace {

const AppLocalizations& texts() { return LocalizationScope::instance()->catalogue(); }

} // namespace

ProjectsSectionController::ProjectsSectionController(std::unique_ptr<ProjectsSectionServices> services,
                                                     UiShell& shell, QObject* parent)
    : QObject(parent), m_services(std::move(services)), m_shell(shell), m_tiles(new ProjectTilesModel(this)) {
    m_services->watchDefaultProjectTool(this, [this] { Q_EMIT changed(); });
}

ProjectsSectionController::~ProjectsSectionController() {
    // The lists the cards came from may hold the last reference to a replaced list.
    if (m_tileInputs)
        releaseOffThread(std::move(*m_tileInputs));
}

void ProjectsSectionController::setHost(ProjectsSectionHost* host) {
    if (m_host == host)
        return;
    if (m_host)
        disconnect(m_host, nullptr, this, nullptr);
    m_host = host;
    if (m_host) {
        connect(m_host, &ProjectsSectionHost::snapshotChanged, this, [this] {
            refreshTiles();
            Q_EMIT changed();
        });
        connect(m_host, &ProjectsSectionHost::organizationsReloadingChanged, this,
                &ProjectsSectionController::changed);
    }
    refreshTiles();
    Q_EMIT hostChanged();
    Q_EMIT changed();
}

MainWindowScaffold* ProjectsSectionController::scaffold() const {
    return m_scaffoldHost ? m_scaffold.data() : nullptr;
}

void ProjectsSectionController::setScaffold(MainWindowScaffold* scaffold) {
    if (scaffold == this->scaffold())
        return;
    std::unique_ptr<ProjectsSectionHost> previous = std::move(m_scaffoldHost);
    m_scaffold = scaffold;
    if (scaffold)
        m_scaffoldHost = scaffold->makeProjectsSectionHost();
    setHost(m_scaffoldHost.get());
}

std::optional<DeveloperWorkspaceSnapshot> ProjectsSectionController::snapshot() const {
    return m_host ? m_host->currentSnapshot() : std::nullopt;
}

bool ProjectsSectionController::hasOrganization() const { return m_services->hasSelectedOrganization(); }
bool ProjectsSectionController::hasSnapshot() const { return snapshot().has_value(); }

bool ProjectsSectionController::hasProjects() const {
    const auto current = snapshot();
    return current && !current->projects.isEmpty();
}

bool ProjectsSectionController::reloading() const { return m_host && m_host->organizationsReloading(); }

bool ProjectsSectionController::TileInputs::sameAs(const TileInputs& other) const {
    // Lists share their data only while neither was changed since one was copied from the
    // other, as every change detaches: the same data is the same content.
    return projects.constData() == other.projects.constData() && projects.size() == other.projects.size() &&
           sessionProjects.constData() == other.sessionProjects.constData() &&
           sessionProjects.size() == other.sessionProjects.size() && headings == other.headings &&
           day == other.day && backend == other.backend;
}

void ProjectsSectionController::refreshTiles() {
    const auto current = snapshot();
    m_projectCount = current ? int(current->projects.size()) : 0;
    if (!current) {
        ++m_tilesGeneration;
        if (m_tileInputs)
            releaseOffThread(*std::exchange(m_tileInputs, std::nullopt));
        m_repositoryCount = 0;
        m_tiles->setTiles({});
        return;
    }
    QStringList headings;
    for (ProjectRecencyGroup group :
         {ProjectRecencyGroup::today, ProjectRecencyGroup::last7Days, ProjectRecencyGroup::last30Days,
          ProjectRecencyGroup::older, ProjectRecencyGroup::notOpened})
        headings.append(project_overview::recencyHeading(texts(), group));
    const QDateTime now = m_services->now();
    TileInputs inputs{current->projects, m_services->sessionProjects(), std::move(headings), now.date(),
                      m_services->backendUrl()};
    // The holder and the session notify for much else (progress flags, the user, a refreshed
    // token): the same lists make the same cards, and tens of thousands of them must not be
    // worked out again, nor the ones a worker is making dropped.
    if (m_tileInputs && m_tileInputs->sameAs(inputs))
        return;
    // Kept to compare the next time; the lists they replace may be the last references.
    if (m_tileInputs)
        releaseOffThread(*std::exchange(m_tileInputs, inputs));
    else
        m_tileInputs = inputs;
    const quint64 generation = ++m_tilesGeneration;
    auto tilesOf = [projects = std::move(inputs.projects),
                    sessionProjects = std::move(inputs.sessionProjects),
                    headings = std::move(inputs.headings), now, backend = std::move(inputs.backend)]() {
        project_overview::TileList list =
            project_overview::projectTiles(projects, sessionProjects, headings, now);
        // A card shows only a picture that passed the gate; most projects have none to check.
        for (ProjectTile& tile : list.tiles)
            if (!tile.iconUrl.isEmpty())
                tile.iconUrl = backendMediaSource(tile.iconUrl, backend).toString();
        return list;
    };
    if (current->projects.size() <= kTilesAtOnce) {
        applyTiles(tilesOf());
        return;
    }
    // Tens of thousands of cards take longer than the GUI thread may work in one go, and so does
    // comparing them with the cards shown: both happen on a worker, and until the cards arrive
    // the grid keeps those it has. A later list drops this one, on the worker: nothing else
    // holds it. Should the cards shown have changed meanwhile, the comparison is done again.
    struct Worked {
        project_overview::TileList list;
        QList<ProjectTileRows> changed;
    };
    const ProjectTile* comparedWith = m_tiles->tiles().constData();
    // Captured as a list of its own (not a const one, which could not be moved on to the worker):
    // when a later list replaces the cards shown, this may be their last reference.
    auto work = [tilesOf = std::move(tilesOf), shown = m_tiles->tiles()]() {
        Worked worked{tilesOf(), {}};
        worked.changed = changedTileRows(shown, worked.list.tiles);
        return worked;
    };
    startGuarded(this, m_shell, QStringLiteral("[Projects] Laying out the project cards"),
                 [this, generation, comparedWith, work = std::move(work)]() mutable -> QCoro::Task<> {
                     QPointer<ProjectsSectionController> self(this);
                     Worked worked = co_await runOffThread(std::move(work));
                     if (self && generation == m_tilesGeneration) {
                         std::optional<QList<ProjectTileRows>> rows;
                         if (m_tiles->tiles().constData() == comparedWith)
                             rows = std::move(worked.changed);
                         applyTiles(std::move(worked.list), rows);
                         Q_EMIT changed();
                     } else {
                         releaseOffThread(std::move(worked.list));
                     }
                 });
}

void ProjectsSectionController::applyTiles(project_overview::TileList list,
                                           const std::optional<QList<ProjectTileRows>>& changed) {
    m_repositoryCount = list.repositoryCount;
    if (changed)
        m_tiles->setTiles(std::move(list.tiles), *changed);
    else
        m_tiles->setTiles(std::move(list.tiles));
}

QList<ProjectLaunchToolRow> ProjectsSectionController::launchToolsOfferedHere() const {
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

QString ProjectsSectionController::defaultToolLabel() const {
    return m_services->defaultProjectToolOption().label;
}

QString ProjectsSectionController::defaultToolPicture() const {
    return project_overview::assetPicture(m_services->defaultProjectToolOption().asset);
}

QVariantMap ProjectsSectionController::gridMetrics(double width) const {
    const project_overview::GridMetrics metrics = project_overview::gridMetrics(width);
    return {{QStringLiteral("columns"), metrics.columns},
            {QStringLiteral("spacing"), metrics.spacing},
            {QStringLiteral("tileWidth"), metrics.tileWidth}};
}

std::optional<WorkspaceProject> ProjectsSectionController::projectById(const QString& projectId) const {
    const auto current = snapshot();
    if (!current)
        return std::nullopt;
    for (const WorkspaceProject& project : current->projects)
        if (project.id == projectId)
            return project;
    return std::nullopt;
}

void ProjectsSectionController::showMessage(const QString& text) { m_shell.messageBars().show(text); }

// Tab ------------------------------------------------------------------------------------------

void ProjectsSectionController::openProject(const QString& projectId) {
    if (auto project = projectById(projectId))
        startGuarded(this, m_shell, QStringLiteral("[Projects] Opening a project"),
                     [this, project = std::move(*project)] { return openProjectWithDefaultTool(project); });
}

void ProjectsSectionController::showDetails(const QString& projectId) {
    if (auto project = projectById(projectId))
        startGuarded(this, m_shell, QStringLiteral("[Projects] The project details"),
                     [this, project = std::move(*project)] { return openDetails(project); });
}

void ProjectsSectionController::reload() {
    startGuarded(this, m_shell, QStringLiteral("[Projects] Reloading the project list"),
                 [this] { return reloadProjectList(); });
}

QCoro::Task<> ProjectsSectionController::reloadProjectList() {
    if (!m_host || m_host->organizationsReloading())
        co_return;
    QPointer<ProjectsSectionController> self(this);
    QPointer<ProjectsSectionHost> host = m_host;
    host->setOrganizationsReloading(true);
    try {
        if (!m_services->hasSelectedOrganization() || m_services->sessionProjects().isEmpty())
            co_await m_services->refreshSession();
        else
            co_await m_services->refreshProjectsForSelectedOrganization();
        if (self && host)
            co_await host->restartWorkspaceSnapshot(
                {.quiet = true, .refreshToolsOnly = false, .reuseTools = true});
    } catch (...) {
        FkLogger::warning(QStringLiteral("[Projects] Reloading the project list failed"));
    }
    if (host)
        host->setOrganizationsReloading(false);
}

void ProjectsSectionController::createProject() {
    startGuarded(this, m_shell, QStringLiteral("[Projects] Creating a project"), [this] {
        return openBrowserPage(
            texts().local_empty_no_projects_open_title(), texts().local_empty_no_projects_open_body(),
            texts().local_empty_no_projects_cta(), PlatformFrontendUrl::projectsCreateUri());
    });
}

QCoro::Task<> ProjectsSectionController::openBrowserPage(QString title, QString message, QString label,
                                                         QUrl url) {
    QPointer<ProjectsSectionController> self(this);
    auto* confirm = new BrowserPageConfirmDialogController(std::move(title), std::move(message));
    DialogRequest request{QString(BrowserPageConfirmDialogController::view), confirm, true};
    const std::optional<QVariant> answer = co_await m_shell.dialogs().present(std::move(request));
    if (self && answer && answer->toBool())
        openWebPage(url, label);
}

bool ProjectsSectionController::openWebPage(const QUrl& url, const QString& label) {
    if (!project_overview::isBrowserUrl(url)) {
        showMessage(texts().local_snackbar_open_failed(label));
        return false;
    }
    if (m_host)
        return m_host->openUrl(url, label);
    const bool opened = m_shell.urlOpener().openUrl(url);
    if (!opened)
        showMessage(texts().local_snackbar_open_failed(label));
    return opened;
}

// Opening in a tool ------------------------------------------------------------------------------

QCoro::Task<> ProjectsSectionController::openProjectWithDefaultTool(WorkspaceProject project) {
    const ProjectLaunchToolOption option = m_services->defaultProjectToolOption();
    QString label = option.label;
    QString executable = option.executable;
    for (const ProjectLaunchToolRow& tool : ProjectDetailsDialogController::launchTools()) {
        if (tool.executable == option.executable) {
            label = tool.label;
            break;
        }
    }
    co_await openProjectTool(std::move(label), std::move(executable), std::move(project));
}

bool ProjectsSectionController::projectNeedsClone(const WorkspaceProject& project) const {
    return project.health == WorkspaceHealth::needsClone || project.workspaceRoot.trimmed().isEmpty() ||
           !QFileInfo(project.workspaceRoot).isDir();
}

QCoro::Task<> ProjectsSectionController::openProjectTool(QString label, QString executable,
                                                         WorkspaceProject project) {
    QPointer<ProjectsSectionController> self(this);
    std::optional<DeveloperWorkspaceSnapshot> current = snapshot();
    if (!current)
        co_return;
    if (projectNeedsClone(project)) {
        const bool cloned = co_await cloneProject(project);
        if (!self || !cloned)
            co_return;
        current = snapshot();
        if (!current)
            co_return;
        for (const WorkspaceProject& latest : current->projects)
            if (latest.id == project.id)
                project = latest;
    }
    const std::optional<DeveloperToolStatus> tool = current->toolByExecutable(executable);
    const bool toolMissing = !tool || !(tool->installed || tool->hasUpdateAvailable());
    const QList<DeveloperToolStatus> missing = m_services->missingToolsForProject(*current, project);
    if (!missing.isEmpty() || toolMissing) {
        const auto answer = co_await showMissingDevToolsDialog(
            missing, true, false, toolMissing ? std::optional<QString>(label) : std::nullopt, std::nullopt);
        if (!self)
            co_return;
        if (answer == MissingToolsAnswer::openDevSetup) {
            if (m_host)
                m_host->activateDevSetupTab(project.id);
            co_return;
        }
        if (answer != MissingToolsAnswer::proceedAnyway)
            co_return;
    }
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
    co_await m_services->markProjectOpened(project.id);
    if (self && m_host)
        co_await m_host->restartWorkspaceSnapshot(
            {.quiet = true, .refreshToolsOnly = false, .reuseTools = true});
}

// Folder actions ---------------------------------------------------------------------------------

QCoro::Task<> ProjectsSectionController::openInTerminal(QString folder) {
    QPointer<ProjectsSectionController> self(this);
    const bool opened = co_await m_services->openInTerminal(std::move(folder));
    if (self && !opened)
        showMessage(LocalClientMessages::openInTerminalFailureMessage(texts()));
}

QCoro::Task<> ProjectsSectionController::openInFileManager(QString folder) {
    QPointer<ProjectsSectionController> self(this);
    const bool opened = co_await m_services->openInFileManager(std::move(folder));
    if (self && !opened)
        showMessage(LocalClientMessages::openInFileManagerFailureMessage(texts()));
}

void ProjectsSectionController::copy(const QString& text, const QString& label) {
    m_services->copyToClipboard(text);
    showMessage(texts().local_snackbar_copied(label));
}

QCoro::Task<> ProjectsSectionController::openWorkspaceRepository(WorkspaceProject project,
                                                                 WorkspaceRepository repository,
                                                                 QString gitlabWebOrigin) {
    QPointer<ProjectsSectionController> self(this);
    if (repository.browserUrl.value_or(QString()).trimmed().isEmpty() && repository.isGitRepository) {
        try {
            WorkspaceProject single = project.copyWith({repository});
            const WorkspaceProject inspected =
                co_await m_services->inspectProjectForDetails(std::move(single));
            if (!inspected.repositories.isEmpty())
                repository = inspected.repositories.first();
        } catch (...) {
            FkLogger::warning(QStringLiteral("[Projects] Reading a repository's remote failed"));
        }
    }
    if (!self)
        co_return;
    const std::optional<QString> url =
        WorkspaceProjectGitlabUrls::gitlabRepositoryBrowserUrl(project, gitlabWebOrigin, repository);
    if (url)
        openWebPage(QUrl(*url), repository.displayLabel());
}

// Details ----------------------------------------------------------------------------------------

QCoro::Task<WorkspaceProject> ProjectsSectionController::loadProjectDetails(WorkspaceProject project) {
    QPointer<ProjectsSectionController> self(this);
    WorkspaceProject refreshed = co_await m_services->inspectProjectForDetails(std::move(project));
    if (self && m_host) {
        if (const auto current = m_host->currentSnapshot())
            m_host->applySnapshot(project_overview::withProjectReplaced(*current, refreshed));
    }
    co_return refreshed;
}

QCoro::Task<> ProjectsSectionController::openDetails(WorkspaceProject project) {
    QPointer<ProjectsSectionController> self(this);
    QString gitlabOrigin;
    try {
        gitlabOrigin = co_await m_services->gitlabWebOrigin();
    } catch (...) {
        FkLogger::warning(QStringLiteral("[Projects] The GitLab configuration could not be read"));
    }
    if (!self)
        co_return;
    ProjectDetailsDialogController::Pages pages;
    pages.gitlabWebOrigin = gitlabOrigin;
    pages.gitlabGroup = WorkspaceProjectGitlabUrls::gitlabOrganizationDashboardUrl(project, gitlabOrigin);
    pages.webApp = WorkspaceProjectGitlabUrls::corvanaDashboardUrl(project, m_services->webAppOrigin());
    const auto resolve = [backend = m_services->backendUrl()](const std::optional<QString>& url) {
        return backendMediaSource(url, backend).toString();
    };
    const QString iconUrl =
        project_overview::projectIconUrl(project.id, m_services->sessionProjects(), resolve)
            .value_or(QString());
    auto* dialog = new ProjectDetailsDialogController(*this, std::move(project), iconUrl, std::move(pages));
    DialogRequest request{QString(ProjectDetailsDialogController::view), dialog, true};
    co_await m_shell.dialogs().present(std::move(request));
}
