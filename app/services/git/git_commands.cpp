#include "services/git/git_commands.h"

#include "services/tools/command_runner.h"
#include "utils/gitlab_urls.h"

GitProcessError::GitProcessError(QString executable, QStringList arguments, int errorCode, QString message)
    : std::runtime_error(message.toStdString()), m_executable(std::move(executable)),
      m_arguments(std::move(arguments)), m_errorCode(errorCode), m_message(std::move(message)) {}

GitCommands::GitCommands(const ProcessRunner& runner, std::chrono::milliseconds timeout)
    : m_runner(runner), m_timeout(timeout) {}

QProcessEnvironment GitCommands::quietEnvironment() const {
    QProcessEnvironment environment = m_runner.baseEnvironment();
    environment.insert(QStringLiteral("GIT_TERMINAL_PROMPT"), QStringLiteral("0"));
    environment.insert(QStringLiteral("GCM_INTERACTIVE"), QStringLiteral("never"));
    return environment;
}

bool GitCommands::hasLineBreakOrNul(const QString& text) {
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')) || text.contains(QChar(0));
}

QCoro::Task<ProcessResult> GitCommands::run(QString git, QStringList arguments, bool quiet,
                                            QByteArray standardInput) const {
    ProcessRequest request;
    request.program = git;
    request.arguments = arguments;
    if (quiet)
        request.environment = quietEnvironment();
    request.standardInput = standardInput;
    request.timeout = m_timeout;
    const ProcessResult result = co_await m_runner.run(std::move(request));
    co_return result;
}

QCoro::Task<QString> GitCommands::getConfigFileValue(QString git, QString file, QString key) const {
    QStringList arguments{QStringLiteral("config"), QStringLiteral("--file"), file, key};
    const ProcessResult result = co_await run(git, std::move(arguments), false);
    if (!result.ok())
        co_return QString();
    co_return CommandRunner::decodeProcessOutput(result.standardOutput);
}

QCoro::Task<> GitCommands::setConfigFileValue(QString git, QString file, QString key, QString value) const {
    QStringList arguments{QStringLiteral("config"), QStringLiteral("--file"), file, key, value};
    const QString fallback =
        QStringLiteral("Git-Konfiguration für ") + key + QStringLiteral(" konnte nicht gesetzt werden.");
    // Outside data must never be able to start a second setting.
    if (hasLineBreakOrNul(key) || hasLineBreakOrNul(value))
        throw GitProcessError(git, arguments, 1, fallback);
    const ProcessResult result = co_await run(git, arguments, false);
    if (result.ok())
        co_return;
    const QString error = QString::fromUtf8(result.standardError).trimmed();
    throw GitProcessError(git, arguments, result.exitCode, error.isEmpty() ? fallback : error);
}

QCoro::Task<> GitCommands::unsetLegacyUsername(QString git, QString file) const {
    const QStringList hosts = legacyGitlabHosts();
    if (hosts.isEmpty())
        co_return;
    QStringList arguments{QStringLiteral("config"), QStringLiteral("--file"), file, QStringLiteral("--unset"),
                          QStringLiteral("credential.https://") + hosts.first() +
                              QStringLiteral(".username")};
    co_await run(git, std::move(arguments), false);
}

QCoro::Task<int> GitCommands::runInRepository(QStringList arguments, QString git,
                                              std::function<void(QString)> onError, QString folder) const {
    QStringList full{QStringLiteral("-C"), folder};
    full.append(arguments);
    const ProcessResult result = co_await run(git, std::move(full), true);
    const int code = result.started && !result.timedOut && !result.crashed ? result.exitCode : -1;
    const QString error = QString::fromUtf8(result.standardError).trimmed();
    if (code != 0 && !error.isEmpty() && onError)
        onError(error);
    co_return code;
}

QCoro::Task<std::optional<QString>> GitCommands::originOf(QString git, QString folder) const {
    QStringList arguments{QStringLiteral("-C"), folder, QStringLiteral("remote"), QStringLiteral("get-url"),
                          QStringLiteral("origin")};
    const ProcessResult result = co_await run(git, std::move(arguments), false);
    if (!result.ok())
        co_return std::nullopt;
    const QString origin = CommandRunner::decodeProcessOutput(result.standardOutput);
    if (origin.isEmpty())
        co_return std::nullopt;
    co_return origin;
}
