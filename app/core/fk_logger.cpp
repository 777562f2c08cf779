#include "core/fk_logger.h"

namespace {
struct LoggerState {
    bool initialized = false;
    FkLogger::Listener listener;
    FkLogger::ErrorSink errorSink;
};

LoggerState& state() {
    static LoggerState s;
    return s;
}

QString describe(std::exception_ptr error) {
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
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
    emitRecord({LogLevel::error, {}, message, describe(error), stackTrace});
    if (state().errorSink)
        state().errorSink(message, error, stackTrace);
}

void FkLogger::error(const QString& message, const std::exception& error, const QString& stackTrace) {
    FkLogger::error(message, std::make_exception_ptr(std::runtime_error(error.what())), stackTrace);
}

void FkLogger::setListener(Listener listener) { state().listener = std::move(listener); }

void FkLogger::setErrorSink(ErrorSink sink) { state().errorSink = std::move(sink); }
