#pragma once

#include "remote_child_fixture.h"
#include "services/computer/developer_computer_service.h"
#include "services/desktop/workspace_context_service.h"
#include "services/remote/desktop_gateway_settings.h"
#include "services/remote/remote_development_config_service.h"
#include "services/remote/remote_development_files.h"
#include "services/remote/workspace_agent_service.h"
#include "services/session/auth_session_service.h"
#include "support/in_memory_credential_store.h"
#include "support/in_memory_preferences.h"
#include "support/manual_clock.h"
#include "support/quiet_gateway_settings.h"
#include "support/recording_url_opener.h"
#include "support/test_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

// Everything the workspace agent and its files work with, wired to fakes: a signed-in session
// on a fake backend, this computer's services under a temporary HOME, and the fake child.
struct RemoteAgentFixture : RemoteChildFixture {
    FakeHttpServer backend;
    InMemoryCredentialStore credentials;
    InMemoryPreferences preferences;
    ManualClock clock;
    RecordingUrlOpener opener;
    AuthSessionService session;
    DeveloperComputerService computer;
    WorkspaceContextService context;
    RemoteDevelopmentConfigService network;
    QString configFolder;

    explicit RemoteAgentFixture(RemoteDevCliService::Limits childLimits = fastLimits())
        : RemoteChildFixture(childLimits),
          session(AuthSessionService::Dependencies{&http, &credentials, &preferences, &opener, &clock},
                  AuthSessionService::Config{backend.url().toString(), {}, {}}),
          computer(DeveloperComputerService::Dependencies{&session, &session.backend(), &http, &preferences,
                                                          &credentials, hostInfo()}),
          context(home.paths()),
          network(RemoteDevelopmentConfigService::Dependencies{&preferences, QStringLiteral("dana-mbp"), {}},
                  RemoteDevelopmentConfigService::Config{}) {
        configFolder = computer.configDirectory();
        backend.onJson("GET", "/auth/me", 200,
                       R"({"id":"u1","username":"dana","email":"d@example.com","name":"Dana"})");
        backend.onJson("GET", "/my/organizations", 200,
                       R"([{"id":"o1","name":"Org","slug":"org","role":"owner"}])");
        backend.onJson("GET", "/my/organizations/o1/projects", 200,
                       R"([{"id":"p1","name":"Shop","slug":"shop","accessLevel":"developer"},
                           {"id":"p2","name":"Admin","slug":"admin"}])");
    }

    HostInfo hostInfo() const {
        HostInfo info;
        info.localHostName = QStringLiteral("dana-mbp");
        info.environment = home.environment();
        return info;
    }

    void signIn(const QString& token = QStringLiteral("user-token")) {
        credentials.entries.insert("platform_access_token", token);
        awaitTask(session.restoreSession());
        QVERIFY(session.isSignedIn());
    }
    void setAccess(RemoteDevelopmentNetworkAccess access) { awaitTask(network.setNetworkAccess(access)); }
    void register_(const QString& id = QStringLiteral("c1"),
                   const QString& token = QStringLiteral("computer-secret")) {
        preferences.setString(DeveloperComputerService::kComputerIdKey, id);
        credentials.entries.insert(DeveloperComputerService::kAgentTokenEntry, token);
    }
    void clonePlan(const QString& projectId, const QByteArray& json) {
        backend.onJson("GET", "/my/local-app/projects/" + projectId + "/clone-repositories", 200, json);
    }

    RemoteDevelopmentFiles::Dependencies filesDependencies() {
        RemoteDevelopmentFiles::Dependencies deps;
        deps.session = &session;
        deps.backend = &session.backend();
        deps.context = &context;
        deps.computer = &computer;
        deps.network = &network;
        deps.http = &http;
        deps.paths = home.paths();
        return deps;
    }
    static RemoteDevelopmentFiles::Config filesConfig() {
        return {"https://gitlab.wendmark.com", "gitlab.wendmark.com",
                "https://www.wendmark.com/releases/packages/cv-vscode/latest/cv-vscode.vsix"};
    }
    std::unique_ptr<RemoteDevelopmentFiles> makeFiles() {
        return std::make_unique<RemoteDevelopmentFiles>(filesDependencies(), filesConfig());
    }

    std::unique_ptr<WorkspaceAgentService> makeAgent(WorkspaceAgentService::Limits limits = {}) {
        WorkspaceAgentService::Dependencies deps;
        deps.context = &context;
        deps.network = &network;
        deps.cli = service.get();
        deps.session = &session;
        deps.backend = &session.backend();
        deps.computer = &computer;
        deps.http = &http;
        deps.paths = home.paths();
        deps.gatewaySettings = std::make_shared<QuietGatewaySettings>();
        deps.files = filesConfig();
        return std::make_unique<WorkspaceAgentService>(std::move(deps), limits);
    }

    QString manifestPath() const { return configFolder + "/remote-development-projects.json"; }
    QString userContextPath() const { return configFolder + "/remote-development-auth/user.json"; }
    // The permission bits, as ls shows them (0600...); -1 when there is no such file.
    static int mode(const QString& path) {
        struct stat info {};
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
    }
    // Files the writes left in the configuration folder and its user context folder.
    QStringList leftovers() const {
        QStringList found;
        for (const QString& folder : {configFolder, configFolder + "/remote-development-auth"})
            for (const QString& name : QDir(folder).entryList(QDir::Files))
                if (name.endsWith(".tmp"))
                    found.append(name);
        return found;
    }
};

inline WorkspaceProject localProject(const QString& id, const QString& slug,
                                     std::optional<QString> accessLevel = {},
                                     QList<WorkspaceRepository> repositories = {}) {
    WorkspaceProject project;
    project.id = id;
    project.slug = slug;
    project.name = slug.toUpper();
    project.workspaceRoot = "/work/" + slug;
    project.accessLevel = std::move(accessLevel);
    project.repositories = std::move(repositories);
    return project;
}
