#pragma once

#include "system/http_client.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <optional>
#include <stdexcept>

// No HTTP answer arrived (refused, unreachable, timed out). The text names the host only.
class BackendConnectionError : public std::runtime_error {
public:
    explicit BackendConnectionError(const QUrl& url);
};

// The answer passed the size limit of its endpoint and was cut off unread.
class BackendAnswerTooLarge : public std::runtime_error {
public:
    explicit BackendAnswerTooLarge(qint64 limit);
};

// The answer is a list of more entries than its endpoint may give.
class BackendListTooLong : public std::runtime_error {
public:
    BackendListTooLong(qsizetype count, qsizetype limit);
};

// The backend answered with a redirect to another origin, which was not followed (the token
// stays with its origin). The text names both addresses.
class BackendRedirectRefused : public std::runtime_error {
public:
    explicit BackendRedirectRefused(const HttpResponse& response);
};

// The connection closed before the answer reached the length it announced.
class BackendAnswerCutOff : public std::runtime_error {
public:
    BackendAnswerCutOff(qint64 received, qint64 announced);
};

// The request was sent, but no answer came within its limit. Still no answer for whoever
// only tells answers from none.
class BackendAnswerTimedOut : public BackendConnectionError {
public:
    explicit BackendAnswerTimedOut(const QUrl& url) : BackendConnectionError(url) {}
};

// The answer's bytes are not text in its charset, or the text is not JSON. The body itself
// never goes into the message.
class BackendFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Turns backend answers into JSON values and raises BackendRequestException for error statuses.
class BackendResponseDecoder {
public:
    // The body as text by the charset of its Content-Type (UTF-8, Latin-1, ASCII; JSON without
    // a charset is UTF-8; anything else Latin-1). Throws BackendFormatError on malformed bytes.
    static QString bodyText(const HttpResponse& response);
    // The JSON value (Undefined for an empty body); error statuses raise BackendRequestException.
    static QJsonValue decode(const HttpResponse& response);
    // As decode(), but the value must be an object ("Unexpected backend response." otherwise).
    static QJsonObject decodeObject(const HttpResponse& response);
    // As decode(), but the value must be a list of at most `maxEntries` entries. The entries
    // are counted on the answer's bytes before anything is built, so a refusal costs about
    // what the answer weighs, not the many times that its decoded form would; a longer list
    // raises BackendListTooLong. An endpoint that may give more says so by name.
    static constexpr qsizetype kDefaultMaxListEntries = 10000;
    static QJsonArray decodeList(const HttpResponse& response, qsizetype maxEntries = kDefaultMaxListEntries);
    // The entries of the JSON list a body holds, counted without building anything (its
    // charset does not matter: every byte that JSON's structure uses is ASCII); none when the
    // body does not begin as a list. A malformed body is counted as far as it goes; decoding
    // it still fails.
    static std::optional<qsizetype> countListEntries(const QByteArray& body);
    // Parses any JSON text, scalars included.
    static QJsonValue parseJson(const QString& text);
    // A JSON object with its keys in the given order (QJsonObject sorts them).
    static QByteArray orderedObject(const QList<QPair<QString, QJsonValue>>& members);
};
