#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class HttpClient;

// The editor extension's manifest as read.
struct RemoteVscodePluginVersionInfo {
    QString version;

    // Throws VersionManifestError when a read key holds another JSON type than text.
    static RemoteVscodePluginVersionInfo fromJson(const QJsonObject& json);
};

struct VscodePluginVersionCheckResult {
    QString localVersion;
    QString remoteVersion;
};

// Compares the installed editor extension with the homepage's manifest (dotted versions
// only; the extension has no build suffix).
class VscodePluginVersionCheckService {
public:
    struct Limits {
        std::chrono::milliseconds manifestRequest = std::chrono::seconds(8);
    };
    using UrlSource = std::function<QUrl()>;

    // Production: the homepage's manifest.
    explicit VscodePluginVersionCheckService(std::shared_ptr<HttpClient> client);
    VscodePluginVersionCheckService(std::shared_ptr<HttpClient> client, Limits limits, UrlSource manifestUri);

    // A result only when the manifest announces a newer version; failures are logged.
    // Without a local version no request is made.
    QCoro::Task<std::optional<VscodePluginVersionCheckResult>>
    checkForUpdate(std::optional<QString> localVersion);

private:
    QCoro::Task<std::optional<RemoteVscodePluginVersionInfo>> fetchRemoteVersion();

    std::shared_ptr<HttpClient> m_client;
    Limits m_limits;
    UrlSource m_manifestUri;
};
