#pragma once

#include "core/sentry_dsn.h"
#include "core/sentry_event.h"

#include <QCoroTask>
#include <QObject>
#include <chrono>

class HttpClient;

struct SentryClientLimits {
    std::chrono::milliseconds send = std::chrono::seconds(15);
};

// Our own small client of the error-reporting envelope protocol: one POST per event over
// HttpClient, and an outbox folder for events captured while the process is going down.
class SentryClient : public QObject {
    Q_OBJECT
public:
    using Limits = SentryClientLimits;

    SentryClient(SentryDsn dsn, QString outboxFolder, Limits limits = {}, QObject* parent = nullptr);
    ~SentryClient() override;

    const SentryDsn& dsn() const { return m_dsn; }

    // Sends one event; true when the service accepted it. Never throws.
    QCoro::Task<bool> send(SentryEvent event);
    // Writes the event into the outbox without any event loop (for crash paths); it goes out
    // with the next start's sendOutbox.
    bool storeInOutbox(const SentryEvent& event) const;
    // Sends what an earlier run left in the outbox; an accepted envelope is removed.
    QCoro::Task<> sendOutbox();
    // Waits until every send has finished, at most `limit`; true when none is left.
    QCoro::Task<bool> flush(std::chrono::milliseconds limit);
    int pending() const { return m_pending; }

private:
    QCoro::Task<bool> post(QByteArray envelope);

    SentryDsn m_dsn;
    QString m_outboxFolder;
    Limits m_limits;
    HttpClient* m_http;
    int m_pending = 0;
};
