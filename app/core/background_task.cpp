#include "core/background_task.h"

#include "core/fk_logger.h"
#include "core/sentry_event.h"

#include <stdexcept>

namespace {

QCoro::Task<> watch(QString what, QCoro::Task<> task) {
    try {
        co_await task;
    } catch (...) {
        const QString reason = scrubSecrets(ErrorDescription::of(std::current_exception()).value);
        FkLogger::error(what + QStringLiteral(" failed"), std::runtime_error(reason.toStdString()));
    }
}

} // namespace

void runInBackground(QString what, QCoro::Task<> task) {
    // The one task of the project let go of on purpose. A QCoro task whose handle goes away
    // before its coroutine ends cancels nothing: the coroutine runs on and QCoro frees its frame
    // when it ends. `watch` catches everything, so no failure stays unseen in that frame.
    QCoro::Task<> running = watch(std::move(what), std::move(task));
}
