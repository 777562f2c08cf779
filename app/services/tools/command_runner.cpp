#include "services/tools/command_runner.h"

#include "system/process_batch.h"

#include <QStringDecoder>

namespace {

// The resolver's answer; none when it fails.
QCoro::Task<std::optional<QString>> resolvedPath(ExecutableResolver& resolver, QString id) {
    try {
        std::optional<QString> path = co_await resolver.resolve(id);
        co_return path;
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

} // namespace

CommandRunner::CommandRunner(const ProcessRunner& runner, ExecutableResolver& resolver,
                             std::chrono::milliseconds timeout)
    : m_runner(runner), m_resolver(resolver), m_timeout(timeout) {}

QString CommandRunner::decodeOutputBytes(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return QString::fromLatin1(bytes);
}

QString CommandRunner::decodeProcessOutput(const std::optional<QString>& output) {
    QString text = output.value_or(QString());
    text.remove(QLatin1Char('\r'));
    return text.trimmed();
}

QString CommandRunner::decodeProcessOutput(const QByteArray& output) {
    return decodeProcessOutput(std::optional<QString>(decodeOutputBytes(output)));
}

QCoro::Task<std::optional<QString>> CommandRunner::runCommand(QString id, QStringList arguments) const {
    const std::optional<QString> path = co_await resolvedPath(m_resolver, std::move(id));
    if (!path)
        co_return std::nullopt;
    co_return co_await runResolved(*path, std::move(arguments));
}

QCoro::Task<std::optional<QString>>
CommandRunner::runResolved(QString path, QStringList arguments,
                           QMap<QString, QString> extraEnvironment) const {
    try {
        ProcessRequest request;
        request.program = std::move(path);
        request.arguments = std::move(arguments);
        request.extraEnvironment = std::move(extraEnvironment);
        request.timeout = m_timeout;
        const ProcessResult result = co_await m_runner.run(std::move(request));
        if (!result.ok())
            co_return std::nullopt;
        co_return decodeProcessOutput(result.standardOutput);
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

QCoro::Task<bool> CommandRunner::runSucceeds(QString path, QStringList arguments,
                                             std::chrono::milliseconds timeout) const {
    try {
        ProcessRequest request;
        request.program = std::move(path);
        request.arguments = std::move(arguments);
        request.timeout = timeout;
        const ProcessResult result = co_await m_runner.run(std::move(request));
        co_return result.ok();
    } catch (const std::exception&) {
        co_return false;
    }
}

QCoro::Task<std::optional<CommandRunner::BatchRun>> CommandRunner::batchRunner(QString id) const {
    const std::optional<QString> path = co_await resolvedPath(m_resolver, std::move(id));
    if (!path)
        co_return std::nullopt;
    // Copies: the run happens on another thread, possibly after this runner has gone.
    BatchRun run = [program = *path, environment = m_runner.baseEnvironment(), timeout = m_timeout](
                       const QList<QStringList>& argumentLists, const std::atomic<bool>& stopped,
                       const ProcessBatchOutput& onOutput) {
        ProcessBatchRequest request;
        request.program = program;
        request.argumentLists = argumentLists;
        request.environment = environment;
        request.timeout = timeout;
        // The snapshot's statuses: one lists every changed and untracked file of its checkout.
        request.maxOutputBytes = 16 * 1024 * 1024;
        runProcessBatch(request, onOutput, &stopped);
    };
    co_return run;
}
