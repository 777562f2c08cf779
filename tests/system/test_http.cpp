#include "support/async_test.h"
#include "support/fake_http_server.h"
#include "system/http_client.h"

#include <QBuffer>
#include <QTcpSocket>
#include <QWebSocket>
#include <QtTest>

using namespace std::chrono_literals;

class HttpTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void jsonRequestWithBearer() {
        FakeHttpServer server;
        server.onJson("POST", "/api/things", 201, R"({"id":"t1"})");
        HttpClient client;
        auto request = HttpRequest::json("POST", server.url("/api/things"), QJsonDocument::fromJson(R"({"a":1})"));
        request.bearerToken = "tok";
        const auto response = awaitTask(client.send(request));
        QCOMPARE(response.status, 201);
        QCOMPARE(response.json()["id"].toString(), QString("t1"));
        const auto recorded = server.requests("POST", "/api/things");
        QCOMPARE(recorded.size(), 1);
        QCOMPARE(recorded[0].header("authorization"), QByteArray("Bearer tok"));
        QCOMPARE(recorded[0].body, QByteArray(R"({"a":1})"));
    }

    void credentialsNeverFollowARedirectToAnotherOrigin() {
        FakeHttpServer elsewhere;
        elsewhere.onJson("GET", "/steal", 200, "{}");
        FakeHttpServer server;
        server.on("GET", "/moved", HttpServerResponse::redirect(elsewhere.url("/steal")));
        HttpClient client;
        auto request = HttpRequest::get(server.url("/moved"));
        request.bearerToken = "secret-token";
        const auto response = awaitTask(client.send(request));
        QVERIFY(!response.isSuccess());
        QCOMPARE(elsewhere.count("GET", "/steal"), 0);

        // Without credentials the redirect is followed as usual.
        const auto plain = awaitTask(client.send(HttpRequest::get(server.url("/moved"))));
        QCOMPARE(plain.status, 200);
        QCOMPARE(elsewhere.count("GET", "/steal"), 1);
    }

    void formBodyEncodesReservedCharacters() {
        FakeHttpServer server;
        server.onJson("POST", "/token", 200, "{}");
        HttpClient client;
        QUrlQuery fields;
        fields.addQueryItem("code_verifier", "a+b/c=d&e f");
        awaitTask(client.send(HttpRequest::form(server.url("/token"), fields)));
        QCOMPARE(server.requests()[0].body, QByteArray("code_verifier=a%2Bb%2Fc%3Dd%26e%20f"));
    }

    void errorStatusAndTimeout() {
        FakeHttpServer server;
        server.on("GET", "/slow", HttpServerResponse::text(200, "late"));
        server.setDelay(2s);
        HttpClient client;
        auto request = HttpRequest::get(server.url("/slow"));
        request.timeout = 200ms;
        const auto timedOut = awaitTask(client.send(request));
        QVERIFY(timedOut.timedOut);
        QVERIFY(!timedOut.hasStatus());

        FakeHttpServer other;
        const auto missing = awaitTask(client.send(HttpRequest::get(other.url("/nothing"))));
        QCOMPARE(missing.status, 404);
    }

    void downloadStreamsWithProgressAndCancel() {
        FakeHttpServer server;
        HttpServerResponse chunked;
        chunked.chunks = {QByteArray(1000, 'a'), QByteArray(1000, 'b'), QByteArray(1000, 'c')};
        chunked.chunkDelay = 50ms;
        server.on("GET", "/file", chunked);
        HttpClient client;
        QBuffer sink;
        sink.open(QIODevice::WriteOnly);
        QList<qint64> seen;
        const auto response = awaitTask(client.download(HttpRequest::get(server.url("/file")), &sink,
                                                        [&](qint64 received, qint64 total) {
                                                            QCOMPARE(total, 3000);
                                                            seen.append(received);
                                                        }));
        QCOMPARE(response.status, 200);
        QCOMPARE(sink.data().size(), 3000);
        QVERIFY(seen.size() >= 2);
        QCOMPARE(seen.last(), 3000);

        chunked.chunkDelay = 500ms;
        server.on("GET", "/file", chunked);
        QBuffer second;
        second.open(QIODevice::WriteOnly);
        HttpCancelToken cancel;
        QTimer::singleShot(200ms, &cancel, &HttpCancelToken::cancel);
        const auto cancelled = awaitTask(client.download(HttpRequest::get(server.url("/file")), &second, {}, &cancel));
        QVERIFY(cancelled.cancelled);
        QCOMPARE(cancelled.status, 0);
    }

    void serverRefusesOrAcceptsWebSocketUpgrades() {
        LoopbackHttpServer server;
        QVERIFY(!server.listen(QHostAddress("192.0.2.1")));
        QVERIFY(server.listen());
        server.setUpgradeFilter([](const HttpServerRequest& r) { return r.path() == "/ws"; });
        QWebSocket* accepted = nullptr;
        connect(&server, &LoopbackHttpServer::webSocketConnected, this,
                [&](QWebSocket* socket, const HttpServerRequest&) { accepted = socket; });

        QWebSocket refused;
        QUrl url = server.baseUrl();
        url.setScheme("ws");
        url.setPath("/other");
        refused.open(url);
        QTRY_VERIFY_WITH_TIMEOUT(refused.state() == QAbstractSocket::UnconnectedState, 5000);
        QVERIFY(!accepted);

        QWebSocket client;
        url.setPath("/ws");
        client.open(url);
        QTRY_VERIFY_WITH_TIMEOUT(client.state() == QAbstractSocket::ConnectedState, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(accepted != nullptr, 5000);
        QString echoed;
        connect(accepted, &QWebSocket::textMessageReceived, accepted, [&](const QString& m) { echoed = m; });
        client.sendTextMessage("hello");
        QTRY_COMPARE_WITH_TIMEOUT(echoed, QString("hello"), 5000);
        delete accepted;
    }

    void malformedRequestGets400() {
        FakeHttpServer server;
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, server.port());
        QVERIFY(socket.waitForConnected(3000));
        socket.write("NONSENSE\r\n\r\n");
        QByteArray answer;
        QTRY_VERIFY_WITH_TIMEOUT((answer += socket.readAll()).contains("400"), 3000);
    }
};

QTEST_GUILESS_MAIN(HttpTest)
#include "test_http.moc"
