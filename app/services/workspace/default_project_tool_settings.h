#pragma once

#include "services/workspace/project_launch_tool_option.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class Preferences;

// The tool a project opens in by default, kept in line with the tools that are installed.
class DefaultProjectToolSettings {
public:
    static constexpr QLatin1StringView kPreferenceKey{"platform_default_project_tool"};
    static constexpr QLatin1StringView kFallbackExecutable{"cursor"};

    // Executables of the stored tool statuses that are marked installed; none without a valid
    // stored tool-status list.
    using InstalledFromStoredStatuses = std::function<QCoro::Task<std::optional<QStringList>>()>;
    using ToolTest = std::function<QCoro::Task<bool>(QString)>;

    DefaultProjectToolSettings(Preferences& preferences,
                               InstalledFromStoredStatuses installedFromStoredStatuses,
                               ToolTest toolIsInstalled);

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
    Preferences& m_preferences;
    InstalledFromStoredStatuses m_installedFromStoredStatuses;
    ToolTest m_toolIsInstalled;
    std::optional<QString> m_defaultProjectTool;
};
