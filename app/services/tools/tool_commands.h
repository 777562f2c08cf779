#pragma once

#include "system/process_batch.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <optional>

// Runs a tool by its id. CommandRunner answers for the machine; tests answer with a fake.
class ToolCommands {
public:
    // Runs the program once per argument list, four at a time, blocking the thread that calls
    // it (a worker's, never the GUI thread); hands each successful run's raw standard output to
    // `onOutput` as it ends, one call at a time, on that thread or a lane's own (see
    // runProcessBatch). Stops what runs and starts nothing more once `stopped` is true. Safe to
    // call from any thread.
    using BatchRun =
        std::function<void(const QList<QStringList>& argumentLists, const std::atomic<bool>& stopped,
                           const ProcessBatchOutput& onOutput)>;

    virtual ~ToolCommands() = default;
    // The trimmed standard output of a clean run, or none on any failure.
    virtual QCoro::Task<std::optional<QString>> runCommand(QString id, QStringList arguments) const = 0;
    // The tool looked up for batch runs on another thread; none when it cannot be run that way.
    virtual QCoro::Task<std::optional<BatchRun>> batchRunner(QString id) const = 0;

protected:
    ToolCommands() = default;
    ToolCommands(const ToolCommands&) = default;
    ToolCommands& operator=(const ToolCommands&) = default;
};
