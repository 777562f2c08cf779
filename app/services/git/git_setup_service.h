#pragma once

#include "models/developer_tool_status.h"
#include "models/git_identity.h"
#include "models/tool_install_session.h"
#include "services/git/git_commands.h"
#include "services/git/git_credentials.h"
#include "services/git/git_workspace_scope.h"
#include "services/git/gitlab_access.h"
#include "services/git/platform_git_paths.h"
#include "services/git/workspace_git_hooks.h"
#include "services/tools/domain_tool_check.h"
#include "services/tools/tool_executables.h"
#include "services/tools/tool_status_store.h"
#include "system/host_info.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class Clock;
class HttpClient;
class InstallSessionRun;
class ProcessRunner;

// Git on this computer set up for the platform's GitLab: identity and settings in the
// platform git configuration file, the credential helper, hooks and workspace scope, and the
// GitLab token, which reaches git only through its credential helper.
class GitSetupService final : public WorkspaceGitHooks, public DomainToolCheck {
public:
    struct Limits {
        // One git run; `git credential` waits on the credential store through the helper.
        std::chrono::milliseconds git = std::chrono::seconds(30);
        std::chrono::milliseconds request = std::chrono::seconds(30);
        // Waiting for git's lock on ~/.gitconfig.
        GitConfigLock::Limits configLock{};
    };

    struct Dependencies {
        const ProcessRunner* runner = nullptr;
        HttpClient* http = nullptr;
        const Clock* clock = nullptr;
        HostInfo host;
        QString home;
        GitlabAccess::Session session;
        // Finds git (none when it is not installed).
        ToolExecutables* executables = nullptr;
        // Keeps the list with the fresh git entry after an automatic set-up; none keeps nothing.
        ToolStatusStore* statusStore = nullptr;
        std::function<QString()> workspaceRoot;
        // Linux: our credential helper program (installed beside the app).
        QString credentialHelperPath;
        bool allowLoopbackHttp = false;
    };

    GitSetupService(Dependencies dependencies, Limits limits);
    ~GitSetupService();

    // Identity and the catalogue's git entry ----------------------------------------------------
    QCoro::Task<GitIdentity> loadGitIdentity();
    QCoro::Task<DeveloperToolStatus> inspectGitTool(std::optional<GitIdentity> expectedIdentity);
    // The catalogue's git entry, as the tool checks ask for it.
    QCoro::Task<DeveloperToolStatus>
    inspectCatalogueTool(std::optional<GitIdentity> expectedGitIdentity) override {
        return inspectGitTool(std::move(expectedGitIdentity));
    }

    // Runs every set-up step in order and reports each; the session comes back running.
    ToolInstallSession configureGitIdentitySession(QString email, QString accountLabel, QString name);
    // Runs the set-up when git needs it and answers the list with a fresh git entry (kept in
    // the status store), or the list unchanged.
    QCoro::Task<QList<DeveloperToolStatus>> autoConfigureGitIfNeeded(QString email, QString accountLabel,
                                                                     QString name,
                                                                     QList<DeveloperToolStatus> statuses);

    // Hooks and scope -----------------------------------------------------------------------
    QCoro::Task<> ensurePlatformGitHooks();
    QCoro::Task<> configurePlatformGitHooks(QString configFile, QString git);
    // Nothing without git.
    QCoro::Task<> ensureWorkspaceGitHooksConfigured() override;
    QCoro::Task<> syncWorkspaceGitScope();

    // GitLab and the token -------------------------------------------------------------------
    GitlabAccess& gitlab() { return *m_gitlab; }
    QCoro::Task<NativeAppGitTokenResult> ensureNativeAppGitToken();
    QCoro::Task<std::optional<QString>> loadLocalGitAccessToken();
    QCoro::Task<bool> hasLocalGitAccessToken();
    // Throws GitProcessError (and whatever the scope steps throw); steps done stay done.
    QCoro::Task<> storeGitAccessTokenLocally(QString token);
    QCoro::Task<std::optional<QString>> resolveGitAccessTokenForOperations();

    QString platformCredentialHelper() const;
    const PlatformGitPaths& paths() const { return m_paths; }

private:
    // The git executable, or none when git is not installed.
    QCoro::Task<std::optional<QString>> resolveGit();
    QCoro::Task<> runSetup(std::shared_ptr<InstallSessionRun> run, QString email, QString accountLabel,
                           QString name);
    // Takes out of the global settings only what an earlier version of the app put there and
    // can be told apart: the platform's own helper, a helper of the app's old credentials file
    // and the GitLab user name "oauth2" outside the block. The identity and anything else the
    // developer may have set stay.
    QCoro::Task<> removeLegacyGlobalGitIdentity(QString git);
    // The platform git folder, made when missing. Throws GitProcessError when it cannot be
    // written.
    void ensureWritableDirectory() const;
    QCoro::Task<QStringList> globalValues(QString git, QString key);
    QCoro::Task<bool> unsetGlobalValue(QString git, QString key, QString value);
    bool isLegacyAppHelper(const QString& value) const;
    QCoro::Task<std::optional<QString>> readLegacyCredentialsFile(QString host, bool gitFound);

    Dependencies m_dependencies;
    Limits m_limits;
    PlatformGitPaths m_paths;
    std::unique_ptr<GitCommands> m_git;
    std::unique_ptr<GitCredentials> m_credentials;
    std::unique_ptr<GitWorkspaceScope> m_scope;
    std::unique_ptr<GitlabAccess> m_gitlab;
};
