#pragma once

#include "services/tools/tool_status_store.h"

// Records every list it is asked to keep, in order.
class RecordingToolStatusStore final : public ToolStatusStore {
public:
    QList<QList<DeveloperToolStatus>> lists;

    QCoro::Task<> persistToolStatuses(QList<DeveloperToolStatus> tools) override {
        lists.append(tools);
        co_return;
    }
};
