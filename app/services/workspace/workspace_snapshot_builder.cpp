#include "services/workspace/workspace_snapshot_builder.h"

#include "core/fk_logger.h"
#include "models/workspace_models.h"
#include "services/tools/tool_status_cache.h"
#include "services/workspace/git_metadata_reader.h"
#include "services/workspace/project_last_opened_store.h"
#include "services/workspace/repository_directory_scanner.h"
#include "services/workspace/workspace_root_settings.h"
#include "utils/map_concurrent.h"
#include "utils/off_thread.h"

#include <QFileInfo>
#include <algorithm>
#include <vector>

WorkspaceSnapshotBuilder::WorkspaceSnapshotBuilder(WorkspaceRootSettings& root, ToolStatusCache& toolCache,
                                                   ProjectLastOpenedStore& lastOpened,
                                                   GitMetadataReader& gitMetadata, ToolListChecks& tools)
    : m_root(root), m_toolCache(toolCache), m_lastOpened(lastOpened), m_gitMetadata(gitMetadata),
      m_tools(tools) {}

QCoro::Task<DeveloperWorkspaceSnapshot>
WorkspaceSnapshotBuilder::loadSnapshot(std::optional<UserOrganization> organization,
                                       QList<UserProject> projects, Options options) {
    const QString root = m_root.workspaceRoot();

    ToolList tools;
    bool checked = false;
    if (options.reuseToolsFrom) {
        tools = options.reuseToolsFrom->tools;
    } else {
        const bool workspaceRuntime = co_await m_root.isWorkspaceRuntime();
        std::optional<ToolList> stored;
        if (!workspaceRuntime)
            stored = co_await m_toolCache.loadPersistedToolStatuses();
        if (stored) {
            tools = *stored;
        } else {
            tools = co_await m_tools.inspectTools(options.expectedGitIdentity);
            checked = true;
        }
    }
    // A fresh check has gated and filtered its list already.
    if (!checked)
        tools = co_await m_tools.prepareToolList(std::move(tools));

    QHash<QString, QString> lastOpened = m_lastOpened.loadStoredTexts();

    const QString organizationSlug = organization ? organization->slug.trimmed() : QString();
    if (organizationSlug.isEmpty())
        co_return DeveloperWorkspaceSnapshot{root, tools, {}};

    // An organization may list tens of thousands of projects: building, sorting and scanning
    // them takes seconds, which the GUI thread spends waiting in its event loop instead.
    auto build = [projects = std::move(projects), lastOpened = std::move(lastOpened),
                  organizationName = organization->name, organizationSlug, root,
                  workspaceMode = m_root.workspaceMode()]() {
        QList<WorkspaceProject> result;
        result.reserve(projects.size());
        for (const auto& project : projects)
            result.append(buildProject(ProjectLastOpenedStore::lastOpenedFrom(lastOpened, project.id),
                                       organizationName, organizationSlug, project, root, workspaceMode));
        sortWorkspaceProjects(result);
        return result;
    };
    const std::weak_ptr<int> alive = m_alive;
    QList<WorkspaceProject> built = co_await runOffThread(std::move(build));
    if (alive.expired())
        throw std::runtime_error("The workspace closed while its snapshot was loading");

    if (options.onPreview) {
        try {
            options.onPreview(DeveloperWorkspaceSnapshot{root, tools, built});
        } catch (...) {
            FkLogger::error(QStringLiteral("[Workspace] Projektvorschau konnte nicht angezeigt werden"),
                            std::current_exception());
        }
    }

    struct Scanned {
        QList<WorkspaceProject> projects;
        // Slug and error of each project whose folder could not be read; logged here, as the
        // logger belongs to the GUI thread.
        QList<std::pair<QString, std::exception_ptr>> failures;
    };
    // The scan keeps the order: it changes repositories and health, not what the sort reads.
    auto scan = [projects = std::move(built), gitMetadata = m_gitMetadata.cachedEntries()]() {
        Scanned result;
        result.projects.reserve(projects.size());
        for (const auto& project : projects) {
            try {
                result.projects.append(attachRepositoryTree(project, gitMetadata));
            } catch (...) {
                result.failures.append({project.slug, std::current_exception()});
                result.projects.append(project);
            }
        }
        return result;
    };
    Scanned scanned = co_await runOffThread(std::move(scan));
    if (alive.expired())
        throw std::runtime_error("The workspace closed while its snapshot was loading");
    for (const auto& [slug, error] : std::as_const(scanned.failures))
        FkLogger::error(
            QStringLiteral("[Workspace] Repository-Ordner von %1 konnten nicht gelesen werden").arg(slug),
            error);
    co_return DeveloperWorkspaceSnapshot{root, tools, std::move(scanned.projects)};
}

WorkspaceProject WorkspaceSnapshotBuilder::buildProject(const std::optional<QDateTime>& lastOpenedAt,
                                                        const QString& organizationName,
                                                        const QString& organizationSlug,
                                                        const UserProject& project, const QString& root,
                                                        bool workspaceMode) {
    WorkspaceProject result;
    result.id = project.id;
    result.name = project.name;
    result.slug = project.slug;
    result.organizationName = organizationName;
    result.organizationSlug = organizationSlug.trimmed();
    // Slugs come from the backend; one that is not a single folder name (empty, "..", a "/")
    // would put the project folder outside the workspace, so such a project gets no folder.
    const bool plain =
        isPlainPathSegment(project.slug) && (workspaceMode || isPlainPathSegment(result.organizationSlug));
    if (plain) {
        result.workspaceRoot = workspaceMode ? root + QLatin1Char('/') + project.slug
                                             : root + QLatin1Char('/') + result.organizationSlug +
                                                   QLatin1Char('/') + project.slug;
    }
    result.health = plain && QFileInfo(result.workspaceRoot).isDir() ? WorkspaceHealth::ready
                                                                     : WorkspaceHealth::needsClone;
    result.description = project.description.trimmed();
    result.accessLevel = project.accessLevel;
    result.createdAt = project.createdAt;
    result.lastOpenedAt = lastOpenedAt;
    result.gitlabGroupPath = project.gitlabGroupPath;
    result.components = componentsFromUserProject(project);
    return result;
}

void WorkspaceSnapshotBuilder::sortWorkspaceProjects(QList<WorkspaceProject>& projects) {
    // Each name is lowered once, not in every comparison: organizations may hold thousands.
    struct Keyed {
        QString lowerName;
        WorkspaceProject project;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(projects.size());
    for (WorkspaceProject& project : projects)
        keyed.push_back({project.name.toLower(), std::move(project)});
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& left, const Keyed& right) {
        const WorkspaceProject& a = left.project;
        const WorkspaceProject& b = right.project;
        if (a.lastOpenedAt.has_value() != b.lastOpenedAt.has_value())
            return a.lastOpenedAt.has_value();
        if (a.lastOpenedAt && *a.lastOpenedAt != *b.lastOpenedAt)
            return *a.lastOpenedAt > *b.lastOpenedAt;
        if (a.createdAt != b.createdAt)
            return a.createdAt > b.createdAt;
        return left.lowerName < right.lowerName;
    });
    projects.clear();
    for (Keyed& entry : keyed)
        projects.append(std::move(entry.project));
}

WorkspaceProject WorkspaceSnapshotBuilder::attachRepositoryTree(const WorkspaceProject& project,
                                                                const GitMetadataReader::Cache& gitMetadata) {
    if (project.health == WorkspaceHealth::needsClone)
        return project;
    auto repositories = inspectRepositories(project.workspaceRoot, gitMetadata);
    const WorkspaceHealth health = workspaceHealthFromCheckout(repositories);
    return project.copyWith(std::move(repositories), health);
}

QList<WorkspaceRepository>
WorkspaceSnapshotBuilder::inspectRepositories(const QString& projectFolder,
                                              const GitMetadataReader::Cache& gitMetadata) {
    QList<WorkspaceRepository> repositories;
    for (const auto& folder : RepositoryDirectoryScanner::findRepositoryDirectories(projectFolder))
        repositories.append(inspectRepository(folder, projectFolder, gitMetadata));
    return repositories;
}

WorkspaceRepository WorkspaceSnapshotBuilder::inspectRepository(const QString& folder,
                                                                const QString& projectFolder,
                                                                const GitMetadataReader::Cache& gitMetadata) {
    WorkspaceRepository repository;
    repository.name = RepositoryDirectoryScanner::basename(folder);
    repository.path = folder;
    repository.relativePath = RepositoryDirectoryScanner::relativePath(projectFolder, folder);
    repository.exists = QFileInfo(folder).isDir();
    repository.isGitRepository = QFileInfo(folder + QStringLiteral("/.git")).isDir();
    if (const auto cached = gitMetadata.constFind(folder); cached != gitMetadata.constEnd()) {
        repository.branch = cached->branch;
        repository.hasLocalChanges = cached->hasLocalChanges;
        repository.browserUrl = cached->browserUrl;
    } else {
        repository.branch = repository.isGitRepository ? WorkspaceRepository::kUnknownBranch
                                                       : WorkspaceRepository::kNotAGitRepo;
    }
    return repository;
}

QCoro::Task<WorkspaceRepository>
WorkspaceSnapshotBuilder::readRepositoryGitMetadata(WorkspaceRepository repository) {
    if (!repository.isGitRepository)
        co_return repository;
    const auto metadata =
        co_await m_gitMetadata.read(repository.path, repository.branch, repository.browserUrl);
    if (metadata) {
        repository.branch = metadata->branch;
        repository.hasLocalChanges = metadata->hasLocalChanges;
        repository.browserUrl = metadata->browserUrl;
    }
    co_return repository;
}

QCoro::Task<WorkspaceProject> WorkspaceSnapshotBuilder::inspectProjectForDetails(WorkspaceProject project) {
    if (project.health != WorkspaceHealth::needsClone && project.repositories.isEmpty()) {
        if (project.workspaceRoot.isEmpty() || !QFileInfo(project.workspaceRoot).isDir()) {
            WorkspaceProject gone = project.copyWith({}, WorkspaceHealth::needsClone);
            co_return gone;
        }
        try {
            project = attachRepositoryTree(project, m_gitMetadata.cachedEntries());
        } catch (...) {
            FkLogger::error(
                QStringLiteral("[Workspace] Repository-Ordner von %1 konnten nicht gelesen werden")
                    .arg(project.slug),
                std::current_exception());
        }
    }
    if (project.repositories.isEmpty())
        co_return project;
    QList<GitMetadataReader::Checkout> checkouts;
    QList<qsizetype> checked;
    for (qsizetype index = 0; index < project.repositories.size(); ++index) {
        const WorkspaceRepository& repository = project.repositories.at(index);
        if (!repository.isGitRepository)
            continue;
        checkouts.append({repository.path, repository.branch, repository.browserUrl});
        checked.append(index);
    }
    const QList<std::optional<CachedGitMetadata>> metadata =
        co_await m_gitMetadata.readAll(std::move(checkouts));
    QList<WorkspaceRepository> repositories = project.repositories;
    for (qsizetype at = 0; at < checked.size(); ++at) {
        if (const std::optional<CachedGitMetadata>& read = metadata.at(at)) {
            WorkspaceRepository& repository = repositories[checked.at(at)];
            repository.branch = read->branch;
            repository.hasLocalChanges = read->hasLocalChanges;
            repository.browserUrl = read->browserUrl;
        }
    }
    WorkspaceProject inspected = project.copyWith(std::move(repositories));
    co_return inspected;
}
