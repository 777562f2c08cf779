#include "services/cli/download_policy.h"

#include "utils/web_addresses.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>

namespace {
bool isHttps(const QUrl& url) {
    return url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
}
bool isHttp(const QUrl& url) { return url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0; }
} // namespace

DownloadPolicy::DownloadPolicy(const QUrl& manifestUrl, const QUrl& homepageUrl) {
    addHost(manifestUrl);
    addHost(homepageUrl);
    // A manifest served over plain HTTP from loopback means the app was built against a
    // local stand-in of the platform; its downloads come the same way.
    m_allowLoopbackHttp = manifestUrl.isValid() && isHttp(manifestUrl) && isLoopbackHost(manifestUrl.host());
}

void DownloadPolicy::addHost(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty() || !(isHttps(url) || isHttp(url)))
        return;
    const QString host = url.host().toLower();
    if (!m_hosts.contains(host))
        m_hosts.append(host);
}

void DownloadPolicy::trustExactUrl(const QUrl& url) {
    if (url.isValid() && isHttps(url) && !url.host().isEmpty())
        m_exactUrls.append(url);
}

bool DownloadPolicy::accepts(const QUrl& url) const {
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    if (m_exactUrls.contains(url))
        return true;
    if (!m_hosts.contains(url.host().toLower()))
        return false;
    if (isHttps(url))
        return true;
    return isHttp(url) && m_allowLoopbackHttp && isLoopbackHost(url.host());
}

std::optional<QString> DownloadPolicy::sha256OfFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return std::nullopt;
    return QString::fromLatin1(hash.result().toHex());
}

std::optional<QString> DownloadPolicy::normalizedSha256(const QString& text) {
    QString digest = text.trimmed().toLower();
    if (digest.startsWith(QLatin1String("sha256:")))
        digest = digest.mid(7);
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{64}$"));
    if (!hex.match(digest).hasMatch())
        return std::nullopt;
    return digest;
}
