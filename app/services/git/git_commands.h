#pragma once

#include "system/process_runner.h"

#include <QCoroTask>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>

// A git run (or a step that stands for one) that did not succeed. `message` is shown to the
// user as it is; it never holds a token.
class GitProcessError : public std::runtime_error {
public:
    GitProcessError(QString executable, QStringList arguments, int errorCode, QString message);

    const QString& executable() const { return m_executable; }
    const QStringList& arguments() const { return m_arguments; }
    int errorCode() const { return m_errorCode; }
    const QString& message() const { return m_message; }

private:
    QString m_executable;
    QStringList m_arguments;
    int m_errorCode;
    QString m_message;
};

// Runs a resolved git directly (never through a shell) with a time limit: single values of a
// git configuration file and commands inside one repository.
class GitCommands {
public:
    GitCommands(const ProcessRunner& runner, std::chrono::milliseconds timeout);

    // The app's own environment with git's and the credential manager's prompts switched off.
    QProcessEnvironment quietEnvironment() const;

    // One git run; `quiet` selects the quiet environment, else the app's own.
    QCoro::Task<ProcessResult> run(QString git, QStringList arguments, bool quiet,
                                   QByteArray standardInput = {}) const;

    // Trimmed value, empty when unset or on any error.
    QCoro::Task<QString> getConfigFileValue(QString git, QString file, QString key) const;
    // Throws GitProcessError. A key or value holding CR, LF or NUL is refused before git runs.
    QCoro::Task<> setConfigFileValue(QString git, QString file, QString key, QString value) const;
    // Removes the legacy GitLab host's user name key; the outcome is ignored.
    QCoro::Task<> unsetLegacyUsername(QString git, QString file) const;

    // `git -C <folder> <arguments>` without prompts; a failure's trimmed standard error goes to
    // `onError`. Answers the exit code (-1 when git did not run to its end).
    QCoro::Task<int> runInRepository(QStringList arguments, QString git, std::function<void(QString)> onError,
                                     QString folder) const;
    // The repository's `origin` URL, or none.
    QCoro::Task<std::optional<QString>> originOf(QString git, QString folder) const;

    std::chrono::milliseconds timeout() const { return m_timeout; }

    // True when the text holds a character that would end a line of a git file or protocol.
    static bool hasLineBreakOrNul(const QString& text);

private:
    const ProcessRunner& m_runner;
    std::chrono::milliseconds m_timeout;
};
