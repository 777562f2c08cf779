#pragma once

#include <QString>

// Where code-server comes from: its release archives over HTTPS at a pinned version, each
// checked against a pinned SHA-256 before it is unpacked.
struct CodeServerDownload {
    QString baseUrl;
    QString version;
    QString sha256MacOsArm64;
    QString sha256MacOsAmd64;
    QString sha256LinuxAmd64;
    QString sha256LinuxArm64;

    // The build settings (CODE_SERVER_*).
    static CodeServerDownload fromBuildSettings();
};

// "Code-Server installieren": code-server's standalone layout under $HOME/.local
// (lib/code-server-<version>, bin/code-server linking into it). `localBinPathFunctions` is the
// bash text that defines `_unix_ensure_local_bin_in_path` (the command-line tool's PATH block);
// empty, the folder is only put on the script's own PATH.
QString codeServerInstallScript(const CodeServerDownload& download, const QString& localBinPathFunctions);
