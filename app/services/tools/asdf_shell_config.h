#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// The kind of login shell, which decides the start-up files that put the asdf shims (and the
// command-line tool's folder) on the PATH.
enum class AsdfManagedShell { bash, zsh, fish, powershell, posix };

// "AsdfManagedShell.<value>".
QString textForm(AsdfManagedShell shell);

// From the login shell's path (SHELL) by the rule of loginShellKind; none or empty counts as bash.
AsdfManagedShell detectAsdfManagedShell(const std::optional<QString>& shellPath);
// The shell's start-up files under `home`, in the order they are tested and written.
QStringList asdfShellRcAbsolutePaths(const QString& home, AsdfManagedShell shell);
// Whether a start-up file's text already puts the asdf shims on the PATH (a commented-out
// line counts too).
bool asdfShimsPathIsConfigured(const QString& fileText);
// Whether a start-up file of the login shell (SHELL's value) under `home` holds text that
// `configured` accepts. Only regular files are read.
bool defaultShellRcMatches(const QString& home, const std::optional<QString>& shellPath,
                           const std::function<bool(const QString& fileText)>& configured);
