#pragma once

#include "models/developer_workspace_snapshot.h"

#include <QCoroTask>
#include <optional>

// Where the main window's snapshot comes from. The main window answers over the session and the
// workspace service; tests answer with a script.
class WorkspaceSnapshotSource {
public:
    using Snapshot = DeveloperWorkspaceSnapshot;

    virtual ~WorkspaceSnapshotSource() = default;
    virtual QCoro::Task<bool> hasPersistedToolStatuses() = 0;
    // Builds a snapshot; it takes the tool statuses of `reuseToolsFrom` when given.
    virtual QCoro::Task<Snapshot> loadSnapshot(std::optional<Snapshot> reuseToolsFrom) = 0;
    // Checks every tool again and gives the snapshot with the new tool list.
    virtual QCoro::Task<Snapshot> refreshTools(Snapshot snapshot) = 0;

protected:
    WorkspaceSnapshotSource() = default;
    WorkspaceSnapshotSource(const WorkspaceSnapshotSource&) = default;
    WorkspaceSnapshotSource& operator=(const WorkspaceSnapshotSource&) = default;
};
