#include "demo_downloads.h"

#include "demo_http.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QtEndian>

#include <array>

namespace {
const QStringList kPlatformKeys{QStringLiteral("darwin_arm64"), QStringLiteral("darwin_amd64"),
                                QStringLiteral("linux_amd64"), QStringLiteral("linux_arm64")};

QString sha256(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

quint32 crc32(const QByteArray& data) {
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : data)
        crc = table[(crc ^ static_cast<quint8>(byte)) & 0xFFu] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

void put16(QByteArray& out, quint16 value) {
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

void put32(QByteArray& out, quint32 value) {
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

// What the demo build does not know itself (remote development) goes to the next `wk` on PATH:
// the demo's remote-development stand-in, which scripts/run puts last.
QByteArray cliScript() {
    return QByteArrayLiteral(
        "#!/bin/bash\n"
        "# Demo build of the Wendmark command-line tool, served by the demo platform.\n"
        "case \"$1\" in\n"
        "  --version|version) echo \"wk 2.4.0-17 (demo)\"; exit 0 ;;\n"
        "  agent)\n"
        "    if [ \"$2\" = install ]; then echo \"KI-Skills (Demo) installiert.\"; exit 0; fi ;;\n"
        "esac\n"
        "IFS=: read -r -a folders <<< \"$PATH\"\n"
        "for folder in \"${folders[@]}\"; do\n"
        "  candidate=\"$folder/wk\"\n"
        "  if [ -x \"$candidate\" ] && ! [ \"$candidate\" -ef \"$0\" ]; then exec \"$candidate\" \"$@\"; fi\n"
        "done\n"
        "echo \"wk (Demo): '$*' ist in der Demo-Plattform nicht verfügbar.\" >&2\n"
        "exit 1\n");
}

QByteArray extensionPackageJson() {
    const QJsonObject package{
        {QStringLiteral("name"), QStringLiteral("corvana")},
        {QStringLiteral("displayName"), QStringLiteral("Wendmark Extension (Demo)")},
        {QStringLiteral("description"), QStringLiteral("Demo build of the platform's editor extension.")},
        {QStringLiteral("publisher"), QStringLiteral("fennick")},
        {QStringLiteral("version"), QString::fromLatin1(DemoDownloads::kExtensionVersion)},
        {QStringLiteral("engines"), QJsonObject{{QStringLiteral("vscode"), QStringLiteral("^1.70.0")}}},
        {QStringLiteral("categories"), QJsonArray{QStringLiteral("Other")}},
    };
    return QJsonDocument(package).toJson();
}

QByteArray extensionManifestXml() {
    return QByteArrayLiteral(
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<PackageManifest Version=\"2.0.0\" xmlns=\"http://schemas.microsoft.com/developer/vsx-schema/2011\" "
        "xmlns:d=\"http://schemas.microsoft.com/developer/vsx-schema-design/2011\">\n"
        "  <Metadata>\n"
        "    <Identity Language=\"en-US\" Id=\"corvana\" Version=\"1.3.0\" Publisher=\"fennick\" />\n"
        "    <DisplayName>Wendmark Extension (Demo)</DisplayName>\n"
        "    <Description xml:space=\"preserve\">Demo build of the platform's editor "
        "extension.</Description>\n"
        "    <Categories>Other</Categories>\n"
        "    <Properties>\n"
        "      <Property Id=\"Microsoft.VisualStudio.Code.Engine\" Value=\"^1.70.0\" />\n"
        "    </Properties>\n"
        "  </Metadata>\n"
        "  <Installation>\n"
        "    <InstallationTarget Id=\"Microsoft.VisualStudio.Code\" />\n"
        "  </Installation>\n"
        "  <Dependencies />\n"
        "  <Assets>\n"
        "    <Asset Type=\"Microsoft.VisualStudio.Code.Manifest\" Path=\"extension/package.json\" "
        "Addressable=\"true\" />\n"
        "  </Assets>\n"
        "</PackageManifest>\n");
}

QByteArray contentTypesXml() {
    return QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                             "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                             "<Default Extension=\".json\" ContentType=\"application/json\" />"
                             "<Default Extension=\".vsixmanifest\" ContentType=\"text/xml\" />"
                             "</Types>\n");
}
} // namespace

DemoDownloads::DemoDownloads(QUrl baseUrl) : m_baseUrl(std::move(baseUrl)), m_cli(cliScript()) {
    m_vsix = storedZip({{QStringLiteral("[Content_Types].xml"), contentTypesXml()},
                        {QStringLiteral("extension.vsixmanifest"), extensionManifestXml()},
                        {QStringLiteral("extension/package.json"), extensionPackageJson()}});
}

QString DemoDownloads::url(const QString& path) const {
    QString base = m_baseUrl.toString();
    while (base.endsWith(u'/'))
        base.chop(1);
    return base + path;
}

QString DemoDownloads::cliLabel() const {
    return QStringLiteral("%1-%2").arg(QLatin1String(kCliVersion)).arg(kCliBuild);
}

QJsonObject DemoDownloads::cliDownloads() const {
    QJsonObject downloads;
    const QString digest = sha256(m_cli);
    for (const QString& key : kPlatformKeys)
        downloads.insert(
            key, QJsonObject{{QStringLiteral("url"), url(QStringLiteral("/downloads/wk/latest/wk-") + key)},
                             {QStringLiteral("sha256"), digest}});
    return downloads;
}

QString DemoDownloads::extensionUrl() const {
    return url(QStringLiteral("/downloads/corvana-vscode-%1.vsix").arg(QLatin1String(kExtensionVersion)));
}

QString DemoDownloads::extensionSha256() const { return sha256(m_vsix); }

std::optional<HttpServerResponse> DemoDownloads::handle(const HttpServerRequest& request,
                                                        const QStringList& segments) const {
    if (request.method != "GET" || segments.value(0) != QLatin1String("downloads"))
        return std::nullopt;
    // /downloads/wk/<latest or the announced label>/wk-<platform key>
    if (segments.size() == 4 && segments[1] == QLatin1String("wk") &&
        (segments[2] == QLatin1String("latest") || segments[2] == cliLabel()) &&
        kPlatformKeys.contains(segments[3].mid(3)) && segments[3].startsWith(QLatin1String("wk-")))
        return HttpServerResponse::text(200, m_cli, "application/octet-stream");
    if (segments.size() == 2 &&
        segments[1] == QStringLiteral("corvana-vscode-%1.vsix").arg(QLatin1String(kExtensionVersion)))
        return HttpServerResponse::text(200, m_vsix, "application/octet-stream");
    return demo::page(404, QStringLiteral("Nicht verfügbar"),
                      QStringLiteral("Diese Datei gibt es in der Demo nicht."));
}

QByteArray DemoDownloads::storedZip(const QList<QPair<QString, QByteArray>>& entries) {
    // 1 January 2026, 00:00, in DOS form: the archive's bytes (and so its digest) are the same
    // at every start.
    const quint16 dosTime = 0;
    const quint16 dosDate = static_cast<quint16>(((2026 - 1980) << 9) | (1 << 5) | 1);
    QByteArray archive;
    QByteArray directory;
    for (const auto& [name, data] : entries) {
        const QByteArray fileName = name.toUtf8();
        const quint32 crc = crc32(data);
        const auto offset = static_cast<quint32>(archive.size());
        put32(archive, 0x04034b50);
        put16(archive, 20);
        put16(archive, 0x0800); // names in UTF-8
        put16(archive, 0);      // stored
        put16(archive, dosTime);
        put16(archive, dosDate);
        put32(archive, crc);
        put32(archive, static_cast<quint32>(data.size()));
        put32(archive, static_cast<quint32>(data.size()));
        put16(archive, static_cast<quint16>(fileName.size()));
        put16(archive, 0);
        archive.append(fileName);
        archive.append(data);

        put32(directory, 0x02014b50);
        put16(directory, 20);
        put16(directory, 20);
        put16(directory, 0x0800);
        put16(directory, 0);
        put16(directory, dosTime);
        put16(directory, dosDate);
        put32(directory, crc);
        put32(directory, static_cast<quint32>(data.size()));
        put32(directory, static_cast<quint32>(data.size()));
        put16(directory, static_cast<quint16>(fileName.size()));
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put32(directory, 0);
        put32(directory, offset);
        directory.append(fileName);
    }
    const auto directoryOffset = static_cast<quint32>(archive.size());
    archive.append(directory);
    put32(archive, 0x06054b50);
    put16(archive, 0);
    put16(archive, 0);
    put16(archive, static_cast<quint16>(entries.size()));
    put16(archive, static_cast<quint16>(entries.size()));
    put32(archive, static_cast<quint32>(directory.size()));
    put32(archive, directoryOffset);
    put16(archive, 0);
    return archive;
}
