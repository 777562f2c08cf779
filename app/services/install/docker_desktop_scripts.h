#pragma once

#include "system/system_paths.h"

#include <QString>

// The bash scripts of the Docker Desktop step. They all begin with the Homebrew environment
// and a PATH that holds Docker's own folders; the status and start scripts share the functions
// that find the Docker CLI, test the daemon and start Docker Desktop.
struct DockerDesktopScripts {
    // Where Docker Desktop lives ("/Applications/Docker.app" as seen through `paths`).
    QString applicationPath;
    // Docker Desktop exists only on macOS: elsewhere it never counts as installed and is never started.
    bool macOs = true;
    // How long a start waits for the daemon, and the pause between two tries (bash seconds).
    int daemonWaitSeconds = 300;
    QString daemonPollSeconds = QStringLiteral("3");

    static DockerDesktopScripts forPaths(const SystemPaths& paths, bool macOs);

    // Exit 0: the daemon answers (after a start when needed). Exit 10: Docker Desktop is not
    // installed. Anything else: it did not come up.
    QString statusScript() const;
    // Starts Docker Desktop after its installation and waits for the daemon.
    QString startScript() const;
    // Removes conflicting Homebrew Docker formulae and links, then installs the cask.
    QString installScript() const;
    // The one-line command a Terminal window runs when the user installs it there.
    static QString terminalCommand();

    static constexpr int kNotInstalledExitCode = 10;

private:
    QString commonBeginning() const;
    QString functions() const;
};
