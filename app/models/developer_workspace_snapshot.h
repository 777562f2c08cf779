#pragma once

#include "models/developer_tool_status.h"
#include "models/workspace_project.h"

#include <QList>
#include <QString>
#include <optional>

// What the main window shows and the workspace agent receives.
struct DeveloperWorkspaceSnapshot {
    QString workspaceRoot;
    QList<DeveloperToolStatus> tools;
    QList<WorkspaceProject> projects;

    std::optional<DeveloperToolStatus> toolByExecutable(const QString& executable) const;
    // This snapshot's projects and repositories, with git metadata an older snapshot already read.
    DeveloperWorkspaceSnapshot
    preservingGitMetadataFrom(const std::optional<DeveloperWorkspaceSnapshot>& older) const;

    friend bool operator==(const DeveloperWorkspaceSnapshot&, const DeveloperWorkspaceSnapshot&) = default;
};
