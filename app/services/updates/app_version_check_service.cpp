#include "services/updates/app_version_check_service.h"

#include "core/app_version_info.h"
#include "core/fk_logger.h"
#include "services/updates/version_manifest_fetcher.h"
#include "system/http_client.h"
#include "utils/semver.h"
#include "utils/web_addresses.h"

#include <QRegularExpression>

AppVersionCheckService::AppVersionCheckService(std::shared_ptr<HttpClient> client)
    : AppVersionCheckService(std::move(client), HostInfo::current(), Limits{}, {}, {}) {}

AppVersionCheckService::AppVersionCheckService(std::shared_ptr<HttpClient> client, HostInfo host,
                                               Limits limits, UrlSource manifestUri,
                                               InstalledVersionSource installed)
    : m_client(std::move(client)), m_host(std::move(host)), m_limits(limits),
      m_manifestUri(std::move(manifestUri)), m_installed(std::move(installed)) {
    if (!m_manifestUri)
        m_manifestUri = [] { return platformLocalClientVersionManifestUri(); };
    if (!m_installed) {
        m_installed = [] {
            return InstalledVersion{AppVersionInfo::version(), AppVersionInfo::buildNumber(),
                                    AppVersionInfo::versionLabel()};
        };
    }
}

QString AppVersionCheckService::currentArchKey(const HostInfo& host) {
    return HostInfo::architectureKey(host.architecture);
}

QString AppVersionCheckService::currentPlatformKey(const HostInfo& host) {
    return host.isMacOs() ? QStringLiteral("macos") : QStringLiteral("linux");
}

std::optional<RemoteAppUpdateAsset>
AppVersionCheckService::selectBestAsset(const QList<RemoteAppUpdateAsset>& assets, const HostInfo& host) {
    const QString arch = currentArchKey(host);
    if (arch.isEmpty())
        return std::nullopt;
    // The host's own platform only: an installer for another system can never be run here.
    const QString platform = currentPlatformKey(host);
    for (const auto& asset : assets) {
        if (asset.platform == platform && asset.arch == arch)
            return asset;
    }
    return std::nullopt;
}

std::optional<AppVersionCheckService::InstallerVersion>
AppVersionCheckService::versionFromInstallerName(const QString& fileName) {
    static const QRegularExpression pattern(QStringLiteral("(\\d+\\.\\d+\\.\\d+)[.-](\\d+)"));
    const auto match = pattern.match(fileName);
    if (!match.hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 build = match.captured(2).toLongLong(&ok, 10);
    return InstallerVersion{match.captured(1), ok ? build : 0};
}

int AppVersionCheckService::compareSemver(const QString& a, const QString& b) {
    return ::compareSemver(a, b);
}

bool AppVersionCheckService::isUpdateAvailable(qint64 installedBuild, const QString& installedVersion,
                                               qint64 latestBuild, const QString& latestVersion) {
    const int comparison = compareSemver(latestVersion, installedVersion);
    if (comparison == 0)
        return installedBuild < latestBuild;
    return comparison > 0;
}

QCoro::Task<std::optional<RemoteAppVersionInfo>> AppVersionCheckService::fetchRemoteVersion() {
    const auto object =
        co_await VersionManifestFetcher::fetch(*m_client, m_manifestUri(), m_limits.manifestRequest);
    if (!object)
        co_return std::nullopt;
    co_return RemoteAppVersionInfo::fromJson(*object);
}

QCoro::Task<std::optional<AppVersionCheckResult>> AppVersionCheckService::checkVersionStatus() {
    try {
        const auto remote = co_await fetchRemoteVersion();
        if (!remote || remote->version.isEmpty())
            co_return std::nullopt;
        const auto asset = selectBestAsset(remote->assets, m_host);
        const auto fromName = versionFromInstallerName(asset ? asset->fileName : QString());
        const QString latestVersion = fromName ? fromName->version : remote->version;
        const qint64 latestBuild = fromName ? fromName->build : remote->build;
        const QString latestLabel =
            fromName ? fromName->version + QLatin1Char('-') + QString::number(fromName->build)
                     : remote->versionLabel;

        const InstalledVersion installed = m_installed();
        bool ok = false;
        qint64 installedBuild = installed.buildNumber.toLongLong(&ok, 10);
        if (!ok)
            installedBuild = 0;

        AppVersionCheckResult result;
        result.currentVersionLabel = installed.versionLabel;
        result.latestVersionLabel = latestLabel;
        result.updateAvailable =
            isUpdateAvailable(installedBuild, installed.version, latestBuild, latestVersion);
        result.asset = asset;
        co_return result;
    } catch (const std::exception& error) {
        FkLogger::error(QStringLiteral("[AppVersionCheck] Version check failed"), error);
    } catch (...) {
        FkLogger::error(QStringLiteral("[AppVersionCheck] Version check failed"), std::current_exception());
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<AppVersionCheckResult>> AppVersionCheckService::checkForUpdate() {
    auto result = co_await checkVersionStatus();
    if (result && result->updateAvailable)
        co_return result;
    co_return std::nullopt;
}
