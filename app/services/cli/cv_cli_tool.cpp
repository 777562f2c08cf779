#include "services/cli/cv_cli_tool.h"

#include "services/cli/cv_cli_install_steps.h"
#include "services/cli/download_policy.h"
#include "services/tools/asdf_shell_config.h"
#include "services/tools/command_runner.h"
#include "services/tools/tool_catalogue.h"
#include "services/updates/cv_cli_version_check_service.h"
#include "utils/login_shell.h"

#include <QRegularExpression>

namespace {
const QString kExecutable = QStringLiteral("cv");

QStringList versionArguments() { return {QStringLiteral("--version")}; }
// `wk` first: `cv` is only the link that older scripts call.
QStringList toolNames() { return {QStringLiteral("wk"), QStringLiteral("cv")}; }
QStringList agentInstallArguments() { return {QStringLiteral("agent"), QStringLiteral("install")}; }

} // namespace

CvCliTool::CvCliTool(Dependencies dependencies, Limits limits)
    : m_dependencies(std::move(dependencies)), m_limits(limits) {}

QCoro::Task<std::optional<QString>> CvCliTool::readCvCliVersionOutput() const {
    const QStringList names = toolNames();
    for (const QString& id : names) {
        QStringList arguments = versionArguments();
        const auto output = co_await m_dependencies.commands->runCommand(id, std::move(arguments));
        if (output && !output->trimmed().isEmpty())
            co_return output;
    }
    co_return std::nullopt;
}

std::optional<QString> CvCliTool::parseCvCliVersion(const std::optional<QString>& output) {
    if (!output || output->trimmed().isEmpty())
        return std::nullopt;
    const QString firstLine = output->trimmed().section(QLatin1Char('\n'), 0, 0).trimmed();
    static const QRegularExpression pattern(QStringLiteral("(\\d+\\.\\d+\\.\\d+(?:-\\d+)?)"));
    const auto match = pattern.match(firstLine);
    return match.hasMatch() ? match.captured(1) : firstLine;
}

QCoro::Task<bool> CvCliTool::cvCliIsInstalled() const {
    const std::optional<QString> output = co_await readCvCliVersionOutput();
    co_return output.has_value();
}

bool CvCliTool::shellRcHasCvCliPath(const QString& text) {
    return text.contains(CvCliInstallSteps::kBlockMarker) ||
           text.contains(CvCliInstallSteps::kLegacyBlockMarker) ||
           text.contains(QLatin1String("$HOME/.local/bin")) || text.contains(QLatin1String(".local/bin:"));
}

bool CvCliTool::cvCliDefaultShellPathIsConfigured() const {
    // The same shell, by the same rule, whose files the PATH step writes.
    return defaultShellRcMatches(m_dependencies.paths.home(),
                                 loginShellPath(m_dependencies.environment.value(QStringLiteral("SHELL")),
                                                m_dependencies.accountShell),
                                 &shellRcHasCvCliPath);
}

QCoro::Task<DeveloperToolStatus> CvCliTool::inspectCvCli() const {
    DeveloperToolStatus status = ToolCatalogue::baseStatus(kExecutable);
    status.infoText = status.installHint;
    const std::optional<QString> output = co_await readCvCliVersionOutput();
    if (!output) {
        status.versionLabel = QStringLiteral("Nicht gefunden");
        co_return status;
    }
    status.executablePath = co_await m_dependencies.executables->resolve(kExecutable);
    const std::optional<QString> local = parseCvCliVersion(output);
    const auto update = co_await m_dependencies.versionCheck->checkForUpdate(local);
    if (update) {
        status.versionLabel = QStringLiteral("Update verfügbar (") + update->localVersion +
                              QStringLiteral(" → ") + update->remoteVersion + QLatin1Char(')');
        status.installLabel = CvCliInstallSteps::kUpdateTitle;
        status.needsAttention = true;
        status.infoText =
            QStringLiteral("Eine neuere Version der cv CLI ist verfügbar. Die Installation aktualisiert "
                           "die CLI auf die neueste Version.");
        status.metadata.insert(QStringLiteral("cv_update"), QStringLiteral("true"));
        status.metadata.insert(QStringLiteral("cv_local_version"), update->localVersion);
        status.metadata.insert(QStringLiteral("cv_remote_version"), update->remoteVersion);
        co_return status;
    }
    status.installed = true;
    if (cvCliDefaultShellPathIsConfigured()) {
        const QString firstLine = output->trimmed().section(QLatin1Char('\n'), 0, 0).trimmed();
        status.versionLabel = firstLine.isEmpty() ? QStringLiteral("Installiert") : firstLine;
        co_return status;
    }
    status.versionLabel = QStringLiteral("Shell-PATH fehlt");
    status.installLabel = QStringLiteral("Konfigurieren");
    status.needsAttention = true;
    status.infoText =
        QStringLiteral("Die cv CLI ist installiert, aber ihr Verzeichnis fehlt in der PATH-Konfiguration "
                       "der Standard-Shell (bash/zsh). Die Corvana trägt den Eintrag nach.");
    co_return status;
}

InstallStep CvCliTool::unixCvCliInstallStep(const QString& title) const {
    const QUrl manifest = m_dependencies.manifestUri();
    const DownloadPolicy policy(manifest, m_dependencies.homepage ? m_dependencies.homepage() : QUrl());
    return CvCliInstallSteps::unixCvCliInstallStep(title, manifest, policy);
}

QList<InstallStep> CvCliTool::cvCliUpdateSteps() const {
    return {unixCvCliInstallStep(CvCliInstallSteps::kUpdateTitle), ensureCvCliShellPathStep()};
}

InstallStep CvCliTool::ensureCvCliShellPathStep() { return CvCliInstallSteps::ensureCvCliShellPathStep(); }

QList<InstallStep> CvCliTool::unixInstallationSteps() const {
    return {unixCvCliInstallStep(CvCliInstallSteps::kInstallTitle), ensureCvCliShellPathStep()};
}

QCoro::Task<std::optional<QList<InstallStep>>> CvCliTool::installedCvCliSteps() const {
    const std::optional<QString> output = co_await readCvCliVersionOutput();
    if (!output)
        co_return std::nullopt;
    if (cvCliDefaultShellPathIsConfigured())
        co_return cvCliUpdateSteps();
    // An old copy without the PATH block: its card offers the update (the status puts the update
    // first), so the PATH step alone would report an install that left the old version in place.
    // The update's steps end with the PATH step anyway.
    const auto update = co_await m_dependencies.versionCheck->checkForUpdate(parseCvCliVersion(output));
    if (update)
        co_return cvCliUpdateSteps();
    co_return QList<InstallStep>{ensureCvCliShellPathStep()};
}

QCoro::Task<bool> CvCliTool::ensureCvCliInstalled(Log log, std::function<bool()> shouldCancel) const {
    const bool alreadyInstalled = co_await cvCliIsInstalled();
    if (alreadyInstalled)
        co_return true;
    const auto say = [&log](const QString& line) {
        if (log)
            log(line);
    };
    say(QStringLiteral("cv CLI wird installiert..."));
    bool succeeded = false;
    try {
        const ToolInstallSession session = m_dependencies.installTool(kExecutable);
        while (true) {
            const std::optional<ToolInstallProgress> event = co_await session.progress().next();
            if (!event)
                break;
            if (shouldCancel && shouldCancel()) {
                session.requestCancel();
                co_return false;
            }
            const QString message = event->message.trimmed();
            if (!message.isEmpty())
                say(message);
            if (event->state == DeveloperToolInstallState::success)
                succeeded = true;
            else if (event->state != DeveloperToolInstallState::running)
                co_return false;
        }
    } catch (const std::exception&) {
        co_return false;
    }
    if (succeeded)
        co_return true;
    const bool installedNow = co_await cvCliIsInstalled();
    co_return installedNow;
}

QCoro::Task<> CvCliTool::ensureAgentPluginInstalled(Log log) const {
    const auto say = [&log](const QString& line) {
        if (log)
            log(line);
    };
    std::optional<QString> tool;
    const QStringList names = toolNames();
    for (const QString& id : names) {
        const auto path = co_await m_dependencies.executables->resolve(id);
        if (path && !path->trimmed().isEmpty()) {
            tool = path;
            break;
        }
    }
    if (!tool)
        co_return;
    try {
        ProcessRequest request;
        request.program = *tool;
        request.arguments = agentInstallArguments();
        request.timeout = m_limits.agentPluginInstall;
        const ProcessResult result = co_await m_dependencies.runner->run(std::move(request));
        if (!result.started || result.timedOut) {
            const QString reason =
                result.timedOut ? QStringLiteral("Zeitlimit überschritten") : result.errorText;
            say(QStringLiteral("KI-Skills konnten nicht installiert werden (") + reason +
                QStringLiteral(")."));
            co_return;
        }
        const QString output = (CommandRunner::decodeOutputBytes(result.standardOutput) + QLatin1Char('\n') +
                                CommandRunner::decodeOutputBytes(result.standardError))
                                   .trimmed();
        if (!output.isEmpty())
            say(output.section(QLatin1Char('\n'), -1).trimmed());
        if (result.exitCode != 0 || result.crashed)
            say(QStringLiteral("KI-Skills konnten nicht installiert werden (wk agent install)."));
    } catch (const std::exception& error) {
        say(QStringLiteral("KI-Skills konnten nicht installiert werden (") + QString::fromUtf8(error.what()) +
            QStringLiteral(")."));
    }
}

QCoro::Task<QList<DeveloperToolStatus>>
CvCliTool::autoInstallCvCliIfNeeded(QList<DeveloperToolStatus> tools) const {
    const auto current = std::find_if(tools.cbegin(), tools.cend(), [](const DeveloperToolStatus& status) {
        return status.executable == kExecutable;
    });
    if (current == tools.cend() || current->installed)
        co_return tools;
    Log silentInstall = [](const QString&) {};
    std::function<bool()> noCancel;
    const bool installed = co_await ensureCvCliInstalled(std::move(silentInstall), std::move(noCancel));
    if (!installed)
        co_return tools;
    Log silentPlugin = [](const QString&) {};
    co_await ensureAgentPluginInstalled(std::move(silentPlugin));
    const DeveloperToolStatus renewed = co_await inspectCvCli();
    QList<DeveloperToolStatus> updated;
    updated.reserve(tools.size());
    for (const auto& status : std::as_const(tools))
        updated.append(status.executable == kExecutable ? renewed : status);
    co_await m_dependencies.statusStore->persistToolStatuses(updated);
    co_return updated;
}
