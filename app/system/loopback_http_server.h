#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPair>
#include <QTcpServer>
#include <QUrl>
#include <QUrlQuery>
#include <chrono>
#include <functional>
#include <optional>

class QTcpSocket;
class QWebSocket;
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
    // upgrade goes ahead and `connected` receives the WebSocket once the handshake is through,
    // or nullptr when the client went away or the handshake failed.
    struct UpgradeDecision {
        std::optional<HttpServerResponse> refusal;
        std::function<void(QWebSocket*)> connected;
    };
    using UpgradeHandler = std::function<QCoro::Task<UpgradeDecision>(HttpServerRequest)>;

    struct Limits {
        // How long a connection may stay silent while the server waits on it (for the rest of
        // its request, or for it to take the answer) before it is cut off. The handler's own
        // time is not counted.
        std::chrono::milliseconds client{30000};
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

    // Refuses any address that is not a loopback one.
    bool listen(const QHostAddress& address = QHostAddress::LocalHost, quint16 port = 0);
    void close();
    bool isListening() const;
    quint16 port() const;
    QUrl baseUrl() const;
    QString errorString() const;

    // Upper bounds on what one request may send before it is answered with 4xx. Beyond them
    // the server stops reading from the connection.
    static constexpr qsizetype kMaxHeaderBytes = 64 * 1024;
    static constexpr qsizetype kMaxBodyBytes = 16 * 1024 * 1024;

Q_SIGNALS:
    void webSocketConnected(QWebSocket* socket, const HttpServerRequest& request);

private:
    void accept();
    void readFrom(QTcpSocket* socket);
    QCoro::Task<> respond(QTcpSocket* socket, HttpServerRequest request);
    QCoro::Task<> decideUpgrade(QTcpSocket* socket, HttpServerRequest request, qsizetype consumed);
    void handOver(QTcpSocket* socket, std::function<void(QWebSocket*)> connected);

    void watchClient(QTcpSocket* socket, bool watch);

    Limits m_limits;
    QTcpServer m_server;
    QWebSocketServer* m_webSockets;
    Handler m_handler;
    UpgradeFilter m_upgradeFilter;
    UpgradeHandler m_upgradeHandler;
    QString m_error;
};

// Writes a complete response onto a socket and closes it when everything is out.
QCoro::Task<> writeHttpResponse(QTcpSocket* socket, HttpServerResponse response);
