#pragma once

#include <QMap>
#include <QString>
#include <optional>

// The bash text that begins every generated asdf script: the asdf data folder with its bin and
// shims folders first on PATH, Homebrew's environment, the install-lock function
// `_cv_with_asdf_install_lock` and Homebrew's asdf first on PATH. This form installs asdf with
// Homebrew when no `asdf` command exists; only install steps use it. Ends with a line feed.
QString asdfScriptPrelude();

// The same prelude without the Homebrew installation of asdf, for everything that only looks
// or removes (status checks, plug-in listing, uninstall scripts): those never install a tool.
QString asdfLookupScriptPrelude();

// The bash line that loads Homebrew's environment from whichever of its usual prefixes holds it.
QString homebrewShellEnvironmentLine();

// The HTTPS clone addresses of the plug-ins the workspace adds from a known repository, keyed by
// plug-in name. Any other plug-in is added by name from asdf's own plug-in index.
const QMap<QString, QString>& asdfPluginRepositories();
std::optional<QString> asdfPluginRepository(const QString& plugin);
