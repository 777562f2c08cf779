#pragma once

#include "services/workspace/git_checkout_files.h"

#include <QCoroTask>
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// What git said about one checkout, kept for the life of the process.
struct CachedGitMetadata {
    QString branch;
    bool hasLocalChanges = false;
    std::optional<QString> browserUrl;

    bool operator==(const CachedGitMetadata&) const = default;
};

// Reads branch, local changes and the web page of a checkout and remembers the answer per
// folder path. Starting processes is what a read costs most, on the GUI thread too, so it is
// one `git status` per checkout with the origin taken from the checkout's settings files; git
// is asked for the branch or the origin only where those files leave it open, and for both
// when the status fails. The answer is the one `git rev-parse --abbrev-ref HEAD`,
// `git status --porcelain` and `git remote get-url origin` would give. A snapshot shows only
// what was read here before; it never runs git itself.
class GitMetadataReader {
public:
    // Runs a tool by id with arguments; the trimmed standard output, or none on any failure.
    using RunCommand =
        std::function<QCoro::Task<std::optional<QString>>(QString tool, QStringList arguments)>;
    // The GitLab web page of a remote URL, or none.
    using BrowserUrlFromRemote = std::function<std::optional<QString>(const std::optional<QString>& remote)>;

    using Cache = QHash<QString, CachedGitMetadata>;

    GitMetadataReader(RunCommand runCommand, BrowserUrlFromRemote browserUrlFromRemote,
                      GitCheckoutFiles files);

    std::optional<CachedGitMetadata> cached(const QString& path) const;
    // Every entry, as a copy that another thread may read while this reader goes on.
    Cache cachedEntries() const { return m_cache; }

    // The cached entry, or a new read. `currentBranch` and `currentBrowserUrl` stand in for an
    // output that is missing. None, and nothing cached, when git answers nothing at all.
    QCoro::Task<std::optional<CachedGitMetadata>> read(QString path, QString currentBranch,
                                                       std::optional<QString> currentBrowserUrl);

private:
    QCoro::Task<std::optional<CachedGitMetadata>> readWithoutStatus(QString path, QString currentBranch,
                                                                    std::optional<QString> currentBrowserUrl);
    CachedGitMetadata metadataOf(const std::optional<QString>& branchOut, bool hasLocalChanges,
                                 const std::optional<QString>& remoteOut, const QString& currentBranch,
                                 const std::optional<QString>& currentBrowserUrl) const;

    RunCommand m_runCommand;
    BrowserUrlFromRemote m_browserUrlFromRemote;
    GitCheckoutFiles m_files;
    Cache m_cache;
};
