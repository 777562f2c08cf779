#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QTcpServer>
#include <QUrl>
#include <QUrlQuery>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QSocketNotifier;
class QTcpSocket;
class QWebSocket;
class QTimer;
class QWebSocketServer;

struct HttpServerRequest {
    QByteArray method;
    QByteArray target; // as sent: path and query, still encoded
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    QHostAddress peer;

    QString path() const;
    QUrlQuery query() const;
    QByteArray header(const QByteArray& name) const;
    bool isWebSocketUpgrade() const;
};

struct HttpServerResponse {
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // When set, the body goes out in these pieces with `chunkDelay` between them (for
    // progress and stall tests); Content-Length still announces the whole size unless
    // `omitContentLength` is set.
    QList<QByteArray> chunks;
    std::chrono::milliseconds chunkDelay{0};
    bool omitContentLength = false;

    static HttpServerResponse text(int status, const QByteArray& body,
                                   const QByteArray& contentType = "text/plain; charset=utf-8");
    static HttpServerResponse html(int status, const QByteArray& body);
    static HttpServerResponse json(int status, const QByteArray& body);
    static HttpServerResponse redirect(const QUrl& location, int status = 302);
};

// A small HTTP/1.1 server on a loopback address. One request per connection (the answer
// closes it). It can accept or refuse a WebSocket upgrade per request, which Qt 6.4's own
// QHttpServer cannot.
class LoopbackHttpServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<QCoro::Task<HttpServerResponse>(HttpServerRequest)>;
    using UpgradeFilter = std::function<bool(const HttpServerRequest&)>;
    // The answer to a WebSocket upgrade request: a refusal is sent as it is; without one the
    // upgrade goes ahead. With `takeOver` the server answers the handshake itself and hands the
    // bare connection over, frames still unread (the receiver owns it from then on); else
    // `connected` receives a QWebSocket once the handshake is through, or nullptr when the
    // client went away or the handshake failed.
    struct UpgradeDecision {
        std::optional<HttpServerResponse> refusal;
        std::function<void(QWebSocket*)> connected;
        std::function<void(QTcpSocket*)> takeOver;
    };
    using UpgradeHandler = std::function<QCoro::Task<UpgradeDecision>(HttpServerRequest)>;
    // Sees each request as soon as its header section is in, before any body is read (the
    // request's body is still empty then). An answer refuses the request with it at once.
    using RequestScreen = std::function<std::optional<HttpServerResponse>(const HttpServerRequest&)>;

    struct Limits {
        // How long a connection may stay silent while the server waits on it (for the rest of
        // its request, or for it to take the answer) before it is cut off. The handler's own
        // time is not counted.
        std::chrono::milliseconds client{30000};
        // How long a client may take for its whole request (header section and body), however
        // it trickles it in.
        std::chrono::milliseconds request{10000};
        // Connections open at once, counting those handed over (WebSockets) until they end.
        // A new connection beyond it ends the oldest one still sending its request; when there
        // is none, the connection taken over (`takeOver`) that has been quiet the longest; when
        // there is none of those either, the new one is closed as soon as it is accepted.
        int connections = 64;
        // Largest request body taken (the header section has its own bound).
        qsizetype body = 16 * 1024 * 1024;
        // Pause before accepting again after the system refused to (out of descriptors); it
        // doubles while the refusals go on, up to `acceptBackoffMax`.
        std::chrono::milliseconds acceptBackoff{50};
        std::chrono::milliseconds acceptBackoffMax{1000};
    };

    explicit LoopbackHttpServer(QObject* parent = nullptr);
    explicit LoopbackHttpServer(Limits limits, QObject* parent = nullptr);
    ~LoopbackHttpServer() override;

    void setHandler(Handler handler);
    // Without a filter every upgrade request goes to the handler like any other request.
    void setUpgradeFilter(UpgradeFilter filter);
    // Decides every upgrade request itself, at its own pace (it may probe or connect first).
    // Takes precedence over the filter.
    void setUpgradeHandler(UpgradeHandler handler);
    void setRequestScreen(RequestScreen screen);

    // A complete WebSocket opening request (version 13, a 16-byte key, an upgrade token in
    // Connection).
    static bool isValidWebSocketHandshake(const HttpServerRequest& request);

    // Refuses any address that is not a loopback one.
    bool listen(const QHostAddress& address = QHostAddress::LocalHost, quint16 port = 0);
    void close();
    bool isListening() const;
    quint16 port() const;
    QUrl baseUrl() const;
    QString errorString() const;
    // Connections accepted and not yet ended, handed-over ones included.
    int openConnections() const { return m_open; }

    // Upper bounds on what one request may send before it is answered with 4xx. Beyond them
    // the server stops reading from the connection.
    static constexpr qsizetype kMaxHeaderBytes = 64 * 1024;
    static constexpr qsizetype kMaxBodyBytes = 16 * 1024 * 1024;

Q_SIGNALS:
    void webSocketConnected(QWebSocket* socket, const HttpServerRequest& request);

private:
    struct ReadState;
    void accept();
    void acceptLater();
    void adopt(QTcpSocket* socket);
    void readFrom(QTcpSocket* socket, ReadState& state);
    QCoro::Task<> respond(QTcpSocket* socket, HttpServerRequest request);
    QCoro::Task<> decideUpgrade(QTcpSocket* socket, HttpServerRequest request, qsizetype consumed);
    void handOver(QTcpSocket* socket, std::function<void(QWebSocket*)> connected);
    void takeOver(QTcpSocket* socket, const HttpServerRequest& request,
                  std::function<void(QTcpSocket*)> receiver);

    void watchClient(QTcpSocket* socket, bool watch);
    void requestDone(QTcpSocket* socket);
    bool makeRoom();

    Limits m_limits;
    QTcpServer m_server;
    QSocketNotifier* m_acceptNotifier = nullptr;
    QTimer* m_acceptRetry = nullptr;
    std::chrono::milliseconds m_acceptDelay{0};
    int m_open = 0;
    // Connections still sending their request, oldest first.
    QList<QPointer<QTcpSocket>> m_requesting;
    // Connections taken over, with the time since each last carried anything either way.
    struct TakenOver {
        QPointer<QTcpSocket> socket;
        std::shared_ptr<QElapsedTimer> quiet;
    };
    QList<TakenOver> m_takenOver;
    Handler m_handler;
    UpgradeFilter m_upgradeFilter;
    UpgradeHandler m_upgradeHandler;
    RequestScreen m_requestScreen;
    QString m_error;
};

// Writes a complete response onto a socket and closes it when everything is out.
QCoro::Task<> writeHttpResponse(QTcpSocket* socket, HttpServerResponse response);
