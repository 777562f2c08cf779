#include "services/version_manifest_fetcher.h"

#include "system/http_client.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <cmath>

QCoro::Task<std::optional<QJsonObject>> VersionManifestFetcher::fetch(HttpClient& client, QUrl url,
                                                                       std::chrono::milliseconds limit) {
    auto request = HttpRequest::get(url);
    request.timeout = limit;
    const HttpResponse response = co_await client.send(request);
    if (!response.hasStatus()) {
        const QString reason = response.timedOut ? QStringLiteral("no answer within %1 ms").arg(limit.count())
                                                 : response.errorText;
        throw VersionManifestError(QStringLiteral("Manifest request to %1 failed: %2").arg(url.toString(), reason));
    }
    if (response.status != 200)
        co_return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(response.body, &error);
    if (error.error != QJsonParseError::NoError)
        throw VersionManifestError(QStringLiteral("Manifest is no valid JSON: %1").arg(error.errorString()));
    if (!document.isObject())
        co_return std::nullopt;
    co_return document.object();
}

std::optional<QString> VersionManifestFetcher::text(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString())
        throw VersionManifestError(QStringLiteral("Manifest value \"%1\" must be a text.").arg(key));
    return value.toString();
}

std::optional<QString> VersionManifestFetcher::text(const QJsonObject& object, const QString& first,
                                                    const QString& second) {
    const QJsonValue value = object.value(first);
    if (value.isUndefined() || value.isNull())
        return text(object, second);
    return text(object, first);
}

qint64 VersionManifestFetcher::integer(const QJsonValue& value) {
    if (value.isDouble()) {
        const double number = value.toDouble();
        // A fraction is no integer; JSON cannot tell 12 from 12.0, both count as 12.
        if (std::isfinite(number) && number == std::floor(number) && std::fabs(number) < 9.0e15)
            return static_cast<qint64>(number);
        return 0;
    }
    if (value.isString()) {
        bool ok = false;
        const qint64 parsed = value.toString().trimmed().toLongLong(&ok, 10);
        return ok ? parsed : 0;
    }
    return 0;
}
