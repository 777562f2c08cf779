#pragma once

#include "system/host_info.h"
#include "system/system_paths.h"

#include <QCoroTask>
#include <QString>
#include <chrono>
#include <optional>

class FolderPicker;
class ProcessRunner;

// Reaching the desktop: show an item in the file manager, open a folder, let the user pick a
// folder. macOS runs open and osascript; Linux opens with xdg-open and picks through the
// toolkit's folder dialog. Nothing here throws: failures answer false or none.
class NativePlatformShell {
public:
    struct Limits {
        std::chrono::milliseconds open{15000};
        // The folder dialog waits for the user, so its limit is generous.
        std::chrono::milliseconds pickDirectory{std::chrono::minutes(30)};
    };

    // `folderPicker` serves Linux and may be null there (picking then answers none).
    NativePlatformShell(const ProcessRunner* runner, HostInfo host, SystemPaths paths,
                        FolderPicker* folderPicker, Limits limits);
    NativePlatformShell(const ProcessRunner* runner, HostInfo host, SystemPaths paths,
                        FolderPicker* folderPicker)
        : NativePlatformShell(runner, std::move(host), std::move(paths), folderPicker, Limits{}) {}

    // A file is shown selected (macOS) or its folder opened (Linux); a folder is opened; a
    // missing item whose parent exists opens the parent.
    QCoro::Task<bool> revealPathInFileManager(QString path) const;
    QCoro::Task<bool> openPathInFileManager(QString path, bool createDirectoryIfMissing = false) const;
    // The chosen folder's path (a trailing "/" as the macOS dialog reports it), or none.
    QCoro::Task<std::optional<QString>> pickDirectory(QString initialFolder, QString prompt) const;

    // The AppleScript expression of the macOS folder dialog.
    static QString chooseFolderScript(const QString& initialFolder, const QString& prompt);

private:
    QCoro::Task<bool> runOpener(QStringList arguments) const;

    const ProcessRunner* m_runner;
    HostInfo m_host;
    SystemPaths m_paths;
    FolderPicker* m_folderPicker;
    Limits m_limits;
};
