#include "models/developer_workspace_snapshot.h"

std::optional<DeveloperToolStatus> DeveloperWorkspaceSnapshot::toolByExecutable(const QString& executable) const {
    for (const auto& tool : tools)
        if (tool.executable == executable)
            return tool;
    return std::nullopt;
}

DeveloperWorkspaceSnapshot
DeveloperWorkspaceSnapshot::preservingGitMetadataFrom(const std::optional<DeveloperWorkspaceSnapshot>& older) const {
    if (!older)
        return *this;
    DeveloperWorkspaceSnapshot merged{workspaceRoot, tools, {}};
    merged.projects.reserve(projects.size());
    for (const auto& project : projects) {
        std::optional<WorkspaceProject> previous;
        for (const auto& candidate : older->projects) {
            if (candidate.id == project.id) {
                previous = candidate;
                break;
            }
        }
        merged.projects.append(project.preservingGitMetadataFrom(previous));
    }
    return merged;
}
