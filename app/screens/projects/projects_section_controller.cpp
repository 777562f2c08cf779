#include "screens/projects/projects_section_controller.h"

#include "core/fk_logger.h"
#include "generated/localizations/localization_scope.h"
#include "screens/projects/project_overview.h"
#include "screens/projects/projects_section_rules.h"
#include "shell/guarded_task.h"
#include "shell/media_source.h"
#include "shell/ui_shell.h"
#include "utils/off_thread.h"
#include "utils/web_addresses.h"

#include <QHash>

namespace {

const AppLocalizations& texts() { return LocalizationScope::instance()->catalogue(); }

} // namespace

ProjectsSectionController::ProjectsSectionController(std::unique_ptr<ProjectsSectionServices> services,
                                                     UiShell& shell, QObject* parent)
    : QObject(parent), m_services(std::move(services)), m_shell(shell),
      m_clones(std::make_unique<ProjectCloneFlow>(*m_services, m_shell, m_host)),
      m_actions(std::make_unique<ProjectActions>(*m_services, m_shell, m_host, *m_clones)),
      m_tiles(new ProjectTilesModel(this)) {
    m_services->watchDefaultProjectTool(this, [this] { Q_EMIT changed(); });
}

ProjectsSectionController::~ProjectsSectionController() = default;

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
    return projects_section::snapshotOf(m_host);
}

bool ProjectsSectionController::hasOrganization() const { return m_services->hasSelectedOrganization(); }
bool ProjectsSectionController::hasSnapshot() const { return snapshot().has_value(); }

bool ProjectsSectionController::hasProjects() const {
    const auto current = snapshot();
    return current && !current->projects.isEmpty();
}

bool ProjectsSectionController::reloading() const { return m_host && m_host->organizationsReloading(); }

void ProjectsSectionController::refreshTiles() {
    const quint64 generation = ++m_tilesGeneration;
    const auto current = snapshot();
    m_projectCount = current ? int(current->projects.size()) : 0;
    if (!current) {
        m_repositoryCount = 0;
        m_tiles->setTiles({});
        return;
    }
    QStringList headings;
    for (ProjectRecencyGroup group :
         {ProjectRecencyGroup::today, ProjectRecencyGroup::last7Days, ProjectRecencyGroup::last30Days,
          ProjectRecencyGroup::older, ProjectRecencyGroup::notOpened})
        headings.append(project_overview::recencyHeading(texts(), group));
    auto work = [projects = current->projects, sessionProjects = m_services->sessionProjects(),
                 headings = std::move(headings), now = m_services->now(),
                 backend = m_services->backendUrl()]() {
        project_overview::TileList list =
            project_overview::projectTiles(projects, sessionProjects, headings, now);
        // A card shows only a picture that passed the gate; most projects have none to check.
        for (ProjectTile& tile : list.tiles)
            if (!tile.iconUrl.isEmpty())
                tile.iconUrl = backendMediaSource(tile.iconUrl, backend).toString();
        return list;
    };
    if (current->projects.size() <= kTilesAtOnce) {
        applyTiles(work());
        return;
    }
    // Tens of thousands of cards take longer than the GUI thread may work in one go; until they
    // arrive the grid keeps the cards it has. A later list drops this one.
    startGuarded(this, m_shell, QStringLiteral("[Projects] Laying out the project cards"),
                 [this, generation, work = std::move(work)]() -> QCoro::Task<> {
                     QPointer<ProjectsSectionController> self(this);
                     project_overview::TileList tiles = co_await runOffThread(work);
                     if (self && generation == m_tilesGeneration) {
                         applyTiles(std::move(tiles));
                         Q_EMIT changed();
                     }
                 });
}

void ProjectsSectionController::applyTiles(project_overview::TileList list) {
    m_repositoryCount = list.repositoryCount;
    m_tiles->setTiles(std::move(list.tiles));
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
    return projects_section::projectById(m_host, projectId);
}

// Tab ------------------------------------------------------------------------------------------

void ProjectsSectionController::openProject(const QString& projectId) {
    if (auto project = projectById(projectId))
        startGuarded(
            this, m_shell, QStringLiteral("[Projects] Opening a project"),
            [this, project = std::move(*project)] { return m_actions->openProjectWithDefaultTool(project); });
}

void ProjectsSectionController::showDetails(const QString& projectId) {
    if (auto project = projectById(projectId))
        startGuarded(this, m_shell, QStringLiteral("[Projects] The project details"),
                     [this, project = std::move(*project)] { return m_actions->openDetails(project); });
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
        return m_actions->openBrowserPage(
            texts().local_empty_no_projects_open_title(), texts().local_empty_no_projects_open_body(),
            texts().local_empty_no_projects_cta(), PlatformFrontendUrl::projectsCreateUri());
    });
}
