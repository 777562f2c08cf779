/*
 * Translates the child service's two flags into one connection state and its name. Nothing is
 * stored here: each call asks the service anew, and its change signal is passed on so that bound
 * properties are read again.
 */
#include "services/remote/remote_development_tunnel_service.h"

#include "core/service_locator.h"
#include "services/remote/remote_dev_cli_service.h"

// Only a reference is kept, so the service must outlive this object.
RemoteDevelopmentTunnelService::RemoteDevelopmentTunnelService(RemoteDevCliService& cli, QObject* parent)
    : QObject(parent), m_cli(cli) {
    connect(&m_cli, &RemoteDevCliService::changed, this, &RemoteDevelopmentTunnelService::changed);
}

RemoteDevelopmentTunnelConnectionState RemoteDevelopmentTunnelService::connectionState() const {
    // Tested first, so connected wins if both flags are set.
    if (m_cli.isConnected())
        return RemoteDevelopmentTunnelConnectionState::connected;
    if (m_cli.isConnecting())
        return RemoteDevelopmentTunnelConnectionState::connecting;
    return RemoteDevelopmentTunnelConnectionState::disconnected;
}

QString RemoteDevelopmentTunnelService::connectionStateName() const {
    switch (connectionState()) {
    case RemoteDevelopmentTunnelConnectionState::connected:
        return QStringLiteral("connected");
    case RemoteDevelopmentTunnelConnectionState::connecting:
        return QStringLiteral("connecting");
    case RemoteDevelopmentTunnelConnectionState::reconnecting:
        return QStringLiteral("reconnecting");
    case RemoteDevelopmentTunnelConnectionState::disconnected:
        break;
    }
    // Reached for the disconnected state, which leaves the switch by its break.
    return QStringLiteral("disconnected");
}

bool RemoteDevelopmentTunnelService::isConnected() const { return m_cli.isConnected(); }
