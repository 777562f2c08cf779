#pragma once

#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>
#include <QPromise>
#include <QThreadPool>
#include <exception>
#include <memory>
#include <type_traits>
#include <utility>

// Runs `work` on the global thread pool and resumes the awaiting coroutine on its own thread
// with the result, or with the exception `work` threw. Only for pure, CPU-bound work on values
// it owns (decoding a large answer): it must touch no QObject and nothing the GUI thread
// changes meanwhile, so it takes its input by value.
template <typename Work> QCoro::Task<std::invoke_result_t<Work>> runOffThread(Work work) {
    using Result = std::invoke_result_t<Work>;
    // Shared: the pool takes a copyable function, and QPromise moves only.
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, work = std::move(work)]() mutable {
        try {
            promise->addResult(work());
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    // QFuture::result() rethrows what the work threw, here on the awaiting thread.
    co_return co_await future;
}
