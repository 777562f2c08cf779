#include "services/remote/native_remote_desktop_sidecar.h"

#include "core/fk_logger.h"
#include "services/remote/desktop_bridge.h"
#include "services/remote/desktop_client_module.h"
#include "services/remote/desktop_gateway_page.h"
#include "utils/ordered_json.h"

#include <QCoroNetwork>
#include <QTcpSocket>
#include <QUrl>
#include <stdexcept>

namespace {

const QString kDesktopPath = QStringLiteral("/desktop/ws");
const QString kRdpWebPath = QStringLiteral("/rdp/ws");
const QString kRdpTcpPath = QStringLiteral("/rdp/tcp");

HttpServerResponse empty(int status) {
    HttpServerResponse response;
    response.status = status;
    return response;
}

HttpServerResponse plain(int status, const QString& text) {
    return HttpServerResponse::text(status, text.toUtf8());
}

HttpServerResponse unavailable() { return plain(502, NativeRemoteDesktopSidecar::kUnavailableText); }

QByteArray jsonBool(bool value) { return value ? "true" : "false"; }

// The Host header's host part, lower case; IPv6 literals keep their brackets.
QString hostWithoutPort(const QByteArray& header) {
    const QString host = QString::fromLatin1(header).trimmed().toLower();
    if (host.startsWith(QLatin1Char('[')))
        return host.left(host.indexOf(QLatin1Char(']')) + 1);
    const qsizetype colon = host.lastIndexOf(QLatin1Char(':'));
    return colon < 0 ? host : host.left(colon);
}

bool isLoopbackName(const QString& host) {
    return host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost");
}

} // namespace

struct NativeRemoteDesktopSidecar::Admission {
    std::optional<HttpServerResponse> refusal;
    quint16 port = 0;
    std::optional<QString> greeting;
};

NativeRemoteDesktopSidecar::NativeRemoteDesktopSidecar(std::shared_ptr<DesktopGatewaySettings> settings,
                                                       QObject* parent)
    : NativeRemoteDesktopSidecar(std::move(settings), Config{}, Limits{}, parent) {}

NativeRemoteDesktopSidecar::NativeRemoteDesktopSidecar(std::shared_ptr<DesktopGatewaySettings> settings,
                                                       Config config, Limits limits, QObject* parent)
    : QObject(parent), m_settings(std::move(settings)), m_config(config), m_limits(limits) {}

NativeRemoteDesktopSidecar::~NativeRemoteDesktopSidecar() = default;

QCoro::Task<QString> NativeRemoteDesktopSidecar::start() {
    if (!m_server) {
        auto* server = new LoopbackHttpServer(m_limits.server, this);
        // Host and Origin are judged as soon as the headers are in, before any body is read.
        server->setRequestScreen(
            [this](const HttpServerRequest& request) -> std::optional<HttpServerResponse> {
                if (!isAllowedPeer(request))
                    return empty(403);
                return std::nullopt;
            });
        server->setHandler([this](HttpServerRequest request) { return handle(std::move(request)); });
        server->setUpgradeHandler(
            [this](HttpServerRequest request) { return decideUpgrade(std::move(request)); });
        if (!server->listen(QHostAddress::LocalHost, 0)) {
            const QString reason = server->errorString();
            delete server;
            throw std::runtime_error(("Desktop-Gateway konnte nicht starten: " + reason).toStdString());
        }
        m_server = server;
    }
    co_return QStringLiteral("http://127.0.0.1:") + QString::number(m_server->port());
}

QCoro::Task<> NativeRemoteDesktopSidecar::dispose() {
    if (m_server) {
        m_server->close();
        // Requests still being answered hold the server; it goes once they are let go.
        m_server->deleteLater();
        m_server = nullptr;
    }
    co_return;
}

bool NativeRemoteDesktopSidecar::isAllowedPeer(const HttpServerRequest& request) const {
    if (!isLoopbackName(hostWithoutPort(request.header("host"))))
        return false;
    const QByteArray origin = request.header("origin");
    bool hasOrigin = false;
    for (const auto& [name, value] : request.headers)
        hasOrigin = hasOrigin || name.compare("origin", Qt::CaseInsensitive) == 0;
    if (!hasOrigin)
        return true;
    const QUrl url(QString::fromUtf8(origin).trimmed(), QUrl::StrictMode);
    const QString host = url.host();
    if (!url.isValid() || url.scheme().isEmpty() || host.isEmpty())
        return false;
    if (isLoopbackName(host))
        return true;
    const QString publicHost = m_settings->publicHostname().value_or(QString()).trimmed();
    return !publicHost.isEmpty() && host.compare(publicHost, Qt::CaseInsensitive) == 0;
}

bool NativeRemoteDesktopSidecar::isBridgePath(const QString& path) {
    return path == kDesktopPath || path == kRdpWebPath || path == kRdpTcpPath;
}

QCoro::Task<HttpServerResponse> NativeRemoteDesktopSidecar::handle(HttpServerRequest request) {
    if (!isAllowedPeer(request))
        co_return empty(403);
    try {
        co_return co_await route(std::move(request));
    } catch (const std::exception& error) {
        FkLogger::warning(QStringLiteral("[desktop-gateway] Request failed: ") +
                          QString::fromUtf8(error.what()));
    } catch (...) {
        FkLogger::warning(QStringLiteral("[desktop-gateway] Request failed"));
    }
    co_return unavailable();
}

QCoro::Task<HttpServerResponse> NativeRemoteDesktopSidecar::route(HttpServerRequest request) {
    const QString path = request.path();
    if (path == QLatin1String("/rdp"))
        co_return co_await page(std::move(request));
    if (path == QLatin1String("/rdp/health"))
        co_return co_await health();
    if (path == QLatin1String("/rdp/arm")) {
        if (request.method != "POST")
            co_return empty(405);
        co_return co_await arm();
    }
    if (path == desktopClientModulePath()) {
        HttpServerResponse response =
            HttpServerResponse::text(200, desktopClientModule(), "text/javascript; charset=utf-8");
        response.headers.append(qMakePair(QByteArray("Cache-Control"), QByteArray("no-store")));
        co_return response;
    }
    if (isBridgePath(path)) {
        // Only a WebSocket upgrade can open a bridge; anything else fails like a failed upgrade.
        Admission admission = co_await admitBridge(path);
        if (admission.refusal)
            co_return *admission.refusal;
        QTcpSocket* tcp = co_await connectTo(admission.port);
        if (tcp)
            tcp->deleteLater();
        co_return unavailable();
    }
    co_return empty(404);
}

QCoro::Task<LoopbackHttpServer::UpgradeDecision>
NativeRemoteDesktopSidecar::decideUpgrade(HttpServerRequest request) {
    LoopbackHttpServer::UpgradeDecision decision;
    const QString path = request.path();
    if (!isAllowedPeer(request) || !isBridgePath(path)) {
        decision.refusal = co_await handle(std::move(request));
        co_return decision;
    }
    try {
        Admission admission = co_await admitBridge(path);
        if (admission.refusal) {
            decision.refusal = std::move(admission.refusal);
            co_return decision;
        }
        QTcpSocket* tcp = co_await connectTo(admission.port);
        if (!tcp || !LoopbackHttpServer::isValidWebSocketHandshake(request)) {
            if (tcp)
                tcp->deleteLater();
            decision.refusal = unavailable();
            co_return decision;
        }
        QPointer<QTcpSocket> target(tcp);
        QPointer<NativeRemoteDesktopSidecar> self(this);
        decision.takeOver = [self, target, greeting = admission.greeting,
                             limits = m_limits.bridge](QTcpSocket* browser) {
            if (!browser || !target || !self) {
                if (target)
                    target->deleteLater();
                if (browser) {
                    browser->abort();
                    browser->deleteLater();
                }
                return;
            }
            new DesktopBridge(browser, target, greeting, limits, self);
        };
    } catch (const std::exception& error) {
        FkLogger::warning(QStringLiteral("[desktop-gateway] Upgrade failed: ") +
                          QString::fromUtf8(error.what()));
        decision.refusal = unavailable();
    }
    co_return decision;
}

QCoro::Task<NativeRemoteDesktopSidecar::Admission>
NativeRemoteDesktopSidecar::admitBridge(const QString& path) {
    Admission admission;
    const bool switchesOn = m_settings->gatewayEnabled() && m_settings->browserEnabled();
    if (path == kDesktopPath) {
        if (!switchesOn) {
            admission.refusal = empty(403);
            co_return admission;
        }
        const bool vncListening = co_await m_settings->portIsListening(m_config.vncPort);
        if (!vncListening)
            admission.refusal = plain(409, QStringLiteral("Desktop-Dienst ist nicht aktiv."));
        admission.port = m_config.vncPort;
        co_return admission;
    }
    const int rdpPort = m_settings->rdpPort();
    bool admitted = switchesOn;
    if (admitted)
        admitted = co_await m_settings->portIsListening(rdpPort);
    if (!admitted) {
        admission.refusal = plain(409, path == kRdpWebPath ? QStringLiteral("RDP-Webclient ist nicht aktiv.")
                                                           : QStringLiteral("RDP-Dienst ist nicht aktiv."));
        co_return admission;
    }
    admission.port = static_cast<quint16>(rdpPort);
    if (path == kRdpWebPath)
        admission.greeting = QStringLiteral("{\"ok\":true,\"port\":%1}").arg(rdpPort);
    co_return admission;
}

QCoro::Task<QTcpSocket*> NativeRemoteDesktopSidecar::connectTo(quint16 port) {
    auto* socket = new QTcpSocket(this);
    // Until the bridge takes over, nothing is read: a service that speaks first waits for it.
    socket->setReadBufferSize(64 * 1024);
    QPointer<QTcpSocket> guard(socket);
    const bool connected = co_await qCoro(socket).connectToHost(QHostAddress(QHostAddress::LocalHost), port,
                                                                QIODevice::ReadWrite, m_limits.connect);
    if (!guard)
        co_return nullptr;
    if (!connected) {
        socket->abort();
        socket->deleteLater();
        co_return nullptr;
    }
    co_return socket;
}

QCoro::Task<HttpServerResponse> NativeRemoteDesktopSidecar::health() {
    const int port = m_settings->rdpPort();
    const bool listening = co_await m_settings->portIsListening(port);
    const QByteArray body = "{\"gatewayEnabled\":" + jsonBool(m_settings->gatewayEnabled()) +
                            ",\"browserEnabled\":" + jsonBool(m_settings->browserEnabled()) +
                            ",\"port\":" + QByteArray::number(port) +
                            ",\"listening\":" + jsonBool(listening) + "}";
    co_return HttpServerResponse::text(200, body, "application/json; charset=utf-8");
}

QCoro::Task<HttpServerResponse> NativeRemoteDesktopSidecar::arm() {
    const bool rdp = co_await m_settings->portIsListening(m_settings->rdpPort());
    const bool vnc = co_await m_settings->portIsListening(m_config.vncPort);
    // An answering VNC service stands in for the RDP port check.
    if (m_settings->gatewayEnabled() && (rdp || vnc))
        co_await m_settings->enableBrowserAccess();
    const QString message =
        vnc ? QStringLiteral("Desktop ist bereit.") : QStringLiteral("Desktop-Dienst ist noch nicht bereit.");
    OrderedJson body = OrderedJson::object();
    body.setMember(QStringLiteral("vnc"), OrderedJson::boolean(vnc));
    body.setMember(QStringLiteral("rdp"), OrderedJson::boolean(rdp));
    body.setMember(QStringLiteral("message"), OrderedJson::string(message));
    co_return HttpServerResponse::text(200, body.serializeCompact().toUtf8(),
                                       "application/json; charset=utf-8");
}

QCoro::Task<HttpServerResponse> NativeRemoteDesktopSidecar::page(HttpServerRequest request) {
    if (!m_settings->gatewayEnabled())
        co_return HttpServerResponse::html(404, desktopGatewayOffPage());
    const QUrlQuery query = request.query();
    const std::optional<QString> lang =
        query.hasQueryItem(QStringLiteral("lang"))
            ? std::optional<QString>(query.queryItemValue(QStringLiteral("lang"), QUrl::FullyDecoded))
            : std::nullopt;
    const QByteArray acceptLanguage = request.header("accept-language");
    const std::optional<QString> accept =
        acceptLanguage.isNull() ? std::nullopt : std::optional<QString>(QString::fromLatin1(acceptLanguage));
    const DesktopPageLanguage language = desktopPageLanguage(lang, accept);
    const int rdpPort = m_settings->rdpPort();
    const bool rdp = co_await m_settings->portIsListening(rdpPort);
    const bool vnc = co_await m_settings->portIsListening(m_config.vncPort);
    const QString status = desktopPageInitialStatus(language, vnc, rdp, rdpPort);
    co_return HttpServerResponse::html(200, desktopGatewayPage(language, status));
}
