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
// the thread that calls it until every run has ended. `parallel` lanes (the calling thread and
// threads of their own) each run one child at a time: a child starts with posix_spawn (no copy
// of the app's address space), leads its own process group, reads /dev/null and writes its
// errors there; the lane starts the next one as soon as it ends, without a turn of any event
// loop, and a start that waits for its child's exec holds up only its own lane.
struct ProcessBatchRequest {
    // An absolute path: nothing is looked up here.
    QString program;
    QList<QStringList> argumentLists;
    QProcessEnvironment environment;
    int parallel = 4;
    // Per run; a run past it gets SIGKILL (its whole group) and counts as failed.
    std::chrono::milliseconds timeout = std::chrono::seconds(15);
    // Bytes of standard output kept per run; a run that writes more is killed and counts as
    // failed. A caller that truly needs more names its own bound.
    qsizetype maxOutputBytes = 1024 * 1024;
};

// Called with the index and standard output of each run that succeeded, in the order the runs
// end, on the thread of the lane that ran it and one call at a time: what the caller does with
// one output overlaps the runs still under way in the other lanes.
using ProcessBatchOutput = std::function<void(qsizetype index, QByteArray output)>;

// Reports each run that succeeded to `onOutput`; a run that could not start, failed (exit code
// other than 0, a signal), timed out or wrote too much is not reported. When `stopped` becomes
// true, or `onOutput` throws, the runs under way are killed and the rest never start; what
// `onOutput` threw is thrown here once every lane has ended.
void runProcessBatch(const ProcessBatchRequest& request, const ProcessBatchOutput& onOutput,
                     const std::atomic<bool>* stopped = nullptr);

// The standard output of each run in the order of the argument lists, or none where it was
// not reported.
QList<std::optional<QByteArray>> runProcessBatch(const ProcessBatchRequest& request,
                                                 const std::atomic<bool>* stopped = nullptr);
