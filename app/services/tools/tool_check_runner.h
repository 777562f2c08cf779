#pragma once

#include "models/event_stream.h"
#include "models/tool_check_progress.h"
#include "services/tools/tool_catalogue.h"

#include <QCoroTask>
#include <QList>

// What becomes of a check's finished list (install gates, hidden tools, storing it). The
// workspace service answers; tests answer with a fake.
class ToolCheckFinisher {
public:
    virtual ~ToolCheckFinisher() = default;
    virtual QCoro::Task<QList<DeveloperToolStatus>> finishToolCheck(QList<DeveloperToolStatus> statuses) = 0;

protected:
    ToolCheckFinisher() = default;
    ToolCheckFinisher(const ToolCheckFinisher&) = default;
    ToolCheckFinisher& operator=(const ToolCheckFinisher&) = default;
};

// Runs the checks of a catalogue build: all at once, or three at a time with a row-by-row
// progress stream for the first-run screen. Without a finisher the list stays as the checks
// returned it; the finisher must outlive the run.
class ToolCheckRunner {
public:
    static constexpr int kProgressWorkers = 3;

    // Every check starts at once; a failing check fails the whole call, once all have ended.
    // The list answered is the finisher's.
    static QCoro::Task<QList<DeveloperToolStatus>> inspectTools(QList<ToolCheckEntry> entries,
                                                                ToolCheckFinisher* finish);

    // The run has started when this returns; events wait for the listener. A check that fails
    // leaves the fallback status of its row. A failure of `finish` ends the stream without its
    // last event and is logged.
    static EventStream<ToolCheckProgress> inspectToolsWithProgress(QList<ToolCheckEntry> entries,
                                                                   ToolCheckFinisher* finish);
};
