#pragma once

#include <QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <chrono>
#include <memory>
#include <vector>

class Preferences;

// The settings of the loopback desktop gateway: the local port of the computer's RDP service,
// whether the gateway is on, and whether the desktop may be opened in the browser. A switch
// goes on only while something answers on the port; the gateway reads them on every request.
class RdpGatewaySettings : public QObject {
    Q_OBJECT
    Q_PROPERTY(int port READ port NOTIFY changed FINAL)
    Q_PROPERTY(bool gatewayEnabled READ gatewayEnabled NOTIFY changed FINAL)
    Q_PROPERTY(bool browserEnabled READ browserEnabled NOTIFY changed FINAL)

public:
    static inline const QString kPortKey = QStringLiteral("rdp_gateway_port");
    static inline const QString kGatewayEnabledKey = QStringLiteral("rdp_gateway_enabled");
    static inline const QString kBrowserEnabledKey = QStringLiteral("rdp_browser_enabled");
    static constexpr int kDefaultPort = 3389;

    struct Limits {
        // How long a port may take to accept a connection and still count as listening.
        std::chrono::milliseconds portProbe{std::chrono::milliseconds(400)};
    };

    struct Dependencies {
        Preferences* preferences = nullptr;
        // Objects made for this service alone (its preferences), kept as long as it lives.
        std::vector<std::shared_ptr<void>> owned;
    };

    explicit RdpGatewaySettings(Dependencies dependencies, QObject* parent = nullptr);
    RdpGatewaySettings(Dependencies dependencies, Limits limits, QObject* parent = nullptr);

    // Reads the settings; on the first run the gateway switch takes `gatewayDefault` (on in
    // workspace mode) and is stored at once. Notifies once.
    QCoro::Task<> initialize(bool gatewayDefault);
    // A port outside 1 to 65535 is ignored.
    QCoro::Task<> setPort(int port);
    // Switching on needs the port to answer; false (and no change) when it does not.
    // Switching off never probes.
    QCoro::Task<bool> setGatewayEnabled(bool enabled);
    QCoro::Task<bool> setBrowserEnabled(bool enabled);
    // Switches browser access on without probing the RDP port, stored and notified like
    // setBrowserEnabled: the desktop gateway found a VNC service answering in its place.
    QCoro::Task<> enableBrowserAccessForAnsweringDesktop();
    // Whether 127.0.0.1:<port> accepts a TCP connection in time. Never fails.
    QCoro::Task<bool> portIsListening(int port) const;

    int port() const { return m_port; }
    bool gatewayEnabled() const { return m_gatewayEnabled; }
    bool browserEnabled() const { return m_browserEnabled; }

    static bool isValidPort(qint64 port) { return port >= 1 && port <= 65535; }

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<bool> setSwitch(bool& value, bool enabled, const QString& key);
    // Takes the value, notifies and stores it; nothing when it is unchanged.
    void storeSwitch(bool& value, bool enabled, const QString& key);

    Dependencies m_deps;
    Preferences& m_preferences;
    Limits m_limits;
    int m_port = kDefaultPort;
    bool m_gatewayEnabled = false;
    bool m_browserEnabled = false;
};

// Whether 127.0.0.1:<port> accepts a TCP connection within `limit` (closed again at once).
// False for a port outside 1 to 65535 and on any error.
QCoro::Task<bool> loopbackPortAccepts(int port, std::chrono::milliseconds limit);
