#pragma once

#include "models/developer_tool_status.h"
#include "models/developer_workspace_snapshot.h"
#include "models/workspace_project.h"

#include <QList>
#include <QString>
#include <QStringList>

// Which catalogue tools a project needs, derived from its components' tech stacks.
class ProjectToolRequirements {
public:
    // Ordered, without repeats: the base tools, the tools of every component's stack and, with
    // `includeRecommended`, Chrome, the editor extension and for apps the mobile tools.
    static QStringList executablesForProject(const WorkspaceProject& project, bool includeRecommended = true);
    // The snapshot's statuses of the project's tools, sorted by name (code units).
    static QList<DeveloperToolStatus> toolsForProject(const DeveloperWorkspaceSnapshot& snapshot,
                                                      const WorkspaceProject& project);
    // Of those, the ones neither installed nor waiting for an update.
    static QList<DeveloperToolStatus> missingToolsForProject(const DeveloperWorkspaceSnapshot& snapshot,
                                                             const WorkspaceProject& project);
    static QStringList remoteDevelopmentExecutablesForProject(const WorkspaceProject& project);
    // As missingToolsForProject for remote development; code-server and the editor extension
    // count as missing (with a placeholder status) when the snapshot has no status for them.
    static QList<DeveloperToolStatus>
    missingRemoteDevelopmentToolsForProject(const DeveloperWorkspaceSnapshot& snapshot,
                                            const WorkspaceProject& project);

    static QString defaultTechStackForType(const QString& type);
    static QStringList stackExecutables(const QString& stack, const QString& type);
    static DeveloperToolStatus codeServerPlaceholder();
    static DeveloperToolStatus editorExtensionPlaceholder();
};
