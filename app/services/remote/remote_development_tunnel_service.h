#pragma once

#include <QObject>
#include <QQmlEngine>

class RemoteDevCliService;

// How far remote development of this computer is reachable, for the user interface.
// `reconnecting` has texts in the interface but is never derived from the child.
enum class RemoteDevelopmentTunnelConnectionState { connected, connecting, reconnecting, disconnected };

// The remote-development child's state as one connection state; re-notifies every change of
// the child service.
class RemoteDevelopmentTunnelService : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString connectionState READ connectionStateName NOTIFY changed FINAL)
    Q_PROPERTY(bool connected READ isConnected NOTIFY changed FINAL)

public:
    explicit RemoteDevelopmentTunnelService(RemoteDevCliService& cli, QObject* parent = nullptr);

    RemoteDevelopmentTunnelConnectionState connectionState() const;
    // "connected", "connecting", "reconnecting" or "disconnected".
    QString connectionStateName() const;
    bool isConnected() const;

Q_SIGNALS:
    void changed();

private:
    RemoteDevCliService& m_cli;
};
