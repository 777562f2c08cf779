#include "core/single_flight.h"

#include <QCoroSignal>

QCoro::Task<> SingleFlight::join(QPointer<SingleFlight> flight) {
    if (flight && !flight->finished)
        co_await qCoro(flight.data(), &SingleFlight::settled);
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
