#pragma once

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

// Reads branch, local changes and the web page of a checkout with three git commands that run
// at the same time, and remembers the answer per folder path. A snapshot shows only what was
// read here before; it never runs git itself.
class GitMetadataReader {
public:
    // Runs a tool by id with arguments; the trimmed standard output, or none on any failure.
    using RunCommand =
        std::function<QCoro::Task<std::optional<QString>>(QString tool, QStringList arguments)>;
    // The GitLab web page of a remote URL, or none.
    using BrowserUrlFromRemote = std::function<std::optional<QString>(const std::optional<QString>& remote)>;

    GitMetadataReader(RunCommand runCommand, BrowserUrlFromRemote browserUrlFromRemote);

    std::optional<CachedGitMetadata> cached(const QString& path) const;

    // The cached entry, or a new read. `currentBranch` and `currentBrowserUrl` stand in for an
    // output that is missing. None, and nothing cached, when all three commands fail.
    QCoro::Task<std::optional<CachedGitMetadata>> read(QString path, QString currentBranch,
                                                       std::optional<QString> currentBrowserUrl);

private:
    RunCommand m_runCommand;
    BrowserUrlFromRemote m_browserUrlFromRemote;
    QHash<QString, CachedGitMetadata> m_cache;
};
