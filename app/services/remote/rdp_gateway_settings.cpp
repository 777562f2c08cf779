#include "services/remote/rdp_gateway_settings.h"

#include "core/service_locator.h"
#include "system/preferences.h"

#include <QCoroAbstractSocket>
#include <QPointer>
#include <QTcpSocket>

RdpGatewaySettings::RdpGatewaySettings(Dependencies dependencies, QObject* parent)
    : RdpGatewaySettings(std::move(dependencies), Limits{}, parent) {}

RdpGatewaySettings::RdpGatewaySettings(Dependencies dependencies, Limits limits, QObject* parent)
    : QObject(parent), m_deps(std::move(dependencies)), m_preferences(*m_deps.preferences), m_limits(limits) {
}

QCoro::Task<> RdpGatewaySettings::initialize(bool gatewayDefault) {
    const std::optional<qint64> storedPort = m_preferences.getInt(kPortKey);
    // A stored port out of range is replaced in memory only: the stored value stays as it is.
    m_port = storedPort && isValidPort(*storedPort) ? static_cast<int>(*storedPort) : kDefaultPort;
    if (m_preferences.contains(kGatewayEnabledKey)) {
        m_gatewayEnabled = m_preferences.getBool(kGatewayEnabledKey).value_or(false);
    } else {
        m_gatewayEnabled = gatewayDefault;
        m_preferences.setBool(kGatewayEnabledKey, gatewayDefault);
    }
    m_browserEnabled = m_preferences.getBool(kBrowserEnabledKey).value_or(false);
    if (!m_preferences.contains(kPortKey))
        m_preferences.setInt(kPortKey, m_port);
    Q_EMIT changed();
    co_return;
}

QCoro::Task<> RdpGatewaySettings::setPort(int port) {
    if (!isValidPort(port) || port == m_port)
        co_return;
    m_port = port;
    Q_EMIT changed();
    m_preferences.setInt(kPortKey, port);
}

QCoro::Task<bool> RdpGatewaySettings::setGatewayEnabled(bool enabled) {
    return setSwitch(m_gatewayEnabled, enabled, kGatewayEnabledKey);
}

QCoro::Task<bool> RdpGatewaySettings::setBrowserEnabled(bool enabled) {
    return setSwitch(m_browserEnabled, enabled, kBrowserEnabledKey);
}

QCoro::Task<> RdpGatewaySettings::enableBrowserAccessForAnsweringDesktop() {
    storeSwitch(m_browserEnabled, true, kBrowserEnabledKey);
    co_return;
}

QCoro::Task<bool> RdpGatewaySettings::setSwitch(bool& value, bool enabled, const QString& key) {
    if (enabled) {
        QPointer<RdpGatewaySettings> self(this);
        const bool listening = co_await portIsListening(m_port);
        if (!self || !listening)
            co_return false;
    }
    storeSwitch(value, enabled, key);
    co_return true;
}

void RdpGatewaySettings::storeSwitch(bool& value, bool enabled, const QString& key) {
    if (value == enabled)
        return;
    value = enabled;
    Q_EMIT changed();
    m_preferences.setBool(key, enabled);
}

QCoro::Task<bool> RdpGatewaySettings::portIsListening(int port) const {
    return loopbackPortAccepts(port, m_limits.portProbe);
}

QCoro::Task<bool> loopbackPortAccepts(int port, std::chrono::milliseconds limit) {
    if (!RdpGatewaySettings::isValidPort(port))
        co_return false;
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
    const bool connected = co_await qCoro(socket).waitForConnected(limit);
    socket.abort();
    co_return connected;
}
