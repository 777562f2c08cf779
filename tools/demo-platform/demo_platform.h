#pragma once

#include <chrono>

#include "demo_backend.h"
#include "demo_catalog.h"
#include "demo_downloads.h"
#include "demo_git_repositories.h"
#include "demo_gitlab.h"
#include "demo_identity_provider.h"
#include "system/loopback_http_server.h"

#include <QObject>
#include <QTextStream>
#include <memory>

// The whole demo platform behind one loopback port: the sign-in provider, the backend, the
// homepage with its version manifests, and simple pages for the web app's addresses.
class DemoPlatform : public QObject {
    Q_OBJECT
public:
    struct Options {
        quint16 port = 0;
        DemoIdentityProvider::Settings identity;
        bool quiet = false;
        // Generated projects added to the first organization.
        int extraProjects = 0;
        // While this file exists, downloads are held back (up to holdLimit), so that a walk
        // over the real program can find a running install in the queue however slow it is.
        QString holdDownloadsWhile;
        std::chrono::milliseconds holdLimit{std::chrono::minutes(5)};
    };

    explicit DemoPlatform(Options options, QObject* parent = nullptr);
    ~DemoPlatform() override;

    // Binds 127.0.0.1; false with errorString() when the port is taken.
    bool start();
    QString errorString() const { return m_server.errorString(); }
    QUrl baseUrl() const { return m_server.baseUrl(); }

    // Builds the sample projects' git repositories; the platform is ready once this is done.
    QCoro::Task<bool> prepareRepositories();
    QString repositoriesError() const { return m_repositories ? m_repositories->errorString() : QString(); }

    // The addresses the app is built against, one "KEY=value" line each.
    QStringList configurationLines() const;

private:
    QCoro::Task<HttpServerResponse> handle(HttpServerRequest request);
    HttpServerResponse route(const HttpServerRequest& request);
    void log(const QString& line);

    Options m_options;
    LoopbackHttpServer m_server;
    std::unique_ptr<DemoIdentityProvider> m_identity;
    std::unique_ptr<DemoCatalog> m_catalog;
    std::unique_ptr<DemoDownloads> m_downloads;
    std::unique_ptr<DemoGitlab> m_gitlab;
    std::unique_ptr<DemoBackend> m_backend;
    std::unique_ptr<DemoGitRepositories> m_repositories;
    QTextStream m_out;
};
