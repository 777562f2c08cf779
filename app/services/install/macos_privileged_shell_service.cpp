/*
 * Runs scripts with administrator rights, opens commands in a Terminal window and answers small
 * questions about the system by starting processes. An elevated run writes its script and an empty
 * log into a private folder, lets `tail` follow the log while osascript or pkexec runs the script,
 * and finally reads from the log whatever `tail` had not delivered. The questions (cached sudo
 * credentials, administrator group, Homebrew present) share one probe that throws when its program
 * cannot start, so a "no" is kept apart from a question that could not be put.
 */
#include "services/install/macos_privileged_shell_service.h"

#include "utils/apple_script.h"
#include "utils/compile_time_env.h"
#include "utils/shell_quote.h"

#include <QCoroTimer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {
const QString kDefaultManualHomebrewUrl =
    QStringLiteral("https://raw.githubusercontent.com/Homebrew/install/HEAD/install.sh");
} // namespace

MacOsPrivilegedShellService::MacOsPrivilegedShellService(ProcessRunner processes, SystemPaths paths,
                                                         HostInfo host, Limits limits)
    : m_processes(std::move(processes)), m_paths(std::move(paths)), m_host(std::move(host)),
      m_limits(limits) {
    m_manualHomebrewUrl = CompileTimeEnv::buildSetting(QStringLiteral("HOMEBREW_INSTALL_SCRIPT_URL"));
    // Both an empty setting and `not-configured` fall back to the default address, so the manual
    // command has a URL in either case.
    if (m_manualHomebrewUrl.isEmpty() || m_manualHomebrewUrl == QLatin1String("not-configured"))
        m_manualHomebrewUrl = kDefaultManualHomebrewUrl;
}

// The script is fetched first and handed to `bash -c` as one argument, which leaves standard input
// to the user's answers. With -f curl prints no error page, so an HTTP error leaves bash with an
// empty command.
QString MacOsPrivilegedShellService::manualHomebrewInstallCommand(const QString& installScriptUrl) {
    return QStringLiteral("/bin/bash -c \"$(curl -fsSL ") + installScriptUrl + QStringLiteral(")\"");
}

// Script and log of one run get the same stamp: 1700000000000 gives
// `ostrova-elevated-1700000000000.sh` and the matching `.log`.
QString MacOsPrivilegedShellService::scriptFileName(qint64 stamp) {
    return QStringLiteral("ostrova-elevated-%1.sh").arg(stamp);
}

QString MacOsPrivilegedShellService::logFileName(qint64 stamp) {
    return QStringLiteral("ostrova-elevated-%1.log").arg(stamp);
}

// HOME and USER are set to the calling user's because an elevated shell may start with root's.
// `set -e` comes before the script, so its first failing command ends the run with that status.
// ${PATH} is left for the running shell to expand, with the usual brew folders in front.
QString MacOsPrivilegedShellService::elevatedScriptText(const QString& script, const QString& home,
                                                        const QString& user) {
    return QStringList{QStringLiteral("#!/bin/bash"),
                       QStringLiteral("set -euo pipefail"),
                       QStringLiteral("export HOME=") + shellQuote(home),
                       QStringLiteral("export USER=") + shellQuote(user),
                       QStringLiteral("export PATH=\"/usr/local/bin:/opt/homebrew/bin:${PATH}\""),
                       script}
               .join(QLatin1Char('\n')) +
           QLatin1Char('\n');
}

// Two layers of quoting, in this order: the paths are quoted for the shell, then the whole command
// becomes an AppleScript string. The output is appended, which keeps the log file that the
// follower has been given.
QString MacOsPrivilegedShellService::elevatedAppleScript(const QString& scriptPath, const QString& logPath,
                                                         const QString& user) {
    const QString command = QStringLiteral("/bin/bash ") + shellQuote(scriptPath) + QStringLiteral(" >> ") +
                            shellQuote(logPath) + QStringLiteral(" 2>&1");
    return QStringLiteral("do shell script ") + appleScriptString(command) + QStringLiteral(" user name ") +
           appleScriptString(user) + QStringLiteral(" with administrator privileges");
}

// A missing user name answers 1 with a line for the user; a folder, script, log or dialog that
// cannot be set up throws. Otherwise the result is the exit code of the dialog's process.
QCoro::Task<int>
MacOsPrivilegedShellService::runElevatedShellScript(QString script, ShellScriptRunner::LineCallback onLine,
                                                    ShellScriptRunner::ProcessCallback onProcess) const {
    const QString user = m_host.environment.value(QStringLiteral("USER")).trimmed();
    if (user.isEmpty()) {
        if (onLine)
            onLine(QStringLiteral("Kein macOS-Benutzername gefunden."));
        co_return 1;
    }

    // Owner-only (0700) with an unpredictable name; removed with everything in it on return.
    QTemporaryDir runFolder(QDir(m_paths.tempDir()).filePath(QStringLiteral("ostrova-elevated-XXXXXX")));
    if (!runFolder.isValid())
        throw std::runtime_error("could not create the private folder of the administrator run: " +
                                 runFolder.errorString().toStdString());
    const qint64 stamp = QDateTime::currentMSecsSinceEpoch();
    const QString scriptPath = runFolder.filePath(scriptFileName(stamp));
    const QString logPath = runFolder.filePath(logFileName(stamp));
    {
        // The block closes both files before any process is started. The script's permissions are
        // set before its text is written, so the content is at no moment readable by others.
        QFile file(scriptPath);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) ||
            !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
            throw std::runtime_error("could not write the administrator script: " +
                                     file.errorString().toStdString());
        file.write(
            elevatedScriptText(script, m_host.environment.value(QStringLiteral("HOME")), user).toUtf8());
        if (!file.flush())
            throw std::runtime_error("could not write the administrator script: " +
                                     file.errorString().toStdString());
        // Created here, the log belongs to the calling user. The elevated shell only appends to
        // it, so `tail` and the final read below can open it without extra rights.
        QFile log(logPath);
        if (!log.open(QIODevice::WriteOnly | QIODevice::NewOnly) ||
            !log.setPermissions(QFile::ReadOwner | QFile::WriteOwner))
            throw std::runtime_error("could not create the administrator log: " +
                                     log.errorString().toStdString());
    }

    // The follower reads from the start of the (empty) log, so no line written before it opened
    // the file is lost.
    ProcessRequest followRequest;
    followRequest.program = m_paths.system(QStringLiteral("/usr/bin/tail"));
    followRequest.arguments =
        QStringList{QStringLiteral("-n"), QStringLiteral("+1"), QStringLiteral("-F"), logPath};
    followRequest.timeout = m_limits.elevatedTimeout;
    // It follows a whole install's log, whose lines are passed on as they come.
    followRequest.keepOutputTail = true;
    auto follower = m_processes.start(std::move(followRequest));
    // The log's lines the follower has passed on, counted so that those it had not reached
    // when the run ended are read from the log itself.
    auto followed = std::make_shared<qsizetype>(0);
    // Blank lines are dropped here, but the follower's handler counts them before calling this,
    // because the count serves as an index into the log's lines.
    const auto pass = [onLine](const QString& line) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty() && onLine)
            onLine(trimmed);
    };
    QObject::connect(follower.get(), &RunningProcess::standardOutputLine, follower.get(),
                     [pass, followed](const QString& line) {
                         ++*followed;
                         pass(line);
                     });

    ProcessRequest dialogRequest;
    dialogRequest.timeout = m_limits.elevatedTimeout;
    if (m_host.isMacOs()) {
        dialogRequest.program = m_paths.system(QStringLiteral("/usr/bin/osascript"));
        dialogRequest.arguments =
            QStringList{QStringLiteral("-e"), elevatedAppleScript(scriptPath, logPath, user)};
    } else {
        // pkexec passes arguments on without a shell of its own, so the redirection is wrapped in
        // `bash -c` and carried out by the elevated shell.
        const QString command = QStringLiteral("/bin/bash ") + shellQuote(scriptPath) +
                                QStringLiteral(" >> ") + shellQuote(logPath) + QStringLiteral(" 2>&1");
        dialogRequest.program = m_paths.system(QStringLiteral("/usr/bin/pkexec"));
        dialogRequest.arguments = QStringList{QStringLiteral("/bin/bash"), QStringLiteral("-c"), command};
    }
    auto dialog = m_processes.start(std::move(dialogRequest));
    QString errorText;
    // The handler writes to a local of this coroutine by reference, which is why the dialog is
    // disconnected as soon as it has finished.
    QObject::connect(dialog.get(), &RunningProcess::standardErrorLine, dialog.get(),
                     [&errorText](const QString& line) {
                         const QString trimmed = line.trimmed();
                         if (!trimmed.isEmpty())
                             errorText += trimmed + QLatin1Char('\n');
                     });
    // Hands the caller the dialog's process while it runs, for example to end it on a cancel; one
    // that is already over is not passed on.
    if (onProcess && dialog->isRunning())
        onProcess(*dialog);

    const ProcessResult result = co_await dialog->finished();
    QObject::disconnect(dialog.get(), nullptr, nullptr, nullptr);
    if (!result.started) {
        follower->terminate(std::chrono::milliseconds(0));
        throw std::runtime_error("the administrator dialog could not be started: " +
                                 result.errorText.toStdString());
    }
    // Gives `tail` a moment to deliver the last lines. Disconnecting it afterwards freezes the
    // count, so a late line is neither passed twice nor skipped by the read below.
    co_await QCoro::sleepFor(m_limits.logSettle);
    QObject::disconnect(follower.get(), nullptr, nullptr, nullptr);
    follower->terminate(std::chrono::milliseconds(0));
    co_await follower->finished();
    // On a busy machine the follower may not have reached the end of the log, or even started.
    QFile rest(logPath);
    if (rest.open(QIODevice::ReadOnly)) {
        // A log ending in a newline splits into one empty piece too many: `a`, `b` and an empty
        // one for two lines. An empty log yields just that piece, and removing it leaves nothing
        // to pass.
        QList<QByteArray> lines = rest.readAll().split('\n');
        if (!lines.isEmpty() && lines.constLast().isEmpty())
            lines.removeLast();
        // If the log has 5 lines and the follower passed on 3, the loop delivers those at index 3
        // and 4.
        for (qsizetype i = *followed; i < lines.size(); ++i)
            pass(QString::fromUtf8(lines.at(i)));
    }
    const int exitCode = ShellScriptRunner::stepExitCode(result);
    // The script's own errors went to the log, so this text comes from osascript, pkexec or the
    // shell around the script. It is shown only for a failed run, after the log's lines.
    if (exitCode != 0 && !errorText.trimmed().isEmpty() && onLine)
        onLine(errorText.trimmed());
    co_return exitCode;
}

// The command runs with the user's own rights; a password is asked for only if the command does so
// itself. True means that the window was asked for, not that the command has ended or succeeded.
QCoro::Task<bool> MacOsPrivilegedShellService::openElevatedTerminalScript(QString command) const {
    if (!m_host.isMacOs()) {
        // Detached: the window belongs to the user and stays open after the command.
        ProcessRequest request;
        request.program = QStringLiteral("x-terminal-emulator");
        // The added `exec /bin/bash` leaves a shell in the window, which would otherwise close
        // along with the command and its last messages.
        request.arguments = QStringList{QStringLiteral("-e"), QStringLiteral("/bin/bash"),
                                        QStringLiteral("-c"), command + QStringLiteral("; exec /bin/bash")};
        co_return m_processes.startDetached(request).started;
    }
    ProcessRequest request;
    request.program = QStringLiteral("osascript");
    request.arguments = QStringList{
        QStringLiteral("-e"),
        QStringLiteral("tell application \"Terminal\" to do script ") + appleScriptString(command),
        QStringLiteral("-e"), QStringLiteral("tell application \"Terminal\" to activate")};
    request.timeout = m_limits.probeTimeout;
    const ProcessResult result = co_await m_processes.run(std::move(request));
    co_return result.ok();
}

// A program that ran and failed is returned as a result for the caller to judge; one that did not
// start throws. `program` is copied into the request because the error text still needs it.
QCoro::Task<ProcessResult> MacOsPrivilegedShellService::probe(QString program, QStringList arguments) const {
    ProcessRequest request;
    request.program = program;
    request.arguments = std::move(arguments);
    request.timeout = m_limits.probeTimeout;
    const ProcessResult result = co_await m_processes.run(std::move(request));
    if (!result.started)
        throw std::runtime_error("could not start " + program.toStdString() + ": " +
                                 result.errorText.toStdString());
    co_return result;
}

QCoro::Task<bool> MacOsPrivilegedShellService::hasCachedSudoCredentials() const {
    // -n keeps sudo from asking for a password, so without cached credentials the probe fails
    // instead of waiting. -v runs no command and renews the credentials it finds.
    const QStringList arguments{QStringLiteral("-n"), QStringLiteral("-v")};
    const QString sudo = m_paths.system(QStringLiteral("/usr/bin/sudo"));
    const ProcessResult result = co_await probe(sudo, arguments);
    co_return result.ok();
}

QCoro::Task<bool> MacOsPrivilegedShellService::isAdministrator() const {
    const QStringList arguments{QStringLiteral("-Gn")};
    const QString id = m_paths.system(QStringLiteral("/usr/bin/id"));
    const ProcessResult result = co_await probe(id, arguments);
    if (!result.ok())
        co_return false;
    // Whole names are compared, so `staff _lpadmin` does not count while `staff admin` does.
    // `sudo` and `wheel` count only outside macOS.
    QStringList groups{QStringLiteral("admin")};
    if (!m_host.isMacOs())
        groups << QStringLiteral("sudo") << QStringLiteral("wheel");
    const auto words =
        result.outputText().trimmed().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    for (const auto& word : words)
        if (groups.contains(word))
            co_return true;
    co_return false;
}

// Tells whether a dialog has a chance, without showing one: cached credentials suffice, else the
// user must belong to an administrator group.
QCoro::Task<bool> MacOsPrivilegedShellService::canUsePrivilegedDialog() const {
    const bool cached = co_await hasCachedSudoCredentials();
    if (cached)
        co_return true;
    const bool administrator = co_await isAdministrator();
    co_return administrator;
}

QCoro::Task<bool> MacOsPrivilegedShellService::isHomebrewInstalled() const {
    // The fixed paths catch a brew that the application's own PATH does not list. $HOME is
    // expanded by the bash that runs the test, and the exit status of the || chain is the answer.
    QString test = QStringLiteral(
        "command -v brew >/dev/null 2>&1 || [ -x /opt/homebrew/bin/brew ] || [ -x /usr/local/bin/brew ]");
    if (!m_host.isMacOs())
        test += QStringLiteral(
            " || [ -x /home/linuxbrew/.linuxbrew/bin/brew ] || [ -x \"$HOME/.linuxbrew/bin/brew\" ]");
    const QStringList arguments{QStringLiteral("-c"), test};
    const QString bash = QStringLiteral("/bin/bash");
    const ProcessResult result = co_await probe(bash, arguments);
    co_return result.ok();
}

// Answers as soon as the window was asked for; whether Homebrew is there afterwards has to be
// asked with isHomebrewInstalled().
QCoro::Task<bool> MacOsPrivilegedShellService::openManualHomebrewInstallTerminal() const {
    const QString command = manualHomebrewInstallCommand(m_manualHomebrewUrl);
    const bool opened = co_await openElevatedTerminalScript(command);
    co_return opened;
}
