#pragma once

#include <QString>
#include <exception>
#include <functional>

enum class LogLevel { info, warning, error };

struct LogRecord {
    LogLevel level = LogLevel::info;
    QString logger; // always "LocalClient"
    QString message;
    QString errorText; // what() of the error object, when one was given
    QString stackTrace;
};

// The one logging entry point. Records go to the "LocalClient" logger, which has no output
// sink of its own (records are made and dropped unless a listener is set); errors also go to
// error reporting, without waiting for it: a message event when no error object is given,
// else an exception event carrying the message as "fk_hint". Messages never carry secrets:
// callers log ids and states, not tokens or bodies.
class FkLogger {
public:
    using Listener = std::function<void(const LogRecord&)>;
    using ErrorSink =
        std::function<void(const QString& message, std::exception_ptr error, const QString& stackTrace)>;

    static void initialize();
    static void info(const QString& message);
    static void warning(const QString& message);
    static void error(const QString& message, std::exception_ptr error = nullptr,
                      const QString& stackTrace = {});
    static void error(const QString& message, const std::exception& error, const QString& stackTrace = {});

    // Where records go (tests, or a debug sink); none by default.
    static void setListener(Listener listener);
    // Error reporting hooks in here when it is enabled.
    static void setErrorSink(ErrorSink sink);

private:
    static void ensureInitialized();
    static void emitRecord(LogRecord record);
};
