/*
 * Turns failures in the process into error reports, provided the compiled address parses. run()
 * creates the client, installs the message and terminate hooks, starts sending what the outbox
 * holds and then awaits the body. The capture functions build an event and pass it through
 * sendEvent() to the client; the two paths on which the process ends write to the outbox instead,
 * for a later run() to send. All of it shares state(), where a null client means reporting is off.
 * The outbox folder must be set before run(), which reads it once, when it makes the client.
 */
#include "core/sentry_bootstrap.h"

#include "core/sentry_client.h"
#include "core/sentry_dsn.h"
#include "system/background_task.h"
#include "utils/compile_time_env.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonObject>
#include <QPointer>
#include <QStandardPaths>
#include <QThread>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {
// `client` points at the object held by `owned` and doubles as the on/off switch that the hooks
// and captures test.
struct ReportingState {
    SentryClient* client = nullptr;
    // A client switched off by close() may still have sends in flight; it is kept until the
    // process ends rather than pulled from under them.
    std::vector<std::unique_ptr<SentryClient>> retired;
    std::unique_ptr<SentryClient> owned;
    QString outboxFolder;
    QString release;
    bool hooksInstalled = false;
    QtMessageHandler previousMessageHandler = nullptr;
    std::terminate_handler previousTerminate = nullptr;
};

ReportingState& state() {
    static ReportingState s;
    return s;
}

// Set while a hook builds an event. Neither hook starts another capture on that thread meanwhile,
// so an error raised by the capture itself cannot recurse; other threads still report.
thread_local bool t_inHook = false;

// Empty when Qt names no cache folder; the client then stores nothing and has no outbox to send.
QString defaultOutboxFolder() {
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    return cache.isEmpty() ? QString() : QDir(cache).filePath(QStringLiteral("error-reports"));
}

// With no earlier handler recorded, the message is formatted and written here, and flushed so that
// the line is out even if the process ends next.
void forwardToPrevious(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (state().previousMessageHandler) {
        state().previousMessageHandler(type, context, message);
        return;
    }
    const QString line = qFormatLogMessage(type, context, message);
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

void messageHook(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    SentryClient* client = state().client;
    // FkLogger's own categories carry errors it has reported already.
    const bool fromFkLogger = context.category && std::strncmp(context.category, "zevurar.", 8) == 0;
    // The prefix test compares eight characters including the dot: "zevurar.auth" counts as
    // already reported, a category named just "zevurar" does not.
    if ((type == QtCriticalMsg || type == QtFatalMsg) && client && !t_inHook && !fromFkLogger) {
        t_inHook = true;
        // Everything is swallowed, so the code that logged the message never sees an exception
        // from reporting and the flag below is always cleared again.
        try {
            SentryEvent event;
            event.level = type == QtFatalMsg ? QStringLiteral("fatal") : QStringLiteral("error");
            event.exception = ErrorDescription{
                type == QtFatalMsg ? QStringLiteral("QtFatalMsg") : QStringLiteral("QtCriticalMsg"), message};
            // Taken here because the queued call below runs from the event loop, where the stack
            // no longer shows who logged the message.
            event.stackTrace = currentStackTrace();
            // This path calls the client directly and bypasses sendEvent(), so the release has to
            // be filled in here.
            event.release = state().release;
            if (type == QtFatalMsg) {
                // The process ends right after this hook; the event waits for the next start.
                client->storeInOutbox(event);
            } else {
                // Messages can be logged on any thread. The queued call moves the send to the
                // client's own thread, and the guarded pointer covers a client deleted before the
                // call runs.
                QPointer<SentryClient> target(client);
                QMetaObject::invokeMethod(
                    client,
                    [target, event] {
                        if (target)
                            runInBackground(QStringLiteral("[Reporting] Sending a critical message"),
                                            [](SentryClient* c, SentryEvent e) -> QCoro::Task<> {
                                                // Client and event come in as parameters, which live
                                                // in the coroutine's frame; captures would vanish
                                                // with the temporary lambda at the first suspension.
                                                co_await c->send(std::move(e));
                                            }(target, event));
                    },
                    Qt::QueuedConnection);
            }
        } catch (...) {
        }
        t_inHook = false;
    }
    forwardToPrevious(type, context, message);
}

void terminateHook() {
    if (SentryClient* client = state().client; client && !t_inHook) {
        t_inHook = true;
        try {
            SentryEvent event;
            event.level = QStringLiteral("fatal");
            // Null when terminate was called without an exception in flight, for example by
            // destroying a std::thread that is still joinable.
            if (const std::exception_ptr current = std::current_exception())
                event.exception = ErrorDescription::of(current);
            else
                event.exception =
                    ErrorDescription{QStringLiteral("std::terminate"), QStringLiteral("terminate called")};
            event.stackTrace = currentStackTrace();
            event.release = state().release;
            // Written synchronously, since no event loop will run again to finish a network
            // request.
            client->storeInOutbox(event);
        } catch (...) {
        }
    }
    if (state().previousTerminate)
        state().previousTerminate();
    // A terminate handler must not return; this covers a missing previous handler and one that
    // comes back.
    std::abort();
}

QCoro::Task<> sendEvent(SentryEvent event) {
    try {
        if (event.release.isEmpty())
            event.release = state().release;
        // The result of send() is not used: events on this path are tried once and do not go to
        // the outbox.
        QPointer<SentryClient> client(state().client);
        if (!client)
            co_return;
        co_await client->send(std::move(event));
    } catch (...) {
    }
}
} // namespace

ZevurarInstallFailure::ZevurarInstallFailure(QString message, QString executable)
    : std::runtime_error(std::string()), m_message(std::move(message)), m_executable(std::move(executable)) {}

QString ZevurarInstallFailure::toString() const {
    return QStringLiteral("Wendmark Zevurar: Installation fehlgeschlagen – ") + m_message +
           QStringLiteral(" (") + m_executable + QLatin1Char(')');
}

// Only parses the build setting, so it can be true before run() while isActive() is still false.
bool SentryBootstrap::enabled() {
    return SentryDsn::parse(CompileTimeEnv::buildSetting(QStringLiteral("SENTRY_DSN"))).has_value();
}

bool SentryBootstrap::isActive() { return state().client != nullptr; }

void SentryBootstrap::setOutboxFolder(const QString& folder) { state().outboxFolder = folder; }

// Read anew for each event, so unlike the outbox folder it may be set after run() has begun.
void SentryBootstrap::setRelease(const QString& release) { state().release = release; }

// With a client already present, a further call skips the setup and just awaits its body.
// Reporting stays on after the body ends, until close().
QCoro::Task<> SentryBootstrap::run(std::function<QCoro::Task<>()> body) {
    if (!state().client) {
        if (const auto dsn = SentryDsn::parse(CompileTimeEnv::buildSetting(QStringLiteral("SENTRY_DSN")))) {
            const QString outbox =
                state().outboxFolder.isEmpty() ? defaultOutboxFolder() : state().outboxFolder;
            state().owned = std::make_unique<SentryClient>(*dsn, outbox);
            state().client = state().owned.get();
            // Comes after the client is set, because the hooks capture nothing without one.
            installGlobalErrorHandlers();
            // What an earlier run could not send goes out now, without holding up the body.
            runInBackground(QStringLiteral("[Reporting] Sending the outbox"),
                            [](QPointer<SentryClient> client) -> QCoro::Task<> {
                                try {
                                    if (client)
                                        co_await client->sendOutbox();
                                } catch (...) {
                                }
                            }(state().client));
        }
    }
    co_await body();
}

// The guard matters: a second installation would record messageHook as its own predecessor, and
// forwardToPrevious() would then call it without end.
void SentryBootstrap::installGlobalErrorHandlers() {
    if (state().hooksInstalled)
        return;
    state().hooksInstalled = true;
    state().previousMessageHandler = qInstallMessageHandler(messageHook);
    state().previousTerminate = std::set_terminate(terminateHook);
}

void SentryBootstrap::close() {
    if (state().hooksInstalled) {
        qInstallMessageHandler(state().previousMessageHandler);
        std::set_terminate(state().previousTerminate);
        state().previousMessageHandler = nullptr;
        state().previousTerminate = nullptr;
        state().hooksInstalled = false;
    }
    // Moving the unique_ptr leaves the client at the same address, so coroutines suspended inside
    // it can still resume.
    if (state().owned)
        state().retired.push_back(std::move(state().owned));
    // Captures return at once from here on, and a later run() builds a fresh client.
    state().client = nullptr;
}

QCoro::Task<> SentryBootstrap::captureException(ErrorDescription error, QString message, QString stackTrace) {
    if (!state().client)
        co_return;
    try {
        SentryEvent event;
        event.exception = std::move(error);
        // A trace supplied by the caller wins; otherwise the trace shows the place of the capture,
        // not of the throw.
        event.stackTrace = stackTrace.isEmpty() ? currentStackTrace() : stackTrace;
        // Goes into `extra` because toJson() leaves out `message` when the event has an exception.
        if (!message.isEmpty())
            event.extra[QStringLiteral("fk_hint")] = message;
        co_await sendEvent(std::move(event));
    } catch (...) {
    }
}

// Not a coroutine itself: it describes the exception immediately and hands on the other overload's
// task, or an already finished one when reporting is off.
QCoro::Task<> SentryBootstrap::captureException(std::exception_ptr error, QString message,
                                                QString stackTrace) {
    if (!state().client)
        return []() -> QCoro::Task<> { co_return; }();
    return captureException(ErrorDescription::of(error), std::move(message), std::move(stackTrace));
}

QCoro::Task<> SentryBootstrap::captureMessage(QString message) {
    if (!state().client || message.trimmed().isEmpty())
        co_return;
    try {
        SentryEvent event;
        event.level = QStringLiteral("info");
        event.message = message;
        event.stackTrace = currentStackTrace();
        co_await sendEvent(std::move(event));
    } catch (...) {
    }
}

QCoro::Task<> SentryBootstrap::captureInstallFailure(QString message, QString report, QString executable) {
    if (!state().client)
        co_return;
    try {
        // A report of 25000 characters loses its first 5000.
        if (report.size() > kMaxDebugReportLength)
            report = report.right(kMaxDebugReportLength);
        // Never thrown; it only supplies the wording for the event.
        const ZevurarInstallFailure failure(message, executable);
        SentryEvent event;
        event.level = QStringLiteral("error");
        event.exception = ErrorDescription{QStringLiteral("ZevurarInstallFailure"), failure.toString()};
        event.stackTrace = currentStackTrace();
        // Groups reports by tool: two failures of the same executable fall together even when
        // their messages differ.
        event.fingerprint = {QStringLiteral("zevurar-install-failure"), executable};
        event.tags.insert(QStringLiteral("support_topic"), QStringLiteral("install-failure"));
        event.tags.insert(QStringLiteral("tool"), executable);
        event.contexts[QStringLiteral("zevurar_install")] =
            QJsonObject{{QStringLiteral("debug_report"), report}};
        co_await sendEvent(std::move(event));
    } catch (...) {
    }
}

// Looks at the current client only. After close() it returns true at once, so flush first and
// close afterwards.
QCoro::Task<bool> SentryBootstrap::flush(std::chrono::milliseconds limit) {
    QPointer<SentryClient> client(state().client);
    if (!client)
        co_return true;
    co_return co_await client->flush(limit);
}
