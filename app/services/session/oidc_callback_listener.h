#pragma once

#include <QObject>
#include <QString>
#include <QCoroTask>
#include <chrono>
#include <optional>

class LoopbackHttpServer;

// The loopback listener that the identity provider redirects the browser to at the end of a
// sign-in. Only GET /auth/callback counts; anything else gets 404 and the wait goes on. The
// completion page is sent only for a callback that carries a code and the expected state.
class OidcCallbackListener : public QObject {
    Q_OBJECT
public:
    struct Callback {
        QString code;       // trimmed; empty when absent
        bool stateMatches = false;
    };

    explicit OidcCallbackListener(QString expectedState, QObject* parent = nullptr);
    ~OidcCallbackListener() override;

    // Binds 127.0.0.1 on a port the system picks.
    bool listen();
    QString errorString() const;
    quint16 port() const;
    QString redirectUri() const;

    // The first callback, or none when `limit` passes first.
    QCoro::Task<std::optional<Callback>> waitForCallback(std::chrono::milliseconds limit);

    // Stops listening. Connections still open are dropped shortly after, once the page that
    // was just answered has reached the browser.
    void close();

    static QByteArray completionPage();
    static QByteArray failurePage();

Q_SIGNALS:
    void callbackReceived();

private:
    QString m_expectedState;
    LoopbackHttpServer* m_server;
    std::optional<Callback> m_callback;
};
