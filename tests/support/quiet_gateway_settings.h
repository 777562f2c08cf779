#pragma once

#include "services/remote/desktop_gateway_settings.h"

// The desktop gateway's settings, switched off: what uses it only reads them, or opens and
// closes the gateway.
class QuietGatewaySettings final : public DesktopGatewaySettings {
public:
    int rdpPort() override { return 3389; }
    bool gatewayEnabled() override { return false; }
    bool browserEnabled() override { return false; }
    QCoro::Task<> enableBrowserAccess() override { co_return; }
    QCoro::Task<bool> portIsListening(int) override { co_return false; }
    std::optional<QString> publicHostname() override { return std::nullopt; }
};
