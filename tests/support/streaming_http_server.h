#pragma once

#include <QByteArray>
#include <QObject>
#include <QTcpServer>
#include <QUrl>

class QTcpSocket;

// A backend whose answer has a body of any size, endless included, made up as it is written:
// every request gets status 200 and a JSON array that goes out as fast as the client takes it.
// Counts what reached the socket, so a test can tell where the client stopped reading.
class StreamingHttpServer : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kEndless = -1;

    // `bodyBytes` of body (kEndless: until the client hangs up); `announceLength` sends a
    // Content-Length for a finite body, otherwise the body runs until the connection closes.
    explicit StreamingHttpServer(qint64 bodyBytes, bool announceLength = false, QObject* parent = nullptr);

    QUrl url(const QString& path = QString()) const;
    // Body bytes handed to the socket so far (at most a socket buffer more than the client read).
    qint64 bodyBytesWritten() const { return m_written; }
    // The client closed its connection before the body ended.
    bool clientHungUp() const { return m_hungUp; }

private:
    void serve(QTcpSocket* socket);
    void fill(QTcpSocket* socket);

    QTcpServer m_server;
    qint64 m_bodyBytes;
    bool m_announceLength;
    qint64 m_written = 0;
    bool m_finished = false;
    bool m_hungUp = false;
};
