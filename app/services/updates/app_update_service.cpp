#include "services/updates/app_update_service.h"

#include "core/fk_logger.h"
#include "services/updates/app_update_script.h"
#include "system/background_task.h"
#include "system/http_client.h"
#include "utils/web_addresses.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <unistd.h>

namespace {
constexpr qint64 kHashChunk = 1024 * 1024;
constexpr qint64 kMaxResultLogBytes = 64 * 1024;

// Writes the body into the installer file and reports each chunk as it is written.
class ChunkSink : public QIODevice {
public:
    ChunkSink(QFile& file, std::function<void(qint64)> onChunk)
        : m_file(file), m_onChunk(std::move(onChunk)) {
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 length) override {
        const qint64 written = m_file.write(data, length);
        if (written != length) {
            setErrorString(m_file.errorString());
            return -1;
        }
        m_onChunk(length);
        return written;
    }

private:
    QFile& m_file;
    std::function<void(qint64)> m_onChunk;
};

// Progress events of the download: one (0, expected) before the first chunk, one after each
// chunk. The expected size comes from Content-Length, which the client reports just after the
// chunk that carried it, so chunk events wait until it is known.
class DownloadProgressEvents {
public:
    DownloadProgressEvents(AppUpdateSession& session, qint64 fallbackSize)
        : m_session(session), m_fallbackSize(fallbackSize) {}

    void chunkWritten(qint64 length) {
        m_received += length;
        m_pending.append(m_received);
        if (m_totalKnown)
            flush();
    }
    void totalReported(qint64 total) {
        m_totalKnown = true;
        m_total = total;
        if (!m_pending.isEmpty())
            flush();
    }
    void finished() {
        m_totalKnown = true;
        flush();
    }

private:
    void flush() {
        const qint64 expected = m_total >= 1 ? m_total : m_fallbackSize;
        if (!m_announced) {
            m_announced = true;
            m_session.push({AppUpdateState::downloading, 0, expected, std::nullopt});
        }
        for (const qint64 received : std::as_const(m_pending))
            m_session.push({AppUpdateState::downloading, received, expected, std::nullopt});
        m_pending.clear();
    }

    AppUpdateSession& m_session;
    qint64 m_fallbackSize;
    qint64 m_received = 0;
    qint64 m_total = -1;
    bool m_totalKnown = false;
    bool m_announced = false;
    QList<qint64> m_pending;
};

QString installerFileName(const QString& fileName) {
    const QString last = fileName.section(QLatin1Char('/'), -1);
    if (last.isEmpty() || last == QLatin1String(".") || last == QLatin1String(".."))
        throw AppUpdateException(QStringLiteral("Invalid installer file name: %1").arg(fileName));
    return last;
}
} // namespace

AppUpdateService::AppUpdateService(std::shared_ptr<HttpClient> client, ExitFunction exit, QObject* parent)
    : AppUpdateService(std::move(client), std::move(exit),
                       SystemPaths::fromEnvironment(QProcessEnvironment::systemEnvironment()),
                       HostInfo::current(), ProcessRunner(), Limits{}, parent) {}

AppUpdateService::AppUpdateService(std::shared_ptr<HttpClient> client, ExitFunction exit, SystemPaths paths,
                                   HostInfo host, ProcessRunner runner, Limits limits, QObject* parent)
    : QObject(parent), m_client(std::move(client)), m_exit(std::move(exit)), m_paths(std::move(paths)),
      m_host(std::move(host)), m_runner(std::move(runner)), m_limits(limits) {}

QString AppUpdateService::windowsUpdateResultLogPath() const {
    return QDir(m_paths.tempDir()).filePath(QStringLiteral("ostrova-update-result.log"));
}

std::shared_ptr<AppUpdateSession> AppUpdateService::install(const RemoteAppUpdateAsset& asset) {
    auto session = std::make_shared<AppUpdateSession>();
    runInBackground(QStringLiteral("[AppUpdate] Installing the update"), run(session, asset));
    return session;
}

void AppUpdateService::checkInstallable(const RemoteAppUpdateAsset& asset) const {
    const QUrl url(asset.url, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    const bool secure = scheme == QLatin1String("https") && !url.host().isEmpty();
    const bool loopback =
        m_allowLoopbackHttp && scheme == QLatin1String("http") && isLoopbackHost(url.host());
    if (!url.isValid() || !(secure || loopback))
        throw AppUpdateException(QStringLiteral("The installer address must be an HTTPS address."));
    installerFileName(asset.fileName);
}

QString AppUpdateService::createDownloadFolder() const {
    // mkdtemp: a fresh, unguessable name, created exclusively and readable by the user only.
    QTemporaryDir folder(QDir(m_paths.tempDir()).filePath(QStringLiteral("ostrova-update-XXXXXX")));
    if (!folder.isValid())
        throw AppUpdateException(
            QStringLiteral("The download folder could not be created: %1").arg(folder.errorString()));
    folder.setAutoRemove(false);
    QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return folder.path();
}

QCoro::Task<> AppUpdateService::run(std::shared_ptr<AppUpdateSession> session, RemoteAppUpdateAsset asset) {
    QPointer<AppUpdateService> self(this);
    QString folder;
    try {
        checkInstallable(asset);
        folder = createDownloadFolder();
        const QString installer = co_await download(*session, asset, folder);
        if (!self) {
            session->close();
            co_return;
        }

        session->push({AppUpdateState::verifying, 0, 0, std::nullopt});
        const QString digest = co_await sha256ForFile(installer);
        if (!self) {
            session->close();
            co_return;
        }
        if (digest != asset.sha256) {
            throw AppUpdateException(
                QStringLiteral("Checksum mismatch: expected %1, got %2.").arg(asset.sha256, digest));
        }

        session->push({AppUpdateState::installing, 0, 0, std::nullopt});
        startInstaller(installer, asset, folder);
        // Precise: a coarse timer may fire a little early, before the script has settled.
        QTimer exitDelay;
        exitDelay.setTimerType(Qt::PreciseTimer);
        exitDelay.setSingleShot(true);
        exitDelay.start(m_limits.exitDelay);
        co_await exitDelay;
        if (!self) {
            session->close();
            co_return;
        }
        FkLogger::info(QStringLiteral("[AppUpdate] Installer started, quitting the app"));
        m_exit(0);
    } catch (const AppUpdateCancelledException&) {
        session->push({AppUpdateState::failed, 0, 0, QStringLiteral("cancelled")});
    } catch (const AppUpdateException& error) {
        session->push({AppUpdateState::failed, 0, 0, error.message()});
    } catch (const std::exception& error) {
        session->push({AppUpdateState::failed, 0, 0, QString::fromUtf8(error.what())});
    } catch (...) {
        session->push({AppUpdateState::failed, 0, 0, QStringLiteral("unknown error")});
    }
    session->close();
    if (self && !folder.isEmpty())
        removeFolderLater(folder);
}

QCoro::Task<QString> AppUpdateService::download(AppUpdateSession& session, const RemoteAppUpdateAsset& asset,
                                                const QString& folder) {
    const QString path = QDir(folder).filePath(installerFileName(asset.fileName));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw AppUpdateException(
            QStringLiteral("The installer file could not be created: %1").arg(file.errorString()));

    DownloadProgressEvents events(session, asset.sizeBytes);
    ChunkSink sink(file, [&events](qint64 length) { events.chunkWritten(length); });
    HttpCancelToken cancel;
    const auto connection = QObject::connect(&session, &AppUpdateSession::cancelRequested, &cancel,
                                             [&cancel] { cancel.cancel(); });
    if (session.isCancelRequested())
        cancel.cancel();

    auto request = HttpRequest::get(QUrl(asset.url));
    request.timeout = m_limits.downloadResponse;
    // The installer runs only when it matches the digest of the manifest, which itself came
    // only from the manifest's own origin; so the bytes may come from any host (a CDN).
    request.followRedirectsToOtherOrigins = true;
    const HttpResponse response = co_await m_client->download(
        request, &sink, [&events](qint64, qint64 total) { events.totalReported(total); }, &cancel);
    QObject::disconnect(connection);

    if (response.cancelled || session.isCancelRequested())
        throw AppUpdateCancelledException();
    if (!response.hasStatus())
        throw AppUpdateException(response.errorText.isEmpty() ? QStringLiteral("The download failed.")
                                                              : response.errorText);
    if (!response.isSuccess())
        throw AppUpdateException(QStringLiteral("Download failed with HTTP %1.").arg(response.status));
    events.finished();
    if (!file.flush())
        throw AppUpdateException(
            QStringLiteral("The installer could not be written: %1").arg(file.errorString()));
    file.close();
    co_return path;
}

QCoro::Task<QString> AppUpdateService::sha256ForFile(QString path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AppUpdateException(
            QStringLiteral("The installer could not be read: %1").arg(file.errorString()));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    int chunks = 0;
    while (!file.atEnd()) {
        const QByteArray chunk = file.read(kHashChunk);
        if (chunk.isEmpty() && file.error() != QFile::NoError)
            throw AppUpdateException(
                QStringLiteral("The installer could not be read: %1").arg(file.errorString()));
        hash.addData(chunk);
        // A large image would otherwise hold the UI for a noticeable moment.
        if (++chunks % 16 == 0)
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    }
    co_return QString::fromLatin1(hash.result().toHex());
}

void AppUpdateService::startInstaller(const QString& installer, const RemoteAppUpdateAsset& asset,
                                      const QString& folder) {
    switch (asset.installerType) {
    case AppUpdateInstallerType::dmg:
        if (!m_host.isMacOs())
            throw AppUpdateException(QStringLiteral("macOS installer on non-macOS host."));
        startMacOsInstaller(installer, folder);
        return;
    case AppUpdateInstallerType::exe:
        throw AppUpdateException(QStringLiteral("Windows installer on non-Windows host."));
    case AppUpdateInstallerType::deb:
        if (m_host.platform == HostPlatform::linux)
            throw AppUpdateException(QStringLiteral("Linux packages are not installed by the app."));
        throw AppUpdateException(QStringLiteral("Linux package on non-Linux host."));
    case AppUpdateInstallerType::unknown:
        break;
    }
    throw AppUpdateException(QStringLiteral("Unknown installer type."));
}

void AppUpdateService::startMacOsInstaller(const QString& installer, const QString& folder) {
    AppUpdateScript::MacOsValues values;
    values.diskImagePath = QFileInfo(installer).absoluteFilePath();
    // `open` and the swap get absolute paths only.
    values.applicationsDir = QDir(m_paths.system(QStringLiteral("/Applications"))).absolutePath();
    values.workDir = folder;
    values.resultLogPath = windowsUpdateResultLogPath();
    values.appProcessId = QCoreApplication::applicationPid();
    const QString script =
        writeTempScript(AppUpdateScript::macOs(values), QStringLiteral("macos-update"), folder);

    ProcessRequest request;
    request.program = m_paths.system(QStringLiteral("/bin/bash"));
    request.arguments = {script};
    request.workingDirectory = folder;
    const auto started = m_runner.startDetached(request);
    if (!started.started)
        throw AppUpdateException(
            QStringLiteral("The update script could not be started: %1").arg(started.errorText));
}

QString AppUpdateService::writeTempScript(const QString& text, const QString& tag,
                                          const QString& folder) const {
    const QString path = QDir(folder).filePath(
        QStringLiteral("ostrova-%1-%2.sh").arg(tag, QString::number(QDateTime::currentMSecsSinceEpoch())));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw AppUpdateException(
            QStringLiteral("The update script could not be written: %1").arg(file.errorString()));
    const QByteArray bytes = text.toUtf8();
    if (file.write(bytes) != bytes.size() || !file.flush())
        throw AppUpdateException(
            QStringLiteral("The update script could not be written: %1").arg(file.errorString()));
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

void AppUpdateService::removeFolderLater(const QString& folder) {
    QTimer::singleShot(m_limits.folderRemovalDelay, this, [folder] { QDir(folder).removeRecursively(); });
}

QCoro::Task<std::optional<AppUpdateFailureInfo>> AppUpdateService::consumePendingUpdateFailure() {
    const QString path = windowsUpdateResultLogPath();
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        co_return std::nullopt;
    // The temporary folder may be shared: only a plain file of this user is a report of ours.
    if (info.isSymLink() || !info.isFile() || info.ownerId() != ::getuid()) {
        FkLogger::warning(QStringLiteral("[AppUpdate] Ignoring an update result log that is not ours"));
        co_return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        co_return std::nullopt;
    const QString message = QString::fromUtf8(file.read(kMaxResultLogBytes)).trimmed();
    file.close();
    file.remove();
    if (message.isEmpty())
        co_return std::nullopt;
    co_return AppUpdateFailureInfo{message, path};
}
