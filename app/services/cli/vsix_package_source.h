#pragma once

#include "services/cli/download_policy.h"
#include "system/system_paths.h"

#include <QCoroTask>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

class HttpClient;

// What the extension manifest says.
struct RemoteExtensionInstallInfo {
    std::optional<QString> version;
    std::optional<QString> downloadUrl;
    // Lower-case hex SHA-256 of the package, when the manifest gives one.
    std::optional<QString> sha256;
};

// The package could not be had: a refused address, an HTTP error, a failed check.
class VsixDownloadError : public std::runtime_error {
public:
    explicit VsixDownloadError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString text() const { return QString::fromStdString(what()); }
};

// A package file ready to install. A downloaded one lives in a private temporary folder that
// goes away with this object, whatever happens to the installs.
struct VsixPackage {
    QString path;
    std::shared_ptr<QTemporaryDir> downloadFolder;
};

// Reads the extension manifest and fetches the package: a copy installed on the machine, or
// a download from the platform that is checked before it is used.
class VsixPackageSource {
public:
    struct Limits {
        std::chrono::milliseconds manifestRequest = std::chrono::seconds(10);
        std::chrono::milliseconds download = std::chrono::seconds(10);
    };
    using UrlSource = std::function<QUrl()>;

    static inline const QString kDownloadFolderPrefix = QStringLiteral("corvana-vsix-");
    static inline const QString kPackageFileName = QStringLiteral("corvana.vsix");

    // `homepage` names the host the app was built against; downloads come from it or from
    // the manifest's host.
    VsixPackageSource(HttpClient& http, SystemPaths paths, UrlSource manifestUri, UrlSource homepage,
                      Limits limits);

    // None for anything but a 200 answer with a JSON object whose keys hold text or null.
    // Redirects are followed only within the manifest address's origin; one that leaves it
    // throws VsixDownloadError naming both addresses, since that manifest's download and digest
    // would come from a host nobody trusted.
    QCoro::Task<std::optional<RemoteExtensionInstallInfo>> fetchRemoteInstallInfo() const;

    // The first local package file that exists, else a download of `packageUrl`.
    // Throws VsixDownloadError.
    QCoro::Task<VsixPackage> resolveVsixFile(QString packageUrl, std::optional<QString> expectedSha256,
                                             std::function<void(const QString&)> onProgress,
                                             std::optional<QString> configuredPackageUrl) const;

    QStringList localPackageFiles() const;

private:
    QCoro::Task<VsixPackage> downloadVsix(QString packageUrl, std::optional<QString> expectedSha256,
                                          std::optional<QString> configuredPackageUrl) const;

    HttpClient& m_http;
    SystemPaths m_paths;
    UrlSource m_manifestUri;
    UrlSource m_homepage;
    Limits m_limits;
};
