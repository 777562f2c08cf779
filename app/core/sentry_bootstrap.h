#pragma once

#include "core/sentry_event.h"

#include <QCoroTask>
#include <QString>
#include <chrono>
#include <exception>
#include <functional>
#include <stdexcept>

class SentryClient;

// The value reported for a failed tool installation.
class ZevurarInstallFailure : public std::runtime_error {
public:
    ZevurarInstallFailure(QString message, QString executable);
    const QString& message() const { return m_message; }
    const QString& executable() const { return m_executable; }
    // "Wendmark Zevurar: Installation fehlgeschlagen – <message> (<executable>)"
    QString toString() const;

private:
    QString m_message;
    QString m_executable;
};

// Error reporting: on only when a usable address is compiled in (build setting SENTRY_DSN),
// decided once by run(). Every capture returns at once when reporting is off and never throws.
class SentryBootstrap {
public:
    // Debug reports longer than this keep only their end.
    static constexpr qsizetype kMaxDebugReportLength = 20000;

    // Whether the compiled address is usable.
    static bool enabled();
    // Whether run() switched reporting on in this process.
    static bool isActive();

    // With reporting on: starts the client, installs the global hooks and then awaits the
    // body. Off: awaits the body alone. The body's own error propagates.
    static QCoro::Task<> run(std::function<QCoro::Task<>()> body);

    static QCoro::Task<> captureException(ErrorDescription error, QString message, QString stackTrace);
    static QCoro::Task<> captureException(std::exception_ptr error, QString message, QString stackTrace);
    static QCoro::Task<> captureMessage(QString message);
    static QCoro::Task<> captureInstallFailure(QString message, QString report, QString executable);

    // Waits for reports in flight, at most `limit` (before the process ends on purpose).
    static QCoro::Task<bool> flush(std::chrono::milliseconds limit);

    // The release every event names ("wendmark-zevurar@<version label>").
    static void setRelease(const QString& release);

    // Where events captured while the process goes down wait for the next start.
    static void setOutboxFolder(const QString& folder);
    // Switches reporting off again and removes the hooks (tests).
    static void close();

private:
    static void installGlobalErrorHandlers();
};
