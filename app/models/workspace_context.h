#pragma once

#include <QString>
#include <optional>

enum class WorkspaceRuntimeMode { local, workspace };

// How this run of the app is set up: on a developer's own computer (local) or inside a
// platform workspace, with what the workspace's provisioning left for it.
struct WorkspaceContext {
    WorkspaceRuntimeMode mode = WorkspaceRuntimeMode::local;
    std::optional<QString> workspacePlatformId;
    std::optional<QString> backendUrl;
    std::optional<QString> agentTokenPath;
    std::optional<QString> bootstrapTokenPath;

    bool isWorkspace() const { return mode == WorkspaceRuntimeMode::workspace; }

    // The one local-mode value: every optional field absent.
    static WorkspaceContext local() { return {}; }

    bool operator==(const WorkspaceContext&) const = default;
};
