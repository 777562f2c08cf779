#include "services/workspace/git_checkout_files.h"

#include "services/git/git_config_parser.h"
#include "services/tools/command_runner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>

using GitConfigParser::Entry;

namespace {
// git stops following includes at this depth.
constexpr int kMaxIncludeDepth = 10;

// Settings that can change what `git remote get-url origin` prints.
bool namesTheOrigin(const QByteArray& key) {
    return key.startsWith("remote.origin.") || key.startsWith("url.");
}

// git's boolean, or none for a text git would refuse.
std::optional<bool> gitBoolean(const std::optional<QByteArray>& value) {
    if (!value)
        return true;
    const QByteArray text = value->toLower();
    if (text == "true" || text == "yes" || text == "on" || text == "1")
        return true;
    if (text.isEmpty() || text == "false" || text == "no" || text == "off" || text == "0")
        return false;
    return std::nullopt;
}

QByteArray readSmallFile(const QString& path, bool& ok) {
    QFile file(path);
    ok = file.open(QIODevice::ReadOnly);
    return ok ? file.readAll() : QByteArray();
}

// The settings of one file with its unconditional includes in place. `unknown` is set when a
// file cannot be read as git would, or a conditional include (whose condition only git
// judges) holds settings about the origin.
class ConfigCollector {
public:
    explicit ConfigCollector(QString home) : m_home(std::move(home)) {}

    QList<Entry> entries;
    bool unknown = false;

    void readFile(const QString& path, int depth = 0) {
        if (unknown)
            return;
        if (depth > kMaxIncludeDepth) {
            unknown = true;
            return;
        }
        const QFileInfo info(path);
        // git passes over a settings file that is not there.
        if (!info.exists())
            return;
        bool ok = false;
        const QByteArray text = readSmallFile(path, ok);
        const auto parsed = ok ? GitConfigParser::parse(text) : std::nullopt;
        if (!parsed) {
            unknown = true;
            return;
        }
        for (const Entry& entry : *parsed) {
            if (entry.key == "include.path") {
                const auto target = includeTarget(entry.value, info.absolutePath());
                if (target)
                    readFile(*target, depth + 1);
                continue;
            }
            if (entry.key.startsWith("includeif.") && entry.key.endsWith(".path")) {
                const auto target = includeTarget(entry.value, info.absolutePath());
                if (!target)
                    continue;
                ConfigCollector conditional(m_home);
                conditional.readFile(*target, depth + 1);
                // Whatever the condition, a file that says nothing about the origin changes nothing.
                if (conditional.unknown ||
                    std::any_of(conditional.entries.cbegin(), conditional.entries.cend(),
                                [](const Entry& e) { return namesTheOrigin(e.key); }))
                    unknown = true;
                continue;
            }
            entries.append(entry);
        }
    }

private:
    std::optional<QString> includeTarget(const std::optional<QByteArray>& value, const QString& folder) {
        if (!value) {
            unknown = true;
            return std::nullopt;
        }
        QString path = CommandRunner::decodeOutputBytes(*value);
        if (path.isEmpty())
            return std::nullopt;
        if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/"))) {
            if (m_home.isEmpty()) {
                unknown = true;
                return std::nullopt;
            }
            path = m_home + path.mid(1);
        } else if (path.startsWith(QLatin1Char('~'))) {
            // Another user's home: only git looks that up.
            unknown = true;
            return std::nullopt;
        }
        if (QDir::isRelativePath(path))
            path = folder + QLatin1Char('/') + path;
        return path;
    }

    QString m_home;
};

// The origin's URL with git's `url.<base>.insteadOf` rewriting: the longest matching prefix
// wins, the first base named wins a tie.
std::optional<QByteArray> rewritten(const QByteArray& url, const QList<Entry>& entries) {
    QByteArray bestBase;
    qsizetype bestLength = -1;
    for (const Entry& entry : entries) {
        if (!entry.key.startsWith("url.") || !entry.key.endsWith(".insteadof"))
            continue;
        if (!entry.value)
            return std::nullopt;
        const QByteArray base = entry.key.mid(4, entry.key.size() - 4 - qsizetype(sizeof(".insteadof") - 1));
        if (url.startsWith(*entry.value) && entry.value->size() > bestLength) {
            bestLength = entry.value->size();
            bestBase = base;
        }
    }
    if (bestLength < 0)
        return url;
    return bestBase + url.mid(bestLength);
}
} // namespace

GitCheckoutFiles::GitCheckoutFiles(QProcessEnvironment environment, QString systemConfig)
    : m_environment(std::move(environment)), m_systemConfig(std::move(systemConfig)) {}

std::optional<GitCheckoutFiles::GitFolders> GitCheckoutFiles::gitFolders(const QString& checkout) const {
    const QString dotGit = checkout + QStringLiteral("/.git");
    const QFileInfo info(dotGit);
    GitFolders folders;
    if (info.isDir()) {
        folders.gitDir = dotGit;
    } else if (info.isFile()) {
        // A linked worktree or a submodule: "gitdir: <path>", relative to the checkout.
        bool ok = false;
        QByteArray text = readSmallFile(dotGit, ok);
        if (!ok || !text.startsWith("gitdir: "))
            return std::nullopt;
        text = text.mid(8);
        while (text.endsWith('\n') || text.endsWith('\r'))
            text.chop(1);
        const QString target = QString::fromUtf8(text);
        folders.gitDir = QDir::isRelativePath(target) ? checkout + QLatin1Char('/') + target : target;
    } else {
        return std::nullopt;
    }
    folders.commonDir = folders.gitDir;
    const QString commonFile = folders.gitDir + QStringLiteral("/commondir");
    if (QFileInfo(commonFile).isFile()) {
        bool ok = false;
        QByteArray text = readSmallFile(commonFile, ok);
        while (text.endsWith('\n') || text.endsWith('\r'))
            text.chop(1);
        if (!ok || text.isEmpty())
            return std::nullopt;
        const QString target = QString::fromUtf8(text);
        folders.commonDir =
            QDir::isRelativePath(target) ? folders.gitDir + QLatin1Char('/') + target : target;
    }
    // What git asks of a repository before it takes it; otherwise git looks further up, and
    // so does its answer.
    if (!QFileInfo(folders.gitDir + QStringLiteral("/HEAD")).isFile() ||
        !QFileInfo(folders.commonDir + QStringLiteral("/objects")).isDir() ||
        !QFileInfo(folders.commonDir + QStringLiteral("/refs")).isDir())
        return std::nullopt;
    return folders;
}

GitCheckoutFiles::Origin GitCheckoutFiles::originUrl(const QString& checkout) const {
    // Settings and folders given through git's environment are git's to apply.
    for (const char* name :
         {"GIT_DIR", "GIT_COMMON_DIR", "GIT_WORK_TREE", "GIT_CONFIG_PARAMETERS", "GIT_CONFIG_COUNT"})
        if (m_environment.contains(QLatin1String(name)))
            return {};
    const auto folders = gitFolders(checkout);
    if (!folders)
        return {};

    const QString home = m_environment.value(QStringLiteral("HOME"));
    ConfigCollector config(home);
    const QString noSystem = m_environment.value(QStringLiteral("GIT_CONFIG_NOSYSTEM"));
    const std::optional<bool> skipSystem = m_environment.contains(QStringLiteral("GIT_CONFIG_NOSYSTEM"))
                                               ? gitBoolean(noSystem.toUtf8())
                                               : std::optional<bool>(false);
    if (!skipSystem)
        return {};
    if (!*skipSystem) {
        const QString system = m_environment.value(QStringLiteral("GIT_CONFIG_SYSTEM"), m_systemConfig);
        if (!system.isEmpty())
            config.readFile(system);
    }
    if (m_environment.contains(QStringLiteral("GIT_CONFIG_GLOBAL"))) {
        const QString global = m_environment.value(QStringLiteral("GIT_CONFIG_GLOBAL"));
        if (!global.isEmpty())
            config.readFile(global);
    } else {
        const QString xdg = m_environment.value(QStringLiteral("XDG_CONFIG_HOME"));
        if (!xdg.isEmpty())
            config.readFile(xdg + QStringLiteral("/git/config"));
        else if (!home.isEmpty())
            config.readFile(home + QStringLiteral("/.config/git/config"));
        if (!home.isEmpty())
            config.readFile(home + QStringLiteral("/.gitconfig"));
    }
    const qsizetype beforeLocal = config.entries.size();
    config.readFile(folders->commonDir + QStringLiteral("/config"));
    const QString worktreeConfig = folders->gitDir + QStringLiteral("/config.worktree");
    if (QFileInfo::exists(worktreeConfig)) {
        // Only the repository's own settings can turn the per-worktree file on.
        std::optional<bool> enabled = false;
        for (qsizetype i = beforeLocal; i < config.entries.size(); ++i)
            if (config.entries.at(i).key == "extensions.worktreeconfig")
                enabled = gitBoolean(config.entries.at(i).value);
        if (!enabled)
            return {};
        if (*enabled)
            config.readFile(worktreeConfig);
    }
    if (config.unknown)
        return {};

    std::optional<QByteArray> url;
    for (const Entry& entry : std::as_const(config.entries)) {
        if (entry.key != "remote.origin.url")
            continue;
        if (!entry.value)
            return {};
        url = *entry.value;
        break;
    }
    if (!url) {
        // Remotes of very old repositories live in files of their own.
        if (QFileInfo::exists(folders->commonDir + QStringLiteral("/remotes/origin")) ||
            QFileInfo::exists(folders->commonDir + QStringLiteral("/branches/origin")))
            return {};
        return {true, std::nullopt};
    }
    const auto effective = rewritten(*url, config.entries);
    if (!effective)
        return {};
    // As the output of `git remote get-url` reaches the app.
    return {true, CommandRunner::decodeProcessOutput(*effective + '\n')};
}

bool GitCheckoutFiles::branchNameIsUnambiguous(const QString& checkout, const QString& branch) const {
    const auto folders = gitFolders(checkout);
    if (!folders || branch.isEmpty())
        return false;
    // The other forms git tries before it would print the branch's plain name.
    const QStringList rivals{branch, QStringLiteral("refs/") + branch, QStringLiteral("refs/tags/") + branch,
                             QStringLiteral("refs/remotes/") + branch,
                             QStringLiteral("refs/remotes/") + branch + QStringLiteral("/HEAD")};
    for (const QString& rival : rivals)
        if (QFileInfo(folders->gitDir + QLatin1Char('/') + rival).isFile() ||
            QFileInfo(folders->commonDir + QLatin1Char('/') + rival).isFile())
            return false;
    const QString packed = folders->commonDir + QStringLiteral("/packed-refs");
    if (!QFileInfo::exists(packed))
        return true;
    bool ok = false;
    const QByteArray text = readSmallFile(packed, ok);
    if (!ok)
        return false;
    QSet<QByteArray> names;
    for (const QString& rival : rivals)
        names.insert(rival.toUtf8());
    for (const QByteArray& line : text.split('\n')) {
        const qsizetype space = line.indexOf(' ');
        if (line.startsWith('#') || line.startsWith('^') || space < 0)
            continue;
        QByteArray name = line.mid(space + 1);
        if (name.endsWith('\r'))
            name.chop(1);
        if (names.contains(name))
            return false;
    }
    return true;
}
