#pragma once

#include <QCoroTask>

// Whether the workspace folder lies where iCloud synchronises it, which a clone must not use
// (WorkspaceRootSettings); tests say yes or no.
class WorkspaceRootSyncCheck {
public:
    virtual ~WorkspaceRootSyncCheck() = default;
    virtual QCoro::Task<bool> isWorkspaceRootICloudSynced() const = 0;

protected:
    WorkspaceRootSyncCheck() = default;
    WorkspaceRootSyncCheck(const WorkspaceRootSyncCheck&) = default;
    WorkspaceRootSyncCheck& operator=(const WorkspaceRootSyncCheck&) = default;
};
