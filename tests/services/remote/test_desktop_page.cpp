// The desktop page in a real browser against a real VNC server: headless Chromium opens the
// gateway's page, presses Open, and the bundled noVNC client (digest checked) draws the
// desktop of a TigerVNC server through the gateway's /desktop/ws bridge. The browser is driven
// over its DevTools protocol on loopback.
#include "services/remote/native_remote_desktop_sidecar.h"
#include "services/remote/rdp_gateway_settings.h"
#include "support/async_test.h"
#include "support/loopback_port.h"

#include <QCoroNetwork>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QWebSocket>
#include <QtTest>

using namespace std::chrono_literals;

namespace {

// Stands in for the user's settings: the gateway is on, there is no public hostname, and browser
// access stays off until someone enables it. The test keeps a pointer to the same object, so it
// can see what the gateway changed.
class PageSettings final : public DesktopGatewaySettings {
public:
    // The test fills this with an unused loopback port, so a probe of the RDP port finds nothing
    // listening.
    int closedPort = 0;
    bool browser = false;
    int rdpPort() override { return closedPort; }
    bool gatewayEnabled() override { return true; }
    bool browserEnabled() override { return browser; }
    QCoro::Task<> enableBrowserAccess() override {
        browser = true;
        co_return;
    }
    // Probes the port for real, so the answer follows whatever is actually listening at that
    // moment.
    QCoro::Task<bool> portIsListening(int port) override { return loopbackPortAccepts(port, scaled(400ms)); }
    std::optional<QString> publicHostname() override { return std::nullopt; }
};

// Asks politely first and kills only after the scaled three seconds. A process that has already
// exited returns at once, so a scope guard may call this in any state.
void stopProcess(QProcess& process) {
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(scaledMs(3000))) {
        process.kill();
        process.waitForFinished(scaledMs(2000));
    }
}

// One page of the browser, spoken to over the DevTools protocol.
class DevTools {
public:
    bool connect(const QString& url) {
        // Replies carry the id of their request and are filed under it; protocol events have no id
        // and are dropped. The handler is attached before the socket opens so that no message can
        // be missed.
        QObject::connect(&m_socket, &QWebSocket::textMessageReceived, [this](const QString& text) {
            const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
            if (message.contains("id"))
                m_answers.insert(message.value("id").toInt(), message);
        });
        m_socket.open(QUrl(url));
        // The leading :: is needed because the member waitFor below hides the free function of
        // that name.
        const bool open =
            ::waitFor([this] { return m_socket.state() == QAbstractSocket::ConnectedState; }, 10000);
        if (!open)
            qWarning() << "DevTools:" << url << m_socket.errorString();
        return open;
    }
    // Sends one command and waits for the answer with the same id. On a timeout take() returns an
    // empty object, so callers see missing fields instead of an error. A late answer stays in the
    // map unread, because ids only rise and are not reused.
    QJsonObject call(const QString& method, const QJsonObject& params = {}) {
        const int id = ++m_next;
        m_socket.sendTextMessage(
            QString::fromUtf8(QJsonDocument(QJsonObject{{"id", id}, {"method", method}, {"params", params}})
                                  .toJson(QJsonDocument::Compact)));
        if (!::waitFor([&] { return m_answers.contains(id); }, 10000))
            qWarning() << "DevTools: no answer to" << method;
        return m_answers.take(id);
    }
    // The expression's value as text ("" for undefined or a failure).
    QString evaluate(const QString& expression) {
        const QJsonObject answer =
            call("Runtime.evaluate", QJsonObject{{"expression", expression}, {"returnByValue", true}});
        // The outer result is the protocol's reply, the inner one describes the JavaScript value,
        // and value holds the value itself. Booleans fall through to "" as well, so an expression
        // yielding true must be wrapped in String() to come back as "true".
        const QJsonValue value = answer.value("result").toObject().value("result").toObject().value("value");
        return value.isString()   ? value.toString()
               : value.isDouble() ? QString::number(value.toDouble())
                                  : QString();
    }
    // Asks the page again and again (each question is itself a round trip) until the value is the
    // expected one or the scaled limit has passed.
    bool waitFor(const QString& expression, const QString& expected, std::chrono::milliseconds limit,
                 QString* last = nullptr) {
        return ::waitFor(
            [&] {
                const QString value = evaluate(expression);
                // Keeps the latest value even when the wait fails, so the caller can print what
                // the page showed instead.
                if (last)
                    *last = value;
                return value == expected;
            },
            static_cast<int>(limit.count()));
    }

private:
    QWebSocket m_socket;
    // Answers received but not yet collected by call(), keyed by request id.
    QMap<int, QJsonObject> m_answers;
    int m_next = 0;
};

} // namespace

class DesktopPageTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each stage needs the one before: VNC server, painted desktop, gateway, browser, DevTools
    // connection. A failing QVERIFY returns early, so cleanup hangs on scope. Destruction runs
    // backwards: the browser stops first, then the gateway goes, then the VNC server, and the
    // directory with the browser profile is removed last.
    void theBrowserDrawsTheDesktopThroughTheGateway() {
        const QString chromium = QStandardPaths::findExecutable("chromium");
        const QString vncServer = QStandardPaths::findExecutable("Xtigervnc");
        const QString xsetroot = QStandardPaths::findExecutable("xsetroot");
        QVERIFY2(!chromium.isEmpty() && !vncServer.isEmpty() && !xsetroot.isEmpty(),
                 "chromium, Xtigervnc and xsetroot come with scripts/setup");
        QTemporaryDir work;

        // A VNC desktop of 640 × 480 on a display of its own, painted red.
        int display = 200 + int(QCoreApplication::applicationPid() % 500);
        while (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(display)) ||
               QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(display)))
            ++display;
        const quint16 vncPort = unusedLoopbackPort();
        QProcess vnc;
        vnc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        vnc.start(vncServer,
                  {QStringLiteral(":%1").arg(display), "-rfbport", QString::number(vncPort), "-SecurityTypes",
                   "None", "-geometry", "640x480", "-depth", "24", "-localhost", "yes", "-nolisten", "tcp"});
        QVERIFY(vnc.waitForStarted(scaledMs(5000)));
        auto cleanupVnc = qScopeGuard([&] { stopProcess(vnc); });
        // A started process is not yet a listening one, so this tries a fresh connection until the
        // VNC port accepts.
        QVERIFY(waitFor(
            [&] {
                QTcpSocket probe;
                probe.connectToHost(QHostAddress::LocalHost, vncPort);
                return probe.waitForConnected(scaledMs(100));
            },
            10000));
        QProcessEnvironment displayEnvironment = QProcessEnvironment::systemEnvironment();
        // Points xsetroot at the new display; with the inherited value it would paint, or fail on,
        // whatever display the test was run from.
        displayEnvironment.insert("DISPLAY", QStringLiteral(":%1").arg(display));
        QProcess paint;
        paint.setProcessEnvironment(displayEnvironment);
        paint.start(xsetroot, {"-solid", "#ff0000"});
        QVERIFY(paint.waitForFinished(scaledMs(5000)));
        QCOMPARE(paint.exitCode(), 0);

        auto settings = std::make_shared<PageSettings>();
        settings->closedPort = unusedLoopbackPort();
        NativeRemoteDesktopSidecar gateway(settings, NativeRemoteDesktopSidecar::Config{vncPort},
                                           NativeRemoteDesktopSidecar::Limits{});
        const QString base = awaitTask(gateway.start());

        QProcess browser;
        browser.setProcessChannelMode(QProcess::MergedChannels);
        // Port 0 lets Chromium choose a free debugging port, which it writes into its profile
        // directory. The fresh profile keeps the run apart from any other Chromium instance.
        browser.start(chromium, {"--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run",
                                 "--remote-debugging-address=127.0.0.1", "--remote-debugging-port=0",
                                 "--user-data-dir=" + work.filePath("profile"), "--window-size=800,600",
                                 "about:blank"});
        QVERIFY(browser.waitForStarted(scaledMs(10000)));
        auto cleanupBrowser = qScopeGuard([&] { stopProcess(browser); });
        const QString portFile = work.filePath("profile/DevToolsActivePort");
        // Waits for content, not mere existence, since the file can be seen before the port is
        // written. The port is on the first line.
        QVERIFY(waitFor([&] { return QFile(portFile).size() > 0; }, 20000));
        QFile ports(portFile);
        QVERIFY(ports.open(QIODevice::ReadOnly));
        const int devToolsPort = QString::fromUtf8(ports.readLine()).trimmed().toInt();

        // The page target's address, from the DevTools list.
        QString pageUrl;
        QVERIFY(waitFor(
            [&] {
                QTcpSocket list;
                list.connectToHost(QHostAddress::LocalHost, quint16(devToolsPort));
                if (!list.waitForConnected(scaledMs(500)))
                    return false;
                list.write("GET /json/list HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(devToolsPort) +
                           "\r\nConnection: close\r\n\r\n");
                QByteArray data;
                while (list.waitForReadyRead(scaledMs(1000)))
                    data += list.readAll();
                // The JSON body starts after the blank line that ends the headers. Without one,
                // indexOf gives -1, the parse fails, the array is empty and the outer wait tries
                // again.
                const QJsonArray targets =
                    QJsonDocument::fromJson(data.mid(data.indexOf("\r\n\r\n") + 4)).array();
                for (const QJsonValue& target : targets)
                    if (target.toObject().value("type").toString() == "page")
                        pageUrl = target.toObject().value("webSocketDebuggerUrl").toString();
                return !pageUrl.isEmpty();
            },
            10000));

        DevTools page;
        QVERIFY(page.connect(pageUrl));
        page.call("Page.navigate", QJsonObject{{"url", base + "/rdp?lang=en"}});
        // While the page loads the expression is false, which evaluate turns into "". The initial
        // about:blank may be complete, but its lang is empty, so only the new page can match "en".
        QVERIFY(
            page.waitFor("document.readyState === 'complete' && document.documentElement.lang", "en", 10s));
        QCOMPARE(page.evaluate("document.getElementById('rdp-connect').textContent"), QStringLiteral("Open"));
        page.evaluate("document.getElementById('rdp-connect').click(), ''");

        QString status;
        QVERIFY2(page.waitFor("document.getElementById('rdp-status').textContent", "Connected", 20s, &status),
                 qPrintable(status));
        QVERIFY(settings->browser); // armed by the page
        QString pixel;
        // Gives width, height and the red, green and blue of the middle pixel, or "" while there
        // is no canvas. At 640 × 480 it reads pixel (320, 240), and a red desktop yields
        // "640,480,255,0,0". It is polled because the status can say Connected before the first
        // picture is drawn.
        const QString centre =
            "(() => { const c = document.querySelector('#rdp-screen canvas'); if (!c) return '';"
            " const d = c.getContext('2d').getImageData(c.width / 2, c.height / 2, 1, 1).data;"
            " return [c.width, c.height, d[0], d[1], d[2]].join(','); })()";
        QVERIFY2(page.waitFor(centre, "640,480,255,0,0", 20s, &pixel), qPrintable(pixel));
        QCOMPARE(page.evaluate("document.getElementById('rdp-resolution').textContent"),
                 QStringLiteral("640 × 480"));
        QCOMPARE(page.evaluate("document.getElementById('rdp-panel-toggle').getAttribute('aria-expanded')"),
                 QStringLiteral("false"));

        // Disconnecting returns to the intro.
        page.evaluate("document.getElementById('rdp-disconnect').click(), ''");
        QVERIFY(
            page.waitFor("document.getElementById('rdp-status').textContent", "Desktop disconnected.", 10s));
        QCOMPARE(page.evaluate("String(document.getElementById('rdp-intro').hidden)"),
                 QStringLiteral("false"));

        // Over plain http from another host there is no WebCrypto: the page checks the digest
        // itself and still connects. A client that fails the check is never run.
        page.call("Page.navigate", QJsonObject{{"url", base + "/rdp?lang=de"}});
        QVERIFY(
            page.waitFor("document.readyState === 'complete' && document.documentElement.lang", "de", 10s));
        // Loopback counts as a secure context, so the browser does offer WebCrypto here and it has
        // to be hidden. This must come after the load, since navigation brings a fresh
        // Crypto.prototype, and before the click. The trailing '' keeps the returned object out of
        // the reply.
        page.evaluate("Object.defineProperty(Crypto.prototype, 'subtle', { get: () => undefined }), ''");
        QCOMPARE(page.evaluate("String(crypto.subtle)"), QStringLiteral("undefined"));
        page.evaluate("document.getElementById('rdp-connect').click(), ''");
        // The digest is now worked out without WebCrypto, and this wait allows 60 seconds against
        // 20 in the first run.
        QVERIFY2(page.waitFor("document.getElementById('rdp-status').textContent", "Verbunden", 60s, &status),
                 qPrintable(status));
        page.evaluate("document.getElementById('rdp-disconnect').click(), ''");
        QVERIFY(page.waitFor("document.getElementById('rdp-status').textContent", "Desktop getrennt.", 10s));
    }
};

// The test needs an event loop for its sockets but no window of its own, so a core application is
// enough.
QTEST_GUILESS_MAIN(DesktopPageTest)
#include "test_desktop_page.moc"
