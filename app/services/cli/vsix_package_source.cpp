#include "services/cli/vsix_package_source.h"

#include "system/http_client.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace {
// A key that is absent or null gives none; any other type makes the whole manifest unusable.
bool readText(const QJsonObject& object, const QString& key, std::optional<QString>& out) {
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return true;
    if (!value.isString())
        return false;
    out = value.toString().trimmed();
    return true;
}
// Where a refused redirect would have led, for the user's message.
QString refusedTarget(const HttpResponse& response) {
    return response.redirectTo.isEmpty() ? QStringLiteral("?") : response.redirectTo.toDisplayString();
}
} // namespace

VsixPackageSource::VsixPackageSource(HttpClient& http, SystemPaths paths, UrlSource manifestUri,
                                     UrlSource homepage, Limits limits)
    : m_http(http), m_paths(std::move(paths)), m_manifestUri(std::move(manifestUri)),
      m_homepage(std::move(homepage)), m_limits(limits) {}

QStringList VsixPackageSource::localPackageFiles() const {
    return {m_paths.system(QStringLiteral("/usr/local/share/fennick/corvana.vsix")),
            m_paths.system(QStringLiteral("/usr/share/fennick/corvana.vsix"))};
}

QCoro::Task<std::optional<RemoteExtensionInstallInfo>> VsixPackageSource::fetchRemoteInstallInfo() const {
    const QUrl url = m_manifestUri();
    try {
        HttpRequest request = HttpRequest::get(url);
        request.timeout = m_limits.manifestRequest;
        // The manifest names the package and the digest that vouches for it: it counts only
        // from where its own address points, which is the client's rule.
        const HttpResponse response = co_await m_http.send(std::move(request));
        if (response.redirectRefused)
            throw VsixDownloadError(QStringLiteral("Extension-Manifest abgelehnt: Das Manifest folgt keiner "
                                                   "Weiterleitung auf einen anderen Host (%1 nach %2).")
                                        .arg(url.toDisplayString(), refusedTarget(response)));
        if (response.status != 200)
            co_return std::nullopt;
        const QJsonDocument document = response.json();
        if (!document.isObject())
            co_return std::nullopt;
        const QJsonObject object = document.object();
        RemoteExtensionInstallInfo info;
        std::optional<QString> digest;
        if (!readText(object, QStringLiteral("version"), info.version) ||
            !readText(object, QStringLiteral("download_url"), info.downloadUrl) ||
            !readText(object, QStringLiteral("sha256"), digest))
            co_return std::nullopt;
        if (digest && !digest->isEmpty()) {
            // A digest that is there but unreadable must not silently turn the check off.
            info.sha256 = DownloadPolicy::normalizedSha256(*digest).value_or(QStringLiteral("invalid"));
        }
        co_return info;
    } catch (const VsixDownloadError&) {
        throw;
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

QCoro::Task<VsixPackage>
VsixPackageSource::resolveVsixFile(QString packageUrl, std::optional<QString> expectedSha256,
                                   std::function<void(const QString&)> onProgress,
                                   std::optional<QString> configuredPackageUrl) const {
    const auto report = [&onProgress](const QString& line) {
        if (onProgress)
            onProgress(line);
    };
    for (const QString& local : localPackageFiles()) {
        if (QFileInfo(local).isFile()) {
            report(QStringLiteral("Nutze lokale Corvana-Extension (") + local + QStringLiteral(")."));
            co_return VsixPackage{local, nullptr};
        }
    }
    report(QStringLiteral("Lade Corvana-Extension herunter..."));
    VsixPackage package = co_await downloadVsix(std::move(packageUrl), std::move(expectedSha256),
                                                std::move(configuredPackageUrl));
    report(QStringLiteral("Corvana-Extension heruntergeladen."));
    co_return package;
}

QCoro::Task<VsixPackage> VsixPackageSource::downloadVsix(QString packageUrl,
                                                         std::optional<QString> expectedSha256,
                                                         std::optional<QString> configuredPackageUrl) const {
    const QUrl url(packageUrl.trimmed(), QUrl::StrictMode);
    if (packageUrl.trimmed().isEmpty() || !url.isValid())
        throw VsixDownloadError(QStringLiteral("Keine gültige Download-URL für die Corvana-Extension: ") +
                                packageUrl);
    DownloadPolicy policy(m_manifestUri(), m_homepage());
    if (configuredPackageUrl)
        policy.trustExactUrl(QUrl(*configuredPackageUrl, QUrl::StrictMode));
    if (!policy.accepts(url))
        throw VsixDownloadError(
            QStringLiteral("VSIX-Download nur über HTTPS vom Manifest- oder Homepage-Host erlaubt: ") +
            url.toDisplayString());

    HttpRequest request = HttpRequest::get(url);
    request.timeout = m_limits.download;
    // Without a digest nothing vouches for the bytes but the host they come from, so a
    // redirect may not take the download to another one; with one, any host may serve them.
    const bool withoutDigest = !expectedSha256.has_value();
    request.followRedirectsToOtherOrigins = !withoutDigest;
    // An extension package is read whole; this is far above any real one.
    request.maxResponseBytes = qint64(256) * 1024 * 1024;
    // Nothing of this source is read after the wait: it may be gone when the client ends it.
    const QString tempDir = m_paths.tempDir();
    const HttpResponse response = co_await m_http.send(std::move(request));
    if (response.redirectRefused && withoutDigest)
        throw VsixDownloadError(
            QStringLiteral("VSIX-Download abgelehnt: Ohne Prüfsumme im Manifest folgt der Download keiner "
                           "Weiterleitung auf einen anderen Host (%1 nach %2).")
                .arg(url.toDisplayString(), refusedTarget(response)));
    if (response.status != 200)
        throw VsixDownloadError(QStringLiteral("VSIX-Download fehlgeschlagen (%1): %2")
                                    .arg(response.status)
                                    .arg(url.toDisplayString()));
    if (response.body.isEmpty())
        throw VsixDownloadError(QStringLiteral("VSIX-Download lieferte eine leere Datei: ") +
                                url.toDisplayString());

    // mkdtemp: private to the user, unguessable, and removed with the last reference.
    auto folder = std::make_shared<QTemporaryDir>(
        QDir(tempDir).filePath(kDownloadFolderPrefix + QStringLiteral("XXXXXX")));
    if (!folder->isValid())
        throw VsixDownloadError(
            QStringLiteral("Temporärer Ordner für die Corvana-Extension konnte nicht angelegt werden: ") +
            folder->errorString());
    const QString path = folder->filePath(kPackageFileName);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(response.body) != response.body.size() ||
        !file.commit())
        throw VsixDownloadError(QStringLiteral("Corvana-Extension konnte nicht gespeichert werden: ") + path);

    if (expectedSha256) {
        const QString actual = DownloadPolicy::sha256OfFile(path).value_or(QString());
        if (actual != *expectedSha256) {
            QFile::remove(path);
            throw VsixDownloadError(
                QStringLiteral("Prüfsumme der Corvana-Extension stimmt nicht (erwartet %1, erhalten %2).")
                    .arg(*expectedSha256, actual));
        }
    }
    co_return VsixPackage{path, std::move(folder)};
}
