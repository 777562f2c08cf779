#include "services/remote/desktop_bridge.h"

#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>

DesktopBridge::DesktopBridge(QWebSocket* webSocket, QTcpSocket* tcp, std::optional<QString> greeting,
                             QObject* parent)
    : DesktopBridge(webSocket, tcp, std::move(greeting), Limits{}, parent) {}

DesktopBridge::DesktopBridge(QWebSocket* webSocket, QTcpSocket* tcp, std::optional<QString> greeting,
                             Limits limits, QObject* parent)
    : QObject(parent), m_limits(limits), m_webSocket(webSocket), m_tcp(tcp) {
    webSocket->setParent(this);
    tcp->setParent(this);
    // Past this the kernel's buffers fill and the service itself is slowed down.
    tcp->setReadBufferSize(m_limits.chunk);
    // Keystrokes and pointer moves are small and must not wait for more to come.
    tcp->setSocketOption(QAbstractSocket::LowDelayOption, 1);

    if (greeting)
        webSocket->sendTextMessage(*greeting);

    connect(tcp, &QTcpSocket::readyRead, this, &DesktopBridge::pumpFromTcp);
    connect(webSocket, &QWebSocket::bytesWritten, this, &DesktopBridge::pumpFromTcp);
    connect(webSocket, &QWebSocket::binaryMessageReceived, this, &DesktopBridge::writeToTcp);
    connect(webSocket, &QWebSocket::textMessageReceived, this,
            [this](const QString& message) { writeToTcp(message.toUtf8()); });
    connect(tcp, &QTcpSocket::disconnected, this, &DesktopBridge::end);
    connect(tcp, &QTcpSocket::errorOccurred, this, &DesktopBridge::end);
    connect(webSocket, &QWebSocket::disconnected, this, &DesktopBridge::end);

    if (tcp->state() != QAbstractSocket::ConnectedState ||
        webSocket->state() != QAbstractSocket::ConnectedState) {
        QMetaObject::invokeMethod(this, &DesktopBridge::end, Qt::QueuedConnection);
        return;
    }
    // The service may have spoken already (a VNC server greets first).
    QMetaObject::invokeMethod(this, &DesktopBridge::pumpFromTcp, Qt::QueuedConnection);
}

DesktopBridge::~DesktopBridge() = default;

void DesktopBridge::pumpFromTcp() {
    if (m_ended || !m_tcp || !m_webSocket)
        return;
    bool sent = false;
    while (m_tcp->bytesAvailable() > 0 && m_webSocket->bytesToWrite() < m_limits.highWater) {
        const QByteArray chunk = m_tcp->read(m_limits.chunk);
        if (chunk.isEmpty())
            break;
        m_webSocket->sendBinaryMessage(chunk);
        sent = true;
    }
    // Out now rather than on the next turn of the event loop: a desktop answers keystrokes.
    if (sent)
        m_webSocket->flush();
}

void DesktopBridge::writeToTcp(const QByteArray& data) {
    if (m_ended || !m_tcp)
        return;
    if (m_tcp->bytesToWrite() + data.size() > m_limits.maxUnsentToTcp) {
        end();
        return;
    }
    m_tcp->write(data);
    m_tcp->flush();
}

void DesktopBridge::end() {
    if (m_ended)
        return;
    m_ended = true;
    const bool tcpEnded = !m_tcp || m_tcp->state() != QAbstractSocket::ConnectedState;
    if (tcpEnded) {
        // What the service said last still reaches the browser, ahead of the close frame.
        while (m_tcp && m_webSocket && m_tcp->bytesAvailable() > 0)
            m_webSocket->sendBinaryMessage(m_tcp->read(m_limits.chunk));
    }
    if (m_webSocket && m_webSocket->state() == QAbstractSocket::ConnectedState)
        m_webSocket->close();
    if (m_tcp)
        m_tcp->abort();
    Q_EMIT finished();
    // The close handshake runs on the WebSocket's own; it is given a moment before it goes.
    if (!m_webSocket || m_webSocket->state() == QAbstractSocket::UnconnectedState) {
        deleteLater();
        return;
    }
    connect(m_webSocket, &QWebSocket::disconnected, this, &QObject::deleteLater);
    QTimer::singleShot(m_limits.closeGrace, this, &QObject::deleteLater);
}
