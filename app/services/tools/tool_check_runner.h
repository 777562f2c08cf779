#pragma once

#include "models/event_stream.h"
#include "models/tool_check_progress.h"
#include "services/tools/tool_catalogue.h"

#include <QCoroTask>
#include <QList>
#include <functional>

// Runs the checks of a catalogue build: all at once, or three at a time with a row-by-row
// progress stream for the first-run screen.
class ToolCheckRunner {
public:
    // What becomes of the finished list (install gates, hidden tools, storing it); the list it
    // answers is the result of the plain check.
    using Finisher = std::function<QCoro::Task<QList<DeveloperToolStatus>>(QList<DeveloperToolStatus>)>;

    static constexpr int kProgressWorkers = 3;

    // Every check starts at once; a failing check fails the whole call, once all have ended.
    static QCoro::Task<QList<DeveloperToolStatus>> inspectTools(QList<ToolCheckEntry> entries,
                                                                Finisher finish);

    // The run has started when this returns; events wait for the listener. A check that fails
    // leaves the fallback status of its row. A failure of `finish` ends the stream without its
    // last event and is logged.
    static EventStream<ToolCheckProgress> inspectToolsWithProgress(QList<ToolCheckEntry> entries,
                                                                   Finisher finish);
};
