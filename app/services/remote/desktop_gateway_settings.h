#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>

// What the loopback desktop gateway reads on every request: the RDP gateway switches and port,
// and the public host name that browsers may come from. Read anew each time, so a settings
// change takes effect with the next request.
class DesktopGatewaySettings {
public:
    virtual ~DesktopGatewaySettings() = default;

    virtual int rdpPort() = 0;
    virtual bool gatewayEnabled() = 0;
    virtual bool browserEnabled() = 0;
    // Switches browser access on, stored and notified like the settings' own switch, without
    // probing the RDP port again (the gateway has just probed what answers).
    virtual QCoro::Task<> enableBrowserAccess() = 0;
    // Whether 127.0.0.1:<port> accepts a TCP connection within the settings' short check.
    virtual QCoro::Task<bool> portIsListening(int port) = 0;
    // This computer's public host name, when one is held.
    virtual std::optional<QString> publicHostname() = 0;
};

class RdpGatewaySettings;
class RemoteDevelopmentConfigService;

// The app's own: the RDP gateway settings and the network access configuration.
class AppDesktopGatewaySettings final : public DesktopGatewaySettings {
public:
    // `network` may be null (no public host name is then admitted).
    AppDesktopGatewaySettings(RdpGatewaySettings& rdp, RemoteDevelopmentConfigService* network);

    int rdpPort() override;
    bool gatewayEnabled() override;
    bool browserEnabled() override;
    QCoro::Task<> enableBrowserAccess() override;
    QCoro::Task<bool> portIsListening(int port) override;
    std::optional<QString> publicHostname() override;

private:
    RdpGatewaySettings& m_rdp;
    RemoteDevelopmentConfigService* m_network;
};
