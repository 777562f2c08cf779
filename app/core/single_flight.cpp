#include "core/single_flight.h"

#include "system/signal_wait.h"

QCoro::Task<> SingleFlight::join(QPointer<SingleFlight> flight) {
    // Bounded waits; the work has its own limits, the loop reads the flight's state again.
    while (flight && !flight->finished)
        co_await awaitSignal(flight.data(), &SingleFlight::settled, std::chrono::minutes(1));
    if (flight && flight->error)
        std::rethrow_exception(flight->error);
}

QCoro::Task<> SingleFlight::run(QPointer<SingleFlight>& slot, std::function<QCoro::Task<>()> work) {
    auto* flight = new SingleFlight;
    slot = flight;
    try {
        co_await work();
    } catch (...) {
        flight->error = std::current_exception();
    }
    flight->finished = true;
    if (slot == flight)
        slot.clear();
    const std::exception_ptr error = flight->error;
    Q_EMIT flight->settled();
    flight->deleteLater();
    if (error)
        std::rethrow_exception(error);
}
