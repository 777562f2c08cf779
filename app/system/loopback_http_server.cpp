#include "system/loopback_http_server.h"

#include <QCoroSignal>
#include <QCoroTimer>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

namespace {

QByteArray reasonPhrase(int status) {
    switch (status) {
    case 101: return "Switching Protocols";
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 413: return "Payload Too Large";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

enum class Parse { Incomplete, Complete, Invalid, TooLarge };

// Parses what the socket holds so far without consuming it, so that an accepted WebSocket
// upgrade can be handed to QWebSocketServer with the handshake still unread.
Parse parseRequest(const QByteArray& data, HttpServerRequest& request, qsizetype& consumed) {
    const qsizetype headerEnd = data.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return data.size() > LoopbackHttpServer::kMaxHeaderBytes ? Parse::TooLarge : Parse::Incomplete;
    if (headerEnd > LoopbackHttpServer::kMaxHeaderBytes)
        return Parse::TooLarge;
    const QList<QByteArray> lines = data.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1."))
        return Parse::Invalid;
    request.method = requestLine[0];
    request.target = requestLine[1];
    request.headers.clear();
    qint64 contentLength = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            return Parse::Invalid;
        const QByteArray name = line.left(colon).trimmed();
        const QByteArray value = line.mid(colon + 1).trimmed();
        request.headers.append({name, value});
        if (name.compare("content-length", Qt::CaseInsensitive) == 0) {
            bool ok = false;
            contentLength = value.toLongLong(&ok);
            if (!ok || contentLength < 0)
                return Parse::Invalid;
        }
        if (name.compare("transfer-encoding", Qt::CaseInsensitive) == 0)
            return Parse::Invalid; // chunked request bodies are not needed by any peer here
    }
    if (contentLength > LoopbackHttpServer::kMaxBodyBytes)
        return Parse::TooLarge;
    const qsizetype bodyStart = headerEnd + 4;
    if (data.size() - bodyStart < contentLength)
        return Parse::Incomplete;
    request.body = data.mid(bodyStart, contentLength);
    consumed = bodyStart + contentLength;
    return Parse::Complete;
}

} // namespace

QString HttpServerRequest::path() const {
    const qsizetype q = target.indexOf('?');
    return QUrl::fromPercentEncoding(q < 0 ? target : target.left(q));
}

QUrlQuery HttpServerRequest::query() const {
    const qsizetype q = target.indexOf('?');
    if (q < 0)
        return {};
    // '+' means a space in query strings that browsers send.
    QByteArray raw = target.mid(q + 1);
    raw.replace('+', "%20");
    return QUrlQuery(QString::fromLatin1(raw));
}

QByteArray HttpServerRequest::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

bool HttpServerRequest::isWebSocketUpgrade() const {
    return method == "GET" && header("upgrade").compare("websocket", Qt::CaseInsensitive) == 0;
}

HttpServerResponse HttpServerResponse::text(int status, const QByteArray& body, const QByteArray& contentType) {
    HttpServerResponse response;
    response.status = status;
    response.body = body;
    response.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray(contentType)));
    return response;
}

HttpServerResponse HttpServerResponse::html(int status, const QByteArray& body) {
    return text(status, body, "text/html; charset=utf-8");
}

HttpServerResponse HttpServerResponse::json(int status, const QByteArray& body) {
    return text(status, body, "application/json");
}

HttpServerResponse HttpServerResponse::redirect(const QUrl& location, int status) {
    HttpServerResponse response;
    response.status = status;
    response.headers.append(qMakePair(QByteArray("Location"), QByteArray(location.toEncoded())));
    return response;
}

QCoro::Task<> writeHttpResponse(QTcpSocket* socket, HttpServerResponse response) {
    QPointer<QTcpSocket> guard(socket);
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) +
                      "\r\n";
    qsizetype length = response.body.size();
    for (const auto& chunk : std::as_const(response.chunks))
        length += chunk.size();
    for (const auto& [name, value] : std::as_const(response.headers))
        head += name + ": " + value + "\r\n";
    if (!response.omitContentLength)
        head += "Content-Length: " + QByteArray::number(length) + "\r\n";
    head += "Connection: close\r\n\r\n";
    socket->write(head);
    socket->write(response.body);
    for (const auto& chunk : std::as_const(response.chunks)) {
        if (response.chunkDelay.count() > 0) {
            socket->flush();
            QTimer timer;
            timer.setSingleShot(true);
            timer.start(response.chunkDelay);
            co_await timer;
            if (!guard || guard->state() != QAbstractSocket::ConnectedState)
                co_return;
        }
        socket->write(chunk);
    }
    socket->disconnectFromHost();
}

LoopbackHttpServer::LoopbackHttpServer(QObject* parent) : LoopbackHttpServer(Limits{}, parent) {}

LoopbackHttpServer::LoopbackHttpServer(Limits limits, QObject* parent)
    : QObject(parent), m_limits(limits),
      m_webSockets(new QWebSocketServer(QStringLiteral("Wendmark Zevurar"), QWebSocketServer::NonSecureMode, this)) {
    connect(&m_server, &QTcpServer::newConnection, this, &LoopbackHttpServer::accept);
    connect(m_webSockets, &QWebSocketServer::newConnection, this, [this] {
        while (auto* socket = m_webSockets->nextPendingConnection()) {
            HttpServerRequest request;
            request.method = "GET";
            request.target = socket->requestUrl().toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
            request.peer = socket->peerAddress();
            Q_EMIT webSocketConnected(socket, request);
        }
    });
}

LoopbackHttpServer::~LoopbackHttpServer() = default;

void LoopbackHttpServer::setHandler(Handler handler) { m_handler = std::move(handler); }

void LoopbackHttpServer::setUpgradeFilter(UpgradeFilter filter) { m_upgradeFilter = std::move(filter); }

void LoopbackHttpServer::setUpgradeHandler(UpgradeHandler handler) { m_upgradeHandler = std::move(handler); }

bool LoopbackHttpServer::listen(const QHostAddress& address, quint16 port) {
    if (!address.isLoopback()) {
        m_error = QStringLiteral("Only loopback addresses are served.");
        return false;
    }
    if (!m_server.listen(address, port)) {
        m_error = m_server.errorString();
        return false;
    }
    return true;
}

void LoopbackHttpServer::close() { m_server.close(); }

bool LoopbackHttpServer::isListening() const { return m_server.isListening(); }

quint16 LoopbackHttpServer::port() const { return m_server.serverPort(); }

QUrl LoopbackHttpServer::baseUrl() const {
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(m_server.serverAddress().toString());
    url.setPort(port());
    return url;
}

QString LoopbackHttpServer::errorString() const { return m_error; }

namespace {
const char* const kClientLimitName = "clientLimit";
}

// Runs the client's clock while the server waits on the client (for its request, or for it to
// take the answer); stopped while the handler works. Every byte that moves starts it anew, so
// only a silent client is cut off, never a slow transfer.
void LoopbackHttpServer::watchClient(QTcpSocket* socket, bool watch) {
    auto* timer = socket->findChild<QTimer*>(QLatin1String(kClientLimitName), Qt::FindDirectChildrenOnly);
    if (!timer) {
        timer = new QTimer(socket);
        timer->setObjectName(QLatin1String(kClientLimitName));
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        const auto progress = [timer] {
            if (timer->isActive())
                timer->start();
        };
        connect(socket, &QTcpSocket::readyRead, timer, progress);
        connect(socket, &QTcpSocket::bytesWritten, timer, progress);
    }
    if (watch)
        timer->start(m_limits.client);
    else
        timer->stop();
}

void LoopbackHttpServer::accept() {
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        // What a request may hold, and no more: past it the client waits instead of the
        // server's memory filling up.
        socket->setReadBufferSize(kMaxHeaderBytes + 4 + kMaxBodyBytes);
        watchClient(socket, true);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        if (socket->bytesAvailable() > 0)
            readFrom(socket);
    }
}

void LoopbackHttpServer::readFrom(QTcpSocket* socket) {
    HttpServerRequest request;
    qsizetype consumed = 0;
    switch (parseRequest(socket->peek(socket->bytesAvailable()), request, consumed)) {
    case Parse::Incomplete:
        return;
    case Parse::Invalid:
        disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
        writeHttpResponse(socket, HttpServerResponse::text(400, "Bad request\n"));
        return;
    case Parse::TooLarge:
        disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
        writeHttpResponse(socket, HttpServerResponse::text(413, "Request too large\n"));
        return;
    case Parse::Complete:
        break;
    }
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
    request.peer = socket->peerAddress();
    if (request.isWebSocketUpgrade() && m_upgradeHandler) {
        watchClient(socket, false);
        decideUpgrade(socket, std::move(request), consumed);
        return;
    }
    if (request.isWebSocketUpgrade() && m_upgradeFilter) {
        if (m_upgradeFilter(request)) {
            watchClient(socket, false);
            socket->setReadBufferSize(0);
            disconnect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            socket->setParent(nullptr);
            m_webSockets->handleConnection(socket);
            // The handshake is already buffered; make the WebSocket server look at it.
            QMetaObject::invokeMethod(socket, "readyRead", Qt::QueuedConnection);
            return;
        }
        writeHttpResponse(socket, HttpServerResponse::text(403, "Forbidden\n"));
        socket->read(consumed);
        return;
    }
    socket->read(consumed);
    watchClient(socket, false);
    respond(socket, std::move(request));
}

QCoro::Task<> LoopbackHttpServer::respond(QTcpSocket* socket, HttpServerRequest request) {
    QPointer<QTcpSocket> guard(socket);
    QPointer<LoopbackHttpServer> self(this);
    HttpServerResponse response = HttpServerResponse::text(404, "Not found\n");
    if (m_handler) {
        try {
            response = co_await m_handler(std::move(request));
        } catch (...) {
            // Whatever the handler throws, the client still gets its answer.
            response = HttpServerResponse::text(500, "Internal error\n");
        }
    }
    if (!self || !guard || guard->state() != QAbstractSocket::ConnectedState)
        co_return;
    watchClient(socket, true);
    co_await writeHttpResponse(socket, std::move(response));
}

QCoro::Task<> LoopbackHttpServer::decideUpgrade(QTcpSocket* socket, HttpServerRequest request, qsizetype consumed) {
    QPointer<QTcpSocket> guard(socket);
    QPointer<LoopbackHttpServer> self(this);
    UpgradeDecision decision;
    try {
        decision = co_await m_upgradeHandler(std::move(request));
    } catch (...) {
        decision.refusal = HttpServerResponse::text(500, "Internal error\n");
    }
    if (!self || !guard || guard->state() != QAbstractSocket::ConnectedState) {
        if (!decision.refusal && decision.connected)
            decision.connected(nullptr);
        co_return;
    }
    if (decision.refusal) {
        socket->read(consumed);
        watchClient(socket, true);
        co_await writeHttpResponse(socket, std::move(*decision.refusal));
        co_return;
    }
    handOver(socket, std::move(decision.connected));
}

// Each accepted upgrade gets a WebSocket server of its own, so the WebSocket that comes out of
// the handshake is known to belong to this decision (a shared server hands them out in the
// order handshakes finish).
void LoopbackHttpServer::handOver(QTcpSocket* socket, std::function<void(QWebSocket*)> connected) {
    auto* server = new QWebSocketServer(QStringLiteral("Wendmark Zevurar"), QWebSocketServer::NonSecureMode, this);
    auto done = std::make_shared<bool>(false);
    auto finish = [server = QPointer<QWebSocketServer>(server), done, connected,
                   raw = QPointer<QTcpSocket>(socket)](QWebSocket* webSocket) {
        if (*done)
            return;
        *done = true;
        if (webSocket) {
            webSocket->setParent(nullptr);
        } else if (raw && !raw->parent()) {
            // No WebSocket took the connection over: it is ours to end.
            raw->abort();
            raw->deleteLater();
        }
        if (connected)
            connected(webSocket);
        else if (webSocket)
            webSocket->deleteLater();
        if (server)
            server->deleteLater();
    };
    connect(server, &QWebSocketServer::newConnection, server, [server, finish] {
        if (auto* webSocket = server->nextPendingConnection())
            finish(webSocket);
    });
    connect(server, &QWebSocketServer::serverError, server, [finish] { finish(nullptr); });
    // Closed with the HTTP server before the handshake was through: the decision is told.
    connect(server, &QObject::destroyed, [finish] { finish(nullptr); });
    connect(socket, &QObject::destroyed, server, [finish] { finish(nullptr); });
    connect(socket, &QTcpSocket::disconnected, server, [finish] { finish(nullptr); });
    auto* limit = new QTimer(server);
    limit->setSingleShot(true);
    connect(limit, &QTimer::timeout, server, [finish, socket = QPointer<QTcpSocket>(socket)] {
        if (socket)
            socket->abort();
        finish(nullptr);
    });
    limit->start(m_limits.client);
    // WebSockets here carry interactive traffic: small messages go out at once.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    socket->setReadBufferSize(0);
    disconnect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    socket->setParent(nullptr);
    server->handleConnection(socket);
    // The handshake is already buffered; make the WebSocket server look at it.
    QMetaObject::invokeMethod(socket, "readyRead", Qt::QueuedConnection);
}
