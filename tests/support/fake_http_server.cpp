#include "fake_http_server.h"

#include <QTimer>
#include <coroutine>
#include <utility>

namespace {
QString routeKey(const QByteArray& method, const QString& path) {
    return QString::fromLatin1(method) + u' ' + path;
}
} // namespace

// Waits out the delay of one answer. The server wakes what still waits when it goes away, so a
// test that ends while an answer is held back leaves no coroutine suspended behind it.
struct FakeHttpServer::HeldBack {
    HeldBack(FakeHttpServer* owner, std::chrono::milliseconds wait) : server(owner), delay(wait) {}
    // Still registered only while the server lives (it wakes every one before it goes).
    ~HeldBack() {
        if (waiting)
            server->m_heldBack.remove(this);
    }

    FakeHttpServer* server;
    std::chrono::milliseconds delay;
    QTimer timer;
    std::coroutine_handle<> waiting;

    void wake() {
        timer.stop();
        server->m_heldBack.remove(this);
        if (auto handle = std::exchange(waiting, {}))
            handle.resume();
    }
    // What the answer awaits: a copyable view of it.
    struct Suspension {
        HeldBack* held;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) const {
            held->waiting = handle;
            held->server->m_heldBack.insert(held);
            held->timer.setSingleShot(true);
            // Queued: the answer goes on (and its timer goes away) only after the timer's signal
            // has returned.
            QObject::connect(
                &held->timer, &QTimer::timeout, &held->timer, [h = held] { h->wake(); },
                Qt::QueuedConnection);
            held->timer.start(held->delay);
        }
        void await_resume() const noexcept {}
    };
};

FakeHttpServer::~FakeHttpServer() {
    m_alive.reset();
    // Each one resumes its answer (503) and the server's reply to it while the server is whole.
    while (!m_heldBack.isEmpty())
        (*m_heldBack.begin())->wake();
}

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

void FakeHttpServer::onSequence(const QByteArray& method, const QString& path,
                                QList<HttpServerResponse> responses) {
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
        HeldBack heldBack(this, m_delay);
        const HeldBack::Suspension suspension{&heldBack};
        co_await suspension;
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
