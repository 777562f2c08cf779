#pragma once

#include "services/install/shell_script_runner.h"
#include "system/host_info.h"
#include "system/process_runner.h"
#include "system/system_paths.h"

#include <QCoroTask>
#include <QString>
#include <chrono>

struct PrivilegedShellLimits {
    // The probes (sudo, id, the Homebrew test, asking Terminal).
    std::chrono::milliseconds probeTimeout = std::chrono::seconds(15);
    // An administrator run: the dialog waits for the user, then the installer downloads.
    std::chrono::milliseconds elevatedTimeout = std::chrono::hours(2);
    // After the dialog process ends, for the follower to deliver the log's last lines.
    std::chrono::milliseconds logSettle = std::chrono::milliseconds(200);
};

// Runs scripts with administrator rights: on macOS through the system's administrator dialog
// (osascript "with administrator privileges"), following the script's output through a log
// file, or in a Terminal window where the user types the password. On Linux pkexec stands in
// for the dialog and x-terminal-emulator for Terminal; a macOS program is never started there.
class MacOsPrivilegedShellService {
public:
    using Limits = PrivilegedShellLimits;

    MacOsPrivilegedShellService(ProcessRunner processes, SystemPaths paths, HostInfo host,
                                Limits limits = {});

    // Runs `script` as administrator; output lines (trimmed, not blank) go to `onLine`, the
    // dialog process to `onProcess`. Answers the dialog process's exit code: non-zero when the
    // user refused the dialog or the script failed. The run's private folder, its files and the
    // follower are gone when it returns, in every outcome.
    QCoro::Task<int> runElevatedShellScript(QString script, ShellScriptRunner::LineCallback onLine,
                                            ShellScriptRunner::ProcessCallback onProcess) const;
    // Opens a new Terminal window running `command` and brings it to the front.
    QCoro::Task<bool> openElevatedTerminalScript(QString command) const;

    QCoro::Task<bool> canUsePrivilegedDialog() const;
    // Member of the group "admin" (on Linux also "sudo" or "wheel").
    QCoro::Task<bool> isAdministrator() const;
    // sudo runs without asking for a password.
    QCoro::Task<bool> hasCachedSudoCredentials() const;
    QCoro::Task<bool> isHomebrewInstalled() const;
    // A Terminal window with the official Homebrew install command, for a user who installs it
    // by hand.
    QCoro::Task<bool> openManualHomebrewInstallTerminal() const;

    // `/bin/bash -c "$(curl -fsSL <address>)"`: the command the user sees and runs themselves.
    static QString manualHomebrewInstallCommand(const QString& installScriptUrl);
    const QString& manualHomebrewInstallScriptUrl() const { return m_manualHomebrewUrl; }
    void setManualHomebrewInstallScriptUrl(QString url) { m_manualHomebrewUrl = std::move(url); }

    // The file names of one elevated run inside its private folder.
    static QString scriptFileName(qint64 stamp);
    static QString logFileName(qint64 stamp);
    // The script file's text: the header lines, then `script`, then a line feed.
    static QString elevatedScriptText(const QString& script, const QString& home, const QString& user);
    static QString elevatedAppleScript(const QString& scriptPath, const QString& logPath,
                                       const QString& user);

    const HostInfo& host() const { return m_host; }

private:
    QCoro::Task<ProcessResult> probe(QString program, QStringList arguments) const;

    ProcessRunner m_processes;
    SystemPaths m_paths;
    HostInfo m_host;
    Limits m_limits;
    QString m_manualHomebrewUrl;
};
