#pragma once

#include "models/app_update_progress.h"
#include "models/remote_app_update_asset.h"
#include "services/updates/app_update_session.h"
#include "system/host_info.h"
#include "system/process_runner.h"
#include "system/system_paths.h"

#include <QCoroTask>
#include <QObject>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class HttpClient;

// Installs a new version of the app: downloads the installer into a private folder with
// progress, checks its SHA-256 against the manifest, starts the replacing script detached
// and ends the app shortly after.
class AppUpdateService : public QObject {
    Q_OBJECT
public:
    struct Limits {
        // Longest wait for the download to answer (and longest silence while it streams).
        std::chrono::milliseconds downloadResponse = std::chrono::seconds(30);
        // Time the detached script gets before the app ends.
        std::chrono::milliseconds exitDelay = std::chrono::milliseconds(700);
        // The download folder of a run that did not end the app is removed after this.
        std::chrono::milliseconds folderRemovalDelay = std::chrono::seconds(1800);
    };
    using ExitFunction = std::function<void(int exitCode)>;

    // Production: this computer's paths, platform and processes.
    AppUpdateService(std::shared_ptr<HttpClient> client, ExitFunction exit, QObject* parent = nullptr);
    AppUpdateService(std::shared_ptr<HttpClient> client, ExitFunction exit, SystemPaths paths, HostInfo host,
                     ProcessRunner runner, Limits limits, QObject* parent = nullptr);

    // Starts a run and answers its session at once.
    std::shared_ptr<AppUpdateSession> install(const RemoteAppUpdateAsset& asset);

    // 64 lower-case hexadecimal digits; throws AppUpdateException when the file cannot be read.
    static QCoro::Task<QString> sha256ForFile(QString path);

    // The failure an earlier run's script reported, once; the report is removed on reading.
    QCoro::Task<std::optional<AppUpdateFailureInfo>> consumePendingUpdateFailure();
    // Where the update script reports a failure ("ostrova-update-result.log" in the user's
    // temporary folder).
    QString windowsUpdateResultLogPath() const;

    // Installers are fetched over HTTPS only; tests serve them from a loopback fake.
    void setAllowLoopbackHttp(bool allow) { m_allowLoopbackHttp = allow; }

private:
    QCoro::Task<> run(std::shared_ptr<AppUpdateSession> session, RemoteAppUpdateAsset asset);
    QCoro::Task<QString> download(AppUpdateSession& session, const RemoteAppUpdateAsset& asset,
                                  const QString& folder);
    void checkInstallable(const RemoteAppUpdateAsset& asset) const;
    QString createDownloadFolder() const;
    void startInstaller(const QString& installer, const RemoteAppUpdateAsset& asset, const QString& folder);
    void startMacOsInstaller(const QString& installer, const QString& folder);
    QString writeTempScript(const QString& text, const QString& tag, const QString& folder) const;
    void removeFolderLater(const QString& folder);

    std::shared_ptr<HttpClient> m_client;
    ExitFunction m_exit;
    SystemPaths m_paths;
    HostInfo m_host;
    ProcessRunner m_runner;
    Limits m_limits;
    bool m_allowLoopbackHttp = false;
};
