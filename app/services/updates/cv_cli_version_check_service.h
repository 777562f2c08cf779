#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class HttpClient;

// The command-line tool's manifest as read.
struct RemoteCvCliVersionInfo {
    QString version;
    // As the manifest gives it: number, text or none.
    QJsonValue build;
    std::optional<QString> versionLabel;

    // The version the manifest announces: its label, else version-build (build not "0"),
    // else the version.
    QString label() const;
    // Throws VersionManifestError when a read key holds another JSON type than text.
    static RemoteCvCliVersionInfo fromJson(const QJsonObject& json);
};

struct CvCliVersionCheckResult {
    QString localVersion;
    QString remoteVersion;
};

// Compares the installed command-line tool with the homepage's manifest.
class CvCliVersionCheckService {
public:
    struct Limits {
        std::chrono::milliseconds manifestRequest = std::chrono::seconds(8);
    };
    using UrlSource = std::function<QUrl()>;

    // Production: the homepage's manifest.
    explicit CvCliVersionCheckService(std::shared_ptr<HttpClient> client);
    CvCliVersionCheckService(std::shared_ptr<HttpClient> client, Limits limits, UrlSource manifestUri);

    // A result only when the manifest announces a newer version; failures are logged.
    // Without a local version no request is made.
    QCoro::Task<std::optional<CvCliVersionCheckResult>> checkForUpdate(std::optional<QString> localVersion);

    // Versions of the form x.y.z with an optional "-build".
    static bool isUpdateAvailable(const QString& local, const QString& remote);

private:
    QCoro::Task<std::optional<RemoteCvCliVersionInfo>> fetchRemoteVersion();

    std::shared_ptr<HttpClient> m_client;
    Limits m_limits;
    UrlSource m_manifestUri;
};
