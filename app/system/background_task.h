#pragma once

#include <QCoroTask>
#include <QString>
#include <exception>
#include <utility>

// Lets `task`, already running, go on by itself: nothing waits for it, and a failure that escapes
// it is reported as "<what> failed". For work nobody can wait for: an error report on its way
// out, a step handed to the event loop. UI code starts its work with startGuarded
// (shell/guarded_task.h), which ends up here.
void runInBackground(QString what, QCoro::Task<> task);

// The same for a task with a result, which nobody reads.
template <typename T> void runInBackground(QString what, QCoro::Task<T> task) {
    runInBackground(std::move(what),
                    [](QCoro::Task<T> inner) -> QCoro::Task<> { co_await inner; }(std::move(task)));
}

// Who hears of an escaped failure. The logger sets itself here when the program loads (it masks
// secrets and reports errors); the layers below the logger cannot reach it themselves. Until one
// is set, only what failed is printed, never the reason, which may hold a secret.
using BackgroundFailureReporter = void (*)(const QString& what, std::exception_ptr failure);
void setBackgroundFailureReporter(BackgroundFailureReporter reporter);
