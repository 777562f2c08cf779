#pragma once

#include "services/install/code_server_install_script.h"
#include "services/install/install_step.h"
#include "services/install/mobile_setup_scripts.h"
#include "system/host_info.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

// The ordered install steps of every catalogue tool: Homebrew formulae and casks, asdf with
// its shell block and plug-ins, the Node.js runtime and the npm-based agents, code-server, and
// the two mobile toolchains. The command-line tool's own steps come from its domain, through
// the options.
class ToolInstallSteps {
public:
    struct Options {
        // The Apple toolchains (xcode-clt, xcode) have steps only on macOS.
        HostPlatform platform = HostPlatform::macos;
        AndroidCommandLineToolsDownload androidCommandLineTools =
            AndroidCommandLineToolsDownload::fromBuildSettings();
        CodeServerDownload codeServer = CodeServerDownload::fromBuildSettings();
        // Bash that defines `_unix_ensure_local_bin_in_path` (the command-line tool's PATH block).
        std::function<QString()> localBinPathFunctions;
        // "cv CLI installieren" and "cv CLI in der Standard-Shell einrichten".
        std::function<QList<InstallStep>()> cvCliInstallationSteps;
    };

    ToolInstallSteps() : ToolInstallSteps(Options{}) {}
    explicit ToolInstallSteps(Options options);

    // Empty for an id the table does not know.
    QList<InstallStep> unixInstallationStepsFor(const QString& executable) const;
    QList<InstallStep> xcodeInstallationSteps() const;
    QList<InstallStep> androidSdkInstallationSteps() const;
    InstallStep unixCodeServerInstallStep() const;

    static InstallStep ensureBrewStep() { return InstallStep::ensureBrew(); }
    static InstallStep ensureAsdfStep();
    static InstallStep ensureAsdfShellPathStep();
    static InstallStep ensureAsdfPluginsStep();
    static InstallStep ensureNodeRuntimeStep();
    static InstallStep addAsdfPluginStep(const QString& title, const QString& plugin,
                                         const std::optional<QString>& repositoryUrl);

private:
    Options m_options;
};
