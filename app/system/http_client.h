#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QJsonDocument>
#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QUrl>
#include <QUrlQuery>
#include <chrono>
#include <functional>
#include <optional>

class QIODevice;
class QNetworkAccessManager;

// Lets the caller stop a running exchange from elsewhere.
class HttpCancelToken : public QObject {
    Q_OBJECT
public:
    void cancel() {
        if (m_cancelled)
            return;
        m_cancelled = true;
        Q_EMIT cancelled();
    }
    bool isCancelled() const { return m_cancelled; }
Q_SIGNALS:
    void cancelled();

private:
    bool m_cancelled = false;
};

struct HttpRequest {
    QByteArray method = "GET";
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // Sent as "Authorization: Bearer <token>"; never logged.
    QString bearerToken;
    // For send(): the whole exchange. For download(): the longest silence while waiting.
    std::chrono::milliseconds timeout = std::chrono::seconds(30);
    // A request follows redirects only within its own origin (scheme, host and port); one to
    // another origin comes back refused (`redirectRefused`, status 0). Set this only for a
    // download whose bytes a digest checks afterwards: whatever host serves them, they are
    // used only when they match. A request that carries a credential or a body keeps to its
    // origin even so.
    bool followRedirectsToOtherOrigins = false;

    // The most body bytes this answer may have; a longer one is cut off at once (the
    // connection aborted, nothing kept) and comes back as `tooLarge`. For send() it defaults
    // to kDefaultMaxResponseBytes, so no answer can grow without end in memory; for
    // download() it bounds what streams into the sink (unbounded when unset), and an error
    // answer's body is always held to the default.
    std::optional<qint64> maxResponseBytes;
    // For send(): ends the exchange when cancelled (the answer comes back `cancelled`).
    QPointer<HttpCancelToken> cancel{};

    // Room for any JSON or text answer the app reads whole; endpoints set tighter limits.
    static constexpr qint64 kDefaultMaxResponseBytes = 4 * 1024 * 1024;

    static HttpRequest get(const QUrl& url);
    static HttpRequest json(const QByteArray& method, const QUrl& url, const QJsonDocument& body);
    static HttpRequest form(const QUrl& url, const QUrlQuery& fields);
    // Same, keeping the fields in the order given.
    static HttpRequest form(const QUrl& url, const QList<QPair<QString, QString>>& fields);
};

struct HttpResponse {
    // 0 when no HTTP answer arrived (connection refused, time-out, cancelled).
    int status = 0;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    QNetworkReply::NetworkError networkError = QNetworkReply::NoError;
    QString errorText;
    bool timedOut = false;
    bool cancelled = false;
    // The answer passed its size limit (`status` is 0, the body empty, the connection closed).
    bool tooLarge = false;
    // The limit it passed.
    qint64 sizeLimit = 0;
    // The connection closed before the body reached the length its header announced (`status`
    // is 0, the body empty): what arrived and what was announced.
    bool cutOff = false;
    qint64 receivedBytes = 0;
    qint64 announcedBytes = 0;
    // A redirect to another origin was not followed (`status` is 0, the body empty): the
    // address that answered with it and the one it named (empty when it named none).
    bool redirectRefused = false;
    QUrl redirectFrom;
    QUrl redirectTo;

    bool hasStatus() const { return status != 0; }
    bool isSuccess() const { return status >= 200 && status < 300; }
    QByteArray header(const QByteArray& name) const;
    QJsonDocument json() const { return QJsonDocument::fromJson(body); }
};

// All HTTP of the app goes through one of these (one QNetworkAccessManager each). Every
// request has a time limit; base URLs come from configuration, so tests aim it at loopback.
// Redirects are followed only within the request's own origin unless it asks otherwise by
// name; a request that carries a credential (bearer token, Authorization, PRIVATE-TOKEN or
// Cookie header) or a body never leaves it.
// Destroying the client ends every exchange still waiting: its caller resumes at once, inside
// the destructor, with `cancelled` set and status 0, and a request made from there is answered
// the same way without being sent. A caller whose object may be gone by then checks it after
// the `co_await` before touching it.
class HttpClient : public QObject {
    Q_OBJECT
public:
    explicit HttpClient(QObject* parent = nullptr);
    ~HttpClient() override;

    QCoro::Task<HttpResponse> send(HttpRequest request);

    using Progress = std::function<void(qint64 received, qint64 total)>;
    // Streams the body of a 2xx answer into `sink`; other answers leave the sink untouched.
    // `total` is -1 when the server sends no length.
    QCoro::Task<HttpResponse> download(HttpRequest request, QIODevice* sink, Progress progress = {},
                                       HttpCancelToken* cancel = nullptr);

private:
    class Exchange;
    QNetworkReply* issue(const HttpRequest& request);
    QNetworkAccessManager* m_manager;
    // The exchanges whose callers still wait; each one's frame removes itself when it ends.
    QList<Exchange*> m_pending;
    bool m_closing = false;
};
