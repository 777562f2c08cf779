#include "demo_platform.h"

#include "demo_http.h"

#include <QCoroTimer>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>

DemoPlatform::DemoPlatform(Options options, QObject* parent)
    : QObject(parent), m_options(std::move(options)), m_out(stdout) {
    m_server.setHandler([this](HttpServerRequest request) { return handle(std::move(request)); });
}

DemoPlatform::~DemoPlatform() = default;

bool DemoPlatform::start() {
    if (!m_server.listen(QHostAddress::LocalHost, m_options.port))
        return false;
    const QUrl base = m_server.baseUrl();
    m_identity = std::make_unique<DemoIdentityProvider>(
        base,
        DemoUser{QStringLiteral("usr-dana"), QStringLiteral("dana.demo"),
                 QStringLiteral("dana.demo@example.com"), QStringLiteral("Dana Demo")},
        m_options.identity);
    m_catalog = std::make_unique<DemoCatalog>(base, m_options.extraProjects);
    m_downloads = std::make_unique<DemoDownloads>(base);
    m_gitlab = std::make_unique<DemoGitlab>(base, m_identity->user());
    m_backend = std::make_unique<DemoBackend>(base, *m_identity, *m_catalog, *m_gitlab,
                                              [this](const QString& line) { log(line); });
    m_repositories = std::make_unique<DemoGitRepositories>(
        [this](const QString& token) { return m_gitlab->acceptsToken(token); });
    return true;
}

QCoro::Task<bool> DemoPlatform::prepareRepositories() {
    QStringList paths;
    // Straight over the catalogue: a lookup per project would grow with the square of many.
    for (const DemoCatalog::Project& entry : m_catalog->projects())
        for (const auto& repository : entry.clonePlan.value(QStringLiteral("repositories")).toArray())
            paths << repository.toObject().value(QStringLiteral("gitlabPath")).toString();
    const bool prepared = co_await m_repositories->prepare(std::move(paths));
    co_return prepared;
}

QStringList DemoPlatform::configurationLines() const {
    const QString base = baseUrl().toString();
    return {
        QStringLiteral("BASE_URL=") + base,
        QStringLiteral("BACKEND_BASE_URL=") + base,
        QStringLiteral("HOMEPAGE_BASE_URL=") + base,
        QStringLiteral("CUSTOMER_FRONTEND_URL=") + base + QStringLiteral("/app"),
        QStringLiteral("FRONTEND_URL=") + base + QStringLiteral("/app"),
        QStringLiteral("GIT_API_BASE_URL=") + m_gitlab->apiBaseUrl(),
        QStringLiteral("OIDC_ISSUER=") + base,
        QStringLiteral("OIDC_CLIENT_ID=") + m_options.identity.clientId,
    };
}

void DemoPlatform::log(const QString& line) {
    if (m_options.quiet)
        return;
    m_out << QDateTime::currentDateTime().toString(Qt::ISODate) << u' ' << line << Qt::endl;
}

QCoro::Task<HttpServerResponse> DemoPlatform::handle(HttpServerRequest request) {
    if (!m_options.holdDownloadsWhile.isEmpty() && request.path().startsWith(QLatin1String("/downloads/"))) {
        QElapsedTimer held;
        held.start();
        while (QFile::exists(m_options.holdDownloadsWhile) && !held.hasExpired(m_options.holdLimit.count()))
            co_await QCoro::sleepFor(std::chrono::milliseconds(100));
    }
    HttpServerResponse response;
    if (m_repositories && m_repositories->handles(request))
        response = co_await m_repositories->serve(request);
    else
        response = route(request);
    // Only method, path and status: queries and bodies may carry codes and tokens.
    log(QStringLiteral("%1 %2 -> %3")
            .arg(QString::fromLatin1(request.method), request.path())
            .arg(response.status));
    co_return response;
}

HttpServerResponse DemoPlatform::route(const HttpServerRequest& request) {
    const QStringList segments = demo::pathSegments(request);
    const QString path = segments.join(u'/');
    const bool get = request.method == "GET";

    if (get && path == QLatin1String(".well-known/openid-configuration"))
        return demo::json(200, m_identity->discovery());
    if (segments.value(0) == QLatin1String("oidc") && segments.size() == 2) {
        const QString& step = segments.at(1);
        if (get && step == QLatin1String("authorize"))
            return m_identity->authorize(request);
        if (request.method == "POST" && step == QLatin1String("token"))
            return m_identity->token(request);
        if (get && step == QLatin1String("end-session"))
            return m_identity->endSession(request);
        if (step == QLatin1String("userinfo"))
            return m_identity->userInfo(request);
        return demo::oauthError(405, QStringLiteral("invalid_request"),
                                QStringLiteral("Method not allowed."));
    }
    if (get && path == QLatin1String("local-client-version.json"))
        return demo::json(200, m_catalog->appManifest());
    if (get && path == QLatin1String("cv-cli-version.json")) {
        QJsonObject manifest = m_catalog->cliManifest();
        manifest.insert(QStringLiteral("downloads"), m_downloads->cliDownloads());
        return demo::json(200, manifest);
    }
    if (get && path == QLatin1String("vscode-plugin-version.json")) {
        QJsonObject manifest = m_catalog->editorExtensionManifest();
        manifest.insert(QStringLiteral("download_url"), m_downloads->extensionUrl());
        manifest.insert(QStringLiteral("sha256"), m_downloads->extensionSha256());
        return demo::json(200, manifest);
    }
    if (auto answer = m_backend->handle(request, segments))
        return *answer;
    if (auto answer = m_gitlab->handle(request, segments))
        return *answer;
    if (auto answer = m_downloads->handle(request, segments))
        return *answer;
    if (get && (segments.isEmpty() || segments.value(0) == QLatin1String("app") ||
                segments.value(0) == QLatin1String("de") || segments.value(0) == QLatin1String("en") ||
                segments.value(0) == QLatin1String("remote")))
        return demo::page(
            200, QStringLiteral("Wendmark Demo"),
            QStringLiteral("Diese Seite der Plattform gibt es in der Demo nur als Platzhalter: /") + path);
    return demo::backendError(404, QStringLiteral("Not found"));
}
