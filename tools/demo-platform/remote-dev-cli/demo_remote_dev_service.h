#pragma once

#include "system/loopback_http_server.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QTextStream>

// The stand-in's remote-development service: the local HTTP API of `wk remote-dev up` (health,
// status, per-project code-server start and stop) and a small overview page. code-server is
// not run: a started project gets an instance entry and a placeholder page.
class DemoRemoteDevService {
public:
    struct Settings {
        QString projectsFile;
        bool localOnly = false;
        QString nativeSidecarUrl;
        // From the environment the app sets (WK_WORKSPACE_ID, WK_COMPUTER_ID).
        QString workspaceId;
        QString computerId;
        bool quiet = false;
    };

    explicit DemoRemoteDevService(Settings settings);

    bool listen(quint16 port);
    QString errorString() const { return m_server.errorString(); }
    quint16 port() const { return m_server.port(); }

    // The answer to one request (also used without a socket in tests of the stand-in).
    HttpServerResponse route(const HttpServerRequest& request);

private:
    QJsonObject health() const;
    QJsonArray projects() const;
    HttpServerResponse overview() const;
    HttpServerResponse projectAction(const HttpServerRequest& request, const QString& slug,
                                     const QString& action);

    Settings m_settings;
    LoopbackHttpServer m_server;
    // Instances by project slug, in the order they were first started.
    QMap<QString, QJsonObject> m_instances;
    QStringList m_order;
    QTextStream m_log;
};
