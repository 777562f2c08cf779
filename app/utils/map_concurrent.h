#pragma once

#include <QCoroTask>
#include <QList>
#include <algorithm>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Maps every item with at most `workers` mappings running at a time; the results keep the
// order of the input. An error of one mapping fails the whole call once every worker is done,
// so nothing is left running against state that went away.
template <typename R, typename T>
QCoro::Task<QList<R>> mapConcurrent(QList<T> items, std::function<QCoro::Task<R>(T)> map, int workers = 4) {
    if (items.isEmpty())
        co_return QList<R>{};
    struct State {
        QList<T> items;
        std::function<QCoro::Task<R>(T)> map;
        QList<std::optional<R>> results;
        qsizetype next = 0;
        std::exception_ptr error;
    };
    auto state = std::make_shared<State>();
    state->items = std::move(items);
    state->map = std::move(map);
    state->results.resize(state->items.size());

    auto worker = [](std::shared_ptr<State> s) -> QCoro::Task<> {
        while (s->next < s->items.size() && !s->error) {
            const qsizetype index = s->next++;
            try {
                R value = co_await s->map(s->items[index]);
                s->results[index] = std::move(value);
            } catch (...) {
                if (!s->error)
                    s->error = std::current_exception();
            }
        }
    };
    const int count = std::min<qsizetype>(workers, state->items.size());
    std::vector<QCoro::Task<>> running;
    for (int i = 0; i < count; ++i)
        running.push_back(worker(state));
    for (auto& task : running)
        co_await task;
    if (state->error)
        std::rethrow_exception(state->error);
    QList<R> result;
    result.reserve(state->results.size());
    for (auto& slot : state->results)
        result.append(std::move(*slot));
    co_return result;
}
