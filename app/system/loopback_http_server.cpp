#include "system/loopback_http_server.h"

#include "system/background_task.h"

#include <QCoroSignal>
#include <QCoroTimer>
#include <QCryptographicHash>
#include <QPointer>
#include <QSocketNotifier>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

QByteArray reasonPhrase(int status) {
    switch (status) {
    case 101:
        return "Switching Protocols";
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 413:
        return "Payload Too Large";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

enum class Parse { Incomplete, Complete, Invalid, TooLarge };

// Parses the header section of what the socket holds so far without consuming it, so that an
// accepted WebSocket upgrade can be handed on with the handshake still unread.
Parse parseHead(const QByteArray& data, HttpServerRequest& request, qint64& contentLength,
                qsizetype& bodyStart) {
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
    contentLength = 0;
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
    bodyStart = headerEnd + 4;
    return Parse::Complete;
}

QByteArray webSocketAccept(const QByteArray& key) {
    return QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1)
        .toBase64();
}

bool hasToken(const QByteArray& header, const QByteArray& token) {
    const QList<QByteArray> parts = header.split(',');
    return std::any_of(parts.begin(), parts.end(), [&token](const QByteArray& part) {
        return part.trimmed().compare(token, Qt::CaseInsensitive) == 0;
    });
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

HttpServerResponse HttpServerResponse::text(int status, const QByteArray& body,
                                            const QByteArray& contentType) {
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
    QByteArray head =
        "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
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

LoopbackHttpServer::LoopbackHttpServer(Limits limits, QObject* parent) : QObject(parent), m_limits(limits) {
    m_acceptRetry = new QTimer(this);
    m_acceptRetry->setSingleShot(true);
    connect(m_acceptRetry, &QTimer::timeout, this, [this] {
        if (!m_acceptNotifier)
            return;
        m_acceptNotifier->setEnabled(true);
        accept();
    });
}

LoopbackHttpServer::~LoopbackHttpServer() {
    // The notifier watches the listening descriptor, which goes with m_server.
    delete m_acceptNotifier;
}

void LoopbackHttpServer::setHandler(Handler handler) { m_handler = std::move(handler); }

void LoopbackHttpServer::setUpgradeFilter(UpgradeFilter filter) { m_upgradeFilter = std::move(filter); }

void LoopbackHttpServer::setUpgradeHandler(UpgradeHandler handler) { m_upgradeHandler = std::move(handler); }

void LoopbackHttpServer::setRequestScreen(RequestScreen screen) { m_requestScreen = std::move(screen); }

bool LoopbackHttpServer::listen(const QHostAddress& address, quint16 port) {
    if (!address.isLoopback()) {
        m_error = QStringLiteral("Only loopback addresses are served.");
        return false;
    }
    if (!m_server.listen(address, port)) {
        m_error = m_server.errorString();
        return false;
    }
    // QTcpServer treats running out of descriptors as a passing error and keeps retrying at
    // once, which spins the event loop for as long as the shortage lasts. Connections are
    // taken here instead, where such an error pauses accepting for a while.
    m_server.pauseAccepting();
    delete m_acceptNotifier;
    m_acceptNotifier = new QSocketNotifier(m_server.socketDescriptor(), QSocketNotifier::Read, this);
    connect(m_acceptNotifier, &QSocketNotifier::activated, this, &LoopbackHttpServer::accept);
    m_acceptNotifier->setEnabled(true);
    return true;
}

void LoopbackHttpServer::close() {
    delete m_acceptNotifier;
    m_acceptNotifier = nullptr;
    m_acceptRetry->stop();
    m_server.close();
}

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

bool LoopbackHttpServer::isValidWebSocketHandshake(const HttpServerRequest& request) {
    return request.isWebSocketUpgrade() && hasToken(request.header("connection"), "upgrade") &&
           request.header("sec-websocket-version").trimmed() == "13" &&
           QByteArray::fromBase64(request.header("sec-websocket-key").trimmed()).size() == 16;
}

namespace {
const char* const kClientLimitName = "clientLimit";
const char* const kRequestLimitName = "requestLimit";

QTimer* namedTimer(QTcpSocket* socket, const char* name) {
    return socket->findChild<QTimer*>(QLatin1String(name), Qt::FindDirectChildrenOnly);
}

// A connection that leaves the server's hands keeps none of its clocks.
void dropClocks(QTcpSocket* socket) {
    delete namedTimer(socket, kClientLimitName);
    delete namedTimer(socket, kRequestLimitName);
}
} // namespace

// Runs the client's clock while the server waits on the client (for its request, or for it to
// take the answer); stopped while the handler works. Every byte that moves starts it anew, so
// only a silent client is cut off, never a slow transfer; the request has a total limit of its
// own on top.
void LoopbackHttpServer::watchClient(QTcpSocket* socket, bool watch) {
    auto* timer = namedTimer(socket, kClientLimitName);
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
    if (!m_acceptNotifier)
        return;
    const int listener = static_cast<int>(m_server.socketDescriptor());
    for (;;) {
        const int descriptor = ::accept(listener, nullptr, nullptr);
        if (descriptor < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                m_acceptDelay = std::chrono::milliseconds(0);
                return;
            }
            // Out of descriptors or memory: the connection waits in the queue until some are free.
            acceptLater();
            return;
        }
        m_acceptDelay = std::chrono::milliseconds(0);
        ::fcntl(descriptor, F_SETFD, FD_CLOEXEC);
        if (m_open >= m_limits.connections && !makeRoom()) {
            ::close(descriptor);
            continue;
        }
        auto* socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            ::close(descriptor);
            delete socket;
            continue;
        }
        adopt(socket);
    }
}

// Idle or trickling connections must not keep a real client out: the one that has been sending
// its request the longest goes. Connections being answered or handed over are left alone.
bool LoopbackHttpServer::makeRoom() {
    while (!m_requesting.isEmpty()) {
        const QPointer<QTcpSocket> oldest = m_requesting.takeFirst();
        if (!oldest)
            continue;
        oldest->abort();
        // At once rather than later, so that the count is right for the connection taking its place.
        delete oldest.data();
        return true;
    }
    // Every connection is being answered or was taken over (a bridge lives as long as both its
    // sides do): the one quiet the longest makes room, so that connections that only answer
    // keep-alives cannot keep every new client out for good.
    auto quietest = m_takenOver.end();
    for (auto it = m_takenOver.begin(); it != m_takenOver.end(); ++it) {
        if (it->socket &&
            (quietest == m_takenOver.end() || it->quiet->elapsed() > quietest->quiet->elapsed()))
            quietest = it;
    }
    if (quietest == m_takenOver.end())
        return false;
    const QPointer<QTcpSocket> socket = quietest->socket;
    m_takenOver.erase(quietest);
    // Its receiver hears of it as of any connection that ended; it goes at once, for the count.
    socket->abort();
    delete socket.data();
    return true;
}

void LoopbackHttpServer::requestDone(QTcpSocket* socket) {
    m_requesting.removeOne(socket);
    delete namedTimer(socket, kRequestLimitName);
}

void LoopbackHttpServer::acceptLater() {
    m_acceptNotifier->setEnabled(false);
    m_acceptDelay = m_acceptDelay.count() == 0 ? m_limits.acceptBackoff
                                               : std::min(m_acceptDelay * 2, m_limits.acceptBackoffMax);
    m_acceptRetry->start(m_acceptDelay);
}

struct LoopbackHttpServer::ReadState {
    bool headed = false;
    HttpServerRequest request;
    qint64 contentLength = 0;
    qsizetype bodyStart = 0;
};

void LoopbackHttpServer::adopt(QTcpSocket* socket) {
    ++m_open;
    connect(socket, &QObject::destroyed, this, [this] {
        --m_open;
        m_requesting.removeIf([](const QPointer<QTcpSocket>& waiting) { return waiting.isNull(); });
        m_takenOver.removeIf([](const TakenOver& taken) { return taken.socket.isNull(); });
    });
    // What a request may hold, and no more: past it the client waits instead of the
    // server's memory filling up.
    socket->setReadBufferSize(kMaxHeaderBytes + 4 + m_limits.body);
    watchClient(socket, true);
    auto* requestLimit = new QTimer(socket);
    requestLimit->setObjectName(QLatin1String(kRequestLimitName));
    requestLimit->setSingleShot(true);
    connect(requestLimit, &QTimer::timeout, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
    requestLimit->start(m_limits.request);
    m_requesting.append(socket);
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    auto state = std::make_shared<ReadState>();
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, state] { readFrom(socket, *state); });
    if (socket->bytesAvailable() > 0)
        readFrom(socket, *state);
}

void LoopbackHttpServer::readFrom(QTcpSocket* socket, ReadState& state) {
    const QByteArray data = socket->peek(socket->bytesAvailable());
    const auto refuse = [this, socket](HttpServerResponse response) {
        disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
        requestDone(socket);
        runInBackground(QStringLiteral("[Loopback] Answering a request"),
                        writeHttpResponse(socket, std::move(response)));
    };
    if (!state.headed) {
        switch (parseHead(data, state.request, state.contentLength, state.bodyStart)) {
        case Parse::Incomplete:
            return;
        case Parse::Invalid:
            refuse(HttpServerResponse::text(400, "Bad request\n"));
            return;
        case Parse::TooLarge:
            refuse(HttpServerResponse::text(413, "Request too large\n"));
            return;
        case Parse::Complete:
            break;
        }
        state.headed = true;
        state.request.peer = socket->peerAddress();
        // Judged on its headers alone: a refused client never gets to fill memory with a body.
        if (m_requestScreen) {
            if (std::optional<HttpServerResponse> refusal = m_requestScreen(state.request)) {
                refuse(std::move(*refusal));
                return;
            }
        }
        if (state.contentLength > m_limits.body) {
            refuse(HttpServerResponse::text(413, "Request too large\n"));
            return;
        }
    }
    if (data.size() - state.bodyStart < state.contentLength)
        return;
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
    requestDone(socket);
    HttpServerRequest request = std::move(state.request);
    request.body = data.mid(state.bodyStart, state.contentLength);
    const qsizetype consumed = state.bodyStart + state.contentLength;
    if (request.isWebSocketUpgrade() && m_upgradeHandler) {
        watchClient(socket, false);
        runInBackground(QStringLiteral("[Loopback] Deciding on an upgrade"),
                        decideUpgrade(socket, std::move(request), consumed));
        return;
    }
    if (request.isWebSocketUpgrade() && m_upgradeFilter) {
        if (m_upgradeFilter(request)) {
            watchClient(socket, false);
            handOver(socket, [this, target = request.target](QWebSocket* webSocket) {
                if (!webSocket)
                    return;
                HttpServerRequest upgraded;
                upgraded.method = "GET";
                upgraded.target = target;
                upgraded.peer = webSocket->peerAddress();
                Q_EMIT webSocketConnected(webSocket, upgraded);
            });
            return;
        }
        runInBackground(QStringLiteral("[Loopback] Answering a request"),
                        writeHttpResponse(socket, HttpServerResponse::text(403, "Forbidden\n")));
        socket->read(consumed);
        return;
    }
    socket->read(consumed);
    watchClient(socket, false);
    runInBackground(QStringLiteral("[Loopback] Answering a request"), respond(socket, std::move(request)));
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

QCoro::Task<> LoopbackHttpServer::decideUpgrade(QTcpSocket* socket, HttpServerRequest request,
                                                qsizetype consumed) {
    QPointer<QTcpSocket> guard(socket);
    QPointer<LoopbackHttpServer> self(this);
    const HttpServerRequest handshake = request;
    UpgradeDecision decision;
    try {
        decision = co_await m_upgradeHandler(std::move(request));
    } catch (...) {
        decision.refusal = HttpServerResponse::text(500, "Internal error\n");
    }
    if (!self || !guard || guard->state() != QAbstractSocket::ConnectedState) {
        if (!decision.refusal && decision.takeOver)
            decision.takeOver(nullptr);
        else if (!decision.refusal && decision.connected)
            decision.connected(nullptr);
        co_return;
    }
    if (!decision.refusal && decision.takeOver && !isValidWebSocketHandshake(handshake)) {
        decision.takeOver(nullptr);
        decision.refusal = HttpServerResponse::text(400, "Bad request\n");
    }
    if (decision.refusal) {
        socket->read(consumed);
        watchClient(socket, true);
        co_await writeHttpResponse(socket, std::move(*decision.refusal));
        co_return;
    }
    if (decision.takeOver) {
        socket->read(consumed);
        takeOver(socket, handshake, std::move(decision.takeOver));
        co_return;
    }
    handOver(socket, std::move(decision.connected));
}

void LoopbackHttpServer::takeOver(QTcpSocket* socket, const HttpServerRequest& request,
                                  std::function<void(QTcpSocket*)> receiver) {
    dropClocks(socket);
    disconnect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    socket->setReadBufferSize(0);
    // WebSockets here carry interactive traffic: small messages go out at once.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    socket->write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                  "Sec-WebSocket-Accept: " +
                  webSocketAccept(request.header("sec-websocket-key").trimmed()) + "\r\n\r\n");
    socket->setParent(nullptr);
    auto quiet = std::make_shared<QElapsedTimer>();
    quiet->start();
    const auto carried = [quiet] { quiet->start(); };
    connect(socket, &QTcpSocket::readyRead, this, carried);
    connect(socket, &QTcpSocket::bytesWritten, this, carried);
    m_takenOver.append({socket, quiet});
    receiver(socket);
}

// Each accepted upgrade gets a WebSocket server of its own, so the WebSocket that comes out of
// the handshake is known to belong to this decision (a shared server hands them out in the
// order handshakes finish).
void LoopbackHttpServer::handOver(QTcpSocket* socket, std::function<void(QWebSocket*)> connected) {
    auto* server =
        new QWebSocketServer(QStringLiteral("Wendmark Zevurar"), QWebSocketServer::NonSecureMode, this);
    auto done = std::make_shared<bool>(false);
    auto finish = [server = QPointer<QWebSocketServer>(server), done, connected,
                   raw = QPointer<QTcpSocket>(socket)](QWebSocket* webSocket) {
        if (*done)
            return;
        *done = true;
        if (webSocket) {
            webSocket->setParent(nullptr);
            // The WebSocket works on the connection but does not own it: it goes with it.
            if (raw)
                QObject::connect(webSocket, &QObject::destroyed, raw, &QObject::deleteLater);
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
    dropClocks(socket);
    // WebSockets here carry interactive traffic: small messages go out at once.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    socket->setReadBufferSize(0);
    disconnect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    socket->setParent(nullptr);
    server->handleConnection(socket);
    // The handshake is already buffered; make the WebSocket server look at it.
    QMetaObject::invokeMethod(socket, "readyRead", Qt::QueuedConnection);
}
