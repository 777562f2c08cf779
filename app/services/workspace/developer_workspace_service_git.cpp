// The git part of DeveloperWorkspaceService: identity, hooks, credential helper, workspace
// scope and the GitLab token. The logic lives in GitSetupService (services/git/).

#include "services/workspace/developer_workspace_service.h"

#include "core/fk_logger.h"
#include "services/tools/executable_resolver.h"
#include "services/tools/tool_checks.h"
#include "services/tools/tool_status_cache.h"
#include "services/tools/tool_status_refresher.h"

// Wires the git set-up to the machine, the session and the tool-status store, then passes the
// facade's git calls on to it. The tool checks and the status cache must exist before the wiring
// runs. Identity, hooks and the stored token go to m_git itself; the public configuration and the
// connection checks go to its gitlab() part. Most methods return the inner task as it is, so its
// errors reach whoever awaits it; the background configuration load is the exception.
void DeveloperWorkspaceService::_makeGitHelpers() {
    GitSetupService::Dependencies git;
    git.runner = m_dependencies.processRunner;
    git.http = m_dependencies.httpClient;
    git.clock = m_dependencies.clock;
    git.host = m_dependencies.host;
    git.home = m_checks->executables().homeDirectory();
    git.session = m_dependencies.gitlabSession;
    // Without a session callback the backend address is an empty string, so the git set-up can
    // call backendUrl without testing it first.
    if (!git.session.backendUrl)
        git.session.backendUrl = [] { return QString(); };
    git.executables = &m_checks->executables();
    git.statusStore = m_toolStatusCache.get();
    // A function rather than a value: the root is read at each call, so a root changed by
    // setWorkspaceRoot is seen without building m_git again. It captures this, so it must not be
    // called after the service is gone.
    git.workspaceRoot = [this] { return workspaceRoot(); };
    git.credentialHelperPath = m_dependencies.gitCredentialHelperPath;
    git.allowLoopbackHttp = m_dependencies.allowLoopbackGitlabHttp;
    m_git = std::make_unique<GitSetupService>(std::move(git), m_limits.git);
}

// loadSnapshot starts this without awaiting it, so a failed load has no caller to report to. It is
// logged here and ends here, and the snapshot goes on without the configuration.
QCoro::Task<> DeveloperWorkspaceService::_startGitlabPublicConfigLoad() {
    try {
        co_await m_git->gitlab().ensureGitlabPublicConfigLoaded();
    } catch (const std::exception& error) {
        FkLogger::error(QStringLiteral("[Git] GitLab-Konfiguration konnte nicht geladen werden"), error);
    }
}

// Identity and set-up ---------------------------------------------------------------------------

QCoro::Task<GitIdentity> DeveloperWorkspaceService::loadGitIdentity() { return m_git->loadGitIdentity(); }

ToolInstallSession DeveloperWorkspaceService::configureGitIdentitySession(QString email, QString accountLabel,
                                                                          QString name) {
    return m_git->configureGitIdentitySession(std::move(email), std::move(accountLabel), std::move(name));
}

QCoro::Task<QList<DeveloperToolStatus>>
DeveloperWorkspaceService::autoConfigureGitIfNeeded(QString email, QString accountLabel, QString name,
                                                    QList<DeveloperToolStatus> statuses) {
    return m_git->autoConfigureGitIfNeeded(std::move(email), std::move(accountLabel), std::move(name),
                                           std::move(statuses));
}

QCoro::Task<DeveloperWorkspaceSnapshot>
DeveloperWorkspaceService::refreshGitToolStatus(DeveloperWorkspaceSnapshot snapshot,
                                                std::optional<GitIdentity> expectedGitIdentity) {
    // Two steps in this order: git alone is checked against the expected identity, then its fresh
    // status is patched into the snapshot. The other tools are not checked again here. The second
    // step uses m_toolRefresher, which the workspace helpers make.
    const DeveloperToolStatus status = co_await m_git->inspectGitTool(std::move(expectedGitIdentity));
    const DeveloperWorkspaceSnapshot patched =
        co_await m_toolRefresher->snapshotWithPatchedTool(std::move(snapshot), status);
    co_return patched;
}

// Hooks and scope -------------------------------------------------------------------------------

QCoro::Task<> DeveloperWorkspaceService::ensureWorkspaceGitHooksConfigured() {
    return m_git->ensureWorkspaceGitHooksConfigured();
}

// GitLab and the token ---------------------------------------------------------------------------

QCoro::Task<GitlabPublicConfig> DeveloperWorkspaceService::ensureGitlabPublicConfigLoaded() {
    return m_git->gitlab().ensureGitlabPublicConfigLoaded();
}

// Answers at once and starts no load from here; a caller that needs the loaded configuration
// awaits ensureGitlabPublicConfigLoaded first.
GitlabPublicConfig DeveloperWorkspaceService::gitlabPublicConfig() const {
    return m_git->gitlab().gitlabPublicConfig();
}

QCoro::Task<NativeAppGitTokenResult> DeveloperWorkspaceService::ensureNativeAppGitToken() {
    return m_git->ensureNativeAppGitToken();
}

QCoro::Task<std::optional<QString>> DeveloperWorkspaceService::loadLocalGitAccessToken() {
    return m_git->loadLocalGitAccessToken();
}

QCoro::Task<> DeveloperWorkspaceService::storeGitAccessTokenLocally(QString token) {
    return m_git->storeGitAccessTokenLocally(std::move(token));
}

QCoro::Task<std::optional<QString>> DeveloperWorkspaceService::resolveGitAccessTokenForOperations() {
    return m_git->resolveGitAccessTokenForOperations();
}

QCoro::Task<GitConnectionStatus> DeveloperWorkspaceService::inspectGitToken(QString token) {
    return m_git->gitlab().inspectGitToken(std::move(token));
}

// Both overloads check the token they are handed. The facade does not look up a stored one for
// them, so a caller that wants that one gets it from loadLocalGitAccessToken or
// resolveGitAccessTokenForOperations.
QCoro::Task<GitConnectionStatus> DeveloperWorkspaceService::inspectGitToken(QString token,
                                                                            QString missingTokenMessage) {
    return m_git->gitlab().inspectGitToken(std::move(token), std::move(missingTokenMessage));
}

QCoro::Task<GitlabCliConnectionStatus> DeveloperWorkspaceService::inspectGitlabCliConnection(QString token) {
    return m_git->gitlab().inspectGitlabCliConnection(std::move(token));
}
