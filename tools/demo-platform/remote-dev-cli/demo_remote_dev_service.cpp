#include "demo_remote_dev_service.h"

#include "demo_http.h"

#include <QFile>
#include <QJsonDocument>

namespace {
// Where the stand-in pretends a project's code-server listens; nothing is served there.
constexpr int kFirstUpstreamPort = 18400;
} // namespace

DemoRemoteDevService::DemoRemoteDevService(Settings settings)
    : m_settings(std::move(settings)), m_log(stderr) {
    m_server.setHandler([this](HttpServerRequest request) -> QCoro::Task<HttpServerResponse> {
        HttpServerResponse response = route(request);
        // Only method, path and status: bodies hold project ids, nothing else is needed here.
        if (!m_settings.quiet)
            m_log << "wk (demo) " << request.method << ' ' << request.path() << " -> " << response.status
                  << Qt::endl;
        co_return response;
    });
}

bool DemoRemoteDevService::listen(quint16 port) { return m_server.listen(QHostAddress::LocalHost, port); }

QJsonObject DemoRemoteDevService::health() const {
    QJsonObject answer{{"service", "wendmark-cli-remote-dev"},
                       // No gateway in the demo: a cloud child reports its tunnel up so that the
                       // app's connected state can be seen.
                       {"tunnelConnected", true},
                       {"localOnly", m_settings.localOnly}};
    if (!m_settings.workspaceId.isEmpty())
        answer.insert("workspaceId", m_settings.workspaceId);
    if (!m_settings.computerId.isEmpty())
        answer.insert("computerId", m_settings.computerId);
    return answer;
}

QJsonArray DemoRemoteDevService::projects() const {
    QFile file(m_settings.projectsFile);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object().value("projects").toArray();
}

HttpServerResponse DemoRemoteDevService::route(const HttpServerRequest& request) {
    const QStringList segments = demo::pathSegments(request);
    const bool get = request.method == "GET";
    if (get && segments == QStringList{"health"})
        return demo::json(200, health());
    if (get && segments == QStringList{"status"}) {
        QJsonArray instances;
        for (const QString& slug : m_order)
            instances.append(m_instances.value(slug));
        return demo::json(200, QJsonObject{{"instances", instances}});
    }
    if (segments.size() == 3 && segments[0] == QLatin1String("projects")) {
        if (request.method != "POST")
            return demo::json(405, QJsonObject{{"error", "POST only"}});
        return projectAction(request, segments[1], segments[2]);
    }
    if (get && segments.isEmpty())
        return overview();
    if (get && segments.size() >= 2 && segments[0] == QLatin1String("project")) {
        const QString slug = segments[1];
        const bool running = m_instances.value(slug).value("status").toString() == QLatin1String("running");
        return demo::page(running ? 200 : 404, QStringLiteral("code-server: ") + slug,
                          running
                              ? QStringLiteral("Hier liefe code-server für das Projekt %1. Die Demo startet "
                                               "keinen Editor.")
                                    .arg(slug)
                              : QStringLiteral("code-server für %1 läuft nicht.").arg(slug));
    }
    return demo::json(404, QJsonObject{{"error", "not found"}});
}

HttpServerResponse DemoRemoteDevService::projectAction(const HttpServerRequest& request, const QString& slug,
                                                       const QString& action) {
    if (action != QLatin1String("start") && action != QLatin1String("stop"))
        return demo::json(404, QJsonObject{{"error", "unknown action"}});
    const std::optional<QJsonObject> body = demo::jsonBody(request);
    const QString projectId = body ? body->value("projectId").toString() : QString();
    if (projectId.isEmpty())
        return demo::json(400, QJsonObject{{"error", "projectId missing"}});
    QString workspaceRoot;
    for (const QJsonValue& entry : projects()) {
        const QJsonObject project = entry.toObject();
        if (project.value("projectId").toString() == projectId)
            workspaceRoot = project.value("workspaceRoot").toString();
    }
    if (!m_instances.contains(slug)) {
        m_order.append(slug);
        m_instances.insert(slug, QJsonObject{{"projectId", projectId},
                                             {"projectSlug", slug},
                                             {"upstreamPort", kFirstUpstreamPort + int(m_order.size()) - 1}});
    }
    QJsonObject& instance = m_instances[slug];
    instance.insert("status", action == QLatin1String("start") ? "running" : "stopped");
    if (!workspaceRoot.isEmpty())
        instance.insert("workspacePath", workspaceRoot);
    return demo::json(200, instance);
}

HttpServerResponse DemoRemoteDevService::overview() const {
    QString text = QStringLiteral("Remote-Entwicklung dieses Computers (Demo-Stand-in der Wendmark CLI).");
    const QJsonArray list = projects();
    text += QStringLiteral(" Projekte im Manifest: %1.").arg(list.size());
    for (const QJsonValue& entry : list) {
        const QJsonObject project = entry.toObject();
        text += QStringLiteral(" %1 (%2)")
                    .arg(project.value("projectName").toString(), project.value("projectSlug").toString());
    }
    if (!m_settings.nativeSidecarUrl.isEmpty())
        text += QStringLiteral(" Desktop-Gateway: ") + m_settings.nativeSidecarUrl;
    return demo::page(200, QStringLiteral("Wendmark Remote-Entwicklung (Demo)"), text);
}
