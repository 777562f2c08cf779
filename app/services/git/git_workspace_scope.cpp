/*
 * Sets up git for the workspace on disk: it writes the pre-commit hook, points git at the hook's
 * folder, rewrites the marked block in the global configuration and moves origin remotes. The
 * scope block is built first and then swapped in under the configuration lock. The remote
 * migration passes a callback to the folder walk, which awaits it for one repository at a time.
 * The workspace root is asked for again on each call through m_workspaceRoot, so a changed root
 * takes effect without a new object.
 */
#include "services/git/git_workspace_scope.h"

#include "services/git/git_scope_block.h"
#include "utils/gitlab_urls.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <optional>
#include <stdexcept>

GitWorkspaceScope::GitWorkspaceScope(const GitCommands& git, PlatformGitPaths paths,
                                     std::function<QString()> workspaceRoot, GitConfigLock::Limits lockLimits)
    : m_git(git), m_paths(std::move(paths)), m_workspaceRoot(std::move(workspaceRoot)),
      m_lockLimits(lockLimits) {}

void GitWorkspaceScope::ensurePlatformGitHooks() const {
    const QString folder = m_paths.hooksDirectory();
    const QString hook = m_paths.preCommitHookPath();
    const auto fail = [&](const QString& detail) {
        throw GitProcessError(QStringLiteral("git"), {QStringLiteral("config")}, 1,
                              QStringLiteral("Git Pre-Commit Hook konnte nicht eingerichtet werden: ") +
                                  detail);
    };
    if (!QDir().mkpath(folder))
        fail(folder);
    // QSaveFile writes to a temporary file and puts it in the hook's place only at commit, so a
    // failed or short write leaves an earlier hook as it was.
    QSaveFile file(hook);
    if (!file.open(QIODevice::WriteOnly) || file.write(kPreCommitHook) != kPreCommitHook.size() ||
        !file.commit())
        fail(file.errorString());
    // Like `chmod +x`: the execute bits join whatever the file already allows.
    QFile::Permissions permissions = QFile::permissions(hook);
    // Group and others may execute only where they may already read: 0640 becomes 0750, and 0644
    // becomes 0755.
    permissions |= QFile::ExeOwner | QFile::ExeUser;
    if (permissions & QFile::ReadGroup)
        permissions |= QFile::ExeGroup;
    if (permissions & QFile::ReadOther)
        permissions |= QFile::ExeOther;
    QFile::setPermissions(hook, permissions);
}

QCoro::Task<> GitWorkspaceScope::configurePlatformGitHooks(QString configFile, QString git) const {
    // The hook comes first: when it cannot be written, the exception leaves before core.hooksPath
    // is set.
    ensurePlatformGitHooks();
    const QString hooksPath = GitScopeBlock::normalizePathForGitConfig(m_paths.hooksDirectory());
    co_await m_git.setConfigFileValue(git, configFile, QStringLiteral("core.hooksPath"), hooksPath);
}

QCoro::Task<> GitWorkspaceScope::syncWorkspaceGitScope(QString helper, QString webOrigin) const {
    // Built before the lock is taken, so the lock covers only reading, replacing and writing the
    // file.
    const QString block = GitScopeBlock::build(m_workspaceRoot(), m_paths.configPath(), helper, webOrigin);
    const QString file = m_paths.globalGitConfigPath();
    QDir().mkpath(QFileInfo(file).absolutePath());
    // Read under the lock: a change git makes meanwhile waits for it, and is not written over.
    const std::unique_ptr<GitConfigLock> lock = co_await GitConfigLock::acquire(file, m_lockLimits);
    // Bytes, not text: the file may hold settings in any encoding.
    const QByteArray text = lock->read();
    // No value means the markers do not form one block. Throwing here skips the commit, and the
    // lock object is destroyed on the way out.
    const std::optional<QByteArray> updated = GitScopeBlock::replace(text, block);
    if (!updated)
        throw std::runtime_error((QStringLiteral("~/.gitconfig wurde nicht geändert: Die Zeilen „") +
                                  GitScopeBlock::kBegin + QStringLiteral("“ und „") + GitScopeBlock::kEnd +
                                  QStringLiteral("“ müssen genau einmal, in dieser Reihenfolge und als ganze "
                                                 "Zeilen vorkommen (ohne Leerzeichen davor oder dahinter, "
                                                 "mit Zeilenende LF oder CR LF). Bitte korrigiere oder "
                                                 "entferne sie."))
                                     .toStdString());
    if (*updated != text)
        lock->commit(*updated);
}

QCoro::Task<> GitWorkspaceScope::visitWorkspaceGitRepositories(QString folder, Visitor visitor) {
    // Only a .git directory marks a repository; where .git is a plain file, the walk goes on into
    // the subfolders. The start folder is tested too, so a root that is itself a repository is the
    // only one visited.
    if (QFileInfo(folder + QStringLiteral("/.git")).isDir()) {
        co_await visitor(folder);
        co_return;
    }
    const QDir dir(folder);
    if (!dir.exists())
        co_return;
    // Leaving out symbolic links also keeps the recursion from running in circles. Nothing is
    // sorted, so callers must not rely on the order of sibling folders.
    const QFileInfoList entries =
        dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks, QDir::NoSort);
    for (const QFileInfo& entry : entries) {
        QString name = entry.filePath();
        name.replace(QLatin1Char('\\'), QLatin1Char('/'));
        // The last path segment is compared, so only the folder's own name counts, not those of
        // its parents.
        name = name.section(QLatin1Char('/'), -1);
        if (name.isEmpty() || name.startsWith(QLatin1Char('.')) || name == QLatin1String("node_modules") ||
            name == QLatin1String("build") || name == QLatin1String("Pods"))
            continue;
        const QString child = entry.filePath();
        co_await visitWorkspaceGitRepositories(child, visitor);
    }
}

QCoro::Task<int> GitWorkspaceScope::migrateWorkspaceGitlabRemotes(QString git, LineCallback onLine) const {
    const QString root = m_workspaceRoot();
    if (!QFileInfo(root).isDir())
        co_return 0;
    int count = 0;
    const QDir rootDir(root);
    // This coroutine captures by reference. It is safe to await only because the closure and the
    // captured locals stay in this frame until the whole walk has ended.
    Visitor visitor = [&](QString repository) -> QCoro::Task<> {
        const auto origin = co_await m_git.originOf(git, repository);
        const auto migrated = migratedGitlabRemoteUrl(origin);
        // No new address means the remote stays as it is: nothing is run, counted or reported.
        if (!migrated)
            co_return;
        QStringList arguments{QStringLiteral("remote"), QStringLiteral("set-url"), QStringLiteral("origin"),
                              *migrated};
        std::function<void(QString)> ignoreError;
        const int code =
            co_await m_git.runInRepository(std::move(arguments), git, std::move(ignoreError), repository);
        QString relative = rootDir.relativeFilePath(repository);
        // A path that leads out of the root, or stays absolute, is reported by its folder name
        // alone.
        if (relative.startsWith(QLatin1String("..")) || QFileInfo(relative).isAbsolute())
            relative = QFileInfo(repository).fileName();
        // A failed change is reported below but not counted, and the walk goes on to the next
        // repository.
        if (code == 0)
            ++count;
        if (onLine)
            onLine((code == 0 ? QStringLiteral("Remote umgestellt: ")
                              : QStringLiteral("Remote konnte nicht umgestellt werden: ")) +
                   relative);
    };
    co_await visitWorkspaceGitRepositories(root, visitor);
    co_return count;
}
