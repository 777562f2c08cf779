#include "system/http_client.h"

#include <QCoroNetworkReply>
#include <QCoroSignal>
#include <QIODevice>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QTimer>
#include <algorithm>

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

HttpClient::~HttpClient() = default;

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
    const bool sameOrigin = request.sameOriginRedirectsOnly || carriesCredentials(request);
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                sameOrigin ? QNetworkRequest::SameOriginRedirectPolicy
                                           : QNetworkRequest::NoLessSafeRedirectPolicy);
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

void markOversized(HttpResponse& response) {
    response.status = 0;
    response.body.clear();
    response.errorText =
        QStringLiteral("The answer is larger than the %1 bytes allowed for it.").arg(response.sizeLimit);
}
} // namespace

QCoro::Task<HttpResponse> HttpClient::send(HttpRequest request) {
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(issue(request), [](QNetworkReply* r) {
        r->disconnect();
        r->deleteLater();
    });
    HttpResponse response;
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
    limit.start(request.timeout);
    if (!reply->isFinished())
        co_await qCoro(reply.get(), &QNetworkReply::finished);
    limit.stop();
    collect(reply.get(), response);
    // An aborted reply is closed; reading it would only warn.
    if (reply->isOpen() && !response.tooLarge) {
        takeAvailable(reply.get(), response, maxBytes);
        if (response.body.size() > maxBytes) {
            response.tooLarge = true;
            response.sizeLimit = maxBytes;
        }
    }
    if (response.tooLarge) {
        markOversized(response);
    } else if (response.timedOut) {
        response.status = 0;
        response.errorText = QStringLiteral("The request timed out.");
    }
    co_return response;
}

QCoro::Task<HttpResponse> HttpClient::download(HttpRequest request, QIODevice* sink, Progress progress,
                                               HttpCancelToken* cancel) {
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(issue(request), [](QNetworkReply* r) {
        r->disconnect();
        r->deleteLater();
    });
    HttpResponse response;
    QPointer<QNetworkReply> guard(reply.get());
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
    if (!reply->isFinished())
        co_await qCoro(reply.get(), &QNetworkReply::finished);
    idle.stop();
    pump();
    collect(reply.get(), response);
    if (response.tooLarge) {
        markOversized(response);
    } else if (response.timedOut || response.cancelled) {
        response.status = 0;
        response.errorText = response.cancelled ? QStringLiteral("The download was cancelled.")
                                                : QStringLiteral("The download timed out.");
    } else if (writeFailed) {
        response.status = 0;
        response.errorText = QStringLiteral("The download could not be written: %1").arg(sink->errorString());
    }
    co_return response;
}
