#pragma once

#include "demo_identity_provider.h"
#include "system/loopback_http_server.h"

#include <QDateTime>
#include <QStringList>
#include <QUrl>
#include <optional>

// The GitLab side of the demo: the personal access token the backend creates for the app,
// and the two GitLab API v4 endpoints with which the app checks it.
class DemoGitlab {
public:
    DemoGitlab(QUrl baseUrl, DemoUser user);

    QString webOrigin() const;
    QString apiBaseUrl() const;

    // The backend's token request: a new token unless the computer says it holds one and a
    // token has been handed out already. Answers {patName, patExists, action, token?}.
    QJsonObject ensureNativeAppToken(bool hasLocalToken);

    // Whether `token` is the token handed out last (git's password for the repositories).
    bool acceptsToken(const QString& token) const;

    // Answers requests below /gitlab/api/v4; none for other paths.
    std::optional<HttpServerResponse> handle(const HttpServerRequest& request,
                                             const QStringList& segments) const;

private:
    QUrl m_baseUrl;
    DemoUser m_user;
    QString m_token;
    QDateTime m_expiresAt;
};
