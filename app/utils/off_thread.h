#pragma once

#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>
#include <QPromise>
#include <QThreadPool>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

// Runs `work` on the global thread pool and resumes the awaiting coroutine on its own thread
// with the result, or with the exception `work` threw. Only for pure, CPU-bound work on values
// it owns (decoding a large answer): it must touch no QObject and nothing the GUI thread
// changes meanwhile, so it takes its input by value. The result is handed over, not copied: a
// copy left in the future's store could be the last reference to a large value, freed on the
// awaiting thread when the store goes.
template <typename Work> QCoro::Task<std::invoke_result_t<Work>> runOffThread(Work work) {
    using Result = std::invoke_result_t<Work>;
    // Shared: the pool takes a copyable function, and QPromise moves only.
    auto promise = std::make_shared<QPromise<void>>();
    auto result = std::make_shared<std::optional<Result>>();
    QFuture<void> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, result, work = std::move(work)]() mutable {
        try {
            result->emplace(work());
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    // Rethrows what the work threw, here on the awaiting thread.
    co_await future;
    Result value = std::move(**result);
    co_return value;
}

// Lets go of `value` on the global thread pool. The last reference to a list of tens of
// thousands of projects or cards frees hundreds of thousands of strings, which takes the GUI
// thread longer than a frame. Only for values of implicitly shared parts (their counts are
// atomic) that no other thread changes; what still shares them keeps them.
template <typename T> void releaseOffThread(T value) {
    QThreadPool::globalInstance()->start([held = std::move(value)]() mutable { T gone = std::move(held); });
}
