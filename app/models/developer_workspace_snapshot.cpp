#include "models/developer_workspace_snapshot.h"

#include <QHash>

std::optional<DeveloperToolStatus>
DeveloperWorkspaceSnapshot::toolByExecutable(const QString& executable) const {
    for (const auto& tool : tools)
        if (tool.executable == executable)
            return tool;
    return std::nullopt;
}

DeveloperWorkspaceSnapshot DeveloperWorkspaceSnapshot::preservingGitMetadataFrom(
    const std::optional<DeveloperWorkspaceSnapshot>& older) const {
    if (!older)
        return *this;
    DeveloperWorkspaceSnapshot merged{workspaceRoot, tools, {}};
    merged.projects.reserve(projects.size());
    // One index of the older list (its first project per id): a search per project would grow
    // with the square of an organization's project count.
    QHash<QString, const WorkspaceProject*> olderById;
    olderById.reserve(older->projects.size());
    for (const auto& candidate : older->projects)
        if (!olderById.contains(candidate.id))
            olderById.insert(candidate.id, &candidate);
    for (const auto& project : projects) {
        const WorkspaceProject* found = olderById.value(project.id);
        merged.projects.append(project.preservingGitMetadataFrom(
            found ? std::optional<WorkspaceProject>(*found) : std::nullopt));
    }
    return merged;
}
