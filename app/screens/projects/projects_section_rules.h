#pragma once

#include "models/developer_workspace_snapshot.h"
#include "models/workspace_project.h"

#include <QString>
#include <QUrl>
#include <optional>

class ProjectsSectionHost;
class UiShell;

// What the projects section's controller and its flows all read of the window they are shown in.
namespace projects_section {

std::optional<DeveloperWorkspaceSnapshot> snapshotOf(const ProjectsSectionHost* host);
std::optional<WorkspaceProject> projectById(const ProjectsSectionHost* host, const QString& projectId);
// No folder, no folder on disk, or a health of needsClone.
bool projectNeedsClone(const WorkspaceProject& project);
// Only web pages leave for the browser: through the window while there is one, else through
// the shell's opener; a message bar names `label` when that fails.
bool openWebPage(ProjectsSectionHost* host, UiShell& shell, const QUrl& url, const QString& label);

} // namespace projects_section
