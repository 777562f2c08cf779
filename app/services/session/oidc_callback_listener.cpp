#include "services/session/oidc_callback_listener.h"

#include "core/fk_logger.h"
#include "services/session/oidc_callback_verdict.h"
#include "system/loopback_http_server.h"

#include "system/signal_wait.h"

#include <algorithm>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSet>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

namespace {
// Long enough for a page already written to leave the socket; short enough that a browser's
// idle pre-connection does not outlive the sign-in noticeably.
constexpr std::chrono::milliseconds kDropGrace{500};
// How long a page still being written may keep the listener after that: the loop can be held
// right after the sign-in (the main window is being built), and a page cut off shows the
// browser a broken connection instead of the sign-in's end.
constexpr std::chrono::seconds kDropLimit{10};
// The sign-in always gives its verdict and closes the listener before this; the limit only
// keeps a browser from waiting forever should that ever not happen.
constexpr std::chrono::minutes kVerdictLimit{5};

// Whether a page is still on its way: a callback not yet answered, or a socket with bytes to
// send or closing after them.
bool stillAnswering(const LoopbackHttpServer* server, const OidcCallbackVerdict& verdict) {
    if (verdict.answering > 0)
        return true;
    const QList<QTcpSocket*> sockets = server->findChildren<QTcpSocket*>();
    return std::any_of(sockets.cbegin(), sockets.cend(), [](const QTcpSocket* socket) {
        return socket->state() == QAbstractSocket::ClosingState ||
               (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() > 0);
    });
}

void dropOnceAnswered(LoopbackHttpServer* server, std::shared_ptr<OidcCallbackVerdict> verdict,
                      QDeadlineTimer deadline) {
    if (deadline.hasExpired() || !stillAnswering(server, *verdict)) {
        delete server;
        return;
    }
    QTimer::singleShot(std::chrono::milliseconds(50), server,
                       [server, verdict, deadline] { dropOnceAnswered(server, verdict, deadline); });
}

bool hasRepeatedParameter(const QUrlQuery& query) {
    QSet<QString> seen;
    for (const auto& [name, value] : query.queryItems(QUrl::FullyDecoded)) {
        Q_UNUSED(value);
        if (seen.contains(name))
            return true;
        seen.insert(name);
    }
    return false;
}
} // namespace

OidcCallbackListener::OidcCallbackListener(QString expectedState, QObject* parent)
    : QObject(parent), m_expectedState(std::move(expectedState)), m_server(new LoopbackHttpServer()),
      m_verdict(std::make_shared<OidcCallbackVerdict>()) {
    m_server->setHandler([this](HttpServerRequest request) -> QCoro::Task<HttpServerResponse> {
        // This handler may outlive the listener and the server's copy of this function: after
        // its wait it uses only its locals.
        OidcCallbackListener* self = this;
        if (request.method != "GET" || request.path() != QLatin1String("/auth/callback") || self->m_callback)
            co_return HttpServerResponse::text(404, "Not found\n");
        const QUrlQuery query = request.query();
        const QString state = query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded).trimmed();
        // Only the browser sent back by the provider knows the state. Anything else that found
        // the port is told no and changes nothing: the real callback may still come.
        if (!query.hasQueryItem(QStringLiteral("state")) || state != self->m_expectedState) {
            FkLogger::warning(QStringLiteral("[AuthSession] a sign-in callback without this sign-in's state "
                                             "was refused; still waiting for the browser"));
            co_return HttpServerResponse::text(400, failurePage(unconfirmedText()), "text/html");
        }
        Callback callback;
        callback.code = query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded).trimmed();
        callback.repeatedParameter = hasRepeatedParameter(query);
        if (query.hasQueryItem(QStringLiteral("iss")))
            callback.issuer = query.queryItemValue(QStringLiteral("iss"), QUrl::FullyDecoded);
        self->m_callback = callback;
        // Reported once this handler waits, so the verdict always finds it waiting.
        QTimer::singleShot(0, self, &OidcCallbackListener::callbackReceived);
        const std::shared_ptr<OidcCallbackVerdict> verdict = self->m_verdict;
        ++verdict->answering;
        if (!verdict->given)
            co_await awaitSignal(verdict.get(), &OidcCallbackVerdict::settled, kVerdictLimit);
        --verdict->answering;
        co_return verdict->given && verdict->signedIn
            ? HttpServerResponse::text(200, completionPage(), "text/html")
            : HttpServerResponse::text(400, failurePage(verdict->reason), "text/html");
    });
}

OidcCallbackListener::~OidcCallbackListener() { close(); }

bool OidcCallbackListener::listen() {
    if (!m_server || !m_server->listen(QHostAddress::LocalHost, 0))
        return false;
    // Only a request addressed to the redirect the provider was given is the browser coming
    // back: a page elsewhere that reaches the port through a name of its own (DNS rebinding)
    // sends its own Host. It is refused before it is read, and the sign-in waits on.
    const QByteArray expectedHost = "127.0.0.1:" + QByteArray::number(m_server->port());
    m_server->setRequestScreen(
        [expectedHost](const HttpServerRequest& request) -> std::optional<HttpServerResponse> {
            int hosts = 0;
            for (const auto& [name, value] : request.headers)
                hosts += name.compare("host", Qt::CaseInsensitive) == 0 ? 1 : 0;
            if (hosts != 1 || request.header("host").trimmed().toLower() != expectedHost)
                return HttpServerResponse::text(403, "Forbidden\n");
            return std::nullopt;
        });
    return true;
}

QString OidcCallbackListener::errorString() const { return m_server ? m_server->errorString() : QString(); }

quint16 OidcCallbackListener::port() const { return m_server ? m_server->port() : 0; }

QString OidcCallbackListener::redirectUri() const {
    return QStringLiteral("http://127.0.0.1:") + QString::number(port()) + QStringLiteral("/auth/callback");
}

QCoro::Task<std::optional<OidcCallbackListener::Callback>>
OidcCallbackListener::waitForCallback(std::chrono::milliseconds limit) {
    if (!m_callback || !m_server)
        co_await awaitSignal(this, &OidcCallbackListener::callbackReceived, limit);
    auto callback = m_callback; // a copy: GCC 12 moves a member named in co_return
    co_return callback;
}

void OidcCallbackListener::answer(bool signedIn, const QString& reason) {
    if (m_verdict->given)
        return;
    QString shown = reason;
    // The page is for anyone who looks at the browser: the code never goes there.
    if (m_callback && !m_callback->code.isEmpty())
        shown.replace(m_callback->code, QStringLiteral("…"));
    m_verdict->given = true;
    m_verdict->signedIn = signedIn;
    m_verdict->reason = shown;
    Q_EMIT m_verdict->settled();
}

void OidcCallbackListener::close() {
    if (!m_server)
        return;
    answer(false);
    LoopbackHttpServer* server = m_server;
    m_server = nullptr;
    server->close();
    server->setHandler({});
    // The application holds it through the grace, so a shutdown within it still frees it.
    server->setParent(QCoreApplication::instance());
    QTimer::singleShot(kDropGrace, server, [server, verdict = m_verdict] {
        dropOnceAnswered(server, verdict, QDeadlineTimer(kDropLimit));
    });
}

QByteArray OidcCallbackListener::completionPage() {
    return QByteArrayLiteral(
        "<html><body style=\"font-family:sans-serif;padding:24px;\"><h2>Wendmark</h2><p>Die "
        "Anmeldung wurde abgeschlossen. Dieses Fenster kann jetzt geschlossen werden.</p></body>"
        "</html>");
}

QString OidcCallbackListener::unconfirmedText() {
    return QStringLiteral("Der Authentik-Login wurde nicht bestaetigt.");
}

QByteArray OidcCallbackListener::failurePage(const QString& reason) {
    const QString line = reason.simplified().left(300).toHtmlEscaped();
    const QString reasonParagraph =
        line.isEmpty() ? QString() : QStringLiteral("<p>") + line + QStringLiteral("</p>");
    return (QStringLiteral(
                "<html><body style=\"font-family:sans-serif;padding:24px;\"><h2>Wendmark</h2><p>Die "
                "Anmeldung konnte nicht abgeschlossen werden.</p>") +
            reasonParagraph + QStringLiteral("</body></html>"))
        .toUtf8();
}
