#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

// Where the platform's downloads (the command-line tool, the editor extension package) may
// come from: HTTPS from the host that published the manifest or from the homepage the app
// was built against. Plain HTTP is accepted only on loopback, and only when the manifest
// itself is served that way (a build against the demo platform, or a test).
class DownloadPolicy {
public:
    DownloadPolicy() = default;
    // `manifestUrl` and `homepageUrl` name the trusted hosts; invalid ones add nothing.
    DownloadPolicy(const QUrl& manifestUrl, const QUrl& homepageUrl);

    // Also trusts this exact address (a package address compiled into the app).
    void trustExactUrl(const QUrl& url);

    bool accepts(const QUrl& url) const;
    bool allowsLoopbackHttp() const { return m_allowLoopbackHttp; }
    // Lower-case host names, without duplicates.
    QStringList hosts() const { return m_hosts; }

    // The SHA-256 of a file as lower-case hex; none when it cannot be read.
    static std::optional<QString> sha256OfFile(const QString& path);
    // A digest as a manifest may give it: 64 hex digits, optionally after "sha256:".
    // None for anything else.
    static std::optional<QString> normalizedSha256(const QString& text);

private:
    void addHost(const QUrl& url);

    QStringList m_hosts;
    QList<QUrl> m_exactUrls;
    bool m_allowLoopbackHttp = false;
};
