#pragma once

#include "models/developer_tool_status.h"
#include "models/event_stream.h"
#include "models/tool_check_progress.h"

#include <QList>

// What the first-run tool check needs of the main window: the check's progress, and the
// window's finish with the tools it found, which the window runs so that it goes on after the
// check's view has gone.
class ToolCheckHost {
public:
    virtual ~ToolCheckHost() = default;

    virtual EventStream<ToolCheckProgress> inspectToolsWithProgress() = 0;
    virtual void completeToolCheck(QList<DeveloperToolStatus> tools) = 0;
};
