#pragma once

#include <QString>
#include <optional>

// One rule for telling the user's login shell from its path (SHELL), shared by the steps that
// write the PATH into its start-up files (bash) and the checks that read them again (C++), so
// that a check always reads the files a step wrote. The name is the path's last part in lower
// case, without ".exe" and without a version suffix ("zsh-5.9", "bash5", "ksh93"); the kind
// matches that name exactly.

// The login shell's path: SHELL when it is set and not empty, else the shell of the user's
// account entry (passwd), which may be empty too.
QString loginShellPath(const std::optional<QString>& shellVariable, const QString& accountShell);
// The shell's name by that rule; empty for none or a blank path.
QString loginShellName(const std::optional<QString>& shellPath);
// "zsh", "fish", "powershell" (pwsh or powershell), "bash" (also for no shell at all) or "posix".
QString loginShellKind(const std::optional<QString>& shellPath);

// Bash text that defines the same three functions, each printing its answer without a line feed:
//   _cv_login_shell_path           (SHELL, else the account entry through getent or /etc/passwd)
//   _cv_login_shell_name PATH
//   _cv_login_shell_kind PATH
// Ends with a line feed.
QString loginShellScript();
