#include "services/workspace/git_metadata_reader.h"

#include "services/tools/command_runner.h"
#include "utils/map_concurrent.h"
#include "utils/off_thread.h"

#include <algorithm>
#include <stdexcept>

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

GitMetadataReader::GitMetadataReader(const ToolCommands& commands, BrowserUrlFromRemote browserUrlFromRemote,
                                     GitCheckoutFiles files)
    : m_commands(commands), m_browserUrlFromRemote(std::move(browserUrlFromRemote)),
      m_files(std::move(files)) {}

GitMetadataReader::~GitMetadataReader() { m_stopped->store(true); }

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

QStringList GitMetadataReader::statusArguments(const QString& path) {
    // The commit walk for ahead and behind is left out: nothing here shows it.
    return {QStringLiteral("-C"),
            path,
            QStringLiteral("status"),
            QStringLiteral("--porcelain=v2"),
            QStringLiteral("--branch"),
            QStringLiteral("-z"),
            QStringLiteral("--no-ahead-behind")};
}

GitMetadataReader::StatusRead GitMetadataReader::readStatus(const QString& statusOut, const QString& path,
                                                            const GitCheckoutFiles& files) {
    const StatusSummary summary = summarize(statusOut);
    StatusRead read;
    read.hasLocalChanges = summary.hasLocalChanges;
    // rev-parse fails before the first commit and prints "HEAD" when detached.
    if (summary.head == QLatin1String("(detached)"))
        read.branchOut = QStringLiteral("HEAD");
    else if (!summary.initial)
        read.branchOut = summary.head;
    // A name another ref shares comes out longer ("heads/main"); a listed file name that is no
    // UTF-8 turns the whole output into Latin-1, and with it a branch name that is not ASCII.
    read.branchSure = !read.branchOut || summary.head == QLatin1String("(detached)") ||
                      (files.branchNameIsUnambiguous(path, *read.branchOut) &&
                       (isAscii(*read.branchOut) || !summary.hasLocalChanges));
    read.origin = files.originUrl(path);
    return read;
}

QCoro::Task<std::optional<CachedGitMetadata>>
GitMetadataReader::read(QString path, QString currentBranch, std::optional<QString> currentBrowserUrl) {
    if (auto entry = cached(path))
        co_return entry;
    const QStringList arguments = statusArguments(path);
    const std::optional<QString> statusOut = co_await m_commands.runCommand(kGit, arguments);
    if (!statusOut) {
        auto fallback = co_await readWithoutStatus(path, currentBranch, currentBrowserUrl);
        co_return fallback;
    }
    StatusRead status = readStatus(*statusOut, path, m_files);
    auto metadata = co_await complete(path, std::move(status), currentBranch, currentBrowserUrl);
    co_return metadata;
}

QCoro::Task<std::optional<CachedGitMetadata>>
GitMetadataReader::complete(QString path, StatusRead status, QString currentBranch,
                            std::optional<QString> currentBrowserUrl) {
    std::optional<QString> branchOut = status.branchOut;
    if (!status.branchSure) {
        const QStringList arguments{QStringLiteral("-C"), path, QStringLiteral("rev-parse"),
                                    QStringLiteral("--abbrev-ref"), QStringLiteral("HEAD")};
        branchOut = co_await m_commands.runCommand(kGit, arguments);
    }
    std::optional<QString> remoteOut = status.origin.url;
    if (!status.origin.known) {
        const QStringList arguments{QStringLiteral("-C"), path, QStringLiteral("remote"),
                                    QStringLiteral("get-url"), QStringLiteral("origin")};
        remoteOut = co_await m_commands.runCommand(kGit, arguments);
    }
    const CachedGitMetadata metadata =
        metadataOf(branchOut, status.hasLocalChanges, remoteOut, currentBranch, currentBrowserUrl);
    m_cache.insert(path, metadata);
    co_return metadata;
}

QCoro::Task<QList<std::optional<CachedGitMetadata>>> GitMetadataReader::readAll(QList<Checkout> checkouts) {
    QList<std::optional<CachedGitMetadata>> results(checkouts.size());
    QList<qsizetype> missing;
    for (qsizetype index = 0; index < checkouts.size(); ++index) {
        if (auto entry = cached(checkouts.at(index).path))
            results[index] = std::move(entry);
        else
            missing.append(index);
    }
    if (missing.isEmpty())
        co_return results;

    std::optional<ToolCommands::BatchRun> batch = co_await m_commands.batchRunner(kGit);
    // What the batch leaves open (or everything, without one) is read one checkout at a time,
    // four at a time; a status that the batch ran is not run again.
    struct Open {
        qsizetype index = 0;
        bool statusRan = false;
        std::optional<StatusRead> status;
    };
    QList<Open> oneByOne;
    if (batch) {
        QStringList paths;
        paths.reserve(missing.size());
        for (qsizetype index : std::as_const(missing))
            paths.append(checkouts.at(index).path);
        const std::shared_ptr<std::atomic<bool>> stopped = m_stopped;
        auto work = [paths, run = std::move(*batch), files = m_files, stopped]() {
            QList<QStringList> argumentLists;
            argumentLists.reserve(paths.size());
            for (const QString& path : paths)
                argumentLists.append(statusArguments(path));
            // Each output is read while the next statuses run, not after the last one.
            QList<std::optional<StatusRead>> reads(paths.size());
            run(argumentLists, *stopped, [&](qsizetype index, QByteArray output) {
                if (!stopped->load())
                    reads[index] =
                        readStatus(CommandRunner::decodeProcessOutput(output), paths.at(index), files);
            });
            return reads;
        };
        QList<std::optional<StatusRead>> reads = co_await runOffThread(std::move(work));
        if (stopped->load())
            throw std::runtime_error("The git metadata reader closed while it read");
        for (qsizetype at = 0; at < missing.size(); ++at) {
            const qsizetype index = missing.at(at);
            const Checkout& checkout = checkouts.at(index);
            const std::optional<StatusRead>& status = reads.at(at);
            if (!status || !status->branchSure || !status->origin.known) {
                oneByOne.append({index, true, status});
                continue;
            }
            const CachedGitMetadata metadata =
                metadataOf(status->branchOut, status->hasLocalChanges, status->origin.url,
                           checkout.currentBranch, checkout.currentBrowserUrl);
            m_cache.insert(checkout.path, metadata);
            results[index] = metadata;
        }
    } else {
        for (qsizetype index : std::as_const(missing))
            oneByOne.append({index, false, std::nullopt});
    }
    if (oneByOne.isEmpty())
        co_return results;
    std::function<QCoro::Task<std::optional<CachedGitMetadata>>(Open)> readOne = [this,
                                                                                  &checkouts](Open open) {
        const Checkout& checkout = checkouts.at(open.index);
        if (!open.statusRan)
            return read(checkout.path, checkout.currentBranch, checkout.currentBrowserUrl);
        if (!open.status)
            return readWithoutStatus(checkout.path, checkout.currentBranch, checkout.currentBrowserUrl);
        return complete(checkout.path, *open.status, checkout.currentBranch, checkout.currentBrowserUrl);
    };
    const QList<std::optional<CachedGitMetadata>> answers =
        co_await mapConcurrent<std::optional<CachedGitMetadata>, Open>(oneByOne, readOne);
    for (qsizetype at = 0; at < oneByOne.size(); ++at)
        results[oneByOne.at(at).index] = answers.at(at);
    co_return results;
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
    auto branchTask = m_commands.runCommand(kGit, branchArguments);
    auto remoteTask = m_commands.runCommand(kGit, remoteArguments);
    const auto branchOut = co_await branchTask;
    const auto remoteOut = co_await remoteTask;
    if (!branchOut && !remoteOut)
        co_return std::nullopt;
    const CachedGitMetadata metadata =
        metadataOf(branchOut, false, remoteOut, currentBranch, currentBrowserUrl);
    m_cache.insert(path, metadata);
    co_return metadata;
}
