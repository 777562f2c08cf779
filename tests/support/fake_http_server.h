#pragma once

#include "system/loopback_http_server.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>

// A scripted HTTP server on 127.0.0.1. Records every request; answers each (method, path)
// from a script: a fixed response, a queue of responses used in turn (the last one repeats),
// or a function. Unscripted requests get 404.
class FakeHttpServer {
public:
    using Responder = std::function<HttpServerResponse(const HttpServerRequest&)>;

    FakeHttpServer();
    // Answers every held-back request at once (503), so that no answer waits past the server.
    ~FakeHttpServer();
    FakeHttpServer(const FakeHttpServer&) = delete;
    FakeHttpServer& operator=(const FakeHttpServer&) = delete;

    QUrl url(const QString& path = QString()) const;
    quint16 port() const { return m_server.port(); }
    LoopbackHttpServer& server() { return m_server; }

    void on(const QByteArray& method, const QString& path, HttpServerResponse response);
    void onSequence(const QByteArray& method, const QString& path, QList<HttpServerResponse> responses);
    void on(const QByteArray& method, const QString& path, Responder responder);
    void onJson(const QByteArray& method, const QString& path, int status, const QByteArray& json) {
        on(method, path, HttpServerResponse::json(status, json));
    }
    // Holds every answer back this long (for time-limit tests).
    void setDelay(std::chrono::milliseconds delay) { m_delay = delay; }

    const QList<HttpServerRequest>& requests() const { return m_requests; }
    QList<HttpServerRequest> requests(const QByteArray& method, const QString& path) const;
    int count(const QByteArray& method, const QString& path) const { return requests(method, path).size(); }
    void clearRequests() { m_requests.clear(); }

private:
    struct Route {
        QList<HttpServerResponse> responses;
        Responder responder;
        int next = 0;
    };
    struct HeldBack;
    QCoro::Task<HttpServerResponse> answer(HttpServerRequest request);

    LoopbackHttpServer m_server;
    QMap<QString, Route> m_routes;
    QList<HttpServerRequest> m_requests;
    std::chrono::milliseconds m_delay{0};
    // A held-back answer may wake after the server is gone; it checks this first.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    // The answers waiting out the delay now.
    QSet<HeldBack*> m_heldBack;
};
