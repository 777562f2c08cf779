#pragma once

#include "services/git/git_commands.h"
#include "services/git/git_config_lock.h"
#include "services/git/platform_git_paths.h"

#include <QCoroTask>
#include <QString>
#include <functional>

// What makes git use the platform's settings inside the workspace without touching single
// repositories: the pre-commit hook and the hooks path, the marked scope block in ~/.gitconfig,
// and the move of `origin` remotes to the product's GitLab host.
class GitWorkspaceScope {
public:
    static inline const QByteArray kPreCommitHook = "#!/bin/sh\n"
                                                    "set -e\n"
                                                    "if ! command -v cv >/dev/null 2>&1; then\n"
                                                    "  echo \"cv CLI is not installed.\" >&2\n"
                                                    "  exit 1\n"
                                                    "fi\n"
                                                    "exec cv git pre-commit check\n";

    GitWorkspaceScope(const GitCommands& git, PlatformGitPaths paths, std::function<QString()> workspaceRoot,
                      GitConfigLock::Limits lockLimits);

    // Writes the hook (replacing any file there) and makes it executable. Throws
    // GitProcessError when the folder or the file cannot be written.
    void ensurePlatformGitHooks() const;
    // The hook, then core.hooksPath in the given configuration file.
    QCoro::Task<> configurePlatformGitHooks(QString configFile, QString git) const;

    // Rewrites the scope block of ~/.gitconfig for the current workspace root, the helper and
    // the web origin, under git's own lock, so git's writes to the file are never lost; a
    // symbolic link is followed, and the file it names is what changes. Every byte outside the
    // block stays, and nothing is written when the block is as it should be. Throws
    // std::runtime_error when the file cannot be read, locked or written, or when its markers
    // do not form one block; the file is then left as it was.
    QCoro::Task<> syncWorkspaceGitScope(QString helper, QString webOrigin) const;

    using LineCallback = std::function<void(const QString&)>;
    // Points every workspace repository's `origin` on the product's (or a legacy) GitLab host
    // at the product host's plain HTTPS address. Answers how many changed.
    QCoro::Task<int> migrateWorkspaceGitlabRemotes(QString git, LineCallback onLine = {}) const;

    using Visitor = std::function<QCoro::Task<>(QString repository)>;
    // Repositories below `folder`, depth first; a repository's insides, hidden folders,
    // node_modules, build and Pods are not entered. Symbolic links are not followed.
    static QCoro::Task<> visitWorkspaceGitRepositories(QString folder, Visitor visitor);

private:
    const GitCommands& m_git;
    PlatformGitPaths m_paths;
    std::function<QString()> m_workspaceRoot;
    GitConfigLock::Limits m_lockLimits;
};
