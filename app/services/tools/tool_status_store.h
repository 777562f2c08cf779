#pragma once

#include "models/developer_tool_status.h"

#include <QCoroTask>
#include <QList>

// Where the statuses of a full tool check are kept. ToolStatusCache keeps them for the app;
// tests record them.
class ToolStatusStore {
public:
    virtual ~ToolStatusStore() = default;
    virtual QCoro::Task<> persistToolStatuses(QList<DeveloperToolStatus> tools) = 0;

protected:
    ToolStatusStore() = default;
    ToolStatusStore(const ToolStatusStore&) = default;
    ToolStatusStore& operator=(const ToolStatusStore&) = default;
};
