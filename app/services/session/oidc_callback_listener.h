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
// sign-in. Only GET /auth/callback with this sign-in's state counts; another path gets 404, and
// a callback with another state (or none) gets the failure page at once: the port is no secret
// on this computer, and whoever reads it must not end the sign-in the user is in. The wait goes
// on in both cases. The browser's answer waits for the app's verdict on the sign-in (answer()),
// so the page it shows says what the app says: the completion page only after the code has
// been exchanged.
class OidcCallbackListener : public QObject {
    Q_OBJECT
public:
    struct Callback {
        QString code; // trimmed; empty when absent
        // A parameter came twice (RFC 6749, 3.1 allows each once): reading only the first copy
        // would let a second `iss` or `code` ride along unchecked.
        bool repeatedParameter = false;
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

    // The first callback with this sign-in's state, or none when `limit` passes first.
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
    // Why a callback does not count: the sign-in's failure text, and the page of a foreign state.
    static QString unconfirmedText();

Q_SIGNALS:
    void callbackReceived();

private:
    QString m_expectedState;
    LoopbackHttpServer* m_server;
    std::optional<Callback> m_callback;
    std::shared_ptr<OidcCallbackVerdict> m_verdict;
};
