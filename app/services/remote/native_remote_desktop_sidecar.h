#pragma once

#include "services/remote/desktop_bridge.h"
#include "services/remote/desktop_gateway_settings.h"
#include "system/loopback_http_server.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>

class QTcpSocket;

// The loopback desktop gateway: a small HTTP and WebSocket server on 127.0.0.1 that serves the
// desktop page, reports and arms the computer's RDP and VNC services, and bridges browser
// WebSockets to them. Browsers reach it only through the remote-development child, so every
// request must name a loopback Host and come from no Origin, a loopback one, or this computer's
// public host name.
class NativeRemoteDesktopSidecar : public QObject {
    Q_OBJECT
public:
    struct Limits {
        std::chrono::milliseconds connect{std::chrono::seconds(3)};
        // The gateway's routes take no request body; a browser opens a handful of connections.
        LoopbackHttpServer::Limits server{.body = 4 * 1024};
        DesktopBridge::Limits bridge{};
    };
    struct Config {
        quint16 vncPort = 5900;
    };

    NativeRemoteDesktopSidecar(std::shared_ptr<DesktopGatewaySettings> settings, QObject* parent = nullptr);
    NativeRemoteDesktopSidecar(std::shared_ptr<DesktopGatewaySettings> settings, Config config, Limits limits,
                               QObject* parent = nullptr);
    ~NativeRemoteDesktopSidecar() override;

    // "http://127.0.0.1:<port>" of the open server; binds one on a port the system chooses when
    // none is open. Throws RemoteDevelopmentStateError when nothing can be bound.
    QCoro::Task<QString> start();
    // Closes the server at once; open bridges end with their own sides. Does nothing when closed.
    QCoro::Task<> dispose();
    bool isOpen() const { return m_server != nullptr; }

    static inline const QString kUnavailableText = QStringLiteral("Desktop-Dienst ist nicht verfügbar.");

private:
    struct Admission;
    QCoro::Task<HttpServerResponse> handle(HttpServerRequest request);
    QCoro::Task<HttpServerResponse> route(HttpServerRequest request);
    QCoro::Task<LoopbackHttpServer::UpgradeDecision> decideUpgrade(HttpServerRequest request);
    QCoro::Task<Admission> admitBridge(const QString& path);
    QCoro::Task<HttpServerResponse> arm();
    QCoro::Task<HttpServerResponse> health();
    QCoro::Task<HttpServerResponse> page(HttpServerRequest request);
    QCoro::Task<QTcpSocket*> connectTo(quint16 port);
    bool isAllowedPeer(const HttpServerRequest& request) const;
    static bool isBridgePath(const QString& path);

    std::shared_ptr<DesktopGatewaySettings> m_settings;
    Config m_config;
    Limits m_limits;
    QPointer<LoopbackHttpServer> m_server;
};
