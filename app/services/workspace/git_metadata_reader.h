#pragma once

#include "services/tools/tool_commands.h"
#include "services/workspace/git_checkout_files.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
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
    // The GitLab web page of a remote URL, or none.
    using BrowserUrlFromRemote = std::function<std::optional<QString>(const std::optional<QString>& remote)>;

    using Cache = QHash<QString, CachedGitMetadata>;

    // git runs through `commands`; where they answer no batch runner for it, many checkouts
    // are read through `runCommand`, four at a time.
    GitMetadataReader(const ToolCommands& commands, BrowserUrlFromRemote browserUrlFromRemote,
                      GitCheckoutFiles files);
    // Stops a batch under way: its processes are killed and its reader resumes nowhere.
    ~GitMetadataReader();
    GitMetadataReader(const GitMetadataReader&) = delete;
    GitMetadataReader& operator=(const GitMetadataReader&) = delete;

    std::optional<CachedGitMetadata> cached(const QString& path) const;
    // Every entry, as a copy that another thread may read while this reader goes on.
    Cache cachedEntries() const { return m_cache; }

    // The cached entry, or a new read. `currentBranch` and `currentBrowserUrl` stand in for an
    // output that is missing. None, and nothing cached, when git answers nothing at all.
    QCoro::Task<std::optional<CachedGitMetadata>> read(QString path, QString currentBranch,
                                                       std::optional<QString> currentBrowserUrl);

    struct Checkout {
        QString path;
        QString currentBranch;
        std::optional<QString> currentBrowserUrl;
    };
    // `read` for many checkouts, in their order. The statuses run as one batch on a worker
    // thread, which also reads the settings files and parses the answers; the GUI thread only
    // starts it and files the results (and runs git itself where the files leave an answer open).
    QCoro::Task<QList<std::optional<CachedGitMetadata>>> readAll(QList<Checkout> checkouts);

private:
    // What a status and the checkout's files settled, worked out on any thread.
    struct StatusRead {
        bool hasLocalChanges = false;
        std::optional<QString> branchOut;
        // False where git must name the branch (`rev-parse`).
        bool branchSure = true;
        GitCheckoutFiles::Origin origin;
    };
    static QStringList statusArguments(const QString& path);
    static StatusRead readStatus(const QString& statusOut, const QString& path,
                                 const GitCheckoutFiles& files);
    // The metadata once git has answered what the status left open.
    QCoro::Task<std::optional<CachedGitMetadata>> complete(QString path, StatusRead status,
                                                           QString currentBranch,
                                                           std::optional<QString> currentBrowserUrl);
    QCoro::Task<std::optional<CachedGitMetadata>> readWithoutStatus(QString path, QString currentBranch,
                                                                    std::optional<QString> currentBrowserUrl);
    CachedGitMetadata metadataOf(const std::optional<QString>& branchOut, bool hasLocalChanges,
                                 const std::optional<QString>& remoteOut, const QString& currentBranch,
                                 const std::optional<QString>& currentBrowserUrl) const;

    const ToolCommands& m_commands;
    BrowserUrlFromRemote m_browserUrlFromRemote;
    GitCheckoutFiles m_files;
    Cache m_cache;
    // Shared with the batch under way, which outlives neither its processes nor this flag.
    std::shared_ptr<std::atomic<bool>> m_stopped = std::make_shared<std::atomic<bool>>(false);
};
