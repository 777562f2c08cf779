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
                                                     UiShell& shell, ProjectsSectionHost& host,
                                                     QObject* parent)
    : QObject(parent), m_services(std::move(services)), m_shell(shell), m_host(&host),
      m_clones(std::make_unique<ProjectCloneFlow>(*m_services, m_shell, m_host)),
      m_actions(std::make_unique<ProjectActions>(*m_services, m_shell, m_host, *m_clones)),
      m_tiles(new ProjectTilesModel(this)) {
    m_services->watchDefaultProjectTool(this, [this] { Q_EMIT changed(); });
    connect(m_host, &ProjectsSectionHost::snapshotChanged, this, [this] {
        refreshTiles();
        Q_EMIT changed();
    });
    connect(m_host, &ProjectsSectionHost::organizationsReloadingChanged, this,
            &ProjectsSectionController::changed);
    refreshTiles();
}

ProjectsSectionController::~ProjectsSectionController() {
    // The lists the cards came from may hold the last reference to a replaced list.
    if (m_tileInputs)
        releaseOffThread(std::move(*m_tileInputs));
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
