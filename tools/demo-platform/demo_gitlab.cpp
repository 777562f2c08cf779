#include "demo_gitlab.h"

#include "demo_http.h"

#include <QJsonObject>

DemoGitlab::DemoGitlab(QUrl baseUrl, DemoUser user)
    : m_baseUrl(std::move(baseUrl)), m_user(std::move(user)) {}

// The app takes a GitLab web origin only as scheme, host and port; the repositories and the
// API still live below /gitlab/ on the one port.
QString DemoGitlab::webOrigin() const {
    QUrl url = m_baseUrl;
    url.setPath(QString());
    return url.toString(QUrl::StripTrailingSlash);
}

QString DemoGitlab::apiBaseUrl() const { return webOrigin() + QStringLiteral("/gitlab/api/v4"); }

bool DemoGitlab::acceptsToken(const QString& token) const {
    return !m_token.isEmpty() && demo::constantTimeEquals(token.toUtf8(), m_token.toUtf8());
}

QJsonObject DemoGitlab::ensureNativeAppToken(bool hasLocalToken) {
    QJsonObject answer{{QStringLiteral("patName"), QStringLiteral("wendmark-zevurar-") + m_user.username},
                       {QStringLiteral("patExists"), !m_token.isEmpty()}};
    if (hasLocalToken && !m_token.isEmpty()) {
        answer.insert(QStringLiteral("action"), QStringLiteral("unchanged"));
        return answer;
    }
    answer.insert(QStringLiteral("action"),
                  m_token.isEmpty() ? QStringLiteral("created") : QStringLiteral("rotated"));
    m_token = QStringLiteral("glpat-demo-") + demo::randomToken(15);
    m_expiresAt = QDateTime::currentDateTimeUtc().addDays(30);
    answer.insert(QStringLiteral("token"), m_token);
    return answer;
}

std::optional<HttpServerResponse> DemoGitlab::handle(const HttpServerRequest& request,
                                                     const QStringList& segments) const {
    if (segments.size() < 3 || segments.at(0) != QLatin1String("gitlab") ||
        segments.at(1) != QLatin1String("api") || segments.at(2) != QLatin1String("v4"))
        return std::nullopt;
    const QString token = QString::fromUtf8(request.header("private-token"));
    if (m_token.isEmpty() || !demo::constantTimeEquals(token.toUtf8(), m_token.toUtf8()))
        return demo::json(401, QJsonObject{{QStringLiteral("message"), QStringLiteral("401 Unauthorized")}});
    const QStringList rest = segments.mid(3);
    if (request.method == "GET" && rest == QStringList{QStringLiteral("user")})
        return demo::json(200, QJsonObject{{QStringLiteral("id"), 4711},
                                           {QStringLiteral("username"), m_user.username},
                                           {QStringLiteral("name"), m_user.name},
                                           {QStringLiteral("email"), m_user.email}});
    if (request.method == "GET" &&
        rest == QStringList{QStringLiteral("personal_access_tokens"), QStringLiteral("self")})
        return demo::json(
            200, QJsonObject{{QStringLiteral("name"), QStringLiteral("wendmark-zevurar-") + m_user.username},
                             {QStringLiteral("active"), true},
                             {QStringLiteral("expires_at"), m_expiresAt.date().toString(Qt::ISODate)}});
    return demo::json(404, QJsonObject{{QStringLiteral("message"), QStringLiteral("404 Not Found")}});
}
