#pragma once

#include "models/app_version_check_result.h"
#include "models/remote_app_version_info.h"
#include "system/host_info.h"

#include <QCoroTask>
#include <QList>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class HttpClient;

// Asks the homepage's update manifest whether a newer app exists and which installer fits
// this computer. Keeps no state between checks.
class AppVersionCheckService {
public:
    struct Limits {
        std::chrono::milliseconds manifestRequest = std::chrono::seconds(8);
    };
    // What is installed; production reads AppVersionInfo.
    struct InstalledVersion {
        QString version;
        QString buildNumber;
        QString versionLabel;
    };
    using InstalledVersionSource = std::function<InstalledVersion()>;
    using UrlSource = std::function<QUrl()>;

    // Production: this computer, the homepage's manifest, AppVersionInfo.
    explicit AppVersionCheckService(std::shared_ptr<HttpClient> client);
    // Empty sources fall back to the production ones.
    AppVersionCheckService(std::shared_ptr<HttpClient> client, HostInfo host, Limits limits,
                           UrlSource manifestUri, InstalledVersionSource installed);

    // None when the manifest cannot be used; failures are logged, never thrown.
    QCoro::Task<std::optional<AppVersionCheckResult>> checkVersionStatus();
    // The result of checkVersionStatus only when it offers an update.
    QCoro::Task<std::optional<AppVersionCheckResult>> checkForUpdate();

    // The first asset for this computer's platform and processor.
    static std::optional<RemoteAppUpdateAsset> selectBestAsset(const QList<RemoteAppUpdateAsset>& assets,
                                                               const HostInfo& host);
    // "arm64", "x64" or empty.
    static QString currentArchKey(const HostInfo& host);
    // "macos" or "linux": the platform name installers are listed under.
    static QString currentPlatformKey(const HostInfo& host);

    struct InstallerVersion {
        QString version;
        qint64 build = 0;
    };
    // The first "x.y.z-b" or "x.y.z.b" in an installer's file name.
    static std::optional<InstallerVersion> versionFromInstallerName(const QString& fileName);
    static int compareSemver(const QString& a, const QString& b);
    static bool isUpdateAvailable(qint64 installedBuild, const QString& installedVersion, qint64 latestBuild,
                                  const QString& latestVersion);

private:
    QCoro::Task<std::optional<RemoteAppVersionInfo>> fetchRemoteVersion();

    std::shared_ptr<HttpClient> m_client;
    HostInfo m_host;
    Limits m_limits;
    UrlSource m_manifestUri;
    InstalledVersionSource m_installed;
};
