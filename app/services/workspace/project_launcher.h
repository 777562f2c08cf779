#pragma once

#include "services/tools/installed_tool_test.h"
#include "services/tools/tool_executables.h"
#include "system/host_info.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

class ProcessRunner;

// A program with its argument list, as it will be started.
struct LaunchCommand {
    QString program;
    QStringList arguments;
    QString workingDirectory;

    bool operator==(const LaunchCommand&) const = default;
};

// Opens a project folder in one of the launch tools. On macOS the editors start through
// /bin/sh, the terminal agents in a Terminal window through osascript and the desktop
// applications through their deep links with `open`; on Linux the editors' own command-line
// tools start directly, the agents in the desktop's terminal emulator, and links go to
// xdg-open. Every part of the folder is quoted, so no folder name can run anything.
class ProjectLauncher {
public:
    struct Limits {
        // How long a launch is waited for. A launcher still running then (an IDE launcher
        // that lives as long as the IDE) counts as started and is left running.
        std::chrono::milliseconds launchWait = std::chrono::seconds(30);
    };

    // `home` is HOME as it is; blank means there is none, and no editor settings are written.
    // `installedTools` answers whether a desktop application is there before its link is opened.
    ProjectLauncher(const ProcessRunner& runner, HostPlatform platform, QString home,
                    ToolExecutables& executables, const InstalledToolTest& installedTools, Limits limits);
    ProjectLauncher(const ProcessRunner& runner, HostPlatform platform, QString home,
                    ToolExecutables& executables, const InstalledToolTest& installedTools)
        : ProjectLauncher(runner, platform, std::move(home), executables, installedTools, Limits{}) {}

    // True when the tool was started successfully for the folder.
    QCoro::Task<bool> launchToolForProject(QString toolId, QString projectFolder) const;

    // The command for an editor or IDE: the resolved tool, its launch arguments, the folder.
    LaunchCommand editorCommand(const QString& resolvedPath, const QStringList& arguments,
                                const QString& projectFolder) const;
    // The command that runs "claude" or "codex" in a terminal inside the folder.
    LaunchCommand terminalAgentCommand(const QString& toolName, const QString& projectFolder) const;
    // The command that hands a deep link to the desktop.
    LaunchCommand openLinkCommand(const QString& link) const;

    // The deep link of a desktop application for an absolute folder; none for other ids.
    static std::optional<QString> desktopAppLink(const QString& toolId, const QString& absoluteFolder);
    // Percent-encoding of every UTF-8 byte except letters, digits and - _ . ! ~ * ' ( ).
    static QString encodeUriComponent(const QString& text);
    // 'text' for /bin/sh, an inner quote written as '"'"'.
    static QString shellWord(const QString& text);
    // "text" as an AppleScript literal, backslashes and double quotes escaped.
    static QString appleScriptString(const QString& text);

private:
    QCoro::Task<bool> launchDesktopApp(QString toolId, QString projectFolder) const;
    QCoro::Task<bool> run(LaunchCommand command) const;
    bool isMacOs() const { return m_platform == HostPlatform::macos; }

    const ProcessRunner& m_runner;
    HostPlatform m_platform;
    QString m_home;
    ToolExecutables& m_executables;
    const InstalledToolTest& m_installedTools;
    Limits m_limits;
};
