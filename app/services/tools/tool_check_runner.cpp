/*
 * Runs a list of tool checks in one of two ways and passes the collected statuses to an optional
 * finisher. The plain way starts all checks together and gathers their answers in entry order. The
 * progress way lets a few workers draw rows from one shared `ProgressRun`, publishing the full row
 * list at each change, and closes the stream at the end. The shared state has no lock: it relies
 * on the workers taking turns on one thread and switching only at a `co_await`.
 */
#include "services/tools/tool_check_runner.h"

#include "core/fk_logger.h"
#include "system/background_task.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <coroutine>
#include <exception>
#include <memory>
#include <vector>

namespace {
// Lets the next worker start before this one goes on, even when a check answers without
// waiting for anything (a plain file test), so the rows start in the same order every time.
struct YieldToEventLoop {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) const {
        // A queued call is posted even when made on the application's own thread, so the handle
        // resumes in a later turn of the event loop. Without a running event loop the worker would
        // stay suspended.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
    }
    void await_resume() const noexcept {}
};

struct ProgressRun {
    QList<ToolCheckEntry> entries;
    ToolCheckFinisher* finish = nullptr;
    EventStream<ToolCheckProgress>::Controller controller;
    QList<ToolCheckItem> rows;
    int next = 0;

    // Each event carries a copy of the whole list, so a listener can draw from the latest one
    // alone. A successful run over 27 entries sends 56 events: one at the start, two per entry and
    // the final one.
    void publish(bool done) { controller.add(ToolCheckProgress{rows, done}); }
};

QCoro::Task<> progressWorker(std::shared_ptr<ProgressRun> run) {
    while (run->next < run->entries.size()) {
        // Read and increment happen before any suspension, so no two workers can claim the same
        // row.
        const int index = run->next++;
        // `std::as_const` keeps the list from detaching. The reference must survive the awaits
        // below, so `entries` may not change during a run.
        const ToolCheckEntry& entry = std::as_const(run->entries)[index];
        run->rows[index] = ToolCheckItem{entry.name, entry.executable, ToolCheckItemStatus::checking,
                                         run->rows[index].result};
        run->publish(false);
        co_await YieldToEventLoop{};
        DeveloperToolStatus result;
        try {
            result = co_await entry.check();
        } catch (const std::exception& error) {
            FkLogger::warning(QStringLiteral("[Tools] Prüfung von %1 fehlgeschlagen: %2")
                                  .arg(entry.executable, QString::fromUtf8(error.what())));
            result = ToolCatalogue::fallbackStatus(entry.name, entry.executable, entry.category);
        } catch (...) {
            result = ToolCatalogue::fallbackStatus(entry.name, entry.executable, entry.category);
        }
        run->rows[index] =
            ToolCheckItem{entry.name, entry.executable, ToolCheckItem::statusFor(result), result};
        run->publish(false);
    }
}

QCoro::Task<> progressRun(std::shared_ptr<ProgressRun> run) {
    try {
        run->publish(false);
        std::vector<QCoro::Task<>> workers;
        // QCoro tasks start eagerly: each call runs up to its yield. With five entries, rows 0, 1
        // and 2 are marked as checking before the first check begins, and rows 3 and 4 go to
        // whichever workers finish first.
        for (int i = 0; i < ToolCheckRunner::kProgressWorkers; ++i)
            workers.push_back(progressWorker(run));
        for (auto& worker : workers)
            co_await std::move(worker);
        QList<DeveloperToolStatus> results;
        // Reading the rows gives catalogue order, whatever order the checks ended in.
        for (const auto& row : std::as_const(run->rows))
            if (row.result)
                results.append(*row.result);
        if (run->finish)
            co_await run->finish->finishToolCheck(results);
        // The rows carry the results as the checks returned them; only the stored list is gated.
        run->publish(true);
        run->controller.close();
    } catch (const std::exception& error) {
        FkLogger::error(QStringLiteral("[Tools] Tool-Prüfung mit Fortschritt fehlgeschlagen"), error);
        run->controller.close();
    } catch (...) {
        FkLogger::error(QStringLiteral("[Tools] Tool-Prüfung mit Fortschritt fehlgeschlagen"),
                        std::current_exception());
        run->controller.close();
    }
}
} // namespace

QCoro::Task<QList<DeveloperToolStatus>> ToolCheckRunner::inspectTools(QList<ToolCheckEntry> entries,
                                                                      ToolCheckFinisher* finish) {
    std::vector<QCoro::Task<DeveloperToolStatus>> checks;
    checks.reserve(entries.size());
    for (const auto& entry : entries)
        checks.push_back(entry.check());
    QList<DeveloperToolStatus> statuses;
    std::exception_ptr firstError;
    // Awaiting goes on after a failure so that the closures in `entries` outlive every check. The
    // error kept is the first in entry order, not necessarily the first to occur.
    for (auto& check : checks) {
        try {
            statuses.append(co_await std::move(check));
        } catch (...) {
            if (!firstError)
                firstError = std::current_exception();
        }
    }
    if (firstError)
        std::rethrow_exception(firstError);
    if (finish)
        co_return co_await finish->finishToolCheck(std::move(statuses));
    co_return statuses;
}

EventStream<ToolCheckProgress> ToolCheckRunner::inspectToolsWithProgress(QList<ToolCheckEntry> entries,
                                                                         ToolCheckFinisher* finish) {
    auto run = std::make_shared<ProgressRun>();
    run->entries = std::move(entries);
    run->finish = finish;
    // The rows are filled up front because the workers write to them by index; both lists must
    // have the same length.
    for (const auto& entry : std::as_const(run->entries))
        run->rows.append(
            ToolCheckItem{entry.name, entry.executable, ToolCheckItemStatus::pending, std::nullopt});
    auto stream = run->controller.stream();
    runInBackground(QStringLiteral("[ToolCheck] Checking the tools"), progressRun(run));
    return stream;
}
