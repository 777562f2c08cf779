#pragma once

#include <QByteArray>
#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>

// Many short runs of one program (a `git status` per checkout), for a worker thread: it blocks
// the thread that calls it until every run has ended. Each child starts with posix_spawn (no copy
// of the app's address space), leads its own process group, reads /dev/null and writes its
// errors there; the next one starts as soon as one ends, without a turn of any event loop.
struct ProcessBatchRequest {
    // An absolute path: nothing is looked up here.
    QString program;
    QList<QStringList> argumentLists;
    QProcessEnvironment environment;
    int parallel = 4;
    // Per run; a run past it gets SIGKILL (its whole group) and counts as failed.
    std::chrono::milliseconds timeout = std::chrono::seconds(15);
    // Bytes of standard output kept per run; a run that writes more counts as failed.
    qsizetype maxOutputBytes = 16 * 1024 * 1024;
};

// Called on the batch's thread with the index and standard output of each run that succeeded,
// in the order the runs end, once the next runs have started: what the caller does with one
// output overlaps the runs still under way.
using ProcessBatchOutput = std::function<void(qsizetype index, QByteArray output)>;

// Reports each run that succeeded to `onOutput`; a run that could not start, failed (exit code
// other than 0, a signal), timed out or wrote too much is not reported. When `stopped` becomes
// true the runs under way are killed and the rest never start.
void runProcessBatch(const ProcessBatchRequest& request, const ProcessBatchOutput& onOutput,
                     const std::atomic<bool>* stopped = nullptr);

// The standard output of each run in the order of the argument lists, or none where it was
// not reported.
QList<std::optional<QByteArray>> runProcessBatch(const ProcessBatchRequest& request,
                                                 const std::atomic<bool>* stopped = nullptr);
