#include "services/remote/desktop_bridge.h"

#include <QTcpSocket>
#include <QTimer>
#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <poll.h>

namespace {

constexpr quint8 kContinuation = 0x0;
constexpr quint8 kText = 0x1;
constexpr quint8 kBinary = 0x2;
constexpr quint8 kClose = 0x8;
constexpr quint8 kPing = 0x9;
constexpr quint8 kPong = 0xA;

bool isControl(quint8 opcode) { return (opcode & 0x08) != 0; }

// Codes a peer may send in a close frame.
bool isSendableCloseCode(quint16 code) {
    return (code >= 1000 && code <= 1003) || (code >= 1007 && code <= 1011) || (code >= 3000 && code <= 4999);
}

// Checks UTF-8 that may be cut anywhere between pieces; `due`, `low` and `high` carry the state
// of a sequence that a piece ends inside.
bool continuesUtf8(const QByteArray& piece, int& due, quint8& low, quint8& high) {
    for (const char c : piece) {
        const auto b = static_cast<quint8>(c);
        if (due > 0) {
            if (b < low || b > high)
                return false;
            --due;
            low = 0x80;
            high = 0xBF;
            continue;
        }
        if (b < 0x80)
            continue;
        low = 0x80;
        high = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            due = 1;
        } else if (b == 0xE0) {
            due = 2;
            low = 0xA0;
        } else if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) {
            due = 2;
        } else if (b == 0xED) {
            due = 2; // no surrogates
            high = 0x9F;
        } else if (b == 0xF0) {
            due = 3;
            low = 0x90;
        } else if (b >= 0xF1 && b <= 0xF3) {
            due = 3;
        } else if (b == 0xF4) {
            due = 3;
            high = 0x8F;
        } else {
            return false;
        }
    }
    return true;
}

void unmask(QByteArray& piece, const quint8 (&mask)[4], quint64 offset) {
    quint8 key[8];
    for (int i = 0; i < 8; ++i)
        key[i] = mask[(offset + i) & 3];
    quint64 wide;
    std::memcpy(&wide, key, sizeof wide);
    char* data = piece.data();
    const qsizetype size = piece.size();
    qsizetype i = 0;
    for (; i + 8 <= size; i += 8) {
        quint64 word;
        std::memcpy(&word, data + i, sizeof word);
        word ^= wide;
        std::memcpy(data + i, &word, sizeof word);
    }
    for (; i < size; ++i)
        data[i] = static_cast<char>(data[i] ^ key[i & 7]);
}

} // namespace

DesktopBridge::DesktopBridge(QTcpSocket* browser, QTcpSocket* tcp, std::optional<QString> greeting,
                             QObject* parent)
    : DesktopBridge(browser, tcp, std::move(greeting), Limits{}, parent) {}

DesktopBridge::DesktopBridge(QTcpSocket* browser, QTcpSocket* tcp, std::optional<QString> greeting,
                             Limits limits, QObject* parent)
    : QObject(parent), m_limits(limits), m_browser(browser), m_tcp(tcp) {
    browser->setParent(this);
    tcp->setParent(this);
    // Past these the kernel's buffers fill and the sender itself is slowed down.
    browser->setReadBufferSize(m_limits.chunk);
    tcp->setReadBufferSize(m_limits.chunk);
    // Keystrokes and pointer moves are small and must not wait for more to come.
    browser->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    tcp->setSocketOption(QAbstractSocket::LowDelayOption, 1);

    if (greeting)
        sendFrame(kText, greeting->toUtf8());

    // Any of these may let either direction go on: data arrived, or a side took what it was given.
    connect(tcp, &QTcpSocket::readyRead, this, &DesktopBridge::pump);
    connect(browser, &QTcpSocket::bytesWritten, this, &DesktopBridge::pump);
    connect(browser, &QTcpSocket::readyRead, this, &DesktopBridge::pump);
    connect(tcp, &QTcpSocket::bytesWritten, this, &DesktopBridge::pump);
    connect(tcp, &QTcpSocket::disconnected, this, &DesktopBridge::end);
    connect(tcp, &QTcpSocket::errorOccurred, this, &DesktopBridge::end);
    connect(browser, &QTcpSocket::disconnected, this, &DesktopBridge::end);

    if (tcp->state() != QAbstractSocket::ConnectedState ||
        browser->state() != QAbstractSocket::ConnectedState) {
        QMetaObject::invokeMethod(this, &DesktopBridge::end, Qt::QueuedConnection);
        return;
    }
    auto* watcher = new QTimer(this);
    connect(watcher, &QTimer::timeout, this, &DesktopBridge::watch);
    watcher->start(m_limits.watch);
    m_quiet.start();
    // The service may have spoken already (a VNC server greets first), and the browser may have
    // sent its first frames right behind the handshake.
    QMetaObject::invokeMethod(this, &DesktopBridge::pump, Qt::QueuedConnection);
}

DesktopBridge::~DesktopBridge() = default;

void DesktopBridge::sendFrame(quint8 opcode, const QByteArray& payload) {
    if (!m_browser)
        return;
    uchar head[10];
    qsizetype headSize = 2;
    head[0] = static_cast<uchar>(0x80 | opcode);
    const auto size = static_cast<quint64>(payload.size());
    if (size < 126) {
        head[1] = static_cast<uchar>(size);
    } else if (size <= 0xFFFF) {
        head[1] = 126;
        qToBigEndian(static_cast<quint16>(size), head + 2);
        headSize = 4;
    } else {
        head[1] = 127;
        qToBigEndian(size, head + 2);
        headSize = 10;
    }
    m_browser->write(reinterpret_cast<const char*>(head), headSize);
    m_browser->write(payload);
}

// Both directions, until neither can go on. A flush may report bytes written from inside this
// call (Qt then does not signal them again later), so a pass that was called into again runs once
// more instead of missing what the flush made possible.
void DesktopBridge::pump() {
    if (m_pumping) {
        m_pumpAgain = true;
        return;
    }
    m_pumping = true;
    do {
        m_pumpAgain = false;
        // The browser first: its keystrokes go on even while the desktop keeps its queue full.
        readFromBrowser();
        pumpFromTcp();
    } while (m_pumpAgain && !m_ended);
    m_pumping = false;
}

void DesktopBridge::pumpFromTcp() {
    m_tcpHeld = false;
    if (m_ended || m_closeSent || !m_tcp || !m_browser)
        return;
    for (;;) {
        bool sent = false;
        while (m_tcp->bytesAvailable() > 0 && m_browser->bytesToWrite() < m_limits.highWater) {
            const QByteArray chunk = m_tcp->read(m_limits.chunk);
            if (chunk.isEmpty())
                break;
            m_read += static_cast<quint64>(chunk.size());
            sendFrame(kBinary, chunk);
            sent = true;
        }
        if (!sent)
            break;
        // Out now rather than on the next turn of the event loop: a desktop answers keystrokes.
        // What the flush hands to the kernel may leave room for more at once.
        m_browser->flush();
    }
    m_tcpHeld = m_tcp->bytesAvailable() > 0;
}

void DesktopBridge::readFromBrowser() {
    for (;;) {
        const Read read = readFrames();
        if (read == Read::Stopped || !m_tcp)
            return;
        const bool flushed = m_tcp->bytesToWrite() > 0 && m_tcp->flush();
        // Held back by the service: the flush may have made room, and a flush called from inside
        // Qt's own bytesWritten signal is never signalled again.
        if (read == Read::Drained || !flushed || m_tcp->bytesToWrite() >= m_limits.highWater)
            return;
    }
}

// Reads frames as far as the browser has sent them. Qt's read buffer is left empty unless reading
// is held back: once that buffer has been full, only emptying it makes Qt watch the socket again.
DesktopBridge::Read DesktopBridge::readFrames() {
    m_browserHeld = false;
    while (m_browser && m_browser->state() == QAbstractSocket::ConnectedState) {
        if (m_pongDue) {
            // A browser that sends pings and reads no answers is not read any further.
            if (m_browser->bytesToWrite() >= m_limits.highWater) {
                m_browserHeld = true;
                return Read::Held;
            }
            if (!m_closeSent) {
                sendFrame(kPong, *m_pongDue);
                m_browser->flush();
            }
            m_pongDue.reset();
        }
        if (m_stage == Stage::Payload) {
            if (m_remaining > 0 && m_browser->bytesAvailable() <= 0)
                return Read::Drained;
            if (!payloadPiece())
                return m_ended ? Read::Stopped : Read::Held;
            continue;
        }
        if (m_stage == Stage::Header) {
            if (!takeHead(2))
                return Read::Drained;
            const auto* head = reinterpret_cast<const uchar*>(m_head.constData());
            m_final = (head[0] & 0x80) != 0;
            m_opcode = head[0] & 0x0F;
            m_remaining = head[1] & 0x7F;
            // A browser masks every frame it sends; one that does not is no browser.
            const bool masked = (head[1] & 0x80) != 0;
            bool valid = masked && (head[0] & 0x70) == 0;
            m_head.clear();
            if (isControl(m_opcode)) {
                valid = valid && m_final && m_remaining <= 125 &&
                        (m_opcode == kClose || m_opcode == kPing || m_opcode == kPong);
            } else if (m_opcode == kContinuation) {
                valid = valid && m_message != 0;
            } else {
                valid = valid && (m_opcode == kText || m_opcode == kBinary) && m_message == 0;
                m_message = m_opcode;
                m_utf8Due = 0;
            }
            if (!valid) {
                fail(kProtocolError);
                return Read::Stopped;
            }
            m_stage = m_remaining == 126   ? Stage::ShortLength
                      : m_remaining == 127 ? Stage::LongLength
                                           : Stage::Mask;
            continue;
        }
        if (m_stage == Stage::ShortLength) {
            if (!takeHead(2))
                return Read::Drained;
            m_remaining = qFromBigEndian<quint16>(m_head.constData());
            m_head.clear();
            if (m_remaining < 126) {
                fail(kProtocolError);
                return Read::Stopped;
            }
            m_stage = Stage::Mask;
            continue;
        }
        if (m_stage == Stage::LongLength) {
            if (!takeHead(8))
                return Read::Drained;
            m_remaining = qFromBigEndian<quint64>(m_head.constData());
            m_head.clear();
            if (m_remaining <= 0xFFFF || (m_remaining >> 63) != 0) {
                fail(kProtocolError);
                return Read::Stopped;
            }
            m_stage = Stage::Mask;
            continue;
        }
        // Stage::Mask
        if (!takeHead(4))
            return Read::Drained;
        std::memcpy(m_mask, m_head.constData(), 4);
        m_head.clear();
        m_maskOffset = 0;
        m_control.clear();
        m_stage = Stage::Payload;
        if (m_remaining == 0 && !frameDone())
            return m_ended ? Read::Stopped : Read::Held;
    }
    return Read::Stopped;
}

// Adds to the frame head read so far, up to `size` bytes; true once it has them all. What the
// browser sent of a head is taken even when incomplete, so that Qt's read buffer empties.
bool DesktopBridge::takeHead(qsizetype size) {
    const qint64 wanted = size - m_head.size();
    if (wanted > 0) {
        const QByteArray part = m_browser->read(wanted);
        m_read += static_cast<quint64>(part.size());
        m_head += part;
    }
    return m_head.size() == size;
}

// Moves one piece of the current frame's payload on; false when reading has to stop for now.
bool DesktopBridge::payloadPiece() {
    const bool control = isControl(m_opcode);
    const bool forward = !control && !m_ended && m_tcp && m_tcp->state() == QAbstractSocket::ConnectedState;
    // The service is behind: the browser waits (its frames stay in the kernel) until it caught up.
    if (forward && m_tcp->bytesToWrite() >= m_limits.highWater) {
        m_browserHeld = true;
        return false;
    }
    const qint64 available = m_browser->bytesAvailable();
    const auto size = static_cast<qint64>(std::min<quint64>(
        {m_remaining, static_cast<quint64>(available), static_cast<quint64>(m_limits.chunk)}));
    QByteArray piece = m_browser->read(size);
    m_read += static_cast<quint64>(piece.size());
    unmask(piece, m_mask, m_maskOffset);
    m_maskOffset += static_cast<quint64>(piece.size());
    m_remaining -= static_cast<quint64>(piece.size());
    if (control) {
        m_control += piece;
    } else {
        if (m_message == kText && !continuesUtf8(piece, m_utf8Due, m_utf8Low, m_utf8High)) {
            fail(kInvalidPayload);
            return false;
        }
        if (forward)
            m_tcp->write(piece);
    }
    if (m_remaining == 0)
        return frameDone();
    return true;
}

// The current frame has been read whole; false when reading has to stop.
bool DesktopBridge::frameDone() {
    m_stage = Stage::Header;
    if (!isControl(m_opcode)) {
        if (m_final) {
            if (m_message == kText && m_utf8Due != 0) {
                fail(kInvalidPayload);
                return false;
            }
            m_message = 0;
        }
        return true;
    }
    if (m_opcode == kPing) {
        // Answered before the next frame is read, once the browser has room for it.
        m_pongDue = m_control;
        return true;
    }
    if (m_opcode == kPong)
        return true;
    // A close frame: answered with its own code, then the connection is ended from here.
    std::optional<quint16> code;
    if (m_control.size() == 1) {
        fail(kProtocolError);
        return false;
    }
    if (m_control.size() >= 2) {
        code = qFromBigEndian<quint16>(m_control.constData());
        if (!isSendableCloseCode(*code)) {
            fail(kProtocolError);
            return false;
        }
        int due = 0;
        quint8 low = 0x80;
        quint8 high = 0xBF;
        if (!continuesUtf8(m_control.mid(2), due, low, high) || due != 0) {
            fail(kInvalidPayload);
            return false;
        }
    }
    closeBrowser(code);
    m_browser->disconnectFromHost();
    end();
    return false;
}

namespace {
// Whether the peer of a socket that is not being read has closed or reset the connection. With
// `closedCounts` false only a reset counts (data the peer sent before it closed is still due).
bool peerHasGone(QTcpSocket* socket, bool closedCounts) {
    if (!socket || socket->socketDescriptor() < 0)
        return false;
    pollfd watched{static_cast<int>(socket->socketDescriptor()), POLLRDHUP, 0};
    if (::poll(&watched, 1, 0) <= 0)
        return false;
    const short gone = closedCounts ? (POLLRDHUP | POLLHUP | POLLERR) : (POLLHUP | POLLERR);
    return (watched.revents & gone) != 0;
}
} // namespace

void DesktopBridge::watch() {
    if (m_ended)
        return;
    // Frames from a browser that has gone are never read: the desktop service would get them
    // only once it caught up, and the bridge would hold its slot until then.
    if (m_browserHeld && peerHasGone(m_browser, true)) {
        m_browser->abort();
        end();
        return;
    }
    if (m_tcpHeld && peerHasGone(m_tcp, false)) {
        end();
        return;
    }
    if (m_read != m_readSeen) {
        m_readSeen = m_read;
        m_quiet.start();
        m_pinged = false;
        return;
    }
    if (m_quiet.hasExpired(m_limits.stall.count())) {
        fail(kGoingAway);
        return;
    }
    if (!m_pinged && m_quiet.hasExpired(m_limits.ping.count())) {
        m_pinged = true;
        if (!m_closeSent && m_browser && m_browser->bytesToWrite() < m_limits.highWater) {
            sendFrame(kPing, QByteArray());
            m_browser->flush();
        }
    }
}

void DesktopBridge::closeBrowser(std::optional<quint16> code) {
    if (m_closeSent || !m_browser || m_browser->state() != QAbstractSocket::ConnectedState)
        return;
    m_closeSent = true;
    QByteArray payload;
    if (code) {
        payload.resize(2);
        qToBigEndian(*code, payload.data());
    }
    sendFrame(kClose, payload);
    m_browser->flush();
}

void DesktopBridge::fail(quint16 code) {
    closeBrowser(code);
    if (m_browser)
        m_browser->disconnectFromHost();
    end();
}

void DesktopBridge::end() {
    if (m_ended)
        return;
    m_ended = true;
    const bool tcpEnded = !m_tcp || m_tcp->state() != QAbstractSocket::ConnectedState;
    if (tcpEnded && !m_closeSent) {
        // What the service said last still reaches the browser, ahead of the close frame.
        while (m_tcp && m_browser && m_tcp->bytesAvailable() > 0)
            sendFrame(kBinary, m_tcp->read(m_limits.chunk));
    }
    closeBrowser(kNormalClosure);
    if (m_tcp) {
        // What the browser sent last goes to the service as far as the kernel takes it now.
        if (m_tcp->state() == QAbstractSocket::ConnectedState)
            m_tcp->flush();
        m_tcp->abort();
    }
    Q_EMIT finished();
    // The browser answers the close frame; its reply is still read (and ends the connection),
    // within a grace period. Both sockets go with the bridge.
    if (!m_browser || m_browser->state() == QAbstractSocket::UnconnectedState) {
        deleteLater();
        return;
    }
    connect(m_browser, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    QTimer::singleShot(m_limits.closeGrace, this, &QObject::deleteLater);
}
