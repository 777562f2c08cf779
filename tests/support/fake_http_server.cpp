#include "fake_http_server.h"

#include <QCoroTimer>
#include <QTimer>

namespace {
QString routeKey(const QByteArray& method, const QString& path) { return QString::fromLatin1(method) + u' ' + path; }
} // namespace

FakeHttpServer::FakeHttpServer() {
    m_server.setHandler([this](HttpServerRequest request) { return answer(std::move(request)); });
    if (!m_server.listen(QHostAddress::LocalHost, 0))
        qFatal("FakeHttpServer could not listen: %s", qPrintable(m_server.errorString()));
}

QUrl FakeHttpServer::url(const QString& path) const {
    QUrl base = m_server.baseUrl();
    base.setPath(path);
    return base;
}

void FakeHttpServer::on(const QByteArray& method, const QString& path, HttpServerResponse response) {
    m_routes.insert(routeKey(method, path), Route{{std::move(response)}, {}, 0});
}

void FakeHttpServer::onSequence(const QByteArray& method, const QString& path, QList<HttpServerResponse> responses) {
    m_routes.insert(routeKey(method, path), Route{std::move(responses), {}, 0});
}

void FakeHttpServer::on(const QByteArray& method, const QString& path, Responder responder) {
    m_routes.insert(routeKey(method, path), Route{{}, std::move(responder), 0});
}

QList<HttpServerRequest> FakeHttpServer::requests(const QByteArray& method, const QString& path) const {
    QList<HttpServerRequest> matching;
    for (const auto& request : m_requests) {
        if (request.method == method && request.path() == path)
            matching.append(request);
    }
    return matching;
}

QCoro::Task<HttpServerResponse> FakeHttpServer::answer(HttpServerRequest request) {
    m_requests.append(request);
    if (m_delay.count() > 0) {
        const std::weak_ptr<bool> alive = m_alive;
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(m_delay);
        co_await timer;
        if (alive.expired())
            co_return HttpServerResponse::text(503, "Server gone\n");
    }
    auto it = m_routes.find(routeKey(request.method, request.path()));
    if (it == m_routes.end())
        co_return HttpServerResponse::text(404, "Not scripted\n");
    Route& route = it.value();
    if (route.responder)
        co_return route.responder(request);
    if (route.responses.isEmpty())
        co_return HttpServerResponse::text(404, "Not scripted\n");
    const int index = std::min<int>(route.next, route.responses.size() - 1);
    ++route.next;
    co_return route.responses.at(index);
}
