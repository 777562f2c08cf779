#include "core/fk_logger.h"

#include "core/sentry_bootstrap.h"
#include "core/sentry_event.h"

namespace {
struct LoggerState {
    bool initialized = false;
    // The root listener: none by default, so records are made and dropped.
    FkLogger::Listener listener;
    FkLogger::ErrorSink errorSink;
};

LoggerState& state() {
    static LoggerState s;
    return s;
}
} // namespace

void FkLogger::initialize() {
    if (state().initialized)
        return;
    state().initialized = true;
}

void FkLogger::ensureInitialized() { initialize(); }

void FkLogger::emitRecord(LogRecord record) {
    ensureInitialized();
    record.logger = QStringLiteral("LocalClient");
    if (state().listener)
        state().listener(record);
}

void FkLogger::info(const QString& message) { emitRecord({LogLevel::info, {}, message, {}, {}}); }

void FkLogger::warning(const QString& message) { emitRecord({LogLevel::warning, {}, message, {}, {}}); }

void FkLogger::error(const QString& message, std::exception_ptr error, const QString& stackTrace) {
    const ErrorDescription description = ErrorDescription::of(error);
    emitRecord({LogLevel::error, {}, message, error ? description.value : QString(), stackTrace});
    if (state().errorSink)
        state().errorSink(message, error, stackTrace);
    // Reports go out in the background; the caller never waits for them.
    if (error)
        SentryBootstrap::captureException(description, message, stackTrace);
    else
        SentryBootstrap::captureMessage(message);
}

void FkLogger::error(const QString& message, const std::exception& error, const QString& stackTrace) {
    const ErrorDescription description = ErrorDescription::of(error);
    emitRecord({LogLevel::error, {}, message, description.value, stackTrace});
    if (state().errorSink)
        state().errorSink(message, std::make_exception_ptr(std::runtime_error(error.what())), stackTrace);
    SentryBootstrap::captureException(description, message, stackTrace);
}

void FkLogger::setListener(Listener listener) { state().listener = std::move(listener); }

void FkLogger::setErrorSink(ErrorSink sink) { state().errorSink = std::move(sink); }
