#include "support/async_test.h"
#include "support/fake_http_server.h"
#include "support/streaming_http_server.h"
#include "system/background_task.h"
#include "system/http_client.h"

#include <QBuffer>
#include <QCoroTimer>
#include <QTcpServer>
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
        auto request =
            HttpRequest::json("POST", server.url("/api/things"), QJsonDocument::fromJson(R"({"a":1})"));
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

        // A body (a token grant's secrets) does not travel to another origin either.
        auto grant = HttpRequest::form(server.url("/moved"), QUrlQuery("refresh_token=secret"));
        server.on("POST", "/moved", HttpServerResponse::redirect(elsewhere.url("/steal"), 307));
        elsewhere.onJson("POST", "/steal", 200, "{}");
        const auto posted = awaitTask(client.send(grant));
        QVERIFY(!posted.isSuccess());
        QCOMPARE(elsewhere.count("POST", "/steal"), 0);

        // Nor does a body when the request asks to follow redirects anywhere.
        grant.followRedirectsToOtherOrigins = true;
        QVERIFY(awaitTask(client.send(grant)).redirectRefused);
        QCOMPARE(elsewhere.count("POST", "/steal"), 0);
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

    // No answer can outgrow its request's limit: the client stops reading as soon as the body
    // passes it and closes the connection, whether the body announces its length, runs
    // without one or never ends. Unset, the default limit holds.
    void oversizedAnswersAreCutOff_data() {
        QTest::addColumn<qint64>("bodyBytes");
        QTest::addColumn<bool>("announceLength");
        QTest::addColumn<qint64>("limit"); // -1: the default
        // clang-format off
        QTest::newRow("endless") << StreamingHttpServer::kEndless << false << qint64(1024 * 1024);
        QTest::newRow("endless, default limit") << StreamingHttpServer::kEndless << false << qint64(-1);
        QTest::newRow("50 MB without length") << qint64(50'000'000) << false << qint64(1024 * 1024);
        QTest::newRow("50 MB announced") << qint64(50'000'000) << true << qint64(1024 * 1024);
        // clang-format on
    }
    void oversizedAnswersAreCutOff() {
        QFETCH(qint64, bodyBytes);
        QFETCH(bool, announceLength);
        QFETCH(qint64, limit);
        StreamingHttpServer server(bodyBytes, announceLength);
        HttpClient client;
        auto request = HttpRequest::get(server.url("/my/organizations"));
        if (limit >= 0)
            request.maxResponseBytes = limit;
        request.timeout = 60s;
        const qint64 expectedLimit = limit >= 0 ? limit : HttpRequest::kDefaultMaxResponseBytes;
        const HttpResponse response = awaitTask(client.send(request), 60s);
        QVERIFY(response.tooLarge);
        QVERIFY(!response.timedOut);
        QVERIFY(!response.hasStatus());
        QVERIFY(response.body.isEmpty());
        QCOMPARE(response.sizeLimit, expectedLimit);
        QVERIFY2(response.errorText.contains(QString::number(expectedLimit)), qPrintable(response.errorText));
        QTRY_VERIFY_WITH_TIMEOUT(server.clientHungUp(), scaledMs(5000));
        // What left the server is the limit and what the sockets buffer, not the body.
        QVERIFY2(server.bodyBytesWritten() < expectedLimit + 16 * 1024 * 1024,
                 qPrintable(QString::number(server.bodyBytesWritten())));
    }

    void answersUpToTheLimitAreKept() {
        FakeHttpServer server;
        server.on("GET", "/exact", HttpServerResponse::json(200, QByteArray(1000, ' ')));
        HttpClient client;
        auto request = HttpRequest::get(server.url("/exact"));
        request.maxResponseBytes = 1000;
        const HttpResponse kept = awaitTask(client.send(request));
        QCOMPARE(kept.status, 200);
        QCOMPARE(kept.body.size(), 1000);
        QVERIFY(!kept.tooLarge);
        request.maxResponseBytes = 999;
        const HttpResponse refused = awaitTask(client.send(request));
        QVERIFY(refused.tooLarge);
        QCOMPARE(refused.status, 0);
    }

    void credentialsStayWithTheirOrigin_data() {
        QTest::addColumn<QByteArray>("header"); // empty: the bearer token
        // clang-format off
        QTest::newRow("bearer token") << QByteArray();
        QTest::newRow("authorization header") << QByteArray("Authorization");
        QTest::newRow("gitlab token header") << QByteArray("PRIVATE-TOKEN");
        // clang-format on
    }
    void credentialsStayWithTheirOrigin() {
        QFETCH(QByteArray, header);
        FakeHttpServer stranger; // another port: another origin
        stranger.onJson("GET", "/landing", 200, "{}");
        FakeHttpServer origin;
        origin.onJson("GET", "/here", 200, R"({"same":true})");
        origin.on("GET", "/moved-here", HttpServerResponse::redirect(origin.url("/here")));
        origin.on("GET", "/moved-away", HttpServerResponse::redirect(stranger.url("/landing")));
        HttpClient client;
        auto withCredential = [&](const QString& path) {
            auto request = HttpRequest::get(origin.url(path));
            if (header.isEmpty())
                request.bearerToken = "tok";
            else
                request.headers.append({header, "tok"});
            return request;
        };

        const auto same = awaitTask(client.send(withCredential("/moved-here")));
        QCOMPARE(same.status, 200);
        QVERIFY(same.json()["same"].toBool());

        const auto away = awaitTask(client.send(withCredential("/moved-away")));
        QVERIFY(!away.isSuccess());
        QCOMPARE(stranger.requests().size(), 0);

        // Not even for a request that asks to follow redirects anywhere.
        HttpRequest optedIn = withCredential("/moved-away");
        optedIn.followRedirectsToOtherOrigins = true;
        QVERIFY(awaitTask(client.send(optedIn)).redirectRefused);
        QCOMPARE(stranger.requests().size(), 0);
    }

    // A plain request keeps to its origin too: what a manifest or a configuration says counts
    // only from where its own address points. The refusal names both addresses. Only a caller
    // that asks by name (a download a digest checks) follows a redirect elsewhere.
    void plainRequestsKeepToTheirOrigin_data() {
        QTest::addColumn<bool>("streamed");
        QTest::newRow("send") << false;
        QTest::newRow("download") << true;
    }
    void plainRequestsKeepToTheirOrigin() {
        QFETCH(bool, streamed);
        FakeHttpServer stranger; // another port: another origin
        stranger.onJson("GET", "/landing", 200, R"({"from":"stranger"})");
        FakeHttpServer origin;
        origin.onJson("GET", "/here", 200, R"({"same":true})");
        origin.on("GET", "/moved-here", HttpServerResponse::redirect(origin.url("/here")));
        origin.on("GET", "/moved-away", HttpServerResponse::redirect(stranger.url("/landing")));
        origin.on("GET", "/hop-then-away", HttpServerResponse::redirect(origin.url("/moved-away")));
        HttpClient client;
        QBuffer sink;
        const auto fetch = [&](HttpRequest request) {
            sink.close();
            sink.setData(QByteArray());
            sink.open(QIODevice::WriteOnly);
            return streamed ? awaitTask(client.download(request, &sink)) : awaitTask(client.send(request));
        };

        const auto same = fetch(HttpRequest::get(origin.url("/moved-here")));
        QCOMPARE(same.status, 200);
        QVERIFY(!same.redirectRefused);

        for (const QString& path : {QStringLiteral("/moved-away"), QStringLiteral("/hop-then-away")}) {
            const auto away = fetch(HttpRequest::get(origin.url(path)));
            QVERIFY2(away.redirectRefused, qPrintable(path));
            QCOMPARE(away.status, 0);
            QVERIFY(away.body.isEmpty());
            QVERIFY(sink.data().isEmpty());
            QCOMPARE(away.redirectFrom, origin.url("/moved-away"));
            QCOMPARE(away.redirectTo, stranger.url("/landing"));
            QVERIFY2(away.errorText.contains(origin.url("/moved-away").toDisplayString()) &&
                         away.errorText.contains(stranger.url("/landing").toDisplayString()),
                     qPrintable(away.errorText));
        }
        QCOMPARE(stranger.requests().size(), 0);

        auto optedIn = HttpRequest::get(origin.url("/moved-away"));
        optedIn.followRedirectsToOtherOrigins = true;
        const auto followed = fetch(optedIn);
        QCOMPARE(followed.status, 200);
        QVERIFY(!followed.redirectRefused);
        QCOMPARE(stranger.requests().size(), 1);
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
        const auto response = awaitTask(
            client.download(HttpRequest::get(server.url("/file")), &sink, [&](qint64 received, qint64 total) {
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
        const auto cancelled =
            awaitTask(client.download(HttpRequest::get(server.url("/file")), &second, {}, &cancel));
        QVERIFY(cancelled.cancelled);
        QCOMPARE(cancelled.status, 0);
    }

    // A client that goes while its callers wait ends their exchanges: each caller resumes with
    // a cancelled answer, and what it asks next is refused unsent. A waiter left suspended would
    // keep its frame and its callers' frames for good, which LeakSanitizer reports at exit.
    void destroyingTheClientEndsEveryWaitingExchange_data() {
        QTest::addColumn<bool>("download");
        QTest::addColumn<bool>("bodyUnderWay");
        // clang-format off
        QTest::newRow("send, no answer yet") << false << false;
        QTest::newRow("send, body under way") << false << true;
        QTest::newRow("download, no answer yet") << true << false;
        QTest::newRow("download, body under way") << true << true;
        // clang-format on
    }

    void destroyingTheClientEndsEveryWaitingExchange() {
        QFETCH(bool, download);
        QFETCH(bool, bodyUnderWay);
        // No answer yet: the fake holds it back. Body under way: the head and half the body
        // come, then nothing.
        FakeHttpServer server;
        server.on("GET", "/slow", HttpServerResponse::text(200, "late"));
        server.setDelay(60s);
        QTcpServer stalled;
        QVERIFY(stalled.listen(QHostAddress::LocalHost));
        int stalledConnections = 0;
        connect(&stalled, &QTcpServer::newConnection, &stalled, [&] {
            ++stalledConnections;
            QTcpSocket* socket = stalled.nextPendingConnection();
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 2000\r\n\r\n" + QByteArray(1000, 'a'));
        });
        const QUrl url = bodyUnderWay
                             ? QUrl(QStringLiteral("http://127.0.0.1:%1/slow").arg(stalled.serverPort()))
                             : server.url("/slow");
        const auto requestsSeen = [&] {
            return bodyUnderWay ? stalledConnections : int(server.requests().size());
        };

        auto client = std::make_unique<HttpClient>();
        QBuffer sink;
        sink.open(QIODevice::WriteOnly);
        struct Outcome {
            std::optional<HttpResponse> first;
            std::optional<HttpResponse> next;
        };
        auto outcome = std::make_shared<Outcome>();
        auto caller = [](HttpClient* http, QUrl address, bool viaDownload, QIODevice* into,
                         std::shared_ptr<Outcome> seen) -> QCoro::Task<> {
            auto request = HttpRequest::get(address);
            request.timeout = 60s;
            if (viaDownload)
                seen->first = co_await http->download(request, into);
            else
                seen->first = co_await http->send(request);
            seen->next = co_await http->send(request);
        };
        // Started and left running, as the app's services start theirs.
        runInBackground(QStringLiteral("[test] Two exchanges"),
                        caller(client.get(), url, download, &sink, outcome));
        QVERIFY(waitFor([&] { return requestsSeen() == 1; }));
        if (bodyUnderWay) {
            const auto* reply = client->findChild<QNetworkReply*>();
            QVERIFY(reply);
            QVERIFY(waitFor(
                [&] { return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200; }));
            if (download)
                QVERIFY(waitFor([&] { return sink.data().size() == 1000; }));
        }
        QVERIFY(!outcome->first);

        client.reset();
        QVERIFY(outcome->first);
        QVERIFY(outcome->first->cancelled);
        QCOMPARE(outcome->first->status, 0);
        QVERIFY(!outcome->first->timedOut);
        if (!download)
            QVERIFY(outcome->first->body.isEmpty());
        QVERIFY(outcome->next);
        QVERIFY(outcome->next->cancelled);
        QCOMPARE(outcome->next->status, 0);
        drainEvents();
        QCOMPARE(requestsSeen(), 1);
        // Only the test holds the outcome now: the caller's frame is gone.
        QCOMPARE(outcome.use_count(), 1);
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
        QTRY_VERIFY_WITH_TIMEOUT(refused.state() == QAbstractSocket::UnconnectedState, scaledMs(5000));
        QVERIFY(!accepted);

        QWebSocket client;
        url.setPath("/ws");
        client.open(url);
        QTRY_VERIFY_WITH_TIMEOUT(client.state() == QAbstractSocket::ConnectedState, scaledMs(5000));
        QTRY_VERIFY_WITH_TIMEOUT(accepted != nullptr, scaledMs(5000));
        QString echoed;
        connect(accepted, &QWebSocket::textMessageReceived, accepted, [&](const QString& m) { echoed = m; });
        client.sendTextMessage("hello");
        QTRY_COMPARE_WITH_TIMEOUT(echoed, QString("hello"), scaledMs(5000));
        delete accepted;
    }

    void refusedRequests_data() {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("status");
        // clang-format off
        QTest::newRow("no request line") << QByteArray("NONSENSE\r\n\r\n") << QByteArray(" 400 ");
        QTest::newRow("chunked body")
            << QByteArray("POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n")
            << QByteArray(" 400 ");
        QTest::newRow("header section over the limit, sent at once")
            << "GET / HTTP/1.1\r\nX-Filler: " + QByteArray(LoopbackHttpServer::kMaxHeaderBytes + 10, 'x') +
                   "\r\n\r\n"
            << QByteArray(" 413 ");
        QTest::newRow("declared body over the limit")
            << "POST / HTTP/1.1\r\nContent-Length: " +
                   QByteArray::number(LoopbackHttpServer::kMaxBodyBytes + 1) + "\r\n\r\n"
            << QByteArray(" 413 ");
        // clang-format on
    }
    void refusedRequests() {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, status);
        FakeHttpServer server;
        server.on("GET", "/", HttpServerResponse::text(200, "answered"));
        server.on("POST", "/", HttpServerResponse::text(200, "answered"));
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, server.port());
        QVERIFY(socket.waitForConnected(scaledMs(3000)));
        socket.write(request);
        QByteArray answer;
        QTRY_VERIFY_WITH_TIMEOUT((answer += socket.readAll()).contains("\r\n\r\n"), scaledMs(5000));
        QVERIFY2(answer.startsWith("HTTP/1.1" + status), answer.left(40).constData());
        QVERIFY(server.requests().isEmpty());
    }

    void silentClientsAreCutOffButSlowHandlersAreNot() {
        LoopbackHttpServer server(LoopbackHttpServer::Limits{300ms});
        server.setHandler([](HttpServerRequest) -> QCoro::Task<HttpServerResponse> {
            co_await QCoro::sleepFor(900ms);
            co_return HttpServerResponse::text(200, "late but fine");
        });
        QVERIFY(server.listen());

        QTcpSocket silent;
        silent.connectToHost(QHostAddress::LocalHost, server.port());
        QVERIFY(silent.waitForConnected(scaledMs(3000)));
        silent.write("GET / HTTP/1.1\r\n");
        QTRY_COMPARE_WITH_TIMEOUT(silent.state(), QAbstractSocket::UnconnectedState, scaledMs(5000));

        QTcpSocket patient;
        patient.connectToHost(QHostAddress::LocalHost, server.port());
        QVERIFY(patient.waitForConnected(scaledMs(3000)));
        patient.write("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
        QByteArray answer;
        QTRY_VERIFY_WITH_TIMEOUT((answer += patient.readAll()).contains("late but fine"), scaledMs(5000));
        QVERIFY(answer.startsWith("HTTP/1.1 200 "));
    }

    void aClientIsNotReadPastTheRequestLimits() {
        FakeHttpServer server;
        server.on("POST", "/upload", HttpServerResponse::text(200, "ok"));
        server.setDelay(2s);
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, server.port());
        QVERIFY(client.waitForConnected(scaledMs(3000)));
        client.write("POST /upload HTTP/1.1\r\nContent-Length: 2\r\n\r\nok");
        // Far more than a request may hold, sent while the handler is still busy.
        const qsizetype flood = 4 * (LoopbackHttpServer::kMaxHeaderBytes + LoopbackHttpServer::kMaxBodyBytes);
        client.write(QByteArray(flood, 'z'));
        QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), 1, scaledMs(5000));
        spinFor(700ms);
        // The server stopped taking data once its limit was reached: the rest waits with the client.
        QVERIFY2(client.bytesToWrite() > flood / 2, QByteArray::number(client.bytesToWrite()).constData());
        client.abort();
    }

    void handlerFailuresOfAnyKindAreAnswered() {
        LoopbackHttpServer server;
        server.setHandler([](HttpServerRequest) -> QCoro::Task<HttpServerResponse> {
            throw 42;
            co_return HttpServerResponse::text(200, "never");
        });
        QVERIFY(server.listen());
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, server.port());
        QVERIFY(socket.waitForConnected(scaledMs(3000)));
        socket.write("GET / HTTP/1.1\r\n\r\n");
        QByteArray answer;
        QTRY_VERIFY_WITH_TIMEOUT((answer += socket.readAll()).contains("\r\n\r\n"), scaledMs(5000));
        QVERIFY(answer.startsWith("HTTP/1.1 500 "));
    }

    void aHeldBackAnswerOutlivesItsFakeServer() {
        auto server = std::make_unique<FakeHttpServer>();
        server->on("GET", "/slow", HttpServerResponse::text(200, "late"));
        server->setDelay(200ms);
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, server->port());
        QVERIFY(socket.waitForConnected(scaledMs(3000)));
        socket.write("GET /slow HTTP/1.1\r\n\r\n");
        QTRY_COMPARE_WITH_TIMEOUT(server->requests().size(), 1, scaledMs(5000));
        server.reset();
        // The held-back answer wakes up now and must not touch the server that is gone.
        spinFor(400ms);
        QCOMPARE(socket.state(), QAbstractSocket::UnconnectedState);
    }

    void malformedRequestGets400() {
        FakeHttpServer server;
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, server.port());
        QVERIFY(socket.waitForConnected(scaledMs(3000)));
        socket.write("NONSENSE\r\n\r\n");
        QByteArray answer;
        QTRY_VERIFY_WITH_TIMEOUT((answer += socket.readAll()).contains("400"), scaledMs(3000));
    }
};

QTEST_GUILESS_MAIN(HttpTest)
#include "test_http.moc"
