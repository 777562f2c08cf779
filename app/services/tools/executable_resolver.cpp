#include "services/tools/executable_resolver.h"

#include "services/tools/command_runner.h"
#include "services/tools/macos_tool_path_candidates.h"

#include <QFileInfo>

namespace {
bool isExistingFile(const QString& path) {
    const QFileInfo info(path);
    return info.exists() && info.isFile();
}
} // namespace

ExecutableResolver::ExecutableResolver(const ProcessRunner& runner, SystemPaths paths, HostInfo host,
                                       std::chrono::milliseconds whichTimeout)
    : m_runner(runner), m_paths(std::move(paths)), m_host(std::move(host)), m_whichTimeout(whichTimeout) {}

QString ExecutableResolver::homeDirectory() const {
    const QString home = m_paths.home();
    return home.isEmpty() ? QStringLiteral(".") : home;
}

QString ExecutableResolver::joinAll(const QStringList& parts) { return parts.join(QLatin1Char('/')); }

QString ExecutableResolver::normalizeExecutablePath(const QString& text) {
    QString normalized = text;
    normalized.remove(QLatin1Char('\r'));
    normalized.remove(QLatin1Char('\n'));
    return normalized.trimmed();
}

std::optional<QString> ExecutableResolver::pickPreferredGitExecutable(const QStringList& lines) {
    if (lines.isEmpty())
        return std::nullopt;
    const auto windowsForm = [](const QString& line) {
        return line.toLower().replace(QLatin1Char('/'), QLatin1Char('\\'));
    };
    for (const auto& line : lines)
        if (windowsForm(line).contains(QLatin1String("\\git\\cmd\\git.exe")))
            return line;
    for (const auto& line : lines)
        if (!windowsForm(line).contains(QLatin1String("\\mingw64\\")))
            return line;
    return lines.first();
}

QStringList ExecutableResolver::unixBrewBinDirectories() const {
    return {m_paths.system(QStringLiteral("/home/linuxbrew/.linuxbrew/bin")),
            joinAll({homeDirectory(), QStringLiteral(".linuxbrew/bin")}),
            m_paths.system(QStringLiteral("/opt/homebrew/bin")),
            m_paths.system(QStringLiteral("/usr/local/bin"))};
}

QStringList ExecutableResolver::knownExecutableCandidates(const QString& id) const {
    const QString home = homeDirectory();
    const auto sys = [this](const QString& path) { return m_paths.system(path); };
    QStringList candidates;
    if (id == QLatin1String("docker")) {
        candidates << joinAll({home, QStringLiteral(".docker/bin/docker")})
                   << sys(QStringLiteral("/Applications/Docker.app/Contents/Resources/bin/docker"));
    }
    if (id == QLatin1String("cv") || id == QLatin1String("wk")) {
        candidates << joinAll({home, QStringLiteral(".local/bin"), id})
                   << joinAll({home, QStringLiteral("go/bin"), id});
        const QString goPath = m_host.environment.value(QStringLiteral("GOPATH")).trimmed();
        if (!goPath.isEmpty())
            candidates << joinAll({goPath, QStringLiteral("bin"), id});
    }
    if (id == QLatin1String("asdf")) {
        candidates << joinAll({home, QStringLiteral(".asdf/bin/asdf")})
                   << sys(QStringLiteral("/usr/local/bin/asdf"))
                   << sys(QStringLiteral("/opt/homebrew/opt/asdf/libexec/bin/asdf"))
                   << sys(QStringLiteral("/usr/local/opt/asdf/libexec/bin/asdf"))
                   << sys(QStringLiteral("/home/linuxbrew/.linuxbrew/opt/asdf/libexec/bin/asdf"))
                   << joinAll({home, QStringLiteral(".linuxbrew/opt/asdf/libexec/bin/asdf")});
    }
    for (const auto& folder : unixBrewBinDirectories())
        candidates << joinAll({folder, id});
    if (id == QLatin1String("code-server"))
        candidates << joinAll({home, QStringLiteral(".local/bin/code-server")});
    candidates << joinAll({sys(QStringLiteral("/usr/bin")), id}) << joinAll({sys(QStringLiteral("/bin")), id})
               << joinAll({home, QStringLiteral(".asdf/shims"), id});
    if (id == QLatin1String("cursor"))
        candidates << sys(QStringLiteral("/Applications/Cursor.app/Contents/Resources/app/bin/cursor"));
    if (id == QLatin1String("antigravity")) {
        candidates << sys(QStringLiteral(
                          "/Applications/Antigravity IDE.app/Contents/Resources/app/bin/antigravity-ide"))
                   << sys(QStringLiteral(
                          "/Applications/Antigravity IDE.app/Contents/Resources/app/bin/antigravity"))
                   << sys(QStringLiteral("/opt/homebrew/bin/antigravity-ide"))
                   << sys(QStringLiteral("/usr/local/bin/antigravity-ide"));
    }
    if (id == QLatin1String("idea")) {
        candidates << macosJetBrainsIdeaCandidates(home, &ExecutableResolver::joinAll, m_paths)
                   << sys(QStringLiteral("/snap/bin/intellij-idea-ultimate"))
                   << sys(QStringLiteral("/var/lib/snapd/snap/bin/intellij-idea-ultimate"));
    }
    if (id == QLatin1String("code"))
        candidates << sys(
            QStringLiteral("/Applications/Visual Studio Code.app/Contents/Resources/app/bin/code"));
    return candidates;
}

QCoro::Task<std::optional<QString>> ExecutableResolver::resolve(QString id) {
    const auto cached = m_cache.constFind(id);
    if (cached != m_cache.constEnd()) {
        if (isExistingFile(*cached)) {
            // A fixed candidate that precedes the cached path wins as soon as it exists (a tool
            // just installed into ~/.local/bin over an older copy found on PATH): the cache
            // saves the `which` runs, never the lookup order. Only file tests, no process.
            if (const auto earlier = earlierFixedCandidate(id, *cached)) {
                m_cache.insert(id, *earlier);
                co_return *earlier;
            }
            co_return *cached;
        }
        m_cache.remove(id);
    }
    // The resolver outlives every lookup (it belongs to the service, which lives as long as
    // the process), so `this` stays valid across the wait.
    auto found = co_await resolveUncached(id);
    if (found && !found->isEmpty())
        m_cache.insert(id, *found);
    co_return found;
}

std::optional<QString> ExecutableResolver::earlierFixedCandidate(const QString& id,
                                                                 const QString& cached) const {
    for (const auto& candidate : knownExecutableCandidates(id)) {
        const QString normalized = normalizeExecutablePath(candidate);
        if (normalized == cached)
            return std::nullopt;
        if (normalized.contains(QLatin1Char('/')) && isExistingFile(normalized))
            return normalized;
    }
    return std::nullopt;
}

QCoro::Task<std::optional<QString>> ExecutableResolver::resolveUncached(QString id) const {
    QStringList candidates = knownExecutableCandidates(id);
    if (id == QLatin1String("antigravity"))
        candidates << knownExecutableCandidates(QStringLiteral("antigravity-ide"))
                   << QStringLiteral("antigravity-ide");
    candidates << id;

    for (const auto& candidate : candidates) {
        const QString normalized = normalizeExecutablePath(candidate);
        if (normalized.isEmpty())
            continue;
        if (normalized.contains(QLatin1Char('/'))) {
            if (isExistingFile(normalized))
                co_return normalized;
            // `which` of a path only tests that path again, and outside the mapped system
            // root; the file test above already answered.
            continue;
        }
        if (auto found = co_await which(id, normalized))
            co_return found;
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> ExecutableResolver::which(QString id, QString candidate) const {
    try {
        ProcessRequest request;
        request.program = QStringLiteral("which");
        request.arguments = {candidate};
        request.timeout = m_whichTimeout;
        const ProcessResult result = co_await m_runner.run(std::move(request));
        if (!result.ok())
            co_return std::nullopt;
        QStringList lines;
        for (const auto& line :
             CommandRunner::decodeOutputBytes(result.standardOutput).split(QLatin1Char('\n'))) {
            const QString normalized = normalizeExecutablePath(line);
            if (!normalized.isEmpty())
                lines.append(normalized);
        }
        const std::optional<QString> picked =
            id == QLatin1String("git")
                ? pickPreferredGitExecutable(lines)
                : (lines.isEmpty() ? std::nullopt : std::optional<QString>(lines.first()));
        if (picked && !picked->isEmpty() && isExistingFile(normalizeExecutablePath(*picked)))
            co_return normalizeExecutablePath(*picked);
    } catch (const std::exception&) {
        // A candidate that cannot be looked up is simply not found; the next one is tried.
    }
    co_return std::nullopt;
}
