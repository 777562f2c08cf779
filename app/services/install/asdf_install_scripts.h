#pragma once

#include "services/tools/asdf_tool_versions.h"

#include <QList>
#include <QString>
#include <optional>

// The bash scripts of the asdf steps. Every plug-in name, version, repository address and
// package is put in as one single-quoted word, so no value can change a command. Scripts that
// only look or remove begin with the look-up prelude, which never installs asdf.
class AsdfInstallScripts {
public:
    // The marker line that begins every shims block the app writes.
    static inline const QString kShimsMarker = QStringLiteral("# asdf shims (Corvana)");
    static inline const QString kNodeVersion = QStringLiteral("22.14.0");
    static inline const QString kAndroidJavaVersion = QStringLiteral("temurin-17.0.13+11");

    // The shell function `_cv_asdf_ensure_shell_path` with the helpers it needs: writes the
    // shims block of the login shell into its start-up files, once per file.
    static QString shellPathFunction();
    // "asdf in der Standard-Shell einrichten": the function and its call.
    static QString ensureShellPathScript();
    // "asdf sicherstellen": the prelude, asdf must exist, its version, the shell block.
    static QString ensureAsdfScript();
    // "asdf und Plugins sicherstellen": nodejs, flutter, java, hugo, python and php.
    static QString ensurePluginsScript();
    // "Node Runtime über asdf sicherstellen".
    static QString nodeRuntimeScript();
    // One plug-in, added when missing; the step fails when it is still missing.
    static QString addPluginScript(const QString& plugin, const std::optional<QString>& repositoryUrl);
    // The npm-based command-line agents (`npm install -g`, then a reshim).
    static QString npmAgentInstallScript(const QString& package);
    // "Java für Android-Builds einrichten".
    static QString javaForAndroidScript();

    // Removals.
    static QString removePluginScript(const QString& plugin);
    static QString npmAgentRemoveScript(const QString& package);

    // Installs every pinned version, printing ASDF_TOOL_* marker lines; ends with 1 when any
    // version failed and 127 without asdf.
    static QString projectVersionsScript(const QList<AsdfToolVersion>& versions);

    // The three forms of the shims block (POSIX shells, fish, PowerShell), without line breaks
    // around them.
    static QString posixShimsBlock();
    static QString fishShimsBlock();
    static QString powerShellShimsBlock();
};
