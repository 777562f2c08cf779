/*
 * Turns a captured error or message into the JSON and envelope text that are sent or stored. The
 * capture code fills a SentryEvent with raw text; toEnvelope() calls toJson(), which runs
 * messages, error texts, tags, contexts and extras through scrubSecrets() on the way out. The
 * fields themselves are never altered, so anything else that reads them sees unscrubbed text. The
 * helpers here also name exception types and record the call stack.
 */
#include "core/sentry_event.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSysInfo>
#include <QUuid>

#include <cxxabi.h>
#include <execinfo.h>
#include <memory>
#include <typeinfo>

namespace {
// Turns "St13runtime_error" into "std::runtime_error", and returns the raw name if that fails. The
// buffer comes from malloc, hence std::free as deleter.
QString demangle(const char* name) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                                     std::free);
    return QString::fromUtf8(status == 0 && demangled ? demangled.get() : name);
}

// Captured lines "c", "b", "a" become frames a, b, c. The whole trimmed line serves as the
// function name.
QJsonObject stackTraceJson(const QString& trace) {
    // Error reports list frames oldest first; the captured text is newest first.
    QJsonArray frames;
    const QStringList lines = trace.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (auto it = lines.crbegin(); it != lines.crend(); ++it)
        frames.append(QJsonObject{{QStringLiteral("function"), it->trimmed()}});
    return QJsonObject{{QStringLiteral("frames"), frames}};
}

// Walks objects and arrays to any depth and rewrites only the strings in them; keys, numbers,
// booleans and nulls stay as they are.
QJsonValue scrubbed(const QJsonValue& value) {
    if (value.isString())
        return scrubSecrets(value.toString());
    if (value.isObject()) {
        QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            *it = scrubbed(*it);
        return object;
    }
    if (value.isArray()) {
        QJsonArray array;
        for (const QJsonValue& element : value.toArray())
            array.append(scrubbed(element));
        return array;
    }
    return value;
}
} // namespace

ErrorDescription ErrorDescription::of(std::exception_ptr error) {
    // Must come first: rethrowing a null exception_ptr is undefined.
    if (!error)
        return {QStringLiteral("Error"), QString()};
    try {
        // Rethrowing is the way to reach the object behind the pointer. Types derived from
        // std::exception keep their name and text; anything else, such as a thrown int, gets the
        // fixed description.
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return of(e);
    } catch (...) {
        return {QStringLiteral("UnknownError"), QStringLiteral("unknown error")};
    }
}

ErrorDescription ErrorDescription::of(const std::exception& error) {
    // typeid on a polymorphic reference yields the dynamic type, so the report names the class
    // actually thrown.
    return {demangle(typeid(error).name()), QString::fromUtf8(error.what())};
}

// The same id goes into the payload, the envelope header and the outbox file name. Id128 leaves
// out braces and dashes.
SentryEvent::SentryEvent() : eventId(QUuid::createUuid().toString(QUuid::Id128)) {}

QJsonObject SentryEvent::toJson() const {
    // The timestamp is the moment of serialising. A stored event keeps the time it was written,
    // because the outbox later sends those same bytes.
    QJsonObject event{
        {QStringLiteral("event_id"), eventId},
        {QStringLiteral("timestamp"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
        {QStringLiteral("platform"), QStringLiteral("native")},
        {QStringLiteral("level"), level},
        {QStringLiteral("environment"), QStringLiteral("production")},
        {QStringLiteral("sdk"), QJsonObject{{QStringLiteral("name"), QStringLiteral("zevurar.reporting")},
                                            {QStringLiteral("version"), QStringLiteral("1.0")}}},
    };
    if (!release.isEmpty())
        event[QStringLiteral("release")] = release;
    // Works on a copy, and an "os" context set by the caller takes precedence over the one made
    // here.
    QJsonObject allContexts = contexts;
    if (!allContexts.contains(QStringLiteral("os")))
        allContexts[QStringLiteral("os")] =
            QJsonObject{{QStringLiteral("name"), QSysInfo::productType()},
                        {QStringLiteral("version"), QSysInfo::productVersion()}};
    event[QStringLiteral("contexts")] = scrubbed(allContexts);
    // An event is either an exception or a message: with an exception present, `message` is not
    // written.
    if (exception) {
        QJsonObject value{{QStringLiteral("type"), exception->type},
                          {QStringLiteral("value"), scrubSecrets(exception->value)}};
        if (!stackTrace.isEmpty())
            value[QStringLiteral("stacktrace")] = stackTraceJson(stackTrace);
        event[QStringLiteral("exception")] = QJsonObject{{QStringLiteral("values"), QJsonArray{value}}};
    } else {
        event[QStringLiteral("message")] = QJsonObject{{QStringLiteral("formatted"), scrubSecrets(message)}};
        // With no exception entry to carry it, the trace is attached to a single thread marked as
        // current.
        if (!stackTrace.isEmpty())
            event[QStringLiteral("threads")] = QJsonObject{
                {QStringLiteral("values"),
                 QJsonArray{QJsonObject{{QStringLiteral("current"), true},
                                        {QStringLiteral("stacktrace"), stackTraceJson(stackTrace)}}}}};
    }
    if (!tags.isEmpty()) {
        QJsonObject tagObject;
        for (auto it = tags.cbegin(); it != tags.cend(); ++it)
            tagObject[it.key()] = scrubSecrets(it.value());
        event[QStringLiteral("tags")] = tagObject;
    }
    if (!extra.isEmpty())
        event[QStringLiteral("extra")] = scrubbed(extra);
    // Left out when empty, so that the service applies its own grouping.
    if (!fingerprint.isEmpty())
        event[QStringLiteral("fingerprint")] = QJsonArray::fromStringList(fingerprint);
    return event;
}

QByteArray SentryEvent::toEnvelope() const {
    // Serialised first because the item header states its length in bytes, not counting the
    // closing newline. Compact JSON contains no line breaks, so the newlines below separate
    // exactly three parts.
    const QByteArray payload = QJsonDocument(toJson()).toJson(QJsonDocument::Compact);
    const QJsonObject header{
        {QStringLiteral("event_id"), eventId},
        {QStringLiteral("sent_at"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)}};
    const QJsonObject itemHeader{{QStringLiteral("type"), QStringLiteral("event")},
                                 {QStringLiteral("length"), payload.size()}};
    return QJsonDocument(header).toJson(QJsonDocument::Compact) + '\n' +
           QJsonDocument(itemHeader).toJson(QJsonDocument::Compact) + '\n' + payload + '\n';
}

QString currentStackTrace() {
    void* frames[64];
    // Holds at most 64 frames; a deeper stack loses its oldest ones.
    const int count = ::backtrace(frames, 64);
    // The pointer array and its strings are one malloc block, so a single free releases them. If
    // it is null the result is empty, and toJson() then omits the trace.
    std::unique_ptr<char*, void (*)(void*)> symbols(::backtrace_symbols(frames, count), std::free);
    QStringList lines;
    // The first frame is this function itself.
    for (int i = 1; i < count && symbols; ++i)
        lines.append(QString::fromUtf8(symbols.get()[i]));
    return lines.join(QLatin1Char('\n'));
}

QString scrubSecrets(const QString& text) {
    // Static, so the expressions are built once. Each is applied by its index below; a new pattern
    // needs its own replace line as well.
    static const QRegularExpression patterns[] = {
        QRegularExpression(QStringLiteral("(Bearer\\s+)[^\\s\"',;]+"),
                           QRegularExpression::CaseInsensitiveOption),
        QRegularExpression(
            QStringLiteral(
                "((?:access_token|refresh_token|id_token|token|password|secret|client_secret|code_verifier)"
                "[\"']?\\s*[:=]\\s*[\"']?)[^\\s\"'&,;}]+"),
            QRegularExpression::CaseInsensitiveOption),
        QRegularExpression(QStringLiteral("(://[^/\\s:@]+:)[^@/\\s]+(@)")),
        // An authorization header with any scheme (Basic, token...), and GitLab's personal tokens
        // wherever they appear.
        QRegularExpression(QStringLiteral("(Authorization\\s*:\\s*)(?:[A-Za-z]+\\s+)?[^\\s\"',;]+"),
                           QRegularExpression::CaseInsensitiveOption),
        QRegularExpression(QStringLiteral("\\bgl(?:pat|oas|dt|rt|ptt|cbt)-[A-Za-z0-9_-]{8,}")),
    };
    QString result = text;
    // The replacements run in sequence on the same text. "Authorization: Bearer abc" becomes
    // "Authorization: Bearer [redacted]" here, and the fourth then shortens it to "Authorization:
    // [redacted]".
    result.replace(patterns[0], QStringLiteral("\\1[redacted]"));
    result.replace(patterns[1], QStringLiteral("\\1[redacted]"));
    result.replace(patterns[2], QStringLiteral("\\1[redacted]\\2"));
    result.replace(patterns[3], QStringLiteral("\\1[redacted]"));
    // This pattern has no group to keep, so the whole token goes, prefix included.
    result.replace(patterns[4], QStringLiteral("[redacted]"));
    return result;
}
