#pragma once

#include "models/auth_models.h"
#include "models/developer_workspace_snapshot.h"
#include "models/git_identity.h"
#include "services/tools/tool_list_checks.h"
#include "services/workspace/git_metadata_reader.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <functional>
#include <memory>
#include <optional>

class ProjectLastOpenedStore;
class ToolStatusCache;
class WorkspaceRootSettings;

// Builds the workspace snapshot of the selected organization: the tool statuses, one project
// per backend project with its folder and health, and the repositories found in each folder.
// A snapshot never runs git; it shows git metadata that was read before.
class WorkspaceSnapshotBuilder {
public:
    using ToolList = QList<DeveloperToolStatus>;

    struct Options {
        std::optional<DeveloperWorkspaceSnapshot> reuseToolsFrom;
        std::optional<GitIdentity> expectedGitIdentity;
        // Gets the projects before their folders are scanned; an error is logged, the load goes on.
        std::function<void(const DeveloperWorkspaceSnapshot&)> onPreview;
    };

    // `tools` checks every tool when no statuses are stored and gates those that are.
    WorkspaceSnapshotBuilder(WorkspaceRootSettings& root, ToolStatusCache& toolCache,
                             ProjectLastOpenedStore& lastOpened, GitMetadataReader& gitMetadata,
                             ToolListChecks& tools);

    QCoro::Task<DeveloperWorkspaceSnapshot> loadSnapshot(std::optional<UserOrganization> organization,
                                                         QList<UserProject> projects, Options options = {});

    // The project re-read for its details: repositories scanned when missing, then their git
    // metadata read four checkouts at a time.
    QCoro::Task<WorkspaceProject> inspectProjectForDetails(WorkspaceProject project);

    // The helpers below touch no member and nothing the GUI thread changes, so that a load
    // runs them away from it; the git metadata comes in as a copy of the reader's cache.
    static WorkspaceProject buildProject(const std::optional<QDateTime>& lastOpenedAt,
                                         const QString& organizationName, const QString& organizationSlug,
                                         const UserProject& project, const QString& root, bool workspaceMode);
    static void sortWorkspaceProjects(QList<WorkspaceProject>& projects);
    // Throws what reading the project folder threw.
    static WorkspaceProject attachRepositoryTree(const WorkspaceProject& project,
                                                 const GitMetadataReader::Cache& gitMetadata);
    static QList<WorkspaceRepository> inspectRepositories(const QString& projectFolder,
                                                          const GitMetadataReader::Cache& gitMetadata);
    static WorkspaceRepository inspectRepository(const QString& folder, const QString& projectFolder,
                                                 const GitMetadataReader::Cache& gitMetadata);
    QCoro::Task<WorkspaceRepository> readRepositoryGitMetadata(WorkspaceRepository repository);

private:
    WorkspaceRootSettings& m_root;
    ToolStatusCache& m_toolCache;
    ProjectLastOpenedStore& m_lastOpened;
    GitMetadataReader& m_gitMetadata;
    ToolListChecks& m_tools;
    // Gone with the builder: a load that resumes from work off the GUI thread after the builder
    // (and the service holding it) went away stops there instead of reading freed members.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
