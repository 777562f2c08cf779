/*
 * Posts event envelopes over HTTP and keeps a folder of those that must wait. Both send() and
 * sendOutbox() go through post(), which counts running requests in m_pending, the number flush()
 * polls. The coroutines hold a guarded pointer to the client and check it after an await before
 * touching members.
 */
#include "core/sentry_client.h"

#include "system/http_client.h"

#include <QCoroTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QSaveFile>
#include <QTimer>

SentryClient::SentryClient(SentryDsn dsn, QString outboxFolder, Limits limits, QObject* parent)
    : QObject(parent), m_dsn(std::move(dsn)), m_outboxFolder(std::move(outboxFolder)), m_limits(limits),
      m_http(new HttpClient(this)) {}

SentryClient::~SentryClient() = default;

QCoro::Task<bool> SentryClient::send(SentryEvent event) {
    QByteArray envelope;
    try {
        envelope = event.toEnvelope();
    } catch (...) {
        co_return false;
    }
    co_return co_await post(std::move(envelope));
}

QCoro::Task<bool> SentryClient::post(QByteArray envelope) {
    QPointer<SentryClient> self(this);
    // Counted before the first suspension, so a flush() called right after send() already sees it.
    ++m_pending;
    bool accepted = false;
    try {
        HttpRequest request;
        request.method = "POST";
        request.url = m_dsn.envelopeUrl();
        request.headers = {{"Content-Type", "application/x-sentry-envelope"},
                           {"X-Sentry-Auth", m_dsn.authHeader(QStringLiteral("zevurar.reporting/1.0"))}};
        request.body = std::move(envelope);
        request.timeout = m_limits.send;
        const HttpResponse response = co_await m_http->send(std::move(request));
        accepted = response.isSuccess();
    } catch (...) {
        accepted = false;
    }
    if (self)
        --m_pending;
    co_return accepted;
}

bool SentryClient::storeInOutbox(const SentryEvent& event) const {
    if (m_outboxFolder.isEmpty() || !QDir().mkpath(m_outboxFolder))
        return false;
    // QSaveFile puts the finished file in place only on commit(), so sendOutbox() finds no
    // half-written envelope.
    QSaveFile file(QDir(m_outboxFolder).filePath(event.eventId + QStringLiteral(".envelope")));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(event.toEnvelope());
    return file.commit();
}

QCoro::Task<> SentryClient::sendOutbox() {
    if (m_outboxFolder.isEmpty())
        co_return;
    QPointer<SentryClient> self(this);
    // Ordered by random event id, not by age.
    const QStringList names =
        QDir(m_outboxFolder).entryList({QStringLiteral("*.envelope")}, QDir::Files, QDir::Name);
    for (const QString& name : names) {
        const QString path = QDir(m_outboxFolder).filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray envelope = file.readAll();
        file.close();
        const bool accepted = co_await post(envelope);
        if (!self)
            co_return;
        // A refused envelope stays for a later sendOutbox().
        if (accepted)
            QFile::remove(path);
    }
}

QCoro::Task<bool> SentryClient::flush(std::chrono::milliseconds limit) {
    QPointer<SentryClient> self(this);
    QElapsedTimer elapsed;
    elapsed.start();
    // Checks about every 10 ms, so the wait can overrun slightly: a limit of 25 ends near 30.
    while (self && m_pending > 0 && elapsed.elapsed() < limit.count()) {
        QTimer tick;
        tick.setSingleShot(true);
        tick.start(std::chrono::milliseconds(10));
        co_await tick;
    }
    // A client destroyed during the wait gives false.
    co_return self&& m_pending == 0;
}
