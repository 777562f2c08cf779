#include "services/workspace/project_launcher.h"

#include "services/workspace/editor_trust_settings_service.h"
#include "system/process_runner.h"
#include "utils/shell_quote.h"

#include <QCoroSignal>
#include <QDir>

namespace {
bool isDesktopApp(const QString& toolId) {
    return toolId == QLatin1String("claude-desktop") || toolId == QLatin1String("codex-desktop");
}

bool isTerminalAgent(const QString& toolId) {
    return toolId == QLatin1String("claude") || toolId == QLatin1String("codex");
}
} // namespace

ProjectLauncher::ProjectLauncher(const ProcessRunner& runner, HostPlatform platform, QString home,
                                 ToolExecutables& executables, const InstalledToolTest& installedTools,
                                 Limits limits)
    : m_runner(runner), m_platform(platform), m_home(std::move(home)), m_executables(executables),
      m_installedTools(installedTools), m_limits(limits) {}

QString ProjectLauncher::shellWord(const QString& text) {
    QString quoted = text;
    quoted.replace(QLatin1String("'"), QLatin1String("'\"'\"'"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString ProjectLauncher::appleScriptString(const QString& text) {
    QString escaped = text;
    escaped.replace(QLatin1String("\\"), QLatin1String("\\\\"));
    escaped.replace(QLatin1String("\""), QLatin1String("\\\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

QString ProjectLauncher::encodeUriComponent(const QString& text) {
    static const QByteArray kept = "-_.!~*'()";
    QString out;
    for (const char byte : text.toUtf8()) {
        const auto c = static_cast<unsigned char>(byte);
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           kept.contains(static_cast<char>(c));
        if (plain)
            out += QLatin1Char(static_cast<char>(c));
        else
            out += QStringLiteral("%%1").arg(c, 2, 16, QLatin1Char('0')).toUpper();
    }
    return out;
}

std::optional<QString> ProjectLauncher::desktopAppLink(const QString& toolId, const QString& absoluteFolder) {
    if (toolId == QLatin1String("claude-desktop"))
        return QStringLiteral("claude://code/new?folder=") + encodeUriComponent(absoluteFolder);
    if (toolId == QLatin1String("codex-desktop"))
        return QStringLiteral("codex://threads/new?path=") + encodeUriComponent(absoluteFolder);
    return std::nullopt;
}

LaunchCommand ProjectLauncher::editorCommand(const QString& resolvedPath, const QStringList& arguments,
                                             const QString& projectFolder) const {
    QStringList all = arguments;
    all.append(projectFolder);
    if (!isMacOs())
        return {resolvedPath, all, {}};
    // The tools' launchers on macOS are shell scripts that expect a login-like shell; every
    // word is single-quoted so that nothing in a folder name is read by the shell.
    QStringList words{shellWord(resolvedPath)};
    for (const auto& argument : all)
        words.append(shellWord(argument));
    return {QStringLiteral("/bin/sh"), {QStringLiteral("-c"), words.join(QLatin1Char(' '))}, {}};
}

LaunchCommand ProjectLauncher::terminalAgentCommand(const QString& toolName,
                                                    const QString& projectFolder) const {
    if (!isMacOs())
        return {QStringLiteral("x-terminal-emulator"), {QStringLiteral("-e"), toolName}, projectFolder};
    const QString shellCommand =
        QStringLiteral("cd ") + shellQuote(projectFolder) + QStringLiteral(" && ") + toolName;
    const QString script =
        QStringLiteral("tell application \"Terminal\" to do script ") + appleScriptString(shellCommand);
    return {QStringLiteral("osascript"), {QStringLiteral("-e"), script}, {}};
}

LaunchCommand ProjectLauncher::openLinkCommand(const QString& link) const {
    return {isMacOs() ? QStringLiteral("open") : QStringLiteral("xdg-open"), {link}, {}};
}

QCoro::Task<bool> ProjectLauncher::launchToolForProject(QString toolId, QString projectFolder) const {
    if (isDesktopApp(toolId))
        co_return co_await launchDesktopApp(toolId, projectFolder);
    const auto resolved = co_await m_executables.resolve(toolId);
    if (!resolved || resolved->isEmpty())
        co_return false;
    try {
        EditorTrustSettingsService trust(m_home, m_platform);
        co_await trust.ensureConfigured();
        if (isTerminalAgent(toolId))
            co_return co_await run(terminalAgentCommand(toolId, projectFolder));
        co_return co_await run(
            editorCommand(*resolved, EditorTrustSettingsService::launchArgumentsFor(toolId), projectFolder));
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<bool> ProjectLauncher::launchDesktopApp(QString toolId, QString projectFolder) const {
    try {
        const bool installed = co_await m_installedTools.toolIsInstalled(toolId);
        if (!installed)
            co_return false;
        const QString absolute = QDir::isAbsolutePath(projectFolder)
                                     ? projectFolder
                                     : QDir::currentPath() + QLatin1Char('/') + projectFolder;
        const auto link = desktopAppLink(toolId, absolute);
        if (!link)
            co_return false;
        co_return co_await run(openLinkCommand(*link));
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<bool> ProjectLauncher::run(LaunchCommand command) const {
    ProcessRequest request;
    request.program = command.program;
    request.arguments = command.arguments;
    request.workingDirectory = command.workingDirectory;
    co_return co_await m_runner.launch(std::move(request), m_limits.launchWait);
}
