#pragma once

#include "demo_catalog.h"
#include "demo_gitlab.h"
#include "demo_identity_provider.h"
#include "system/loopback_http_server.h"

#include <QHash>
#include <QStringList>
#include <functional>
#include <optional>

// The platform backend's REST endpoints that the app uses, on the sample data. Every
// authenticated endpoint takes a bearer token of the demo identity provider.
class DemoBackend {
public:
    using Log = std::function<void(const QString&)>;

    DemoBackend(QUrl baseUrl, DemoIdentityProvider& identity, const DemoCatalog& catalog, DemoGitlab& gitlab,
                Log log);

    // Answers the request when its path belongs to the backend; none otherwise.
    std::optional<HttpServerResponse> handle(const HttpServerRequest& request, const QStringList& segments);

private:
    struct Computer {
        QString id;
        QString deviceId;
        QString ownerId;
        QString organizationId;
        QString displayName;
        QString agentToken;
        QString randomHostname;
        bool remoteDevEnabled = false;
        int heartbeats = 0;
    };

    HttpServerResponse authenticated(const HttpServerRequest& request, const QStringList& segments);
    HttpServerResponse me(const DemoUser& user) const;
    HttpServerResponse registerComputer(const DemoUser& user, const QString& organizationId,
                                        const HttpServerRequest& request);
    HttpServerResponse updateComputer(const DemoUser& user, const QString& computerId,
                                      const HttpServerRequest& request);
    HttpServerResponse agentConfig(const QString& computerId, const HttpServerRequest& request) const;
    HttpServerResponse heartbeat(const QString& computerId, const HttpServerRequest& request);
    HttpServerResponse computerJson(const Computer& computer) const;

    QUrl m_baseUrl;
    DemoIdentityProvider& m_identity;
    const DemoCatalog& m_catalog;
    DemoGitlab& m_gitlab;
    Log m_log;
    QHash<QString, Computer> m_computers;
};
