#include "services/remote/desktop_gateway_settings.h"

#include "services/remote/rdp_gateway_settings.h"
#include "services/remote/remote_development_config_service.h"

AppDesktopGatewaySettings::AppDesktopGatewaySettings(RdpGatewaySettings& rdp,
                                                     RemoteDevelopmentConfigService* network)
    : m_rdp(rdp), m_network(network) {}

int AppDesktopGatewaySettings::rdpPort() { return m_rdp.port(); }

bool AppDesktopGatewaySettings::gatewayEnabled() { return m_rdp.gatewayEnabled(); }

bool AppDesktopGatewaySettings::browserEnabled() { return m_rdp.browserEnabled(); }

QCoro::Task<> AppDesktopGatewaySettings::enableBrowserAccess() {
    return m_rdp.enableBrowserAccessForAnsweringDesktop();
}

QCoro::Task<bool> AppDesktopGatewaySettings::portIsListening(int port) { return m_rdp.portIsListening(port); }

std::optional<QString> AppDesktopGatewaySettings::publicHostname() {
    return m_network ? m_network->publicHostname() : std::nullopt;
}
