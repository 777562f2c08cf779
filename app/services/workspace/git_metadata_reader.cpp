#include "services/workspace/git_metadata_reader.h"

#include <algorithm>

namespace {
const QString kGit = QStringLiteral("git");

// What `git status --porcelain=v2 --branch -z` says: its headers name the branch ("(detached)"
// without one) and the commit ("(initial)" before the first), every other entry is a change.
struct StatusSummary {
    QString head;
    bool initial = false;
    bool hasLocalChanges = false;
};

StatusSummary summarize(const QString& output) {
    StatusSummary summary;
    for (const QString& field : output.split(QChar(0), Qt::SkipEmptyParts)) {
        if (!field.startsWith(QLatin1Char('#'))) {
            summary.hasLocalChanges = true;
            continue;
        }
        if (field.startsWith(QLatin1String("# branch.head ")))
            summary.head = field.mid(14);
        else if (field == QLatin1String("# branch.oid (initial)"))
            summary.initial = true;
    }
    return summary;
}

bool isAscii(const QString& text) {
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
}
} // namespace

GitMetadataReader::GitMetadataReader(RunCommand runCommand, BrowserUrlFromRemote browserUrlFromRemote,
                                     GitCheckoutFiles files)
    : m_runCommand(std::move(runCommand)), m_browserUrlFromRemote(std::move(browserUrlFromRemote)),
      m_files(std::move(files)) {}

std::optional<CachedGitMetadata> GitMetadataReader::cached(const QString& path) const {
    const auto it = m_cache.constFind(path);
    if (it == m_cache.constEnd())
        return std::nullopt;
    return *it;
}

CachedGitMetadata GitMetadataReader::metadataOf(const std::optional<QString>& branchOut, bool hasLocalChanges,
                                                const std::optional<QString>& remoteOut,
                                                const QString& currentBranch,
                                                const std::optional<QString>& currentBrowserUrl) const {
    CachedGitMetadata metadata;
    const QString branch = branchOut ? branchOut->trimmed() : QString();
    metadata.branch = branch.isEmpty() ? currentBranch : branch;
    metadata.hasLocalChanges = hasLocalChanges;
    metadata.browserUrl = m_browserUrlFromRemote(remoteOut);
    if (!metadata.browserUrl)
        metadata.browserUrl = currentBrowserUrl;
    return metadata;
}

QCoro::Task<std::optional<CachedGitMetadata>>
GitMetadataReader::read(QString path, QString currentBranch, std::optional<QString> currentBrowserUrl) {
    if (auto entry = cached(path))
        co_return entry;
    // The commit walk for ahead and behind is left out: nothing here shows it.
    const QStringList statusArguments{QStringLiteral("-C"),
                                      path,
                                      QStringLiteral("status"),
                                      QStringLiteral("--porcelain=v2"),
                                      QStringLiteral("--branch"),
                                      QStringLiteral("-z"),
                                      QStringLiteral("--no-ahead-behind")};
    const std::optional<QString> statusOut = co_await m_runCommand(kGit, statusArguments);
    if (!statusOut) {
        auto fallback = co_await readWithoutStatus(path, currentBranch, currentBrowserUrl);
        co_return fallback;
    }
    const StatusSummary summary = summarize(*statusOut);

    // rev-parse fails before the first commit and prints "HEAD" when detached.
    std::optional<QString> branchOut;
    if (summary.head == QLatin1String("(detached)"))
        branchOut = QStringLiteral("HEAD");
    else if (!summary.initial)
        branchOut = summary.head;
    // A name another ref shares comes out longer ("heads/main"); a listed file name that is no
    // UTF-8 turns the whole output into Latin-1, and with it a branch name that is not ASCII.
    const bool branchSure = !branchOut || summary.head == QLatin1String("(detached)") ||
                            (m_files.branchNameIsUnambiguous(path, *branchOut) &&
                             (isAscii(*branchOut) || !summary.hasLocalChanges));
    if (!branchSure) {
        const QStringList arguments{QStringLiteral("-C"), path, QStringLiteral("rev-parse"),
                                    QStringLiteral("--abbrev-ref"), QStringLiteral("HEAD")};
        branchOut = co_await m_runCommand(kGit, arguments);
    }
    const GitCheckoutFiles::Origin origin = m_files.originUrl(path);
    std::optional<QString> remoteOut = origin.url;
    if (!origin.known) {
        const QStringList arguments{QStringLiteral("-C"), path, QStringLiteral("remote"),
                                    QStringLiteral("get-url"), QStringLiteral("origin")};
        remoteOut = co_await m_runCommand(kGit, arguments);
    }
    const CachedGitMetadata metadata =
        metadataOf(branchOut, summary.hasLocalChanges, remoteOut, currentBranch, currentBrowserUrl);
    m_cache.insert(path, metadata);
    co_return metadata;
}

QCoro::Task<std::optional<CachedGitMetadata>>
GitMetadataReader::readWithoutStatus(QString path, QString currentBranch,
                                     std::optional<QString> currentBrowserUrl) {
    // A checkout whose status fails (a damaged index) may still name its branch and origin;
    // the two commands run side by side, as tasks start at once.
    const QStringList branchArguments{QStringLiteral("-C"), path, QStringLiteral("rev-parse"),
                                      QStringLiteral("--abbrev-ref"), QStringLiteral("HEAD")};
    const QStringList remoteArguments{QStringLiteral("-C"), path, QStringLiteral("remote"),
                                      QStringLiteral("get-url"), QStringLiteral("origin")};
    auto branchTask = m_runCommand(kGit, branchArguments);
    auto remoteTask = m_runCommand(kGit, remoteArguments);
    const auto branchOut = co_await branchTask;
    const auto remoteOut = co_await remoteTask;
    if (!branchOut && !remoteOut)
        co_return std::nullopt;
    const CachedGitMetadata metadata =
        metadataOf(branchOut, false, remoteOut, currentBranch, currentBrowserUrl);
    m_cache.insert(path, metadata);
    co_return metadata;
}
