#include "models/developer_workspace_snapshot.h"

#include <QHash>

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
    // By id, first one wins: a scan of the older list per project grew with the square of
    // the project count.
    QHash<QString, qsizetype> olderById;
    olderById.reserve(older->projects.size());
    for (qsizetype i = 0; i < older->projects.size(); ++i) {
        if (!olderById.contains(older->projects[i].id))
            olderById.insert(older->projects[i].id, i);
    }
    for (const auto& project : projects) {
        std::optional<WorkspaceProject> previous;
        if (const auto found = olderById.constFind(project.id); found != olderById.constEnd())
            previous = older->projects[*found];
        merged.projects.append(project.preservingGitMetadataFrom(previous));
    }
    return merged;
}
