#include "services/updates/version_manifest_fetcher.h"

#include "system/http_client.h"

#include <QJsonDocument>
#include <QJsonParseError>

QCoro::Task<std::optional<QJsonObject>> VersionManifestFetcher::fetch(HttpClient& client, QUrl url,
                                                                      std::chrono::milliseconds limit) {
    auto request = HttpRequest::get(url);
    request.timeout = limit;
    const HttpResponse response = co_await client.send(request);
    if (!response.hasStatus()) {
        const QString reason = response.timedOut ? QStringLiteral("no answer within %1 ms").arg(limit.count())
                                                 : response.errorText;
        throw VersionManifestError(
            QStringLiteral("Manifest request to %1 failed: %2").arg(url.toString(), reason));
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
