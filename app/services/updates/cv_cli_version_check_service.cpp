#include "services/updates/cv_cli_version_check_service.h"

#include "core/fk_logger.h"
#include "services/updates/version_manifest_fetcher.h"
#include "system/http_client.h"
#include "utils/semver.h"
#include "utils/web_addresses.h"

#include <cmath>

namespace {
QString textForm(const QJsonValue& value) {
    if (value.isString())
        return value.toString();
    if (value.isDouble()) {
        const double number = value.toDouble();
        if (std::isfinite(number) && number == std::floor(number) && std::fabs(number) < 9.0e15)
            return QString::number(static_cast<qint64>(number));
        return QString::number(number);
    }
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return {};
}

qint64 buildNumber(const QString& text) {
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok, 10);
    return ok ? value : 0;
}
} // namespace

QString RemoteCvCliVersionInfo::label() const {
    const QString explicitLabel = versionLabel.value_or(QString()).trimmed();
    if (!explicitLabel.isEmpty())
        return explicitLabel;
    const QString buildText = textForm(build).trimmed();
    if (!version.isEmpty() && !buildText.isEmpty() && buildText != QLatin1String("0"))
        return version + QLatin1Char('-') + buildText;
    return version;
}

RemoteCvCliVersionInfo RemoteCvCliVersionInfo::fromJson(const QJsonObject& json) {
    namespace F = ManifestFields;
    RemoteCvCliVersionInfo info;
    info.version = F::text(json, QStringLiteral("version")).value_or(QString()).trimmed();
    const QJsonValue build = json.value(QStringLiteral("build"));
    info.build = build.isUndefined() ? QJsonValue() : build;
    if (const auto label = F::text(json, QStringLiteral("version_label")))
        info.versionLabel = label->trimmed();
    F::text(json, QStringLiteral("updated_at"));
    return info;
}

CvCliVersionCheckService::CvCliVersionCheckService(std::shared_ptr<HttpClient> client)
    : CvCliVersionCheckService(std::move(client), Limits{}, {}) {}

CvCliVersionCheckService::CvCliVersionCheckService(std::shared_ptr<HttpClient> client, Limits limits,
                                                   UrlSource manifestUri)
    : m_client(std::move(client)), m_limits(limits), m_manifestUri(std::move(manifestUri)) {
    if (!m_manifestUri)
        m_manifestUri = [] { return platformCvCliVersionManifestUri(); };
}

bool CvCliVersionCheckService::isUpdateAvailable(const QString& local, const QString& remote) {
    if (local == remote)
        return false;
    QString localVersion = local;
    QString remoteVersion = remote;
    const QStringList localPieces = local.split(QLatin1Char('-'));
    const QStringList remotePieces = remote.split(QLatin1Char('-'));
    if (localPieces.size() == 2 && remotePieces.size() == 2) {
        if (localPieces[0] == remotePieces[0])
            return buildNumber(localPieces[1]) < buildNumber(remotePieces[1]);
        localVersion = localPieces[0];
        remoteVersion = remotePieces[0];
    }
    return compareSemver(remoteVersion, localVersion) > 0;
}

QCoro::Task<std::optional<RemoteCvCliVersionInfo>> CvCliVersionCheckService::fetchRemoteVersion() {
    const auto object =
        co_await VersionManifestFetcher::fetch(*m_client, m_manifestUri(), m_limits.manifestRequest);
    if (!object)
        co_return std::nullopt;
    co_return RemoteCvCliVersionInfo::fromJson(*object);
}

QCoro::Task<std::optional<CvCliVersionCheckResult>>
CvCliVersionCheckService::checkForUpdate(std::optional<QString> localVersion) {
    if (!localVersion || localVersion->isEmpty())
        co_return std::nullopt;
    try {
        const auto remote = co_await fetchRemoteVersion();
        if (!remote)
            co_return std::nullopt;
        const QString label = remote->label();
        if (label.isEmpty() || !isUpdateAvailable(*localVersion, label))
            co_return std::nullopt;
        co_return CvCliVersionCheckResult{*localVersion, label};
    } catch (const std::exception& error) {
        FkLogger::error(QStringLiteral("[CvCliVersionCheck] Version check failed"), error);
    } catch (...) {
        FkLogger::error(QStringLiteral("[CvCliVersionCheck] Version check failed"), std::current_exception());
    }
    co_return std::nullopt;
}
