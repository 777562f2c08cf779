#pragma once

#include <QCoroTask>

// Whether this run is inside a platform workspace. WorkspaceContextService answers from the
// launch flag and the context file; tests answer with a fake.
class WorkspaceRuntime {
public:
    virtual ~WorkspaceRuntime() = default;
    virtual QCoro::Task<bool> isWorkspaceRuntime() = 0;

protected:
    WorkspaceRuntime() = default;
    WorkspaceRuntime(const WorkspaceRuntime&) = default;
    WorkspaceRuntime& operator=(const WorkspaceRuntime&) = default;
};
