/*
 * Turns the backend's HTTP answers into JSON values or typed exceptions. A body is first decoded
 * to text by the charset of its Content-Type and then parsed; an answer without a success status
 * ends in a BackendRequestException carrying the best message its body offers. Lists are counted
 * on the raw bytes before any of that, so an overlong one is refused without being decoded. In the
 * other direction, objects are written with their members in the caller's order. Nothing is kept
 * between calls.
 */
#include "services/session/backend_response_decoder.h"

#include "models/backend_request_exception.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QLocale>
#include <QStringDecoder>

// Only scheme, host and port reach the text: user info, path and query may hold credentials or
// tokens, and this message can be shown or logged.
BackendConnectionError::BackendConnectionError(const QUrl& url)
    : std::runtime_error(QStringLiteral("No answer from %1.")
                             .arg(url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment |
                                               QUrl::RemoveUserInfo)
                                      .toString())
                             .toStdString()) {}

// Formatted in the C locale without decimals, so a limit of 1048576 reads "1 MiB" whatever the
// user's locale.
BackendAnswerTooLarge::BackendAnswerTooLarge(qint64 limit)
    : std::runtime_error(QStringLiteral("The backend's answer is larger than the %1 allowed for it.")
                             .arg(QLocale::c().formattedDataSize(limit, 0))
                             .toStdString()) {}

BackendListTooLong::BackendListTooLong(qsizetype count, qsizetype limit)
    : std::runtime_error(
          QStringLiteral("The backend's list holds %1 entries, more than the %2 allowed for it.")
              .arg(QLocale::c().toString(qint64(count)), QLocale::c().toString(qint64(limit)))
              .toStdString()) {}

BackendRedirectRefused::BackendRedirectRefused(const HttpResponse& response)
    : std::runtime_error(response.errorText.toStdString()) {}

BackendAnswerCutOff::BackendAnswerCutOff(qint64 received, qint64 announced)
    : std::runtime_error(
          QStringLiteral("The connection closed before the whole answer arrived (received %1 of %2 bytes).")
              .arg(received)
              .arg(announced)
              .toStdString()) {}

namespace {

enum class Charset { utf8, latin1, ascii };

// The first charset parameter decides, compared in lower case and with surrounding quotes removed,
// so `Application/JSON; charset="UTF-8"` gives utf8. Without one, application/json counts as UTF-8
// and everything else, a missing header included, as Latin-1.
Charset charsetOf(const QByteArray& contentTypeHeader) {
    QByteArray contentType = contentTypeHeader.trimmed().toLower();
    if (contentType.isEmpty())
        contentType = "application/octet-stream";
    const QList<QByteArray> parts = contentType.split(';');
    const QByteArray mediaType = parts.first().trimmed();
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray parameter = parts[i].trimmed();
        if (!parameter.startsWith("charset="))
            continue;
        QByteArray name = parameter.mid(8).trimmed();
        if (name.size() >= 2 && name.startsWith('"') && name.endsWith('"'))
            name = name.mid(1, name.size() - 2);
        if (name == "utf-8" || name == "utf8")
            return Charset::utf8;
        if (name == "us-ascii" || name == "ascii")
            return Charset::ascii;
        // Latin-1 under its usual names, and every charset this client does not know.
        return Charset::latin1;
    }
    return mediaType == "application/json" ? Charset::utf8 : Charset::latin1;
}

} // namespace

// Throws BackendFormatError when the bytes don't fit the declared charset, rather than passing on
// replacement characters.
QString BackendResponseDecoder::bodyText(const HttpResponse& response) {
    const QByteArray& body = response.body;
    switch (charsetOf(response.header("Content-Type"))) {
    case Charset::utf8: {
        // Stateless makes a multi-byte sequence cut off at the end of the body an error instead of
        // being held back for a next call. The conversion runs when the result is assigned to the
        // QString, so hasError() means something only after that.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = decoder(body);
        if (decoder.hasError())
            throw BackendFormatError("The answer is not valid UTF-8.");
        return text;
    }
    case Charset::ascii:
        for (const char byte : body) {
            // Plain char may be signed; without the cast, bytes above 127 would be negative and
            // pass the check.
            if (static_cast<unsigned char>(byte) > 127)
                throw BackendFormatError("The answer is not valid ASCII.");
        }
        return QString::fromLatin1(body);
    case Charset::latin1:
        break;
    }
    // Latin-1 maps every byte to a character, so this path cannot fail.
    return QString::fromLatin1(body);
}

QJsonValue BackendResponseDecoder::parseJson(const QString& text) {
    // QJsonDocument takes only objects and arrays at the top; wrapping admits every value, and
    // the size check refuses texts such as "1,2" that only parse once wrapped.
    QJsonParseError error{};
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray("[") + text.toUtf8() + QByteArray("\n]"), &error);
    // Blank text parses as an empty array and is refused here too; decode() therefore handles an
    // empty body before calling.
    if (error.error != QJsonParseError::NoError || !document.isArray() || document.array().size() != 1)
        throw BackendFormatError("The answer is not valid JSON.");
    return document.array().at(0);
}

// An empty successful body gives Undefined, which stays distinct from a JSON null. With any other
// status this always throws: `{"message":["too short","x"]}` gives "too short", and a body without
// a usable message gives the text with the status.
QJsonValue BackendResponseDecoder::decode(const HttpResponse& response) {
    if (response.isSuccess()) {
        const QString text = bodyText(response);
        return text.isEmpty() ? QJsonValue(QJsonValue::Undefined) : parseJson(text);
    }
    // An error answer that is not JSON (a proxy's HTML page) still says its status.
    QJsonValue value;
    // After a format error the value stays null, so control falls through to the status text at
    // the end.
    try {
        const QString text = bodyText(response);
        if (!text.isEmpty())
            value = parseJson(text);
    } catch (const BackendFormatError&) {
    }
    if (value.isObject()) {
        const QJsonValue message = value.toObject().value(QStringLiteral("message"));
        if (message.isString())
            throw BackendRequestException(message.toString(), response.status);
        if (message.isArray() && !message.toArray().isEmpty()) {
            // Only the first entry is reported. Objects and arrays are shown as compact JSON, and
            // numbers with 17 digits, enough to identify a double exactly.
            const QJsonValue first = message.toArray().at(0);
            QString firstText;
            if (first.isString())
                firstText = first.toString();
            else if (first.isObject())
                firstText = QString::fromUtf8(QJsonDocument(first.toObject()).toJson(QJsonDocument::Compact));
            else if (first.isArray())
                firstText = QString::fromUtf8(QJsonDocument(first.toArray()).toJson(QJsonDocument::Compact));
            else if (first.isBool())
                firstText = first.toBool() ? QStringLiteral("true") : QStringLiteral("false");
            else if (first.isDouble())
                firstText = QString::number(first.toDouble(), 'g', 17);
            else
                firstText = QStringLiteral("null");
            throw BackendRequestException(firstText, response.status);
        }
    }
    throw BackendRequestException(
        QStringLiteral("Backend request failed with status %1.").arg(response.status), response.status);
}

// Refuses an empty body as well, since Undefined is not an object.
QJsonObject BackendResponseDecoder::decodeObject(const HttpResponse& response) {
    const QJsonValue value = decode(response);
    if (!value.isObject())
        throw BackendRequestException(QStringLiteral("Unexpected backend response."));
    return value.toObject();
}

// Counts the top-level entries without building any JSON values; nullopt means the body does not
// start as a list. In `[1,[2,3],"a,b"]` only two commas lie at depth 0, which gives 3. Malformed
// text yields just an estimate, as judging it is left to parseJson().
std::optional<qsizetype> BackendResponseDecoder::countListEntries(const QByteArray& body) {
    const char* at = body.constData();
    const char* const end = at + body.size();
    const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    // The UTF-8 decoder drops a byte order mark as well; if it were not skipped here, such a list
    // would escape the limit.
    if (body.startsWith("\xEF\xBB\xBF"))
        at += 3;
    while (at != end && isBlank(*at))
        ++at;
    if (at == end || *at != '[')
        return std::nullopt;
    qsizetype commas = 0;
    qsizetype depth = 0;
    // Tells `[]` from `[1]`, which both have no comma.
    bool anyValue = false;
    for (++at; at != end; ++at) {
        const char c = *at;
        switch (c) {
        case '"':
            // Skips the string; an escape takes the character after it along.
            for (++at; at != end && *at != '"'; ++at) {
                if (*at == '\\' && ++at == end)
                    break;
            }
            anyValue = true;
            // An unterminated string leaves `at` on the end; returning here keeps the outer loop's
            // increment from stepping past it.
            if (at == end)
                return commas + 1;
            break;
        case '[':
        case '{':
            ++depth;
            anyValue = true;
            break;
        case ']':
        case '}':
            // At depth 0 this bracket closes the list itself, so whatever follows is not looked
            // at.
            if (depth == 0)
                return anyValue ? commas + 1 : 0;
            --depth;
            break;
        case ',':
            if (depth == 0)
                ++commas;
            break;
        default:
            if (!isBlank(c))
                anyValue = true;
        }
    }
    // Reached when the closing bracket is missing: `[1,2` counts as 2.
    return anyValue ? commas + 1 : commas;
}

// A list of exactly maxEntries passes. Error answers skip the count, so that the backend's own
// message is thrown instead.
QJsonArray BackendResponseDecoder::decodeList(const HttpResponse& response, qsizetype maxEntries) {
    if (response.isSuccess()) {
        if (const std::optional<qsizetype> entries = countListEntries(response.body);
            entries && *entries > maxEntries)
            throw BackendListTooLong(*entries, maxEntries);
    }
    const QJsonValue value = decode(response);
    if (!value.isArray())
        throw BackendRequestException(QStringLiteral("Unexpected backend response."));
    return value.toArray();
}

// QJsonObject sorts its keys, hence the text is put together by hand: b=1, then a="x" gives
// `{"b":1,"a":"x"}`, and no members give `{}`. A repeated key is written each time.
QByteArray BackendResponseDecoder::orderedObject(const QList<QPair<QString, QJsonValue>>& members) {
    QByteArray out("{");
    for (const auto& [key, value] : members) {
        if (out.size() > 1)
            out.append(',');
        // Serialising a one-element array and stripping its brackets gives exact JSON for any value.
        const QByteArray keyJson = QJsonDocument(QJsonArray{key}).toJson(QJsonDocument::Compact);
        const QByteArray valueJson = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        out.append(keyJson.mid(1, keyJson.size() - 2));
        out.append(':');
        out.append(valueJson.mid(1, valueJson.size() - 2));
    }
    out.append('}');
    return out;
}
