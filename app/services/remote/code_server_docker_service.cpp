#include "services/remote/code_server_docker_service.h"

#include "core/fk_logger.h"
#include "services/remote/executable_lookup.h"
#include "utils/compile_time_env.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace {
const QString kExtensionsDir = QStringLiteral("--extensions-dir");
const QString kUserDataDir = QStringLiteral("--user-data-dir");
const QString kInstallExtension = QStringLiteral("--install-extension");

using Mounts = QList<QPair<QString, QString>>;

qsizetype lastSeparator(const QString& path) {
    return std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
}

QString folderOf(const QString& path) {
    const qsizetype separator = lastSeparator(path);
    if (separator < 0)
        return QFileInfo(path).absolutePath();
    return separator == 0 ? path.left(1) : path.left(separator);
}

QString baseName(const QString& path) {
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    const QStringList segments = path.split(separators, Qt::SkipEmptyParts);
    return segments.isEmpty() ? path : segments.last();
}

bool isWindowsStylePath(const QString& path) {
    static const QRegularExpression pattern(QStringLiteral("^([A-Za-z]:[/\\\\]|\\\\\\\\)"));
    return pattern.match(path).hasMatch();
}

bool isMounted(const Mounts& mounts, const QString& folder) {
    return std::any_of(mounts.cbegin(), mounts.cend(),
                       [&folder](const auto& mount) { return mount.first == folder; });
}

void mountOnce(Mounts& mounts, const QString& folder, const QString& containerPath) {
    if (!isMounted(mounts, folder))
        mounts.append({folder, containerPath});
}

// The folder takes this container path, in place of one it had before.
void mountReplacing(Mounts& mounts, const QString& folder, const QString& containerPath) {
    for (auto& mount : mounts) {
        if (mount.first == folder) {
            mount.second = containerPath;
            return;
        }
    }
    mounts.append({folder, containerPath});
}
} // namespace

CodeServerDockerService::CodeServerDockerService(Dependencies dependencies)
    : CodeServerDockerService(std::move(dependencies), Limits{}) {}

CodeServerDockerService::CodeServerDockerService(Dependencies dependencies, Limits limits)
    : m_deps(std::move(dependencies)), m_limits(limits) {}

QString CodeServerDockerService::imageFromBuildSettings() {
    QString image = CompileTimeEnv::buildSetting(QStringLiteral("CODE_SERVER_IMAGE"));
    if (image.isEmpty())
        image = QStringLiteral("codercom/code-server:latest");
    const QString digest = CompileTimeEnv::buildSetting(QStringLiteral("CODE_SERVER_IMAGE_DIGEST"));
    if (digest.isEmpty())
        return image;
    static const QRegularExpression pattern(QStringLiteral("^sha256:[0-9a-f]{64}$"));
    if (!pattern.match(digest).hasMatch())
        throw ConfigurationError(
            QStringLiteral("Required env CODE_SERVER_IMAGE_DIGEST must be a sha256 digest."));
    // With "name:tag@digest" docker runs exactly the digest's image, whatever the tag names now.
    return image + QLatin1Char('@') + digest;
}

CodeServerDockerService::ContainerCommand
CodeServerDockerService::containerCommand(const QStringList& arguments,
                                          const std::function<bool(const QString&)>& isFile) {
    ContainerCommand command;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if ((argument == kExtensionsDir || argument == kUserDataDir) && hasValue) {
            const QString containerPath =
                argument == kExtensionsDir ? QStringLiteral("/extensions") : QStringLiteral("/userdata");
            mountOnce(command.mounts, arguments[++i], containerPath);
            command.arguments << argument << containerPath;
        } else if (argument == kInstallExtension && hasValue) {
            const QString file = arguments[++i];
            mountReplacing(command.mounts, folderOf(file), QStringLiteral("/vsix"));
            command.arguments << argument << QStringLiteral("/vsix/") + baseName(file);
        } else if (!argument.startsWith(QLatin1Char('-')) && !argument.trimmed().isEmpty() &&
                   isWindowsStylePath(argument) && isFile(argument)) {
            const QString containerPath =
                argument.endsWith(QStringLiteral(".code-workspace"), Qt::CaseInsensitive)
                    ? QStringLiteral("/workspace-root")
                    : QStringLiteral("/workspace-files");
            mountOnce(command.mounts, folderOf(argument), containerPath);
            command.arguments << containerPath + QLatin1Char('/') + baseName(argument);
        } else {
            command.arguments << argument;
        }
    }
    return command;
}

QStringList CodeServerDockerService::dockerArguments(const ContainerCommand& command, const QString& image) {
    // No name and no published port: the container only runs the command and goes.
    QStringList arguments{QStringLiteral("run"), QStringLiteral("--rm")};
    for (const auto& [folder, containerPath] : command.mounts) {
        QString host = folder.trimmed();
        host.replace(QLatin1Char('\\'), QLatin1Char('/'));
        arguments << QStringLiteral("-v") << host + QLatin1Char(':') + containerPath;
    }
    arguments << image << command.arguments;
    return arguments;
}

QCoro::Task<std::optional<QString>> CodeServerDockerService::resolveDockerExecutable() const {
    ExecutableLookup lookup;
    lookup.candidates = {m_deps.paths.system(QStringLiteral("/usr/local/bin/docker")),
                         m_deps.paths.system(QStringLiteral("/opt/homebrew/bin/docker"))};
    const QString home = m_deps.paths.home();
    if (!home.isEmpty())
        lookup.candidates << home + QStringLiteral("/.docker/bin/docker");
    lookup.candidates << m_deps.paths.system(
        QStringLiteral("/Applications/Docker.app/Contents/Resources/bin/docker"));
    lookup.whichNames = {QStringLiteral("docker")};
    lookup.requireWhichResultExists = true;
    lookup.whichTimeout = m_limits.which;
    try {
        const std::optional<QString> found = co_await lookup.find(m_deps.runner);
        co_return found;
    } catch (const std::exception& error) {
        FkLogger::warning(QStringLiteral("[CodeServerDocker] docker lookup failed: ") +
                          QString::fromUtf8(error.what()));
    }
    co_return std::nullopt;
}

QCoro::Task<bool> CodeServerDockerService::isDockerDaemonReachable() const {
    const std::optional<QString> docker = co_await resolveDockerExecutable();
    if (!docker)
        co_return false;
    const bool reachable = co_await daemonReachable(*docker);
    co_return reachable;
}

QCoro::Task<bool> CodeServerDockerService::daemonReachable(QString docker) const {
    ProcessRequest request;
    request.program = docker;
    request.arguments =
        QStringList{QStringLiteral("info"), QStringLiteral("--format"), QStringLiteral("{{.ServerVersion}}")};
    request.timeout = m_limits.daemonCheck;
    const ProcessResult result = co_await m_deps.runner.run(std::move(request));
    co_return result.ok();
}

QCoro::Task<CodeServerDockerService::Result>
CodeServerDockerService::runEphemeral(QStringList arguments, std::chrono::milliseconds limit) const {
    const std::optional<QString> docker = co_await resolveDockerExecutable();
    if (!docker)
        co_return Result{127, QString(), QStringLiteral("Docker CLI nicht gefunden")};
    const bool reachable = co_await daemonReachable(*docker);
    if (!reachable)
        co_return Result{1, QString(),
                         QStringLiteral("Docker Desktop läuft nicht. Bitte Docker Desktop starten.")};

    const auto isFile = [](const QString& path) { return QFileInfo(path).isFile(); };
    const ContainerCommand command = containerCommand(arguments, isFile);
    ProcessRequest request;
    request.program = *docker;
    request.arguments = dockerArguments(command, m_deps.image);
    request.timeout = limit;
    const ProcessResult result = co_await m_deps.runner.run(std::move(request));
    if (result.timedOut)
        throw CodeServerDockerTimeout(
            QStringLiteral("Code-Server-Docker-Kommando hat das Zeitlimit von %1s überschritten.")
                .arg(std::chrono::duration_cast<std::chrono::seconds>(limit).count()));
    if (!result.started)
        throw std::runtime_error(("Docker could not be started: " + result.errorText).toStdString());
    co_return Result{result.exitCode, QString::fromUtf8(result.standardOutput),
                     QString::fromUtf8(result.standardError)};
}
