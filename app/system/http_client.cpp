#include "system/http_client.h"

#include <QIODevice>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <coroutine>
#include <memory>

HttpRequest HttpRequest::get(const QUrl& url) {
    HttpRequest request;
    request.url = url;
    return request;
}

HttpRequest HttpRequest::json(const QByteArray& method, const QUrl& url, const QJsonDocument& body) {
    HttpRequest request;
    request.method = method;
    request.url = url;
    request.body = body.toJson(QJsonDocument::Compact);
    request.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    return request;
}

HttpRequest HttpRequest::form(const QUrl& url, const QUrlQuery& fields) {
    return form(url, fields.queryItems(QUrl::FullyDecoded));
}

HttpRequest HttpRequest::form(const QUrl& url, const QList<QPair<QString, QString>>& fields) {
    HttpRequest request;
    request.method = "POST";
    request.url = url;
    // QUrlQuery leaves '+' and other reserved characters alone; form bodies need them encoded.
    QByteArray body;
    for (const auto& [key, value] : fields) {
        if (!body.isEmpty())
            body.append('&');
        body.append(QUrl::toPercentEncoding(key));
        body.append('=');
        body.append(QUrl::toPercentEncoding(value));
    }
    request.body = body;
    request.headers.append(
        qMakePair(QByteArray("Content-Type"), QByteArray("application/x-www-form-urlencoded")));
    return request;
}

QByteArray HttpResponse::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

HttpClient::HttpClient(QObject* parent) : QObject(parent), m_manager(new QNetworkAccessManager(this)) {}

// One exchange whose caller waits, held in its coroutine frame.
// The reply's end resumes the caller from the event loop, as QCoro's signal wait does, so no
// caller ever runs inside the reply's own signal. The client's destructor ends it at once
// instead: no event loop may come any more, and the reply goes with the client.
class HttpClient::Exchange {
public:
    Exchange(HttpClient& client, QNetworkReply* reply, HttpResponse& response)
        : m_client(&client), m_reply(reply), m_response(response) {
        client.m_pending.append(this);
    }
    ~Exchange() {
        QObject::disconnect(m_finished);
        *m_waiting = {};
        if (m_client)
            m_client->m_pending.removeOne(this);
    }
    Exchange(const Exchange&) = delete;
    Exchange& operator=(const Exchange&) = delete;

    // What the frame awaits: the reply's end.
    struct Finished {
        Exchange* exchange;
        bool await_ready() const noexcept { return exchange->ready(); }
        void await_suspend(std::coroutine_handle<> waiting) { exchange->suspend(waiting); }
        void await_resume() const noexcept {}
    };
    Finished finished() { return Finished{this}; }

    bool ready() const noexcept { return !m_reply || m_reply->isFinished(); }
    void suspend(std::coroutine_handle<> waiting) {
        *m_waiting = waiting;
        // Held weakly: a resume still queued when the frame has ended finds nothing to do.
        std::weak_ptr<std::coroutine_handle<>> slot = m_waiting;
        m_finished = QObject::connect(
            m_reply, &QNetworkReply::finished, m_reply,
            [slot] {
                if (const auto held = slot.lock())
                    if (const std::coroutine_handle<> resumed = std::exchange(*held, {}))
                        resumed.resume();
            },
            Qt::QueuedConnection);
    }

    // Taken off the list first: the caller, resumed here, may end this frame.
    void cancel() {
        m_client->m_pending.removeOne(this);
        m_client = nullptr;
        m_response.cancelled = true;
        if (m_reply)
            m_reply->abort();
        QObject::disconnect(m_finished);
        if (const std::coroutine_handle<> resumed = std::exchange(*m_waiting, {}))
            resumed.resume();
    }

private:
    HttpClient* m_client;
    QPointer<QNetworkReply> m_reply;
    HttpResponse& m_response;
    std::shared_ptr<std::coroutine_handle<>> m_waiting = std::make_shared<std::coroutine_handle<>>();
    QMetaObject::Connection m_finished;
};

HttpClient::~HttpClient() {
    // The manager deletes its replies with itself and never says so to their waiters, whose
    // frames (and their callers') would stay suspended for good. So each exchange is ended
    // while everything is still here, and whatever its caller asks next is refused.
    m_closing = true;
    while (!m_pending.isEmpty())
        m_pending.first()->cancel();
}

namespace {
// Qt copies every header of the original request (and, on 307/308, the body) onto a redirected
// one, so a credential would travel to whatever host a redirect names. Requests that carry one,
// or a body (token grants carry their secrets there), follow redirects only within their own
// origin; any other redirect comes back as the 3xx answer it is.
bool carriesCredentials(const HttpRequest& request) {
    if (!request.bearerToken.isEmpty() || !request.body.isEmpty())
        return true;
    for (const auto& [name, value] : request.headers) {
        Q_UNUSED(value);
        for (const char* credential : {"authorization", "proxy-authorization", "cookie", "private-token"}) {
            if (name.compare(credential, Qt::CaseInsensitive) == 0)
                return true;
        }
    }
    return false;
}
} // namespace

QNetworkReply* HttpClient::issue(const HttpRequest& request) {
    QNetworkRequest networkRequest(request.url);
    // What an answer says (a manifest naming a download and its digest, a configuration naming
    // endpoints) counts only from where its own address points; a download that a digest
    // checks may come from anywhere.
    const bool anyOrigin = request.followRedirectsToOtherOrigins && !carriesCredentials(request);
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                anyOrigin ? QNetworkRequest::NoLessSafeRedirectPolicy
                                          : QNetworkRequest::SameOriginRedirectPolicy);
    for (const auto& [name, value] : request.headers)
        networkRequest.setRawHeader(name, value);
    if (!request.bearerToken.isEmpty())
        networkRequest.setRawHeader("Authorization", "Bearer " + request.bearerToken.toUtf8());
    if (request.body.isEmpty() && request.method == "GET")
        return m_manager->get(networkRequest);
    return m_manager->sendCustomRequest(networkRequest, request.method, request.body);
}

namespace {
void collect(QNetworkReply* reply, HttpResponse& response) {
    response.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    response.headers = reply->rawHeaderPairs();
    response.networkError = reply->error();
    if (reply->error() != QNetworkReply::NoError)
        response.errorText = reply->errorString();
    // Qt refuses a redirect its policy does not allow with this error, keeping the answer that
    // named it; the reply's address is the last one followed.
    if (reply->error() == QNetworkReply::InsecureRedirectError) {
        response.redirectRefused = true;
        response.redirectFrom = reply->url();
        const QByteArray location = reply->rawHeader("Location").trimmed();
        if (!location.isEmpty())
            response.redirectTo = reply->url().resolved(QUrl::fromEncoded(location));
    }
}

void markRedirectRefused(HttpResponse& response) {
    response.status = 0;
    response.body.clear();
    const QString from = response.redirectFrom.toDisplayString();
    response.errorText =
        response.redirectTo.isEmpty()
            ? QStringLiteral("The redirect from %1 was not followed: it leads to another origin.").arg(from)
            : QStringLiteral("The redirect from %1 to %2 was not followed: it leads to another origin.")
                  .arg(from, response.redirectTo.toDisplayString());
}
} // namespace

namespace {
// How much Qt may buffer ahead of our reads: the body is taken as it arrives, so an answer
// past its limit is noticed within one such buffer, not after the whole of it.
constexpr qint64 kReadAhead = 256 * 1024;

qint64 declaredLength(QNetworkReply* reply) {
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    bool ok = false;
    const qint64 value = length.toLongLong(&ok);
    return length.isValid() && ok ? value : -1;
}

// Marks the answer as too large and ends the connection. Called from the reply's own signals:
// abort() finishes the reply at once, which may resume and end the awaiting coroutine, so
// nothing of its frame is touched afterwards.
void refuseOversized(QNetworkReply* reply, HttpResponse& response, qint64 limit) {
    response.tooLarge = true;
    response.sizeLimit = limit;
    response.body.clear();
    response.body.squeeze();
    reply->abort();
}

// What has arrived, but never more than one byte past the limit. QIODevice::read(n) allocates
// n bytes up front, so the count asked for is what is there, not the room left.
void takeAvailable(QNetworkReply* reply, HttpResponse& response, qint64 limit) {
    const qint64 room = limit + 1 - response.body.size();
    const qint64 take = std::min(reply->bytesAvailable(), room);
    if (take > 0)
        response.body.append(reply->read(take));
}

// A body shorter than its Content-Length: the peer closed the connection mid-answer. A
// compressed body is compared with nothing, as Qt hands it over decompressed.
bool endedBeforeAnnouncedLength(QNetworkReply* reply, const HttpResponse& response) {
    const QByteArray encoding = reply->rawHeader("Content-Encoding").trimmed().toLower();
    const qint64 announced = declaredLength(reply);
    return response.status != 0 && announced >= 0 && response.body.size() < announced &&
           (encoding.isEmpty() || encoding == "identity");
}

void markCutOff(QNetworkReply* reply, HttpResponse& response) {
    response.cutOff = true;
    response.receivedBytes = response.body.size();
    response.announcedBytes = declaredLength(reply);
    response.status = 0;
    response.body.clear();
    response.errorText =
        QStringLiteral("The connection closed before the whole answer arrived (received %1 of %2 bytes).")
            .arg(response.receivedBytes)
            .arg(response.announcedBytes);
}

void markOversized(HttpResponse& response) {
    response.status = 0;
    response.body.clear();
    response.errorText =
        QStringLiteral("The answer is larger than the %1 bytes allowed for it.").arg(response.sizeLimit);
}
} // namespace

namespace {
const QString kCancelledText = QStringLiteral("The request was cancelled.");

HttpResponse refusedWhileClosing() {
    HttpResponse response;
    response.cancelled = true;
    response.networkError = QNetworkReply::OperationCanceledError;
    response.errorText = kCancelledText;
    return response;
}
} // namespace

QCoro::Task<HttpResponse> HttpClient::send(HttpRequest request) {
    if (m_closing)
        co_return refusedWhileClosing();
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(issue(request), [](QNetworkReply* r) {
        r->disconnect();
        r->deleteLater();
    });
    HttpResponse response;
    Exchange exchange(*this, reply.get(), response);
    const qint64 maxBytes = request.maxResponseBytes.value_or(HttpRequest::kDefaultMaxResponseBytes);
    reply->setReadBufferSize(kReadAhead);
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, reply.get(), [&response, r = reply.get()] {
        response.timedOut = true;
        r->abort();
    });
    // A declared length past the limit is refused before any of the body is read.
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, reply.get(),
                     [&response, maxBytes, r = reply.get()] {
                         if (!response.tooLarge && declaredLength(r) > maxBytes)
                             refuseOversized(r, response, maxBytes);
                     });
    QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(),
                     [&response, maxBytes, r = reply.get()] {
                         if (response.tooLarge || !r->isOpen())
                             return;
                         takeAvailable(r, response, maxBytes);
                         if (response.body.size() > maxBytes)
                             refuseOversized(r, response, maxBytes);
                     });
    QMetaObject::Connection cancelled;
    if (request.cancel) {
        if (request.cancel->isCancelled()) {
            response.cancelled = true;
            reply->abort();
        }
        cancelled = QObject::connect(request.cancel.data(), &HttpCancelToken::cancelled, reply.get(),
                                     [&response, r = reply.get()] {
                                         response.cancelled = true;
                                         r->abort();
                                     });
    }
    limit.start(request.timeout);
    co_await exchange.finished();
    limit.stop();
    // The token may be cancelled after this frame has gone; the reply lingers until deleted.
    QObject::disconnect(cancelled);
    collect(reply.get(), response);
    // An aborted reply is closed; reading it would only warn.
    if (reply->isOpen() && !response.tooLarge) {
        takeAvailable(reply.get(), response, maxBytes);
        if (response.body.size() > maxBytes) {
            response.tooLarge = true;
            response.sizeLimit = maxBytes;
        }
    }
    if (response.cancelled) {
        // Headers may have come before the end; a cut-off answer is still no answer.
        response.status = 0;
        response.body.clear();
        response.errorText = kCancelledText;
    } else if (response.tooLarge) {
        markOversized(response);
    } else if (response.timedOut) {
        response.status = 0;
        response.errorText = QStringLiteral("The request timed out.");
    } else if (response.redirectRefused) {
        markRedirectRefused(response);
    } else if (request.method != "HEAD" && endedBeforeAnnouncedLength(reply.get(), response)) {
        markCutOff(reply.get(), response);
    }
    co_return response;
}

QCoro::Task<HttpResponse> HttpClient::download(HttpRequest request, QIODevice* sink, Progress progress,
                                               HttpCancelToken* cancel) {
    if (m_closing)
        co_return refusedWhileClosing();
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(issue(request), [](QNetworkReply* r) {
        r->disconnect();
        r->deleteLater();
    });
    HttpResponse response;
    Exchange exchange(*this, reply.get(), response);
    QTimer idle;
    idle.setSingleShot(true);
    QObject::connect(&idle, &QTimer::timeout, reply.get(), [&response, r = reply.get()] {
        response.timedOut = true;
        r->abort();
    });
    idle.start(request.timeout);
    if (cancel) {
        if (cancel->isCancelled()) {
            response.cancelled = true;
            reply->abort();
        }
        QObject::connect(cancel, &HttpCancelToken::cancelled, reply.get(), [&response, r = reply.get()] {
            response.cancelled = true;
            r->abort();
        });
    }
    bool writeFailed = false;
    qint64 streamed = 0;
    const std::optional<qint64> maxStreamed = request.maxResponseBytes;
    // Runs from the reply's signals and once after it finished; it returns right after an
    // abort(), which may have resumed and ended this coroutine.
    auto pump = [&] {
        idle.start(request.timeout);
        if (!reply->isOpen() || response.tooLarge)
            return;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status < 200 || status >= 300) {
            const qint64 maxBytes = HttpRequest::kDefaultMaxResponseBytes;
            takeAvailable(reply.get(), response, maxBytes);
            if (response.body.size() > maxBytes)
                refuseOversized(reply.get(), response, maxBytes);
            return;
        }
        const QByteArray chunk = reply->readAll();
        streamed += chunk.size();
        if (maxStreamed && streamed > *maxStreamed) {
            refuseOversized(reply.get(), response, *maxStreamed);
            return;
        }
        if (!chunk.isEmpty() && sink->write(chunk) != chunk.size() && !writeFailed) {
            writeFailed = true;
            reply->abort();
        }
    };
    if (maxStreamed) {
        QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, reply.get(), [&] {
            if (!response.tooLarge && declaredLength(reply.get()) > *maxStreamed)
                refuseOversized(reply.get(), response, *maxStreamed);
        });
    }
    QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), pump);
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(),
                     [&](qint64 received, qint64 total) {
                         idle.start(request.timeout);
                         if (progress)
                             progress(received, total);
                     });
    co_await exchange.finished();
    idle.stop();
    pump();
    collect(reply.get(), response);
    if (response.tooLarge) {
        markOversized(response);
    } else if (response.timedOut || response.cancelled) {
        response.status = 0;
        response.errorText = response.cancelled ? QStringLiteral("The download was cancelled.")
                                                : QStringLiteral("The download timed out.");
    } else if (response.redirectRefused) {
        markRedirectRefused(response);
    } else if (writeFailed) {
        response.status = 0;
        response.errorText = QStringLiteral("The download could not be written: %1").arg(sink->errorString());
    }
    co_return response;
}
