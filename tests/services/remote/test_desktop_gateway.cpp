#include "services/remote/desktop_client_module.h"
#include "services/remote/native_remote_desktop_sidecar.h"
#include "services/remote/rdp_gateway_settings.h"
#include "support/async_test.h"
#include "support/loopback_port.h"

#include <QCoroNetwork>
#include <QCoroWebSocket>
#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>
#include <QtTest>

using namespace std::chrono_literals;

// Qt's table of object hooks (what debugging tools use to follow every QObject).
extern Q_CORE_EXPORT quintptr qtHookData[];

namespace {

// Settings the test sets directly; the port check is the real one, on loopback.
class FakeGatewaySettings final : public DesktopGatewaySettings {
public:
    int port = 3389;
    bool gateway = true;
    bool browser = true;
    std::optional<QString> publicHost;
    int browserEnables = 0;

    int rdpPort() override { return port; }
    bool gatewayEnabled() override { return gateway; }
    bool browserEnabled() override { return browser; }
    QCoro::Task<> enableBrowserAccess() override {
        ++browserEnables;
        browser = true;
        co_return;
    }
    QCoro::Task<bool> portIsListening(int target) override {
        return loopbackPortAccepts(target, scaled(400ms));
    }
    std::optional<QString> publicHostname() override { return publicHost; }
};

// A local TCP service (VNC or RDP) that records what it receives and can speak first.
class FakeDesktopService : public QObject {
public:
    QTcpServer server;
    QList<QTcpSocket*> clients;
    QByteArray received;
    QByteArray greeting;
    // A service that takes nothing: what is sent to it stays in the kernel's buffers.
    bool stalled = false;
    // A slow service: takes at most this many bytes every 10 ms, and only counts them.
    qint64 pace = 0;
    qint64 counted = 0;

    FakeDesktopService() {
        server.listen(QHostAddress::LocalHost, 0);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                clients.append(socket);
                if (pace > 0) {
                    // Small kernel buffers too: the gateway finds the service behind at once.
                    socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 128 * 1024);
                    socket->setReadBufferSize(pace);
                    auto* tick = new QTimer(socket);
                    connect(tick, &QTimer::timeout, socket,
                            [this, socket] { counted += socket->read(pace).size(); });
                    tick->start(10ms);
                    continue;
                }
                if (stalled)
                    socket->setReadBufferSize(16 * 1024);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                    if (!stalled)
                        received += socket->readAll();
                });
                if (!greeting.isEmpty())
                    socket->write(greeting);
            }
        });
    }
    quint16 port() const { return server.serverPort(); }
};

struct RawAnswer {
    int status = 0;
    QByteArray headers;
    QByteArray body;
};

// Sends one request as written and reads the answer until the server closes.
QCoro::Task<RawAnswer> exchange(quint16 port, QByteArray request) {
    QTcpSocket socket;
    RawAnswer answer;
    const bool connected = co_await qCoro(socket).connectToHost(QHostAddress(QHostAddress::LocalHost), port,
                                                                QIODevice::ReadWrite, 2s);
    if (!connected)
        co_return answer;
    socket.write(request);
    QByteArray data;
    QElapsedTimer timer;
    timer.start();
    while (socket.state() == QAbstractSocket::ConnectedState && timer.elapsed() < 5000)
        data += co_await qCoro(socket).readAll(100ms);
    data += socket.readAll();
    const qsizetype end = data.indexOf("\r\n\r\n");
    answer.headers = data.left(end);
    answer.body = end < 0 ? QByteArray() : data.mid(end + 4);
    const QList<QByteArray> statusLine = data.left(data.indexOf("\r\n")).split(' ');
    if (statusLine.size() >= 2)
        answer.status = statusLine[1].toInt();
    co_return answer;
}

RawAnswer rawRequest(quint16 port, const QByteArray& request) { return awaitTask(exchange(port, request)); }

QByteArray get(const QByteArray& path, const QByteArray& extraHeaders = "Host: 127.0.0.1\r\n",
               const QByteArray& method = "GET") {
    return method + " " + path + " HTTP/1.1\r\n" + extraHeaders + "\r\n";
}

QByteArray upgrade(const QByteArray& path, const QByteArray& extraHeaders = "Host: 127.0.0.1\r\n") {
    return "GET " + path +
           " HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
           "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n" +
           extraHeaders + "\r\n";
}

struct BrowserSocket {
    QWebSocket socket;
    QList<QVariant> messages; // QString for text, QByteArray for binary
    QByteArray binary;
    bool closed = false;

    explicit BrowserSocket(const QString& origin) : socket(origin) {
        QObject::connect(&socket, &QWebSocket::textMessageReceived,
                         [this](const QString& m) { messages.append(m); });
        QObject::connect(&socket, &QWebSocket::binaryMessageReceived, [this](const QByteArray& m) {
            messages.append(m);
            binary += m;
        });
        QObject::connect(&socket, &QWebSocket::disconnected, [this] { closed = true; });
    }
};

struct Fixture {
    std::shared_ptr<FakeGatewaySettings> settings = std::make_shared<FakeGatewaySettings>();
    FakeDesktopService vnc;
    FakeDesktopService rdp;
    std::unique_ptr<NativeRemoteDesktopSidecar> gateway;
    quint16 port = 0;

    explicit Fixture(DesktopBridge::Limits bridge = {}) {
        settings->port = rdp.port();
        NativeRemoteDesktopSidecar::Limits limits;
        limits.connect = 2s;
        limits.bridge = bridge;
        gateway = std::make_unique<NativeRemoteDesktopSidecar>(
            settings, NativeRemoteDesktopSidecar::Config{vnc.port()}, limits);
        const QString base = awaitTask(gateway->start());
        port = QUrl(base).port();
    }

    // A browser WebSocket with the given Origin (none when empty) that records every message
    // from the moment it opens.
    std::unique_ptr<BrowserSocket> openWebSocket(const QString& path, const QString& origin = {}) {
        auto browser = std::make_unique<BrowserSocket>(origin);
        QNetworkRequest request(QUrl(QStringLiteral("ws://127.0.0.1:%1%2").arg(port).arg(path)));
        awaitTask(qCoro(&browser->socket).open(request, 3s));
        return browser;
    }
};

// A browser written by hand: the opening handshake, then frames exactly as the test builds them.
struct RawBrowser {
    QTcpSocket socket;
    QByteArray answer; // everything after the handshake answer

    bool open(quint16 port, const QByteArray& path = "/desktop/ws") {
        socket.connectToHost(QHostAddress::LocalHost, port);
        if (!waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }))
            return false;
        socket.write(upgrade(path));
        QByteArray head;
        if (!waitUntil([&] { return (head += socket.readAll()).contains("\r\n\r\n"); }))
            return false;
        answer = head.mid(head.indexOf("\r\n\r\n") + 4);
        return head.startsWith("HTTP/1.1 101 ");
    }
    // Reads until the gateway closes the connection.
    bool readUntilClosed() {
        const bool closed = waitUntil([&] {
            answer += socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState;
        });
        answer += socket.readAll();
        return closed;
    }
};

// Bridge limits short enough for a test to see a quiet or stalled bridge end.
DesktopBridge::Limits quickBridgeLimits() {
    DesktopBridge::Limits limits;
    limits.ping = scaled(300ms);
    limits.stall = scaled(1500ms);
    limits.watch = 100ms;
    limits.closeGrace = scaled(500ms);
    return limits;
}

// The head of a binary frame of `size` bytes with a zero mask (its payload goes as it is).
QByteArray zeroMaskHead(qint64 size, bool final = true) {
    QByteArray head;
    head.append(char(final ? 0x82 : 0x02));
    head.append(char(0xff));
    for (int shift = 56; shift >= 0; shift -= 8)
        head.append(char((size >> shift) & 0xff));
    return head + QByteArray(4, '\0');
}

// A client frame with the given first byte, masked with `key` unless `masked` is false.
QByteArray frame(quint8 first, const QByteArray& payload, bool masked = true,
                 const QByteArray& key = QByteArray("\x37\xfa\x21\x3d", 4)) {
    QByteArray out;
    out.append(char(first));
    const quint8 maskBit = masked ? 0x80 : 0x00;
    if (payload.size() < 126) {
        out.append(char(maskBit | payload.size()));
    } else {
        out.append(char(maskBit | 126));
        out.append(char(payload.size() >> 8));
        out.append(char(payload.size() & 0xff));
    }
    if (!masked)
        return out + payload;
    out += key;
    for (qsizetype i = 0; i < payload.size(); ++i)
        out.append(char(payload[i] ^ key[i % 4]));
    return out;
}

QByteArray closeFrame(quint16 code) {
    return QByteArray("\x88\x02", 2) + char(code >> 8) + char(code & 0xff);
}

// Every QObject made and not yet destroyed while it is installed (Qt's object hooks, as
// debugging tools use them), so a test can tell which sockets outlived what made them.
class LiveObjects {
public:
    LiveObjects() {
        s_live.clear();
        m_previousAdd = qtHookData[kAddQObject];
        m_previousRemove = qtHookData[kRemoveQObject];
        qtHookData[kAddQObject] = reinterpret_cast<quintptr>(&added);
        qtHookData[kRemoveQObject] = reinterpret_cast<quintptr>(&removed);
    }
    ~LiveObjects() {
        qtHookData[kAddQObject] = m_previousAdd;
        qtHookData[kRemoveQObject] = m_previousRemove;
        s_live.clear();
    }
    // Sockets of their own, not those a QTcpServer holds (the fake services keep theirs).
    int tcpSockets() const {
        int count = 0;
        for (QObject* object : std::as_const(s_live)) {
            if (qobject_cast<QTcpSocket*>(object) && !qobject_cast<QTcpServer*>(object->parent()))
                ++count;
        }
        return count;
    }

    // What those sockets hold in their buffers, read and not taken or written and not sent:
    // the memory a bridge's data takes in the gateway.
    qint64 bufferedBytes() const {
        qint64 bytes = 0;
        for (QObject* object : std::as_const(s_live)) {
            auto* socket = qobject_cast<QTcpSocket*>(object);
            if (socket && !qobject_cast<QTcpServer*>(object->parent()))
                bytes += socket->bytesAvailable() + socket->bytesToWrite();
        }
        return bytes;
    }

private:
    static constexpr int kAddQObject = 3;
    static constexpr int kRemoveQObject = 4;
    static void added(QObject* object) { s_live.insert(object); }
    static void removed(QObject* object) { s_live.remove(object); }
    static inline QSet<QObject*> s_live;
    quintptr m_previousAdd = 0;
    quintptr m_previousRemove = 0;
};

} // namespace

class DesktopGatewayTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void servesOnlyLoopbackHostsAndKnownOrigins_data() {
        QTest::addColumn<QByteArray>("headers");
        QTest::addColumn<QString>("publicHost");
        QTest::addColumn<int>("status");
        // clang-format off
        QTest::newRow("localhost with port") << QByteArray("Host: localhost:12345\r\n") << QString() << 200;
        QTest::newRow("loopback address") << QByteArray("Host: 127.0.0.1\r\n") << QString() << 200;
        QTest::newRow("lan address") << QByteArray("Host: 192.168.1.5\r\n") << QString() << 403;
        QTest::newRow("lookalike host") << QByteArray("Host: localhost.evil.example\r\n") << QString() << 403;
        QTest::newRow("no host") << QByteArray() << QString() << 403;
        QTest::newRow("loopback origin")
            << QByteArray("Host: 127.0.0.1\r\nOrigin: http://localhost:9400\r\n") << QString() << 200;
        QTest::newRow("public host origin")
            << QByteArray("Host: 127.0.0.1\r\nOrigin: https://dana.gw.example\r\n")
            << QStringLiteral("dana.gw.example") << 200;
        QTest::newRow("public host not held")
            << QByteArray("Host: 127.0.0.1\r\nOrigin: https://dana.gw.example\r\n") << QString() << 403;
        QTest::newRow("other site") << QByteArray("Host: 127.0.0.1\r\nOrigin: https://evil.example\r\n")
                                    << QStringLiteral("dana.gw.example") << 403;
        QTest::newRow("opaque origin")
            << QByteArray("Host: 127.0.0.1\r\nOrigin: null\r\n") << QString() << 403;
        // clang-format on
    }
    void servesOnlyLoopbackHostsAndKnownOrigins() {
        QFETCH(QByteArray, headers);
        QFETCH(QString, publicHost);
        QFETCH(int, status);
        Fixture f;
        if (!publicHost.isEmpty())
            f.settings->publicHost = publicHost;
        const RawAnswer answer = rawRequest(f.port, get("/rdp/health", headers));
        QCOMPARE(answer.status, status);
        if (status == 403)
            QVERIFY(answer.body.isEmpty());

        // An upgrade from a foreign origin is refused before the desktop service is touched.
        if (status == 403) {
            const RawAnswer refused = rawRequest(f.port, upgrade("/desktop/ws", headers));
            QCOMPARE(refused.status, 403);
            spinFor(50ms);
            QVERIFY(f.vnc.clients.isEmpty());
        }
    }

    void routesAndTheirAnswers() {
        Fixture f;
        f.settings->browser = false;
        RawAnswer health = rawRequest(f.port, get("/rdp/health"));
        QCOMPARE(health.status, 200);
        QVERIFY(health.headers.contains("Content-Type: application/json; charset=utf-8"));
        QCOMPARE(health.body, QByteArray("{\"gatewayEnabled\":true,\"browserEnabled\":false,\"port\":") +
                                  QByteArray::number(f.rdp.port()) + ",\"listening\":true}");

        QCOMPARE(rawRequest(f.port, get("/rdp/arm")).status, 405);
        QVERIFY(rawRequest(f.port, get("/rdp/arm")).body.isEmpty());
        const RawAnswer unknown = rawRequest(f.port, get("/rdp/other"));
        QCOMPARE(unknown.status, 404);
        QVERIFY(unknown.body.isEmpty());

        // The bundled client is served with the digest the page checks.
        const RawAnswer module = rawRequest(f.port, get("/rdp/novnc-rfb.js"));
        QCOMPARE(module.status, 200);
        QVERIFY(module.body.size() > 10000);
        QCOMPARE(
            QString::fromLatin1(QCryptographicHash::hash(module.body, QCryptographicHash::Sha384).toHex()),
            desktopClientModuleDigest());

        // Switched off: the page says so, the health answer still reports.
        f.settings->gateway = false;
        const RawAnswer off = rawRequest(f.port, get("/rdp"));
        QCOMPARE(off.status, 404);
        QVERIFY(off.body.contains("<p id=\"rdp-status\">RDP-Gateway ist aus.</p>"));
        QVERIFY(off.body.contains("<h1 id=\"rdp-title\">Wendmark Desktop</h1>"));
    }

    void armingTurnsBrowserAccessOnWhenVncAnswers() {
        Fixture f;
        f.settings->port = unusedLoopbackPort();
        f.settings->browser = false;
        const RawAnswer refused = rawRequest(f.port, upgrade("/desktop/ws"));
        QCOMPARE(refused.status, 403);
        QVERIFY(refused.body.isEmpty());

        const RawAnswer armed =
            rawRequest(f.port, get("/rdp/arm", "Host: 127.0.0.1\r\nContent-Length: 0\r\n", "POST"));
        QCOMPARE(armed.status, 200);
        QCOMPARE(armed.body, QByteArray("{\"vnc\":true,\"rdp\":false,\"message\":\"Desktop ist bereit.\"}"));
        QVERIFY(f.settings->browser);

        f.vnc.greeting = "RFB 003.008\n";
        auto browser = f.openWebSocket("/desktop/ws", "http://127.0.0.1:9400");
        QCOMPARE(browser->socket.state(), QAbstractSocket::ConnectedState);
        QVERIFY(waitUntil([&] { return browser->binary == "RFB 003.008\n"; }));
    }

    void armingWithTheGatewayOffChangesNothing() {
        Fixture f;
        f.settings->gateway = false;
        f.settings->browser = false;
        f.vnc.server.close();
        const RawAnswer armed =
            rawRequest(f.port, get("/rdp/arm", "Host: 127.0.0.1\r\nContent-Length: 0\r\n", "POST"));
        QCOMPARE(
            armed.body,
            QByteArray("{\"vnc\":false,\"rdp\":true,\"message\":\"Desktop-Dienst ist noch nicht bereit.\"}"));
        QCOMPARE(f.settings->browserEnables, 0);
        QVERIFY(!f.settings->browser);
    }

    void bridgesAreRefusedWhileTheirServiceIsDown_data() {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<bool>("switchesOn");
        QTest::addColumn<QByteArray>("body");
        // clang-format off
        QTest::newRow("vnc down") << QByteArray("/desktop/ws") << true
                                  << QByteArray("Desktop-Dienst ist nicht aktiv.");
        QTest::newRow("rdp web down")
            << QByteArray("/rdp/ws") << true << QByteArray("RDP-Webclient ist nicht aktiv.");
        QTest::newRow("rdp web off") << QByteArray("/rdp/ws") << false
                                     << QByteArray("RDP-Webclient ist nicht aktiv.");
        QTest::newRow("rdp tcp down")
            << QByteArray("/rdp/tcp") << true << QByteArray("RDP-Dienst ist nicht aktiv.");
        // clang-format on
    }
    void bridgesAreRefusedWhileTheirServiceIsDown() {
        QFETCH(QByteArray, path);
        QFETCH(bool, switchesOn);
        QFETCH(QByteArray, body);
        Fixture f;
        f.settings->browser = switchesOn;
        if (switchesOn) {
            f.vnc.server.close();
            f.rdp.server.close();
        }
        const RawAnswer answer = rawRequest(f.port, upgrade(path));
        QCOMPARE(answer.status, 409);
        QCOMPARE(answer.body, body);
    }

    void aRequestThatIsNoUpgradeCannotOpenABridge() {
        Fixture f;
        const RawAnswer answer = rawRequest(f.port, get("/desktop/ws"));
        QCOMPARE(answer.status, 502);
        QCOMPARE(answer.body, QByteArray("Desktop-Dienst ist nicht verfügbar."));
        QVERIFY(waitUntil([&] {
            return f.vnc.clients.size() == 2 &&
                   f.vnc.clients.last()->state() != QAbstractSocket::ConnectedState;
        }));
    }

    void rdpWebBridgeGreetsBeforeAnyServiceByte() {
        Fixture f;
        f.rdp.greeting = QByteArray("\x03\x00\x00\x0b", 4);
        auto web = f.openWebSocket("/rdp/ws");
        QVERIFY(waitUntil([&] { return web->messages.size() >= 2; }));
        QCOMPARE(web->messages[0].typeId(), QMetaType::QString);
        QCOMPARE(web->messages[0].toString(), QStringLiteral("{\"ok\":true,\"port\":%1}").arg(f.rdp.port()));
        QCOMPARE(web->messages[1].toByteArray(), QByteArray("\x03\x00\x00\x0b", 4));

        auto tcp = f.openWebSocket("/rdp/tcp");
        QVERIFY(waitUntil([&] { return !tcp->messages.isEmpty(); }));
        QCOMPARE(tcp->messages[0].typeId(), QMetaType::QByteArray);
        QCOMPARE(tcp->binary, QByteArray("\x03\x00\x00\x0b", 4));
    }

    void messagesReachTheServiceAsBytesAndEndingsTravel() {
        Fixture f;
        auto browser = f.openWebSocket("/desktop/ws");
        browser->socket.sendTextMessage(QStringLiteral("a"));
        QVERIFY(waitUntil([&] { return f.vnc.received == "a"; }));
        browser->socket.sendBinaryMessage(QByteArray("\x00\xff", 2));
        QVERIFY(waitUntil([&] { return f.vnc.received == QByteArray("a\x00\xff", 3); }));

        // The service says a last word and ends: it arrives, then the browser's WebSocket closes.
        // The port check connects too; the bridge's connection is the last one.
        f.vnc.clients.last()->write("bye");
        f.vnc.clients.last()->disconnectFromHost();
        QVERIFY(waitUntil([&] { return browser->closed; }));
        QCOMPARE(browser->binary, QByteArray("bye"));

        // The browser ends: the service's connection goes.
        auto second = f.openWebSocket("/desktop/ws");
        QTcpSocket* service = f.vnc.clients.last();
        second->socket.close();
        QVERIFY(waitUntil([&] { return service->state() == QAbstractSocket::UnconnectedState; }));
    }

    void aSlowBrowserHoldsTheServiceBack() {
        Fixture f;
        // A browser that completes the handshake and then reads nothing.
        QTcpSocket browser;
        browser.setReadBufferSize(64 * 1024);
        browser.connectToHost(QHostAddress::LocalHost, f.port);
        QVERIFY(waitUntil([&] { return browser.state() == QAbstractSocket::ConnectedState; }));
        browser.write(upgrade("/desktop/ws"));
        QVERIFY(waitUntil([&] { return browser.bytesAvailable() > 0; })); // the handshake answer
        QTcpSocket* service = f.vnc.clients.last();
        const QByteArray block(1024 * 1024, 'x');
        for (int i = 0; i < 64; ++i)
            service->write(block);
        spinFor(1500ms);
        // Most of it is still waiting at the service: the gateway stopped taking it.
        QVERIFY2(service->bytesToWrite() > 32 * 1024 * 1024, QByteArray::number(service->bytesToWrite()));
    }

    void pageLanguageFollowsQueryThenAcceptLanguage_data() {
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QByteArray>("acceptLanguage");
        QTest::addColumn<QByteArray>("lang");
        // clang-format off
        QTest::newRow("french browser")
            << QByteArray("/rdp") << QByteArray("fr-FR,fr;q=0.9") << QByteArray("en");
        QTest::newRow("no header") << QByteArray("/rdp") << QByteArray() << QByteArray("de");
        QTest::newRow("query wins") << QByteArray("/rdp?lang=en") << QByteArray("de-DE") << QByteArray("en");
        QTest::newRow("query german") << QByteArray("/rdp?lang=de") << QByteArray("en") << QByteArray("de");
        // clang-format on
    }
    void pageLanguageFollowsQueryThenAcceptLanguage() {
        QFETCH(QByteArray, target);
        QFETCH(QByteArray, acceptLanguage);
        QFETCH(QByteArray, lang);
        Fixture f;
        f.vnc.server.close();
        QByteArray headers = "Host: 127.0.0.1\r\n";
        if (!acceptLanguage.isEmpty())
            headers += "Accept-Language: " + acceptLanguage + "\r\n";
        const RawAnswer page = rawRequest(f.port, get(target, headers));
        QCOMPARE(page.status, 200);
        QVERIFY(page.headers.contains("Content-Type: text/html; charset=utf-8"));
        QVERIFY(page.body.contains("<html lang=\"" + lang + "\">"));
        QVERIFY(page.body.contains("<h1 id=\"rdp-title\">Web Desktop</h1>"));
        QVERIFY(page.body.contains(desktopClientModuleDigest().toLatin1()));
        const QByteArray status = lang == "de" ? QByteArray("Der Desktop wird vorbereitet.")
                                               : QByteArray("The desktop is getting ready.");
        QVERIFY(page.body.contains("role=\"status\">" + status + "</p>"));
    }

    void bridgesLeaveNoSocketBehind() {
        Fixture f;
        LiveObjects live;
        for (int i = 0; i < 24; ++i) {
            const qsizetype before = f.vnc.clients.size();
            auto browser = f.openWebSocket("/desktop/ws");
            QCOMPARE(browser->socket.state(), QAbstractSocket::ConnectedState);
            // The port check connects first; the bridge's connection is the last one.
            QVERIFY(waitUntil([&] { return f.vnc.clients.size() == before + 2; }));
            browser->socket.sendBinaryMessage("k");
            QVERIFY(waitUntil([&] { return f.vnc.received.size() == i + 1; }));
            switch (i % 3) {
            case 0: // the browser closes cleanly
                browser->socket.close();
                break;
            case 1: // the browser goes away without a word
                browser->socket.abort();
                break;
            default: // the desktop service ends
                f.vnc.clients.last()->disconnectFromHost();
                break;
            }
            QVERIFY(waitUntil([&] { return browser->socket.state() == QAbstractSocket::UnconnectedState; }));
        }
        QVERIFY2(waitUntil([&] { return live.tcpSockets() == 0; }), QByteArray::number(live.tcpSockets()));
    }

    void aBrowserFrameThatBreaksTheRulesClosesTheBridge_data() {
        QTest::addColumn<QByteArray>("frames");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QByteArray>("reaches"); // what the service gets before the fault
        // clang-format off
        QTest::newRow("unmasked") << frame(0x82, "abc", false) << closeFrame(1002) << QByteArray();
        QTest::newRow("reserved bit") << frame(0xc2, "abc") << closeFrame(1002) << QByteArray();
        QTest::newRow("reserved opcode") << frame(0x83, "abc") << closeFrame(1002) << QByteArray();
        QTest::newRow("continuation without a start")
            << frame(0x80, "abc") << closeFrame(1002) << QByteArray();
        QTest::newRow("new message inside a message")
            << frame(0x02, "ab") + frame(0x82, "c") << closeFrame(1002) << QByteArray("ab");
        QTest::newRow("fragmented ping") << frame(0x09, "hi") << closeFrame(1002) << QByteArray();
        QTest::newRow("control frame too long")
            << frame(0x89, QByteArray(126, 'p')) << closeFrame(1002) << QByteArray();
        QTest::newRow("close code nobody may send")
            << frame(0x88, QByteArray("\x03\xed", 2)) << closeFrame(1002) << QByteArray();
        QTest::newRow("text that is no utf-8")
            << frame(0x81, "a\xc3\x28") << closeFrame(1007) << QByteArray();
        QTest::newRow("utf-8 cut off at the message's end")
            << frame(0x01, "a\xe2\x82") + frame(0x80, "") << closeFrame(1007) << QByteArray("a\xe2\x82");
        // clang-format on
    }
    void aBrowserFrameThatBreaksTheRulesClosesTheBridge() {
        QFETCH(QByteArray, frames);
        QFETCH(QByteArray, answer);
        QFETCH(QByteArray, reaches);
        Fixture f;
        RawBrowser browser;
        QVERIFY(browser.open(f.port));
        QTcpSocket* service = nullptr;
        QVERIFY(waitUntil([&] { return f.vnc.clients.size() == 2 && (service = f.vnc.clients.last()); }));
        browser.socket.write(frames);
        QVERIFY(browser.readUntilClosed());
        QCOMPARE(browser.answer.toHex(' '), answer.toHex(' '));
        QVERIFY(waitUntil([&] { return service->state() == QAbstractSocket::UnconnectedState; }));
        QCOMPARE(f.vnc.received.toHex(' '), reaches.toHex(' '));
    }

    void controlFramesAreAnsweredAndFragmentsJoined() {
        Fixture f;
        RawBrowser browser;
        QVERIFY(browser.open(f.port));
        // A ping between the fragments of a text message, then the browser's close.
        browser.socket.write(frame(0x01, "gr\xc3") + frame(0x89, "hi") + frame(0x80, "\xbc\xc3\x9f") +
                             frame(0x88, QByteArray("\x03\xe8", 2) + "bye"));
        QVERIFY(browser.readUntilClosed());
        QCOMPARE(browser.answer.toHex(' '), (QByteArray("\x8a\x02hi", 4) + closeFrame(1000)).toHex(' '));
        QVERIFY(waitUntil([&] { return f.vnc.received == "gr\xc3\xbc\xc3\x9f"; }));
    }

    void largeMessagesStreamThroughIntact() {
        Fixture f;
        auto browser = f.openWebSocket("/rdp/tcp");
        QByteArray message(3 * 1024 * 1024 + 7, Qt::Uninitialized);
        for (qsizetype i = 0; i < message.size(); ++i)
            message[i] = char((i * 7 + i / 251) & 0xff);
        browser->socket.sendBinaryMessage(message);
        QVERIFY(waitUntil([&] { return f.rdp.received.size() >= message.size(); }, 10s));
        QVERIFY(f.rdp.received == message);
    }

    void aHugeMessageIsNotTakenFasterThanTheServiceReads() {
        Fixture f;
        f.vnc.stalled = true;
        RawBrowser browser;
        QVERIFY(browser.open(f.port));
        QVERIFY(waitUntil([&] { return f.vnc.clients.size() == 2; }));
        // One binary frame of 200 MiB (the mask is zero, so the payload goes as it is).
        constexpr qint64 kMessage = 200LL * 1024 * 1024;
        QByteArray head("\x82\xff", 2);
        for (int shift = 56; shift >= 0; shift -= 8)
            head.append(char((kMessage >> shift) & 0xff));
        head.append(QByteArray(4, '\0'));
        browser.socket.write(head);
        const QByteArray block(1024 * 1024, 'm');
        qint64 written = 0;
        qint64 taken = 0;
        QElapsedTimer still;
        still.start();
        // Pushes while the gateway takes it, until it has stopped taking for a second.
        while (written < kMessage && still.elapsed() < 1000) {
            if (browser.socket.bytesToWrite() < 4 * block.size()) {
                browser.socket.write(block);
                written += block.size();
            }
            spinFor(5ms);
            const qint64 now = written - browser.socket.bytesToWrite();
            if (now > taken + 64 * 1024) {
                taken = now;
                still.restart();
            }
        }
        // What the kernel's buffers and the bridge's own bounded buffers hold, and no more.
        QVERIFY2(taken < 48LL * 1024 * 1024, QByteArray::number(taken));
        browser.socket.abort();
    }

    void uploadsReachASlowServiceWhole_data() {
        QTest::addColumn<qint64>("frameSize");
        QTest::addColumn<qint64>("total");
        // The service falls behind over and over; every time the browser has to wait and go on.
        // clang-format off
        QTest::newRow("64 KiB frames") << qint64(64 * 1024) << qint64(256LL * 1024 * 1024);
        QTest::newRow("one frame of 200 MiB") << qint64(200LL * 1024 * 1024) << qint64(200LL * 1024 * 1024);
        // clang-format on
    }
    void uploadsReachASlowServiceWhole() {
        QFETCH(qint64, frameSize);
        QFETCH(qint64, total);
        Fixture f;
        f.vnc.pace = 1024 * 1024;
        RawBrowser browser;
        LiveObjects gateway;
        QVERIFY(browser.open(f.port));
        QVERIFY(waitUntil([&] { return f.vnc.clients.size() == 2; }));
        // 1 MiB of payload at a time; with 64 KiB frames each frame's head goes in front of its part.
        constexpr qint64 kBlock = 1024 * 1024;
        QByteArray block;
        if (frameSize < kBlock) {
            for (qint64 i = 0; i < kBlock / frameSize; ++i)
                block += zeroMaskHead(frameSize) + QByteArray(frameSize, 'u');
        } else {
            browser.socket.write(zeroMaskHead(frameSize));
            block = QByteArray(kBlock, 'u');
        }
        qint64 payloadWritten = 0;
        qint64 mostHeld = 0;
        qint64 delivered = 0;
        QElapsedTimer still;
        still.start();
        QElapsedTimer clock;
        clock.start();
        QEventLoop loop;
        while (f.vnc.counted < total && still.elapsed() < scaledMs(5000) &&
               clock.elapsed() < scaledMs(120000)) {
            while (payloadWritten < total && browser.socket.bytesToWrite() < 4 * kBlock) {
                browser.socket.write(block);
                payloadWritten += kBlock;
            }
            loop.processEvents(QEventLoop::WaitForMoreEvents);
            mostHeld = std::max(mostHeld, gateway.bufferedBytes());
            if (f.vnc.counted > delivered) {
                delivered = f.vnc.counted;
                still.restart();
            }
        }
        QVERIFY2(f.vnc.counted == total, QByteArray::number(f.vnc.counted) + " of " +
                                             QByteArray::number(total) + " bytes after " +
                                             QByteArray::number(clock.elapsed()) + " ms");
        // The mark of 1 MiB plus a read buffer on either side, never the message.
        QVERIFY2(mostHeld < 4 * 1024 * 1024, QByteArray::number(mostHeld));
    }

    void pingsWhoseAnswersAreNotReadAreNotTakenWithoutEnd() {
        Fixture f;
        RawBrowser browser;
        browser.socket.setReadBufferSize(64 * 1024);
        LiveObjects gateway;
        QVERIFY(browser.open(f.port));
        const QByteArray ping = frame(0x89, QByteArray(125, 'p'));
        const QByteArray block = ping.repeated(8192);
        qint64 written = 0;
        qint64 taken = 0;
        qint64 mostHeld = 0;
        QElapsedTimer still;
        still.start();
        QElapsedTimer clock;
        clock.start();
        // Pushes while the gateway takes the pings, until it has stopped for a second (or holds
        // far more than a bounded queue could).
        while (still.elapsed() < 1000 && mostHeld < 64LL * 1024 * 1024 && clock.elapsed() < scaledMs(30000)) {
            if (browser.socket.bytesToWrite() < 2 * block.size()) {
                browser.socket.write(block);
                written += block.size();
            }
            spinFor(5ms);
            mostHeld = std::max(mostHeld, gateway.bufferedBytes());
            const qint64 now = written - browser.socket.bytesToWrite();
            if (now > taken + 64 * 1024) {
                taken = now;
                still.restart();
            }
        }
        // The answers wait in the gateway up to the mark of 1 MiB, and the pings in the kernel.
        QVERIFY2(mostHeld < 4 * 1024 * 1024, QByteArray::number(mostHeld));

        // Once the browser reads, every ping it sent is answered, in order.
        const qint64 pings = written / ping.size();
        const QByteArray pong = QByteArray("\x8a\x7d", 2) + QByteArray(125, 'p');
        qint64 answered = 0;
        QByteArray pending;
        browser.socket.setReadBufferSize(0);
        QVERIFY2(waitUntil(
                     [&] {
                         pending += browser.socket.readAll();
                         while (pending.size() >= pong.size()) {
                             if (!pending.startsWith(pong))
                                 return true;
                             pending.remove(0, pong.size());
                             ++answered;
                         }
                         return answered == pings;
                     },
                     60s),
                 QByteArray::number(answered) + " of " + QByteArray::number(pings));
        QCOMPARE(answered, pings);
        QVERIFY(pending.isEmpty());
    }

    void aStalledBridgeEndsOnceItsBrowserIsGoneOrQuiet_data() {
        QTest::addColumn<bool>("browserLeaves");
        // clang-format off
        QTest::newRow("the browser leaves") << true;
        QTest::newRow("the browser stays quiet") << false;
        // clang-format on
    }
    void aStalledBridgeEndsOnceItsBrowserIsGoneOrQuiet() {
        QFETCH(bool, browserLeaves);
        Fixture f(quickBridgeLimits());
        f.vnc.stalled = true;
        RawBrowser browser;
        LiveObjects live;
        QVERIFY(browser.open(f.port));
        QVERIFY(waitUntil([&] { return f.vnc.clients.size() == 2; }));
        // An upload the service never takes, until the gateway stops taking it too.
        browser.socket.write(zeroMaskHead(64LL * 1024 * 1024));
        const QByteArray block(1024 * 1024, 'u');
        qint64 written = 0;
        QElapsedTimer still;
        still.start();
        qint64 taken = 0;
        while (still.elapsed() < 500) {
            if (browser.socket.bytesToWrite() < 2 * block.size()) {
                browser.socket.write(block);
                written += block.size();
            }
            spinFor(5ms);
            if (written - browser.socket.bytesToWrite() > taken) {
                taken = written - browser.socket.bytesToWrite();
                still.restart();
            }
        }
        if (browserLeaves)
            browser.socket.abort();
        // Both of the bridge's sockets go, and with them its connection slot.
        QVERIFY2(waitUntil([&] { return live.tcpSockets() == 0; }, 10s),
                 QByteArray::number(live.tcpSockets()));
    }

    void quietBrowsersAreAskedBeforeTheyAreLetGo() {
        Fixture f(quickBridgeLimits());
        auto browser = f.openWebSocket("/desktop/ws");
        QVERIFY(waitUntil([&] { return f.vnc.clients.size() == 2; }));
        // A browser answers pings by itself: a desktop with nothing to say keeps its bridge.
        spinFor(scaled(3000ms));
        QCOMPARE(browser->socket.state(), QAbstractSocket::ConnectedState);
        browser->socket.sendBinaryMessage("k");
        QVERIFY(waitUntil([&] { return f.vnc.received == "k"; }));
    }

    void idleClientsDoNotKeepThePageOut_data() {
        QTest::addColumn<QByteArray>("opening");
        // clang-format off
        QTest::newRow("silent connections") << QByteArray();
        QTest::newRow("trickled bodies")
            << QByteArray("POST /rdp/arm HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 4000\r\n\r\nx");
        QTest::newRow("quiet bridges") << upgrade("/desktop/ws");
        // clang-format on
    }
    void idleClientsDoNotKeepThePageOut() {
        QFETCH(QByteArray, opening);
        Fixture f(quickBridgeLimits());
        // A local process holds every connection the gateway allows, and sends little or nothing.
        std::vector<std::unique_ptr<QTcpSocket>> held;
        for (int i = 0; i < LoopbackHttpServer::Limits{}.connections; ++i) {
            held.push_back(std::make_unique<QTcpSocket>());
            held.back()->connectToHost(QHostAddress::LocalHost, f.port);
            QVERIFY(waitUntil([&] { return held.back()->state() == QAbstractSocket::ConnectedState; }));
            held.back()->write(opening);
        }
        QTimer trickle;
        connect(&trickle, &QTimer::timeout, this, [&held, &opening] {
            if (opening.startsWith("POST"))
                for (auto& socket : held)
                    socket->write("x");
        });
        trickle.start(200ms);
        if (opening.startsWith("GET"))
            QVERIFY(waitUntil([&] { return f.vnc.clients.size() == 2 * qsizetype(held.size()); }, 20s));
        spinFor(300ms);

        // The user's own page still gets through.
        QElapsedTimer clock;
        clock.start();
        QVERIFY(waitUntil([&] { return rawRequest(f.port, get("/rdp/health")).status == 200; }, 10s));
        // A connection that has yet to send its request makes room at once; a bridge once it is quiet.
        const int limit = opening.startsWith("GET") ? scaledMs(5000) : scaledMs(1000);
        QVERIFY2(clock.elapsed() < limit, QByteArray::number(clock.elapsed()));
    }

    // Bridges whose browsers answer every ping, filling every connection the gateway allows,
    // still let the user's own page in: the bridge quiet the longest makes room, not the oldest
    // one when that one carries traffic.
    void bridgesThatAnswerPingsDoNotKeepThePageOut() {
        Fixture f(quickBridgeLimits());
        const int cap = LoopbackHttpServer::Limits{}.connections;
        std::vector<std::unique_ptr<BrowserSocket>> browsers;
        for (int i = 0; i < cap; ++i)
            browsers.push_back(f.openWebSocket("/desktop/ws"));
        QVERIFY(waitUntil([&] { return f.vnc.clients.size() == 2 * cap; }, 20s));
        // Longer than a bridge lives that does not answer its pings.
        spinFor(scaled(2500ms));
        const auto closed = [&browsers] {
            return std::count_if(browsers.begin(), browsers.end(), [](const auto& b) { return b->closed; });
        };
        QCOMPARE(closed(), 0);
        browsers.front()->socket.sendBinaryMessage("k");
        QVERIFY(waitUntil([&] { return f.vnc.received == "k"; }));

        const RawAnswer page = rawRequest(f.port, get("/rdp"));
        QCOMPARE(page.status, 200);
        QVERIFY(page.body.contains("rdp-connect"));
        QVERIFY(waitUntil([&] { return closed() == 1; }));
        QVERIFY(!browsers.front()->closed);
    }

    void requestsAreJudgedOnTheirHeaders_data() {
        QTest::addColumn<QByteArray>("headers");
        QTest::addColumn<int>("status");
        // clang-format off
        QTest::newRow("foreign host") << QByteArray("Host: 192.168.1.5\r\n") << 403;
        QTest::newRow("foreign origin")
            << QByteArray("Host: 127.0.0.1\r\nOrigin: https://evil.example\r\n") << 403;
        QTest::newRow("a body where none is taken") << QByteArray("Host: 127.0.0.1\r\n") << 413;
        // clang-format on
    }
    void requestsAreJudgedOnTheirHeaders() {
        QFETCH(QByteArray, headers);
        QFETCH(int, status);
        Fixture f;
        QElapsedTimer timer;
        timer.start();
        // A body of 15 MB is announced and never sent: the answer comes without waiting for it.
        const RawAnswer answer =
            rawRequest(f.port, get("/rdp/arm", headers + "Content-Length: 15000000\r\n", "POST"));
        QCOMPARE(answer.status, status);
        QVERIFY2(timer.elapsed() < scaledMs(4000), QByteArray::number(timer.elapsed()));
        QCOMPARE(f.settings->browserEnables, 0);
    }

    void disposeClosesAndAFreshStartBindsAnew() {
        Fixture f;
        awaitTask(f.gateway->dispose());
        QVERIFY(!f.gateway->isOpen());
        QCOMPARE(rawRequest(f.port, get("/rdp/health")).status, 0);
        awaitTask(f.gateway->dispose());
        const QString again = awaitTask(f.gateway->start());
        QVERIFY(again.startsWith("http://127.0.0.1:"));
        QCOMPARE(awaitTask(f.gateway->start()), again);
        QCOMPARE(rawRequest(QUrl(again).port(), get("/rdp/health")).status, 200);
    }
};

QTEST_GUILESS_MAIN(DesktopGatewayTest)
#include "test_desktop_gateway.moc"
