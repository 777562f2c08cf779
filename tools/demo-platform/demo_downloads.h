#pragma once

#include "system/loopback_http_server.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

// The programs the homepage hands out, made when the demo starts: a small build of the
// command-line tool `wk` for every platform key of its manifest, and an editor extension
// package (.vsix) that the editors accept. Both manifests name them with their SHA-256, so the
// app checks the demo's downloads as it checks the real ones.
class DemoDownloads {
public:
    static constexpr const char* kCliVersion = "2.4.0";
    static constexpr int kCliBuild = 17;
    static constexpr const char* kExtensionVersion = "1.3.0";

    explicit DemoDownloads(QUrl baseUrl);

    // The "downloads" object of the command-line tool's manifest: per platform key the
    // address below ".../latest/..." (the app pins it to the announced version) and the digest.
    QJsonObject cliDownloads() const;
    QString cliLabel() const;
    QString extensionUrl() const;
    QString extensionSha256() const;

    // Answers GET /downloads/...; none for other paths.
    std::optional<HttpServerResponse> handle(const HttpServerRequest& request,
                                             const QStringList& segments) const;

    const QByteArray& cliBuild() const { return m_cli; }
    const QByteArray& extensionPackage() const { return m_vsix; }

    // A zip archive of stored (uncompressed) entries, in order.
    static QByteArray storedZip(const QList<QPair<QString, QByteArray>>& entries);

private:
    QString url(const QString& path) const;

    QUrl m_baseUrl;
    QByteArray m_cli;
    QByteArray m_vsix;
};
