// Measures the desktop gateway's WebSocket bridge against websockify, both as processes of
// their own between the same loopback TCP services and the same WebSocket client:
//   download: a service pushes 256 MB, the client counts it arriving in binary messages;
//   upload: the client sends 256 MB in binary messages of 64 KiB (as a browser pastes or
//   uploads) and the service counts it arriving; then 64 MiB the same way into a service that
//   takes at most 256 KiB every 5 ms, so that the proxy has to wait for it and go on over and
//   over (checked to complete, not compared: the service sets the pace);
//   round trip: the client sends 2,000 messages of 16 bytes one after another to an echo
//   service and waits for each echo. The added round trip is the median through the proxy
//   minus the median of the same exchange over plain TCP.
// Runs nine rounds, alternating which side goes first, and prints each round and the medians of
// the per-round ratios to websockify's; exits 2 when a goal is missed and 1 when a measurement
// did not complete (a transfer that makes no progress for 10 s counts as stalled). Everything
// stays on 127.0.0.1, every wait has a limit, and the proxies are ended when the run ends.

#include "services/remote/desktop_gateway_settings.h"
#include "services/remote/native_remote_desktop_sidecar.h"
#include "services/remote/rdp_gateway_settings.h"
#include "system/background_task.h"

#include <QCoreApplication>
#include <QCoroNetwork>
#include <QCoroSignal>
#include <QCoroTimer>
#include <QCoroWebSocket>
#include <QElapsedTimer>
#include <QProcess>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>

using namespace std::chrono_literals;

namespace {

constexpr qint64 kPushBytes = 256LL * 1024 * 1024;
constexpr int kRoundTrips = 2000;
// Nine: a round's download rate depends on where the system runs the proxy beside the client,
// and about one round in five lands slow for either proxy; the median of nine rides that out.
constexpr int kRounds = 9;
constexpr qint64 kMessageBytes = 16;
constexpr qint64 kUploadMessageBytes = 64 * 1024;
// The upload into a service that takes at most kSlowPace every 5 ms.
constexpr qint64 kSlowUploadBytes = 64LL * 1024 * 1024;
constexpr qint64 kSlowPace = 256 * 1024;
const auto kPhaseLimit = 120s;
// A transfer that moves nothing for this long has stalled.
constexpr qint64 kStallMs = 10000;

// Gateway and browser switches on, the echo service standing in for RDP.
class OpenSettings final : public DesktopGatewaySettings {
public:
    explicit OpenSettings(int rdp) : m_rdp(rdp) {}
    int rdpPort() override { return m_rdp; }
    bool gatewayEnabled() override { return true; }
    bool browserEnabled() override { return true; }
    QCoro::Task<> enableBrowserAccess() override { co_return; }
    QCoro::Task<bool> portIsListening(int port) override { return loopbackPortAccepts(port, 400ms); }
    std::optional<QString> publicHostname() override { return std::nullopt; }

private:
    int m_rdp;
};

// Child mode: serves the gateway and prints its base URL.
int serveGateway(int vncPort, int rdpPort) {
    NativeRemoteDesktopSidecar gateway(std::make_shared<OpenSettings>(rdpPort),
                                       NativeRemoteDesktopSidecar::Config{quint16(vncPort)},
                                       NativeRemoteDesktopSidecar::Limits{});
    auto announce = [&gateway]() -> QCoro::Task<> {
        const QString url = co_await gateway.start();
        std::printf("%s\n", qPrintable(url));
        std::fflush(stdout);
    };
    runInBackground(QStringLiteral("[bench] Starting the gateway"), announce());
    // Ends with its parent: standard input closes.
    QSocketNotifier notifier(0, QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, qApp, [] { QCoreApplication::quit(); });
    return QCoreApplication::exec();
}

// Pushes kPushBytes to a connection once it says "g" (download), or takes `uploadBytes` of
// anything else and then calls `uploadDone` (upload). With `pace` set, connections made from then
// on take at most that much every 5 ms (a service that falls behind). Connections that say
// nothing (the gateway's port checks) get nothing.
class BulkService : public QObject {
public:
    QTcpServer server;
    // Bytes taken in uploads so far, over all connections.
    qint64 uploaded = 0;
    qint64 uploadBytes = kPushBytes;
    qint64 pace = 0;
    std::function<void()> uploadDone;

    BulkService() {
        server.listen(QHostAddress::LocalHost, 0);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server.nextPendingConnection())
                serve(socket);
        });
    }

private:
    void serve(QTcpSocket* socket) {
        auto sent = std::make_shared<qint64>(0);
        auto received = std::make_shared<qint64>(-1);
        const QByteArray block(256 * 1024, 'x');
        auto pump = [socket, sent, block] {
            while (*sent < kPushBytes && socket->bytesToWrite() < 4 * block.size()) {
                socket->write(block);
                *sent += block.size();
            }
        };
        auto take = [this, socket, pump, received, target = uploadBytes](qint64 most) {
            const QByteArray data = most > 0 ? socket->read(most) : socket->readAll();
            if (*received < 0 && data == "g") {
                pump();
                return;
            }
            *received = std::max<qint64>(*received, 0) + data.size();
            uploaded += data.size();
            if (*received == target && !data.isEmpty() && uploadDone)
                uploadDone();
        };
        if (pace > 0) {
            // Small buffers, so that the proxy finds the service behind at once and often.
            socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 128 * 1024);
            socket->setReadBufferSize(pace);
            auto* tick = new QTimer(socket);
            connect(tick, &QTimer::timeout, socket, [take, most = pace] { take(most); });
            tick->start(5ms);
        } else {
            connect(socket, &QTcpSocket::readyRead, socket, [take] { take(0); });
        }
        connect(socket, &QTcpSocket::bytesWritten, socket, pump);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
};

class EchoService : public QObject {
public:
    QTcpServer server;
    EchoService() {
        server.listen(QHostAddress::LocalHost, 0);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
                connect(socket, &QTcpSocket::readyRead, socket,
                        [socket] { socket->write(socket->readAll()); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
};

struct Result {
    double download = -1;   // seconds
    double upload = -1;     // seconds
    double slowUpload = -1; // seconds
    double medianMicros = -1;
};

QCoro::Task<bool> openSocket(QWebSocket& socket, const QString& url) {
    co_return co_await qCoro(&socket).open(QUrl(url), 10s);
}

QCoro::Task<double> pushThrough(QString url) {
    QWebSocket socket;
    if (!co_await openSocket(socket, url))
        co_return -1.0;
    qint64 received = 0;
    QElapsedTimer timer;
    QEventLoop loop;
    QObject::connect(&socket, &QWebSocket::binaryMessageReceived, &loop, [&](const QByteArray& message) {
        received += message.size();
        if (received >= kPushBytes)
            loop.quit();
    });
    QObject::connect(&socket, &QWebSocket::disconnected, &loop, &QEventLoop::quit);
    QTimer::singleShot(kPhaseLimit, &loop, &QEventLoop::quit);
    qint64 seen = 0;
    QElapsedTimer still;
    QTimer stallCheck;
    QObject::connect(&stallCheck, &QTimer::timeout, &loop, [&] {
        if (received > seen) {
            seen = received;
            still.restart();
        } else if (still.elapsed() > kStallMs) {
            std::fprintf(stderr, "download stalled at %lld bytes\n", static_cast<long long>(received));
            loop.quit();
        }
    });
    timer.start();
    still.start();
    stallCheck.start(500ms);
    socket.sendBinaryMessage(QByteArray("g"));
    loop.exec();
    const double seconds = timer.nsecsElapsed() / 1e9;
    socket.close();
    co_return received >= kPushBytes ? seconds : -1;
}

// Sends kPushBytes in messages of 64 KiB, never more than 4 MiB ahead of what went out, and
// waits until the service has them all. Progress is what reaches the service.
QCoro::Task<double> uploadThrough(QString url, BulkService* service, qint64 bytes) {
    service->uploadBytes = bytes;
    QWebSocket socket;
    if (!co_await openSocket(socket, url))
        co_return -1.0;
    const QByteArray message(kUploadMessageBytes, 'u');
    qint64 queued = 0;
    qint64 written = 0;
    bool done = false;
    QElapsedTimer timer;
    QEventLoop loop;
    auto fill = [&] {
        while (queued < bytes && socket.bytesToWrite() < 4 * 1024 * 1024) {
            socket.sendBinaryMessage(message);
            queued += message.size();
        }
    };
    QObject::connect(&socket, &QWebSocket::bytesWritten, &loop, [&](qint64 bytes) {
        written += bytes;
        fill();
    });
    service->uploadDone = [&] {
        done = true;
        loop.quit();
    };
    QObject::connect(&socket, &QWebSocket::disconnected, &loop, &QEventLoop::quit);
    QTimer::singleShot(kPhaseLimit, &loop, &QEventLoop::quit);
    const qint64 before = service->uploaded;
    qint64 seen = before;
    QElapsedTimer still;
    QTimer stallCheck;
    QObject::connect(&stallCheck, &QTimer::timeout, &loop, [&] {
        if (service->uploaded > seen) {
            seen = service->uploaded;
            still.restart();
        } else if (still.elapsed() > kStallMs) {
            std::fprintf(stderr, "upload stalled: %lld bytes went out, %lld arrived\n",
                         static_cast<long long>(written), static_cast<long long>(seen - before));
            loop.quit();
        }
    });
    timer.start();
    still.start();
    stallCheck.start(500ms);
    fill();
    loop.exec();
    const double seconds = timer.nsecsElapsed() / 1e9;
    service->uploadDone = nullptr;
    service->uploadBytes = kPushBytes;
    socket.close();
    co_return done ? seconds : -1;
}

double median(QList<qint64> values) {
    if (values.isEmpty())
        return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2] / 1000.0;
}

double medianOf(QList<double> values) {
    if (values.isEmpty())
        return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Median of kRoundTrips exchanges, in microseconds.
QCoro::Task<double> roundTripsThrough(QString url) {
    QWebSocket socket;
    if (!co_await openSocket(socket, url))
        co_return -1.0;
    const QByteArray message(kMessageBytes, 'r');
    QList<qint64> samples;
    QElapsedTimer timer;
    qint64 pending = 0;
    QEventLoop loop;
    auto sendNext = [&] {
        if (samples.size() >= kRoundTrips) {
            loop.quit();
            return;
        }
        pending = kMessageBytes;
        timer.start();
        socket.sendBinaryMessage(message);
    };
    QObject::connect(&socket, &QWebSocket::binaryMessageReceived, &loop, [&](const QByteArray& echo) {
        pending -= echo.size();
        if (pending > 0)
            return;
        samples.append(timer.nsecsElapsed());
        sendNext();
    });
    QObject::connect(&socket, &QWebSocket::disconnected, &loop, &QEventLoop::quit);
    QTimer::singleShot(kPhaseLimit, &loop, &QEventLoop::quit);
    sendNext();
    loop.exec();
    socket.close();
    co_return samples.size() == kRoundTrips ? median(samples) : -1;
}

QCoro::Task<double> plainTcpRoundTrips(quint16 port) {
    QTcpSocket socket;
    socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    if (!co_await qCoro(socket).connectToHost(QHostAddress(QHostAddress::LocalHost), port,
                                              QIODevice::ReadWrite, 5s))
        co_return -1.0;
    const QByteArray message(kMessageBytes, 'r');
    QList<qint64> samples;
    QElapsedTimer timer;
    for (int i = 0; i < kRoundTrips; ++i) {
        timer.start();
        socket.write(message);
        qint64 got = 0;
        while (got < kMessageBytes) {
            const QByteArray data = co_await qCoro(socket).read(kMessageBytes - got, 5s);
            if (data.isEmpty())
                co_return -1.0;
            got += data.size();
        }
        samples.append(timer.nsecsElapsed());
    }
    co_return median(samples);
}

// Starts a proxy process and waits for it to listen.
std::unique_ptr<QProcess> startProcess(const QString& program, const QStringList& arguments) {
    auto process = std::make_unique<QProcess>();
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(program, arguments);
    if (!process->waitForStarted(5000))
        return nullptr;
    return process;
}

QCoro::Task<bool> waitForPort(quint16 port) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        QTcpSocket probe;
        if (co_await qCoro(probe).connectToHost(QHostAddress(QHostAddress::LocalHost), port,
                                                QIODevice::ReadWrite, 200ms))
            co_return true;
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(50ms);
        co_await timer;
    }
    co_return false;
}

quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

void stop(QProcess* process) {
    if (!process)
        return;
    process->closeWriteChannel();
    process->terminate();
    if (!process->waitForFinished(3000))
        process->kill();
    process->waitForFinished(1000);
}

// Per-round figures of one side, and the ratios of each round to websockify's.
struct Series {
    QList<double> gateway;
    QList<double> websockify;
    QList<double> ratios;

    void add(double ours, double theirs) {
        gateway.append(ours);
        websockify.append(theirs);
        ratios.append(ours / theirs);
    }
};

// One round of one proxy: download, upload and round trip, in that order.
QCoro::Task<Result> measure(QString bulkUrl, QString echoUrl, BulkService* bulk) {
    Result result;
    result.download = co_await pushThrough(bulkUrl);
    result.upload = co_await uploadThrough(bulkUrl, bulk, kPushBytes);
    // Into a service that keeps falling behind: checked to complete, not compared.
    bulk->pace = kSlowPace;
    result.slowUpload = co_await uploadThrough(bulkUrl, bulk, kSlowUploadBytes);
    bulk->pace = 0;
    result.medianMicros = co_await roundTripsThrough(echoUrl);
    co_return result;
}

QCoro::Task<int> run() {
    BulkService bulk;
    EchoService echo;

    // The gateway, as a process of its own.
    auto gateway = startProcess(QCoreApplication::applicationFilePath(),
                                {"--serve-gateway", QString::number(bulk.server.serverPort()),
                                 QString::number(echo.server.serverPort())});
    if (!gateway || !gateway->waitForReadyRead(10000)) {
        std::fprintf(stderr, "the gateway did not start\n");
        co_return 1;
    }
    const QString gatewayUrl = QString::fromUtf8(gateway->readLine()).trimmed().replace("http:", "ws:");

    // websockify, twice: one per service.
    const quint16 wsBulkPort = freePort();
    const quint16 wsEchoPort = freePort();
    auto wsBulk = startProcess("websockify", {QStringLiteral("127.0.0.1:%1").arg(wsBulkPort),
                                              QStringLiteral("127.0.0.1:%1").arg(bulk.server.serverPort())});
    auto wsEcho = startProcess("websockify", {QStringLiteral("127.0.0.1:%1").arg(wsEchoPort),
                                              QStringLiteral("127.0.0.1:%1").arg(echo.server.serverPort())});
    const bool bulkUp = co_await waitForPort(wsBulkPort);
    const bool echoUp = co_await waitForPort(wsEchoPort);
    if (!wsBulk || !wsEcho || !bulkUp || !echoUp) {
        std::fprintf(stderr, "websockify did not start (is it installed?)\n");
        stop(gateway.get());
        co_return 1;
    }

    // Both sides are measured in every round, in alternating order, and the ratios are taken
    // per round: a change of machine load between two runs then weighs on both alike.
    Series download;
    Series upload;
    Series added;
    const double mb = kPushBytes / (1024.0 * 1024.0);
    const QString oursBulk = gatewayUrl + "/desktop/ws";
    const QString theirsBulk = QStringLiteral("ws://127.0.0.1:%1/").arg(wsBulkPort);
    const QString oursEcho = gatewayUrl + "/rdp/tcp";
    const QString theirsEcho = QStringLiteral("ws://127.0.0.1:%1/").arg(wsEchoPort);
    int failed = 0;
    for (int round = 0; round < kRounds; ++round) {
        const bool oursFirst = round % 2 == 0;
        const double baseline = co_await plainTcpRoundTrips(echo.server.serverPort());
        Result ours;
        Result theirs;
        if (oursFirst) {
            ours = co_await measure(oursBulk, oursEcho, &bulk);
            theirs = co_await measure(theirsBulk, theirsEcho, &bulk);
        } else {
            theirs = co_await measure(theirsBulk, theirsEcho, &bulk);
            ours = co_await measure(oursBulk, oursEcho, &bulk);
        }
        if (ours.download < 0 || theirs.download < 0 || ours.upload < 0 || theirs.upload < 0 ||
            ours.slowUpload < 0 || theirs.slowUpload < 0 || ours.medianMicros < 0 ||
            theirs.medianMicros < 0 || baseline < 0) {
            std::fprintf(
                stderr,
                "round %d: a measurement did not complete (download %.3f s / %.3f s, upload %.3f s / "
                "%.3f s, upload into a slow service %.3f s / %.3f s, round trip %.1f us / %.1f us, "
                "plain TCP %.1f us)\n",
                round + 1, ours.download, theirs.download, ours.upload, theirs.upload, ours.slowUpload,
                theirs.slowUpload, ours.medianMicros, theirs.medianMicros, baseline);
            ++failed;
            continue;
        }
        download.add(mb / ours.download, mb / theirs.download);
        upload.add(mb / ours.upload, mb / theirs.upload);
        added.add(std::max(ours.medianMicros - baseline, 0.001),
                  std::max(theirs.medianMicros - baseline, 0.001));
        std::printf(
            "round %d: gateway down %.0f MB/s, up %.0f MB/s, +%.1f us; websockify down %.0f MB/s, "
            "up %.0f MB/s, +%.1f us (plain TCP %.1f us); 64 MiB into a slow service: %.2f s / %.2f s\n",
            round + 1, download.gateway.last(), upload.gateway.last(), added.gateway.last(),
            download.websockify.last(), upload.websockify.last(), added.websockify.last(), baseline,
            ours.slowUpload, theirs.slowUpload);
        std::fflush(stdout);
    }
    stop(gateway.get());
    stop(wsBulk.get());
    stop(wsEcho.get());
    if (failed > 0 || download.ratios.isEmpty())
        co_return 1;

    std::printf("gateway:    down %.0f MB/s, up %.0f MB/s, added round trip %.1f us (medians of %d rounds)\n",
                medianOf(download.gateway), medianOf(upload.gateway), medianOf(added.gateway), kRounds);
    std::printf("websockify: down %.0f MB/s, up %.0f MB/s, added round trip %.1f us\n",
                medianOf(download.websockify), medianOf(upload.websockify), medianOf(added.websockify));
    const double downloadRatio = medianOf(download.ratios);
    const double uploadRatio = medianOf(upload.ratios);
    const double addedRatio = medianOf(added.ratios);
    std::printf("download ratio (gateway / websockify): %.2f (median of per-round ratios; goal >= 1)\n",
                downloadRatio);
    std::printf("upload ratio (gateway / websockify): %.2f (goal >= 1)\n", uploadRatio);
    std::printf("added round trip ratio (gateway / websockify): %.2f (goal <= 1)\n", addedRatio);
    co_return downloadRatio >= 1.0 && uploadRatio >= 1.0 && addedRatio <= 1.0 ? 0 : 2;
}

QCoro::Task<> runAndQuit(int* code) {
    *code = co_await run();
    QCoreApplication::quit();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() == 4 && arguments[1] == QLatin1String("--serve-gateway"))
        return serveGateway(arguments[2].toInt(), arguments[3].toInt());
    int code = 1;
    QCoro::connect(runAndQuit(&code), &app, [] {});
    QTimer::singleShot(10min, &app, [] { QCoreApplication::exit(2); });
    app.exec();
    return code;
}
