#pragma once

#include "services/tools/executable_resolver.h"
#include "services/tools/tool_commands.h"
#include "system/process_runner.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>

// Runs a tool found by the resolver with an argument list and a time limit, and answers its
// standard output, or none for anything but a clean exit 0 in time. A child that overruns its
// limit is stopped with everything it started.
class CommandRunner : public ToolCommands {
public:
    CommandRunner(const ProcessRunner& runner, ExecutableResolver& resolver,
                  std::chrono::milliseconds timeout = std::chrono::seconds(15));

    QCoro::Task<std::optional<QString>> runCommand(QString id, QStringList arguments) const override;
    // Runs an already resolved file with the runner's limit; like runCommand otherwise.
    QCoro::Task<std::optional<QString>> runResolved(QString path, QStringList arguments,
                                                    QMap<QString, QString> extraEnvironment) const;
    QCoro::Task<std::optional<QString>> runResolved(QString path, QStringList arguments) const {
        return runResolved(std::move(path), std::move(arguments), QMap<QString, QString>());
    }
    // Runs an already resolved file; the exit code decides, the output is not read.
    QCoro::Task<bool> runSucceeds(QString path, QStringList arguments,
                                  std::chrono::milliseconds timeout) const;

    // The tool looked up here, ready for batch runs on another thread with the runner's
    // environment and limit; none when it is missing.
    QCoro::Task<std::optional<BatchRun>> batchRunner(QString id) const override;

    // Output without carriage returns, trimmed.
    static QString decodeProcessOutput(const std::optional<QString>& output);
    static QString decodeProcessOutput(const QByteArray& output);
    // Strict UTF-8, or Latin-1 when the bytes are not valid UTF-8.
    static QString decodeOutputBytes(const QByteArray& bytes);

    std::chrono::milliseconds timeout() const { return m_timeout; }

private:
    const ProcessRunner& m_runner;
    ExecutableResolver& m_resolver;
    std::chrono::milliseconds m_timeout;
};
