#pragma once

#include "services/git/git_commands.h"
#include "system/host_info.h"

#include <QCoroTask>
#include <QString>
#include <optional>

// Where git keeps the GitLab token: protocol and host (with its port when the origin names one,
// as git describes the server it talks to).
struct GitCredentialTarget {
    QString protocol;
    QString host;

    // None when the origin does not parse or names no host.
    static std::optional<GitCredentialTarget> fromOrigin(const QString& webOrigin);
};

// The value of credential.helper for the platform: on macOS git's osxkeychain helper; on Linux
// our own helper program (beside the app) that keeps the secret in the Secret Service, named
// by absolute path and quoted for git's shell when the path needs it.
QString platformCredentialStoreHelper(const HostInfo& host, const QString& linuxHelperPath);

// The GitLab token travels only through git's credential interface, on the standard input and
// output of `git credential`: never in an argument, a file of ours or a remote URL.
class GitCredentials {
public:
    static inline const QString kUserName = QStringLiteral("oauth2");

    explicit GitCredentials(const GitCommands& git) : m_git(git) {}

    // credential.helper in the file: first the empty value (clears helpers configured
    // elsewhere), then `helper`. Throws GitProcessError.
    QCoro::Task<> setPlatformCredentialHelpers(QString configFile, QString helper, QString git) const;
    // `git credential approve` through `helper` only, then read back: a helper that could not
    // keep the token fails here instead of leaving git without it. Throws GitProcessError.
    QCoro::Task<> storeGitCredential(QString helper, QString git, GitCredentialTarget target,
                                     QString token) const;
    // `git credential fill` through `helper` only; none when it has no password.
    QCoro::Task<std::optional<QString>> fillGitCredential(QString helper, QString git,
                                                          GitCredentialTarget target) const;

private:
    static QStringList helperArguments(const QString& helper, const QString& action);

    const GitCommands& m_git;
};
