#include "shell/guarded_task.h"

#include "core/fk_logger.h"
#include "core/sentry_event.h"

#include <stdexcept>

namespace guarded_task_detail {

void reportFailure(const QString& what, std::exception_ptr error, bool ownerAlive, MessageBarHost* bar) {
    // An error's text can quote a request (a URL with its user information, a header): neither
    // the log nor the screen gets it unmasked.
    const QString reason = scrubSecrets(errorMessageOf(error));
    FkLogger::error(QStringLiteral("%1 failed").arg(what), std::runtime_error(reason.toStdString()));
    if (ownerAlive && bar)
        bar->show(reason);
}

} // namespace guarded_task_detail
