#include "services/tools/tool_inspector.h"

#include "services/tools/tool_catalogue.h"

#include <QFileInfo>

namespace {
// Built outside the coroutines: GCC 12 cannot keep a braced list alive across co_await.
QStringList versionArguments() { return {QStringLiteral("--version")}; }
QStringList daemonProbeArguments() {
    return {QStringLiteral("info"), QStringLiteral("--format"), QStringLiteral("{{.ServerVersion}}")};
}
} // namespace

ToolInspector::ToolInspector(ExecutableResolver& resolver, const CommandRunner& commands,
                             const ApplicationLocator& applications,
                             std::chrono::milliseconds dockerDaemonTimeout)
    : m_resolver(resolver), m_commands(commands), m_applications(applications),
      m_dockerDaemonTimeout(dockerDaemonTimeout) {}

QString ToolInspector::versionLabelFrom(const std::optional<QString>& output) {
    if (!output)
        return kInstalled;
    const QString firstLine = output->section(QLatin1Char('\n'), 0, 0).trimmed();
    return firstLine.isEmpty() ? kInstalled : firstLine;
}

QCoro::Task<bool> ToolInspector::toolIsInstalled(QString id) const {
    if (id == QLatin1String("chrome"))
        co_return co_await m_applications.chromeIsInstalled();
    if (ApplicationLocator::isDesktopAppExecutable(id))
        co_return co_await m_applications.desktopAppIsInstalled(id);
    co_return co_await m_resolver.commandExists(id);
}

QCoro::Task<std::optional<QString>> ToolInspector::resolveToolPath(QString id) const {
    if (id == QLatin1String("chrome"))
        co_return co_await m_applications.resolveChromePath();
    if (ApplicationLocator::isDesktopAppExecutable(id))
        co_return co_await m_applications.resolveDesktopAppPath(id);
    co_return co_await m_resolver.resolve(id);
}

QCoro::Task<DeveloperToolStatus> ToolInspector::inspectTool(DeveloperToolCategory category, QString id,
                                                            QString installHint, QString installLabel,
                                                            QString name, bool required) const {
    // The arguments are the values of the tool's catalogue row.
    const ToolCatalogueRow row{.name = name,
                               .executable = id,
                               .category = category,
                               .required = required,
                               .installLabel = installLabel,
                               .installHint = installHint,
                               .pluginName = {}};
    DeveloperToolStatus status = row.baseStatus();
    status.infoText = installHint;
    if (!co_await toolIsInstalled(id)) {
        status.versionLabel = kNotFound;
        co_return status;
    }
    status.installed = true;
    status.executablePath = co_await resolveToolPath(id);
    std::optional<QString> output;
    if (ApplicationLocator::skipsCliVersionProbe(id)) {
        if (id == QLatin1String("idea") && status.executablePath)
            output = ApplicationLocator::readWindowsExecutableFileVersion();
    } else {
        output = co_await m_commands.runCommand(id, versionArguments());
    }
    status.versionLabel = versionLabelFrom(output);
    co_return status;
}

QCoro::Task<DeveloperToolStatus> ToolInspector::inspectDesktopApp(QString id, QString installHint,
                                                                  QString installLabel, QString name) const {
    // Desktop applications are always AI apps and never required, whoever asks.
    const ToolCatalogueRow row{.name = name,
                               .executable = id,
                               .category = DeveloperToolCategory::aiApp,
                               .required = false,
                               .installLabel = installLabel,
                               .installHint = installHint,
                               .pluginName = {}};
    DeveloperToolStatus status = row.baseStatus();
    status.infoText = installHint;
    status.installed = co_await toolIsInstalled(id);
    if (status.installed) {
        status.executablePath = co_await resolveToolPath(id);
        status.versionLabel = kInstalled;
    } else {
        status.versionLabel = kNotFound;
    }
    co_return status;
}

QCoro::Task<DeveloperToolStatus> ToolInspector::inspectChrome() const {
    DeveloperToolStatus status = ToolCatalogue::baseStatus(QStringLiteral("chrome"));
    status.infoText = status.installHint;
    status.installed = co_await m_applications.chromeIsInstalled();
    if (status.installed) {
        status.versionLabel = kInstalled;
        status.executablePath = co_await m_applications.resolveChromePath();
    } else {
        status.versionLabel = kNotInstalled;
    }
    co_return status;
}

QCoro::Task<DeveloperToolStatus> ToolInspector::inspectCodeServer() const {
    DeveloperToolStatus status = ToolCatalogue::baseStatus(QStringLiteral("code-server"));
    status.infoText = status.installHint;
    if (co_await m_resolver.commandExists(QStringLiteral("code-server"))) {
        status.installed = true;
        status.versionLabel = versionLabelFrom(
            co_await m_commands.runCommand(QStringLiteral("code-server"), versionArguments()));
        status.executablePath = co_await resolveToolPath(QStringLiteral("code-server"));
    } else {
        status.versionLabel = kNotFound;
    }
    co_return status;
}

QCoro::Task<bool> ToolInspector::dockerDaemonReachable() const {
    const auto docker = co_await m_resolver.resolve(QStringLiteral("docker"));
    if (!docker)
        co_return false;
    co_return co_await m_commands.runSucceeds(*docker, daemonProbeArguments(), m_dockerDaemonTimeout);
}

QCoro::Task<DeveloperToolStatus> ToolInspector::inspectDocker() const {
    const bool appPresent =
        QFileInfo::exists(m_resolver.paths().system(QStringLiteral("/Applications/Docker.app")));
    const bool commandPresent = co_await m_resolver.commandExists(QStringLiteral("docker"));
    const bool daemonReachable = co_await dockerDaemonReachable();

    DeveloperToolStatus status = ToolCatalogue::baseStatus(QStringLiteral("docker"));
    // Docker explains what its install does rather than repeating the row's hint.
    status.infoText = kDockerShortInfo;
    if (daemonReachable) {
        status.installed = true;
        status.versionLabel =
            versionLabelFrom(co_await m_commands.runCommand(QStringLiteral("docker"), versionArguments()));
        status.executablePath = co_await m_resolver.resolve(QStringLiteral("docker"));
    } else if (appPresent) {
        status.installLabel = QStringLiteral("Docker Desktop starten");
        status.installed = true;
        status.versionLabel = QStringLiteral("Docker Desktop nicht gestartet");
        status.needsAttention = true;
    } else if (commandPresent) {
        status.versionLabel = QStringLiteral("Nur Docker-CLI installiert");
        status.infoText = kDockerLongInfo;
        status.needsAttention = true;
    } else {
        status.versionLabel = kNotInstalled;
    }
    co_return status;
}
