#include "services/cli/editor_cli_locator.h"

#include "services/tools/command_runner.h"
#include "utils/shell_quote.h"

#include <QFileInfo>

namespace {
bool isFile(const QString& path) { return QFileInfo(path).isFile(); }
} // namespace

EditorCliLocator::EditorCliLocator(const ProcessRunner& runner, SystemPaths paths,
                                   std::chrono::milliseconds lookupTimeout)
    : m_runner(runner), m_paths(std::move(paths)), m_lookupTimeout(lookupTimeout) {}

QStringList EditorCliLocator::editorLookupNames(const QString& editor) {
    if (editor == QLatin1String("antigravity"))
        return {QStringLiteral("antigravity"), QStringLiteral("antigravity-ide")};
    return {editor};
}

QStringList EditorCliLocator::editorCliCandidates(const QString& name) const {
    const auto sys = [this](const char* path) { return m_paths.system(QString::fromUtf8(path)); };
    if (name == QLatin1String("code"))
        return {sys("/Applications/Visual Studio Code.app/Contents/Resources/app/bin/code"),
                sys("/opt/homebrew/bin/code"), sys("/usr/local/bin/code")};
    if (name == QLatin1String("cursor"))
        return {sys("/Applications/Cursor.app/Contents/Resources/app/bin/cursor"),
                sys("/opt/homebrew/bin/cursor"), sys("/usr/local/bin/cursor")};
    if (name == QLatin1String("antigravity") || name == QLatin1String("antigravity-ide"))
        return {sys("/Applications/Antigravity IDE.app/Contents/Resources/app/bin/antigravity-ide"),
                sys("/Applications/Antigravity IDE.app/Contents/Resources/app/bin/antigravity"),
                sys("/opt/homebrew/bin/antigravity-ide"),
                sys("/usr/local/bin/antigravity-ide"),
                sys("/opt/homebrew/bin/antigravity"),
                sys("/usr/local/bin/antigravity")};
    if (name == QLatin1String("code-server")) {
        QStringList candidates;
        const QString home = m_paths.home().trimmed();
        if (!home.isEmpty())
            candidates << joinPath({home, QStringLiteral(".local/bin/code-server")});
        candidates << sys("/opt/homebrew/bin/code-server") << sys("/usr/local/bin/code-server");
        return candidates;
    }
    return {};
}

QCoro::Task<std::optional<QString>> EditorCliLocator::resolveEditorCli(QString editor) const {
    for (const QString& name : editorLookupNames(editor)) {
        for (const QString& candidate : editorCliCandidates(name))
            if (isFile(candidate))
                co_return candidate;
        const auto found = co_await resolveCommandPath(name);
        if (found)
            co_return found;
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> EditorCliLocator::resolveCommandPath(QString name) const {
    QStringList whichArguments{name};
    auto found = co_await lookupExecutablePath(QStringLiteral("which"), std::move(whichArguments));
    if (!found) {
        // A login shell reads the user's profile, so tools installed into folders that only
        // the profile adds to PATH are found as well.
        QStringList shellArguments{QStringLiteral("-lc"), QStringLiteral("command -v ") + shellQuote(name)};
        found = co_await lookupExecutablePath(QStringLiteral("sh"), std::move(shellArguments));
    }
    if (found && isFile(*found))
        co_return found;
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> EditorCliLocator::lookupExecutablePath(QString program,
                                                                           QStringList arguments) const {
    try {
        ProcessRequest request;
        request.program = std::move(program);
        request.arguments = std::move(arguments);
        request.timeout = m_lookupTimeout;
        const ProcessResult result = co_await m_runner.run(std::move(request));
        if (!result.ok())
            co_return std::nullopt;
        // The first path of the answer is the one the shell would run.
        const QString first =
            CommandRunner::decodeOutputBytes(result.standardOutput).section(QLatin1Char('\n'), 0, 0);
        const QString path = normalizePath(first);
        if (!path.isEmpty())
            co_return path;
    } catch (const std::exception&) {
        // A lookup that cannot run finds nothing.
    }
    co_return std::nullopt;
}

bool EditorCliLocator::isCodeServerCli(const QString& toolPath) {
    const QString normalized = QString(toolPath).replace(QLatin1Char('\\'), QLatin1Char('/')).toLower();
    return normalized.endsWith(QLatin1String("/code-server")) || normalized == QLatin1String("code-server");
}

QString EditorCliLocator::normalizePath(const QString& text) {
    QString normalized = text;
    normalized.remove(QLatin1Char('\r'));
    return normalized.trimmed();
}

QString EditorCliLocator::joinPath(const QStringList& parts) {
    QStringList kept;
    for (const QString& part : parts)
        if (!part.isEmpty())
            kept.append(part);
    return kept.join(QLatin1Char('/'));
}
