#include "system/background_task.h"

#include <QDebug>
#include <atomic>

namespace {

std::atomic<BackgroundFailureReporter> g_reporter{nullptr};

QCoro::Task<> watch(QString what, QCoro::Task<> task) {
    try {
        co_await task;
    } catch (...) {
        if (const auto report = g_reporter.load())
            report(what, std::current_exception());
        else
            qWarning().noquote() << what << "failed";
    }
}

} // namespace

void setBackgroundFailureReporter(BackgroundFailureReporter reporter) { g_reporter.store(reporter); }

void runInBackground(QString what, QCoro::Task<> task) {
    // The one task of the project let go of on purpose. A QCoro task whose handle goes away
    // before its coroutine ends cancels nothing: the coroutine runs on and QCoro frees its frame
    // when it ends. `watch` catches everything, so no failure stays unseen in that frame. The
    // handle is let go of by name: a task variable that is never used fails the build
    // (core/task_nodiscard.h).
    QCoro::Task<> running = watch(std::move(what), std::move(task));
    running = QCoro::Task<>();
}
