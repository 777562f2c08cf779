#pragma once

#include "services/git/git_setup_service.h"
#include "services/session/auth_session_service.h"
#include "support/async_test.h"
#include "support/demo_platform_process.h"
#include "support/fake_tool_executables.h"
#include "support/in_memory_credential_store.h"
#include "support/in_memory_preferences.h"
#include "support/test_browser.h"
#include "system/clock.h"
#include "system/http_client.h"
#include "system/process_runner.h"
#include "utils/compile_time_env.h"

#include <memory>

// The demo platform running, with the demo user signed in as a user does (the test browser
// follows the provider's redirects). Its GitLab stands in for the build's while this lives.
class SignedInDemoPlatform {
public:
    DemoPlatformProcess platform{QStringLiteral(DEMO_PLATFORM_EXECUTABLE)};
    QUrl base;
    InMemoryCredentialStore sessionStore;
    InMemoryPreferences preferences;
    HttpClient http;
    TestBrowser browser;
    std::unique_ptr<CompileTimeEnv::Override> settings;
    std::unique_ptr<AuthSessionService> session;

    // Empty when signed in, else what went wrong.
    QString start() {
        using namespace std::chrono_literals;
        if (!awaitTask(platform.start({"--quiet"}), 60s))
            return platform.output();
        base = QUrl(platform.value("BACKEND_BASE_URL"));
        settings = std::make_unique<CompileTimeEnv::Override>(
            QHash<QString, QString>{{"GIT_API_BASE_URL", platform.value("GIT_API_BASE_URL")},
                                    {"PRODUCT_GITLAB_HOST", "gitlab.wendmark.test"}});
        session = std::make_unique<AuthSessionService>(
            AuthSessionService::Dependencies{&http, &sessionStore, &preferences, &browser, &Clock::system()},
            AuthSessionService::Config{base.toString(), base.toString(), platform.value("OIDC_CLIENT_ID")},
            AuthSessionService::Limits{.signInCallback = 20s, .backend = {.backendRequest = 10s}});
        if (!awaitTask(session->startSignIn(), 30s))
            return session->lastErrorText();
        return {};
    }
};

// Git set-up as the end-to-end tests run it against the demo platform: the given HOME and
// workspace, git at /usr/bin/git, the built credential helper and the demo's loopback GitLab.
inline GitSetupService::Dependencies demoGitDependencies(const ProcessRunner& runner, HttpClient& http,
                                                         AuthSessionService& session, const QString& home,
                                                         const QString& workspace) {
    GitSetupService::Dependencies deps;
    deps.runner = &runner;
    deps.http = &http;
    deps.home = home;
    deps.host.localHostName = "e2e-box";
    deps.session.backendUrl = [&session] { return session.backendUrl(); };
    deps.session.accessToken = [&session] { return session.accessToken(); };
    static FakeToolExecutables gitAtUsrBin = [] {
        FakeToolExecutables executables;
        executables.paths.insert(QStringLiteral("git"), QStringLiteral("/usr/bin/git"));
        return executables;
    }();
    deps.executables = &gitAtUsrBin;
    deps.workspaceRoot = [workspace] { return workspace; };
    deps.credentialHelperPath = GIT_CREDENTIAL_HELPER;
    deps.allowLoopbackHttp = true;
    return deps;
}
