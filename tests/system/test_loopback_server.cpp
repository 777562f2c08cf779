/*
 * Drives the loopback HTTP server over real TCP sockets and checks how it behaves at its limits:
 * too many connections, requests that never finish, requests refused on their headers alone, and a
 * process out of file descriptors. Clients and server live in the same process, so the waits have
 * to keep the event loop turning for either side to make progress. Tests set the limits and the
 * handler before they listen, then judge the server by its connection count, by socket states and
 * by the bytes that come back.
 */
#include "support/async_test.h"
#include "system/loopback_http_server.h"

#include <QAbstractEventDispatcher>
#include <QCoroTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>
#include <sys/resource.h>

using namespace std::chrono_literals;

namespace {

// Sends one request and collects the answer until the server closes; empty when it never
// answers within the limit.
QByteArray exchange(quint16 port, const QByteArray& request, std::chrono::milliseconds limit = 5s) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    // A refused connection may be closed before it is ever seen connected.
    waitUntil([&] {
        return socket.state() == QAbstractSocket::ConnectedState ||
               socket.state() == QAbstractSocket::UnconnectedState;
    });
    // A connection closed early may still have delivered bytes, so the buffer is returned instead
    // of a plain empty answer.
    if (socket.state() != QAbstractSocket::ConnectedState)
        return socket.readAll();
    socket.write(request);
    QByteArray answer;
    // The server's close marks the end of the answer, so no length is parsed here; a connection
    // left open costs the full limit and yields whatever had arrived by then.
    waitUntil(
        [&] {
            answer += socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState;
        },
        limit);
    return answer + socket.readAll();
}

// Sums user and system time of the whole process since its start, all threads included, so only
// the difference between two calls means anything. For example, 1 s + 0 s with 600000 us + 700000
// us gives 1000 + 1300 = 2300 ms.
qint64 cpuMilliseconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
}

// The handler keeps its own copy of the text and appends the request body, so a test can see from
// the answer which body arrived.
LoopbackHttpServer::Handler answering(const QByteArray& text) {
    return [text](HttpServerRequest request) -> QCoro::Task<HttpServerResponse> {
        co_return HttpServerResponse::text(200, text + request.body);
    };
}

} // namespace

class LoopbackServerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aFullServerEndsTheOldestConnectionStillSendingItsRequest() {
        LoopbackHttpServer server(LoopbackHttpServer::Limits{.connections = 3});
        server.setHandler(answering("served"));
        QVERIFY(server.listen());
        std::vector<std::unique_ptr<QTcpSocket>> idle;
        for (int i = 0; i < 3; ++i) {
            idle.push_back(std::make_unique<QTcpSocket>());
            idle.back()->connectToHost(QHostAddress::LocalHost, server.port());
            // Waiting until each connection is counted before opening the next fixes their order
            // of age, which makes idle[0] the oldest.
            QVERIFY(waitUntil([&] { return server.openConnections() == i + 1; }));
            // The blank line that would end the headers is left out, so the request stays
            // unfinished.
            idle.back()->write("GET / HTTP/1.1\r\n");
        }

        // A real request gets through; the connection that has waited the longest makes room.
        QVERIFY(exchange(server.port(), "GET / HTTP/1.1\r\n\r\n").contains("served"));
        QVERIFY(waitUntil([&] { return idle[0]->state() == QAbstractSocket::UnconnectedState; }));
        QCOMPARE(idle[1]->state(), QAbstractSocket::ConnectedState);
        QCOMPARE(idle[2]->state(), QAbstractSocket::ConnectedState);
        // Three idle connections, less the one ended and with the served one closed again, leave
        // two.
        QVERIFY(waitUntil([&] { return server.openConnections() == 2; }));
    }

    void aFullServerRefusesWhenEveryConnectionIsBeingServed() {
        LoopbackHttpServer server(LoopbackHttpServer::Limits{.connections = 2});
        // The handler suspends without blocking the event loop, so both requests can be in service
        // while the third connection is tried.
        server.setHandler([](HttpServerRequest) -> QCoro::Task<HttpServerResponse> {
            co_await QCoro::sleepFor(scaled(1500ms));
            co_return HttpServerResponse::text(200, "slow");
        });
        QVERIFY(server.listen());
        std::vector<std::unique_ptr<QTcpSocket>> busy;
        for (int i = 0; i < 2; ++i) {
            busy.push_back(std::make_unique<QTcpSocket>());
            busy.back()->connectToHost(QHostAddress::LocalHost, server.port());
            busy.back()->write("GET / HTTP/1.1\r\n\r\n");
        }
        QVERIFY(waitUntil([&] { return server.openConnections() == 2; }));
        // A connection is counted before its request has necessarily been read. This pause lets
        // both requests reach the handler; one still being received could be ended to make room.
        spinFor(100ms);

        QTcpSocket extra;
        extra.connectToHost(QHostAddress::LocalHost, server.port());
        // connectToHost leaves the unconnected state at once, so seeing that state here means the
        // attempt has ended.
        QVERIFY(waitUntil([&] { return extra.state() == QAbstractSocket::UnconnectedState; }));
        // The requests being answered were left alone.
        for (const auto& socket : busy) {
            QVERIFY(waitUntil([&] { return socket->state() == QAbstractSocket::UnconnectedState; }));
            QVERIFY(socket->readAll().endsWith("slow"));
        }
    }

    void aTricklingClientIsCutOffAfterTheRequestLimit_data() {
        QTest::addColumn<QByteArray>("start");
        // clang-format off
        QTest::newRow("header section") << QByteArray("GET / HTTP/1.1\r\nX-Slow: ");
        // The headers are complete here, and at one byte per 100 ms the announced body would take
        // 100 seconds.
        QTest::newRow("body") << QByteArray("POST / HTTP/1.1\r\nContent-Length: 1000\r\n\r\n");
        // clang-format on
    }
    void aTricklingClientIsCutOffAfterTheRequestLimit() {
        QFETCH(QByteArray, start);
        LoopbackHttpServer server(LoopbackHttpServer::Limits{.client = 2s, .request = 400ms});
        server.setHandler(answering("served"));
        QVERIFY(server.listen());
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, server.port());
        QVERIFY(waitUntil([&] { return client.state() == QAbstractSocket::ConnectedState; }));
        client.write(start);
        // One byte every 100 ms: never silent for long, never done.
        QTimer trickle;
        // The timer is declared after the client and so destroyed before it, which keeps a tick
        // from writing to a dead socket.
        connect(&trickle, &QTimer::timeout, &client, [&client] { client.write("x"); });
        trickle.start(100ms);
        QElapsedTimer timer;
        timer.start();
        QVERIFY(waitUntil([&] { return client.state() == QAbstractSocket::UnconnectedState; }, 3s));
        // The bound is 50 ms below the request limit because this clock starts only after the
        // client is connected and has written, when the server may already be counting.
        QVERIFY(timer.elapsed() >= 350);
        QVERIFY(!client.readAll().contains("served"));
    }

    void aScreenedRequestIsRefusedBeforeItsBody() {
        LoopbackHttpServer server;
        server.setRequestScreen([](const HttpServerRequest& request) -> std::optional<HttpServerResponse> {
            // The requests below spell the header "Host", so this lookup relies on names matching
            // regardless of case.
            if (request.header("host") != "good")
                return HttpServerResponse::text(403, "screened");
            return std::nullopt;
        });
        server.setHandler(answering("body: "));
        QVERIFY(server.listen());
        // The announced body never comes: the refusal does not wait for it.
        const QByteArray refused =
            exchange(server.port(), "POST / HTTP/1.1\r\nHost: evil\r\nContent-Length: 10000000\r\n\r\n", 3s);
        QVERIFY2(refused.startsWith("HTTP/1.1 403 ") && refused.endsWith("screened"), refused.constData());
        const QByteArray passed =
            exchange(server.port(), "POST / HTTP/1.1\r\nHost: good\r\nContent-Length: 4\r\n\r\nabcd");
        QVERIFY2(passed.endsWith("body: abcd"), passed.constData());
    }

    void runningOutOfDescriptorsLeavesTheLoopIdle_data() {
        QTest::addColumn<int>("cap");
        // clang-format off
        QTest::newRow("cap above the descriptor limit") << 100000;
        // Read from a default-constructed Limits, so this row follows the default if it changes.
        QTest::newRow("default cap") << LoopbackHttpServer::Limits{}.connections;
        // clang-format on
    }
    void runningOutOfDescriptorsLeavesTheLoopIdle() {
        QFETCH(int, cap);
        const QDir descriptors(QStringLiteral("/proc/self/fd"));
        if (!descriptors.exists())
            QSKIP("needs /proc/self/fd");
        // QDir::System keeps sockets and pipes in the count, whose links lead to no ordinary file;
        // without it holdCount would be off.
        const auto open =
            descriptors.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size();
        constexpr rlim_t kLimit = 256;
        if (open > 200)
            QSKIP("too many descriptors open already");
        LoopbackHttpServer::Limits limits;
        limits.connections = cap;
        LoopbackHttpServer server(limits);
        server.setHandler(answering("served"));
        QVERIFY(server.listen());

        rlimit saved{};
        QCOMPARE(getrlimit(RLIMIT_NOFILE, &saved), 0);
        rlimit low = saved;
        // Only the soft limit is lowered, because an unprivileged process cannot raise a hard
        // limit again. Taking the minimum keeps a limit already below 256 as it is.
        low.rlim_cur = std::min(kLimit, saved.rlim_cur);
        QCOMPARE(setrlimit(RLIMIT_NOFILE, &low), 0);
        // A failed check returns from the test early, and this guard still gives the later tests
        // their descriptors back.
        auto restore = qScopeGuard([&saved] { setrlimit(RLIMIT_NOFILE, &saved); });

        // A local process holds more idle connections than this process has descriptors left.
        const qsizetype holdCount = qsizetype(low.rlim_cur) - open + 20;
        QProcess holder;
        // The child inherits the lowered soft limit, so the script first raises its own to the
        // hard limit. It then opens the connections, reports "held" and blocks on read to keep
        // them open. With a limit of 256 and 30 descriptors open, holdCount is 256 - 30 + 20 =
        // 246.
        holder.start(QStringLiteral("/bin/bash"),
                     {QStringLiteral("-c"),
                      QStringLiteral("ulimit -Sn \"$(ulimit -Hn)\"; for i in $(seq 1 %1); do "
                                     "exec {fd}<>/dev/tcp/127.0.0.1/%2 || exit 1; done; echo held; read -r _")
                          .arg(holdCount)
                          .arg(server.port())});
        auto stopHolder = qScopeGuard([&holder] {
            holder.kill();
            holder.waitForFinished(scaledMs(5000));
        });
        QByteArray said;
        QVERIFY(waitUntil([&] { return (said += holder.readAllStandardOutput()).contains("held"); }, 15s));
        // Lets the burst of accepting settle, so that it is not measured as idle behaviour.
        spinFor(300ms);

        // A loop that keeps retrying wakes up thousands of times a second (and uses a core when it
        // gets one); an idle one wakes up for its few timers.
        int wakeUps = 0;
        const QMetaObject::Connection counting =
            connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, this,
                    [&wakeUps] { ++wakeUps; });
        const qint64 before = cpuMilliseconds();
        QElapsedTimer window;
        window.start();
        spinFor(1000ms);
        const qint64 used = cpuMilliseconds() - before;
        disconnect(counting);
        const QByteArray seen = QByteArray::number(wakeUps) + " wake-ups and " + QByteArray::number(used) +
                                " ms of CPU in " + QByteArray::number(window.elapsed()) + " ms";
        // CPU use has to stay below a tenth of the window: 1000 ms elapsed allows less than 100 ms
        // used.
        QVERIFY2(wakeUps < 200 && used * 10 < window.elapsed(), seen.constData());
        QVERIFY(server.openConnections() <= cap);

        // Once descriptors are free again the server serves as before.
        restore.dismiss();
        setrlimit(RLIMIT_NOFILE, &saved);
        // Closing its input ends the script's read, so bash exits by itself and its connections
        // close with it.
        holder.closeWriteChannel();
        QVERIFY(holder.waitForFinished(scaledMs(5000)));
        stopHolder.dismiss();
        QVERIFY(waitUntil([&] { return server.openConnections() == 0; }));
        // Each attempt is a fresh connection limited to 1 s, so one that fails while the server
        // recovers is simply repeated.
        QVERIFY(waitUntil(
            [&] { return exchange(server.port(), "GET / HTTP/1.1\r\n\r\n", 1s).contains("served"); }));
    }
};

QTEST_GUILESS_MAIN(LoopbackServerTest)
#include "test_loopback_server.moc"
