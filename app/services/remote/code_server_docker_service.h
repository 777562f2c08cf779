#pragma once

#include "system/process_runner.h"
#include "system/system_paths.h"

#include <QCoroTask>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>

// A one-off code-server command ran past its time limit (and was killed).
class CodeServerDockerTimeout : public std::runtime_error {
public:
    explicit CodeServerDockerTimeout(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

// Runs one-off code-server commands (installing, listing or removing editor extensions) in a
// throw-away Docker container, with the host folders the command names mounted into it. Holds
// no state.
class CodeServerDockerService {
public:
    struct Result {
        int exitCode = 0;
        QString standardOutput;
        QString standardError;
    };

    struct Limits {
        std::chrono::milliseconds daemonCheck{std::chrono::seconds(8)};
        std::chrono::milliseconds which{std::chrono::seconds(15)};
    };

    struct Dependencies {
        // The app's environment and PATH.
        ProcessRunner runner;
        // HOME and the fixed places where docker is looked for.
        SystemPaths paths{QString()};
        // The image reference, pinned by digest where the build gives one.
        QString image;
    };

    // The container's command line: host folders to mount (in order) and the arguments.
    struct ContainerCommand {
        QList<QPair<QString, QString>> mounts;
        QStringList arguments;
    };

    explicit CodeServerDockerService(Dependencies dependencies);
    CodeServerDockerService(Dependencies dependencies, Limits limits);

    // The image of the build settings CODE_SERVER_IMAGE and CODE_SERVER_IMAGE_DIGEST. Throws
    // ConfigurationError for a digest that is not "sha256:" and 64 hex digits.
    static QString imageFromBuildSettings();

    // Exit 127 without docker, 1 when its daemon is not running; throws CodeServerDockerTimeout
    // when the command overruns `limit`, and std::runtime_error when it cannot be started.
    QCoro::Task<Result> runEphemeral(QStringList arguments, std::chrono::milliseconds limit) const;
    // Never fails; none when docker is not found.
    QCoro::Task<std::optional<QString>> resolveDockerExecutable() const;
    // Never fails.
    QCoro::Task<bool> isDockerDaemonReachable() const;

    // Rewrites code-server arguments for the container: the folders they name are mounted and
    // the arguments point at the mount points.
    static ContainerCommand containerCommand(const QStringList& arguments,
                                             const std::function<bool(const QString&)>& isFile);
    // Everything after the docker executable.
    static QStringList dockerArguments(const ContainerCommand& command, const QString& image);

private:
    QCoro::Task<bool> daemonReachable(QString docker) const;

    Dependencies m_deps;
    Limits m_limits;
};
