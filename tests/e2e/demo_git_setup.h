#pragma once

#include "services/git/git_setup_service.h"
#include "services/session/auth_session_service.h"
#include "system/process_runner.h"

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
    deps.resolveGit = []() -> QCoro::Task<std::optional<QString>> { co_return QString("/usr/bin/git"); };
    deps.workspaceRoot = [workspace] { return workspace; };
    deps.credentialHelperPath = GIT_CREDENTIAL_HELPER;
    deps.allowLoopbackHttp = true;
    return deps;
}
