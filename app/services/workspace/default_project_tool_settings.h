#pragma once

#include "services/workspace/project_launch_tool_option.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class InstalledToolTest;
class Preferences;
class ToolStatusCache;

// The tool a project opens in by default, kept in line with the tools that are installed.
class DefaultProjectToolSettings {
public:
    static constexpr QLatin1StringView kPreferenceKey{"platform_default_project_tool"};
    static constexpr QLatin1StringView kFallbackExecutable{"cursor"};

    // `storedStatuses` answers which tools are installed while it holds a valid list;
    // `installedTools` tests them one by one otherwise.
    DefaultProjectToolSettings(Preferences& preferences, ToolStatusCache& storedStatuses,
                               const InstalledToolTest& installedTools);

    // Reads the stored default.
    void load();
    std::optional<QString> defaultProjectTool() const { return m_defaultProjectTool; }

    // The installed launch tools in table order: from the stored statuses when there are
    // some, else by testing each tool in turn.
    QCoro::Task<QList<ProjectLaunchToolOption>> installedProjectLaunchTools() const;
    // The default option; "Cursor" when the stored id is not a launch tool.
    ProjectLaunchToolOption defaultProjectToolOption() const;
    // Takes a launch tool that is installed; anything else is ignored.
    QCoro::Task<> setDefaultProjectToolExecutable(QString executable);
    // With stored statuses: a default that is not installed gives way to the first installed tool.
    QCoro::Task<> reconcileDefaultProjectToolWithInstalled();

private:
    // Executables of the stored tool statuses that are marked installed; none without a valid
    // stored tool-status list.
    QCoro::Task<std::optional<QStringList>> installedFromStoredStatuses() const;

    Preferences& m_preferences;
    ToolStatusCache& m_storedStatuses;
    const InstalledToolTest& m_installedTools;
    std::optional<QString> m_defaultProjectTool;
};
