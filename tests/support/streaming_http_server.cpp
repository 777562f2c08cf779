/*
 * Generates a response body on demand over a loopback connection, at the pace the socket drains.
 * serve() waits for the blank line that ends the request head, writes the response head and ties
 * fill() to bytesWritten, so each batch of bytes that leaves makes room for more. The written
 * count and the finished flag belong to the server, not to a connection.
 */
#include "support/streaming_http_server.h"

#include <QTcpSocket>

namespace {
// One array element, repeated for as long as the body runs.
const QByteArray kElement = QByteArrayLiteral("{\"id\":\"p\",\"name\":\"Project\",\"slug\":\"project\"},");
// Written only while less than this waits in the socket, so the server's own memory stays small.
constexpr qint64 kPending = 256 * 1024;
} // namespace

StreamingHttpServer::StreamingHttpServer(qint64 bodyBytes, bool announceLength, QObject* parent)
    : QObject(parent), m_bodyBytes(bodyBytes), m_announceLength(announceLength) {
    // Port 0 lets the system pick a free port, which url() reads back.
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection())
            serve(socket);
    });
}

QUrl StreamingHttpServer::url(const QString& path) const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
}

void StreamingHttpServer::serve(QTcpSocket* socket) {
    socket->setParent(this);
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        if (!m_finished)
            m_hungUp = true;
        socket->deleteLater();
    });
    // The request itself does not matter; the answer starts once its head is in.
    auto request = std::make_shared<QByteArray>();
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, request] {
        // Read before the append, so the head is answered once: later data finds it already
        // complete and adds no second bytesWritten connection.
        const bool started = request->contains("\r\n\r\n");
        request->append(socket->readAll());
        if (started || !request->contains("\r\n\r\n"))
            return;
        QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n";
        if (m_announceLength && m_bodyBytes != kEndless)
            head += "Content-Length: " + QByteArray::number(m_bodyBytes) + "\r\n";
        socket->write(head + "\r\n");
        connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] { fill(socket); });
        fill(socket);
    });
}

void StreamingHttpServer::fill(QTcpSocket* socket) {
    while (!m_finished && socket->state() == QAbstractSocket::ConnectedState &&
           socket->bytesToWrite() < kPending) {
        QByteArray piece;
        if (m_written == 0)
            piece = "[";
        while (piece.size() < 64 * 1024)
            piece += kElement;
        // The last piece is cut to the exact length: with a body of 100000 bytes the first piece
        // has 65566 and the second shrinks from 65565 to 34434.
        if (m_bodyBytes != kEndless && m_written + piece.size() >= m_bodyBytes) {
            piece.truncate(m_bodyBytes - m_written);
            m_finished = true;
        }
        socket->write(piece);
        m_written += piece.size();
    }
    // Closing waits for an empty buffer; by then m_finished is set, so the disconnect does not
    // count as a hang-up.
    if (m_finished && socket->bytesToWrite() == 0)
        socket->disconnectFromHost();
}
