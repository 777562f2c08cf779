#include "services/session/oidc_callback_listener.h"

#include "system/loopback_http_server.h"

#include <QCoroSignal>
#include <QTimer>

namespace {
// Long enough for a page already written to leave the socket; short enough that a browser's
// idle pre-connection does not outlive the sign-in noticeably.
constexpr std::chrono::milliseconds kDropGrace{500};
} // namespace

OidcCallbackListener::OidcCallbackListener(QString expectedState, QObject* parent)
    : QObject(parent), m_expectedState(std::move(expectedState)), m_server(new LoopbackHttpServer()) {
    m_server->setHandler([this](HttpServerRequest request) -> QCoro::Task<HttpServerResponse> {
        if (request.method != "GET" || request.path() != QLatin1String("/auth/callback") || m_callback)
            co_return HttpServerResponse::text(404, "Not found\n");
        const QUrlQuery query = request.query();
        Callback callback;
        callback.code = query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded).trimmed();
        const QString state = query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded).trimmed();
        callback.stateMatches = query.hasQueryItem(QStringLiteral("state")) && state == m_expectedState;
        m_callback = callback;
        const bool accepted = !callback.code.isEmpty() && callback.stateMatches;
        HttpServerResponse response =
            HttpServerResponse::text(accepted ? 200 : 400, accepted ? completionPage() : failurePage(), "text/html");
        // Reported once this answer is on its way, so the caller sees the page sent first.
        QTimer::singleShot(0, this, &OidcCallbackListener::callbackReceived);
        co_return response;
    });
}

OidcCallbackListener::~OidcCallbackListener() { close(); }

bool OidcCallbackListener::listen() { return m_server && m_server->listen(QHostAddress::LocalHost, 0); }

QString OidcCallbackListener::errorString() const { return m_server ? m_server->errorString() : QString(); }

quint16 OidcCallbackListener::port() const { return m_server ? m_server->port() : 0; }

QString OidcCallbackListener::redirectUri() const {
    return QStringLiteral("http://127.0.0.1:") + QString::number(port()) + QStringLiteral("/auth/callback");
}

QCoro::Task<std::optional<OidcCallbackListener::Callback>>
OidcCallbackListener::waitForCallback(std::chrono::milliseconds limit) {
    if (!m_callback || !m_server)
        co_await qCoro(this, &OidcCallbackListener::callbackReceived, limit);
    auto callback = m_callback; // a copy: GCC 12 moves a member named in co_return
    co_return callback;
}

void OidcCallbackListener::close() {
    if (!m_server)
        return;
    LoopbackHttpServer* server = m_server;
    m_server = nullptr;
    server->close();
    server->setHandler({});
    QTimer::singleShot(kDropGrace, server, [server] { delete server; });
}

QByteArray OidcCallbackListener::completionPage() {
    return QByteArrayLiteral("<html><body style=\"font-family:sans-serif;padding:24px;\"><h2>Wendmark</h2><p>Die "
                             "Anmeldung wurde abgeschlossen. Dieses Fenster kann jetzt geschlossen werden.</p></body>"
                             "</html>");
}

QByteArray OidcCallbackListener::failurePage() {
    return QByteArrayLiteral("<html><body style=\"font-family:sans-serif;padding:24px;\"><h2>Wendmark</h2><p>Die "
                             "Anmeldung konnte nicht abgeschlossen werden.</p></body></html>");
}
