#include "services/updates/vscode_plugin_version_check_service.h"

#include "core/fk_logger.h"
#include "services/updates/version_manifest_fetcher.h"
#include "system/http_client.h"
#include "utils/semver.h"
#include "utils/web_addresses.h"

RemoteVscodePluginVersionInfo RemoteVscodePluginVersionInfo::fromJson(const QJsonObject& json) {
    namespace F = ManifestFields;
    RemoteVscodePluginVersionInfo info;
    info.version = F::text(json, QStringLiteral("version")).value_or(QString()).trimmed();
    F::text(json, QStringLiteral("updated_at"));
    F::text(json, QStringLiteral("download_url"));
    return info;
}

VscodePluginVersionCheckService::VscodePluginVersionCheckService(std::shared_ptr<HttpClient> client)
    : VscodePluginVersionCheckService(std::move(client), Limits{}, {}) {}

VscodePluginVersionCheckService::VscodePluginVersionCheckService(std::shared_ptr<HttpClient> client,
                                                                 Limits limits, UrlSource manifestUri)
    : m_client(std::move(client)), m_limits(limits), m_manifestUri(std::move(manifestUri)) {
    if (!m_manifestUri)
        m_manifestUri = [] { return platformVscodePluginVersionManifestUri(); };
}

QCoro::Task<std::optional<RemoteVscodePluginVersionInfo>>
VscodePluginVersionCheckService::fetchRemoteVersion() {
    const auto object =
        co_await VersionManifestFetcher::fetch(*m_client, m_manifestUri(), m_limits.manifestRequest);
    if (!object)
        co_return std::nullopt;
    co_return RemoteVscodePluginVersionInfo::fromJson(*object);
}

QCoro::Task<std::optional<VscodePluginVersionCheckResult>>
VscodePluginVersionCheckService::checkForUpdate(std::optional<QString> localVersion) {
    if (!localVersion || localVersion->isEmpty())
        co_return std::nullopt;
    try {
        const auto remote = co_await fetchRemoteVersion();
        if (!remote || remote->version.isEmpty())
            co_return std::nullopt;
        if (compareSemver(remote->version, *localVersion) <= 0)
            co_return std::nullopt;
        co_return VscodePluginVersionCheckResult{*localVersion, remote->version};
    } catch (const std::exception& error) {
        FkLogger::error(QStringLiteral("[VscodePluginVersionCheck] Version check failed"), error);
    } catch (...) {
        FkLogger::error(QStringLiteral("[VscodePluginVersionCheck] Version check failed"),
                        std::current_exception());
    }
    co_return std::nullopt;
}
