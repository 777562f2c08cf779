#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <optional>

class QTcpSocket;
class QWebSocket;

// Pipes one browser WebSocket to one local TCP service until either side ends. Every chunk
// read from TCP goes out as one binary message; binary messages are written to TCP unchanged,
// text messages as their UTF-8 bytes. Reading from TCP pauses while the WebSocket has much
// unsent data, so a fast desktop and a slow browser never grow a buffer here.
class DesktopBridge : public QObject {
    Q_OBJECT
public:
    struct Limits {
        // Unsent WebSocket data above which TCP is no longer read.
        qint64 highWater = 1024 * 1024;
        // Largest piece taken from TCP at once (one WebSocket message).
        qint64 chunk = 256 * 1024;
        // A browser that sends this much more than the desktop service takes is cut off:
        // QWebSocket cannot be told to stop reading, so this is the bound on that direction.
        qint64 maxUnsentToTcp = 32 * 1024 * 1024;
        // How long a closing WebSocket may take for its close handshake.
        std::chrono::milliseconds closeGrace{5000};
    };

    // Takes both sockets over. `greeting`, when given, is sent as the first (text) message,
    // before any byte of the TCP service.
    DesktopBridge(QWebSocket* webSocket, QTcpSocket* tcp, std::optional<QString> greeting,
                  QObject* parent = nullptr);
    DesktopBridge(QWebSocket* webSocket, QTcpSocket* tcp, std::optional<QString> greeting, Limits limits,
                  QObject* parent = nullptr);
    ~DesktopBridge() override;

Q_SIGNALS:
    void finished();

private:
    void pumpFromTcp();
    void writeToTcp(const QByteArray& data);
    void end();

    Limits m_limits;
    QPointer<QWebSocket> m_webSocket;
    QPointer<QTcpSocket> m_tcp;
    bool m_ended = false;
};
