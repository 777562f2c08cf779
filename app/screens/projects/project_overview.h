#pragma once

#include "models/developer_tool_status.h"
#include "models/developer_workspace_snapshot.h"
#include "models/workspace_models.h"
#include "models/workspace_project.h"
#include "screens/common/initials_and_percent.h"
#include "screens/projects/project_tiles_model.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>
#include <optional>

class AppLocalizations;
struct UserProject;

// The pure rules of the projects section: recency groups, the card grid, initials, the
// percentage of a step list, which addresses may go to the browser and the install order of a
// project's tools. Nothing here reaches a service, so the tables test them directly.
namespace project_overview {

struct DateGroup {
    ProjectRecencyGroup group = ProjectRecencyGroup::notOpened;
    QString heading;
    QList<WorkspaceProject> projects;
};

// Non-empty groups in display order; projects keep the snapshot's order inside a group.
QList<DateGroup> groupProjectsByDate(const AppLocalizations& texts, const QList<WorkspaceProject>& projects,
                                     const QDateTime& now);
QString recencyHeading(const AppLocalizations& texts, ProjectRecencyGroup group);

struct GridMetrics {
    int columns = 1;
    double spacing = 12.0;
    double tileWidth = 280.0;
};
GridMetrics gridMetrics(double availableWidth);

// The cards of the projects grid, groups flattened, and the repositories of all projects. A
// card's `iconUrl` is the session project's icon as the backend gave it, not yet resolved.
// `headings` names the recency groups in their order. Pure: it may run on a worker.
struct TileList {
    QList<ProjectTile> tiles;
    int repositoryCount = 0;
};
TileList projectTiles(const QList<WorkspaceProject>& projects, const QList<UserProject>& sessionProjects,
                      const QStringList& headings, const QDateTime& now);

// The session project's icon, resolved against the backend; none without one.
std::optional<QString> projectIconUrl(const QString& projectId, const QList<UserProject>& sessionProjects,
                                      const std::function<QString(const std::optional<QString>&)>& resolve);
std::optional<QString> projectIconUrl(const UserProject& project,
                                      const std::function<QString(const std::optional<QString>&)>& resolve);

// The address a view loads a carried picture from ("assets/tools/git.svg"), or empty when the app
// carries no such picture, so that the view shows its glyph instead.
QString assetPicture(const QString& asset);

// Only web pages go to the browser: addresses from the backend, the command-line tool or a
// repository's origin with any other scheme are refused.
bool isBrowserUrl(const QUrl& url);

bool repositoryCanOpenInGitlab(const WorkspaceProject& project, const WorkspaceRepository& repository);

// The snapshot's statuses of the project's tools in install order: git, brew, asdf and cv
// first, the rest by display name; `remote` adds code-server and the editor extension.
QList<DeveloperToolStatus> orderedProjectTools(const QList<DeveloperToolStatus>& projectTools,
                                               const DeveloperWorkspaceSnapshot& snapshot, bool remote);

// The snapshot with every project of the same id replaced by `project`.
DeveloperWorkspaceSnapshot withProjectReplaced(const DeveloperWorkspaceSnapshot& snapshot,
                                               const WorkspaceProject& project);

} // namespace project_overview
