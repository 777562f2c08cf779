#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <exception>
#include <functional>

// One run of an operation that callers finding it under way join instead of starting another
// (a token refresh, the start of remote development). Settles once the run has ended.
class SingleFlight : public QObject {
    Q_OBJECT
public:
    std::exception_ptr error;
    bool finished = false;

    // Waits for the run to end and rethrows its failure; returns at once for one that is gone.
    static QCoro::Task<> join(QPointer<SingleFlight> flight);
    // Runs `work` as the flight held in `slot` until it ends, then clears the slot (unless a
    // later run took it meanwhile) and rethrows the failure, after every joiner was told.
    static QCoro::Task<> run(QPointer<SingleFlight>& slot, std::function<QCoro::Task<>()> work);

Q_SIGNALS:
    void settled();
};
