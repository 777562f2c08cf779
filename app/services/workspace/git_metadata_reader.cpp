#include "services/workspace/git_metadata_reader.h"

GitMetadataReader::GitMetadataReader(RunCommand runCommand, BrowserUrlFromRemote browserUrlFromRemote)
    : m_runCommand(std::move(runCommand)), m_browserUrlFromRemote(std::move(browserUrlFromRemote)) {}

std::optional<CachedGitMetadata> GitMetadataReader::cached(const QString& path) const {
    const auto it = m_cache.constFind(path);
    if (it == m_cache.constEnd())
        return std::nullopt;
    return *it;
}

QCoro::Task<std::optional<CachedGitMetadata>>
GitMetadataReader::read(QString path, QString currentBranch, std::optional<QString> currentBrowserUrl) {
    if (auto entry = cached(path))
        co_return entry;
    const QString git = QStringLiteral("git");
    // Tasks start at once, so the three commands run side by side.
    auto branchTask = m_runCommand(git, {QStringLiteral("-C"), path, QStringLiteral("rev-parse"),
                                         QStringLiteral("--abbrev-ref"), QStringLiteral("HEAD")});
    auto statusTask = m_runCommand(
        git, {QStringLiteral("-C"), path, QStringLiteral("status"), QStringLiteral("--porcelain")});
    auto remoteTask = m_runCommand(git, {QStringLiteral("-C"), path, QStringLiteral("remote"),
                                         QStringLiteral("get-url"), QStringLiteral("origin")});
    const auto branchOut = co_await branchTask;
    const auto statusOut = co_await statusTask;
    const auto remoteOut = co_await remoteTask;
    if (!branchOut && !statusOut && !remoteOut)
        co_return std::nullopt;

    CachedGitMetadata metadata;
    const QString branch = branchOut ? branchOut->trimmed() : QString();
    metadata.branch = branch.isEmpty() ? currentBranch : branch;
    metadata.hasLocalChanges = statusOut && !statusOut->trimmed().isEmpty();
    metadata.browserUrl = m_browserUrlFromRemote(remoteOut);
    if (!metadata.browserUrl)
        metadata.browserUrl = currentBrowserUrl;
    m_cache.insert(path, metadata);
    co_return metadata;
}
