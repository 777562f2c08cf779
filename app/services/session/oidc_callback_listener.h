#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>

class LoopbackHttpServer;
class OidcCallbackVerdict;

// The loopback listener that the identity provider redirects the browser to at the end of a
// sign-in. Only GET /auth/callback counts; anything else gets 404 and the wait goes on. The
// browser's answer waits for the app's verdict on the sign-in (answer()), so the page it shows
// says what the app says: the completion page only after the code has been exchanged.
class OidcCallbackListener : public QObject {
    Q_OBJECT
public:
    struct Callback {
        QString code; // trimmed; empty when absent
        bool stateMatches = false;
        // The provider's `iss`, when the callback carries one (RFC 9207).
        std::optional<QString> issuer;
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

    // Ends a wait for the callback at once, as if its limit had passed.
    void abandonWait() { Q_EMIT callbackReceived(); }

    // The outcome of the sign-in for the browser waiting on the callback: the completion page,
    // or the failure page with `reason`. Only the first verdict counts.
    void answer(bool signedIn, const QString& reason = {});

    // Stops listening; a browser still waiting gets the failure page. Connections still open
    // are dropped shortly after, once the page just answered has reached the browser.
    void close();

    static QByteArray completionPage();
    // One line of markup; the reason is escaped, kept to one line and shortened.
    static QByteArray failurePage(const QString& reason = {});

Q_SIGNALS:
    void callbackReceived();

private:
    QString m_expectedState;
    LoopbackHttpServer* m_server;
    std::optional<Callback> m_callback;
    std::shared_ptr<OidcCallbackVerdict> m_verdict;
};
