#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <optional>

class QTcpSocket;

// Pipes one browser WebSocket to one local TCP service until either side ends. Every chunk
// read from TCP goes out as one binary message; binary messages are written to TCP unchanged,
// text messages as their UTF-8 bytes. The browser's frames are read here, piece by piece as
// they arrive, and their payload goes on to TCP at once, so no message is ever held whole.
// Each direction is read only while the other side takes what it is given: a fast desktop and
// a slow browser, or a fast browser and a slow service, never grow a buffer here. The answers
// to the browser's pings wait in the same way. A bridge whose browser has gone, or on which
// nothing moves for `Limits::stall`, ends; a browser that is merely quiet is pinged first.
class DesktopBridge : public QObject {
    Q_OBJECT
public:
    struct Limits {
        // Unsent data (on either side) above which the other side is no longer read.
        qint64 highWater = 1024 * 1024;
        // Largest piece taken from a socket at once (from TCP: one WebSocket message).
        qint64 chunk = 256 * 1024;
        // How long a closing WebSocket may take for its close handshake.
        std::chrono::milliseconds closeGrace{5000};
        // Nothing read from either side for this long: the browser is pinged, which a live one
        // answers even while its desktop shows nothing new.
        std::chrono::milliseconds ping{15000};
        // Nothing read from either side for this long: the bridge ends.
        std::chrono::milliseconds stall{45000};
        // How often the bridge looks at its progress, and at a held-back side that may have gone.
        std::chrono::milliseconds watch{1000};
    };

    // Close codes sent to the browser.
    static constexpr quint16 kNormalClosure = 1000;
    static constexpr quint16 kGoingAway = 1001;
    static constexpr quint16 kProtocolError = 1002;
    static constexpr quint16 kInvalidPayload = 1007;

    // Takes both sockets over. `browser` has just been answered with "101 Switching Protocols";
    // what it sends from here on are WebSocket frames. `greeting`, when given, is sent as the
    // first (text) message, before any byte of the TCP service.
    DesktopBridge(QTcpSocket* browser, QTcpSocket* tcp, std::optional<QString> greeting,
                  QObject* parent = nullptr);
    DesktopBridge(QTcpSocket* browser, QTcpSocket* tcp, std::optional<QString> greeting, Limits limits,
                  QObject* parent = nullptr);
    ~DesktopBridge() override;

Q_SIGNALS:
    void finished();

private:
    enum class Stage { Header, ShortLength, LongLength, Mask, Payload };

    enum class Read { Drained, Held, Stopped };

    void pump();
    void pumpFromTcp();
    void readFromBrowser();
    Read readFrames();
    bool takeHead(qsizetype size);
    bool payloadPiece();
    bool frameDone();
    void watch();
    void sendFrame(quint8 opcode, const QByteArray& payload);
    void fail(quint16 code);
    void closeBrowser(std::optional<quint16> code);
    void end();

    Limits m_limits;
    QPointer<QTcpSocket> m_browser;
    QPointer<QTcpSocket> m_tcp;
    bool m_ended = false;
    bool m_closeSent = false;
    bool m_pumping = false;
    bool m_pumpAgain = false;
    // A side that is not read for now because the other one is behind; only such a side is
    // looked at for having gone (a side that is read tells it by itself).
    bool m_browserHeld = false;
    bool m_tcpHeld = false;
    // Progress: bytes read from either side, as last seen by watch(), and since when none came.
    quint64 m_read = 0;
    quint64 m_readSeen = 0;
    QElapsedTimer m_quiet;
    bool m_pinged = false;

    // The frame being read.
    Stage m_stage = Stage::Header;
    quint8 m_opcode = 0;
    bool m_final = false;
    quint64 m_remaining = 0;
    quint8 m_mask[4] = {0, 0, 0, 0};
    quint64 m_maskOffset = 0;
    QByteArray m_control;
    // The part of a frame's head (2 to 8 bytes) read so far.
    QByteArray m_head;
    // The answer to a ping, while the browser still has too much to read for it.
    std::optional<QByteArray> m_pongDue;
    // The data message being read: 0 between messages, else its opcode (1 text, 2 binary).
    quint8 m_message = 0;
    // UTF-8 check of a text message across its pieces: continuation bytes still due, and the
    // range the next one must lie in.
    int m_utf8Due = 0;
    quint8 m_utf8Low = 0x80;
    quint8 m_utf8High = 0xBF;
};
