#include "services/workspace/default_project_tool_settings.h"

#include "services/tools/installed_tool_test.h"
#include "services/tools/tool_status_cache.h"
#include "system/preferences.h"

#include <algorithm>

DefaultProjectToolSettings::DefaultProjectToolSettings(Preferences& preferences,
                                                       ToolStatusCache& storedStatuses,
                                                       const InstalledToolTest& installedTools)
    : m_preferences(preferences), m_storedStatuses(storedStatuses), m_installedTools(installedTools) {}

QCoro::Task<std::optional<QStringList>> DefaultProjectToolSettings::installedFromStoredStatuses() const {
    const auto stored = co_await m_storedStatuses.loadPersistedToolStatuses();
    if (!stored)
        co_return std::nullopt;
    QStringList installed;
    for (const auto& tool : *stored)
        if (tool.installed)
            installed.append(tool.executable);
    co_return installed;
}

void DefaultProjectToolSettings::load() {
    m_defaultProjectTool = m_preferences.getString(QString(kPreferenceKey));
}

QCoro::Task<QList<ProjectLaunchToolOption>> DefaultProjectToolSettings::installedProjectLaunchTools() const {
    const auto stored = co_await installedFromStoredStatuses();
    QList<ProjectLaunchToolOption> result;
    for (const auto& option : projectLaunchToolOptions()) {
        bool installed = false;
        if (stored)
            installed = stored->contains(option.executable);
        else
            installed = co_await m_installedTools.toolIsInstalled(option.executable);
        if (installed)
            result.append(option);
    }
    co_return result;
}

ProjectLaunchToolOption DefaultProjectToolSettings::defaultProjectToolOption() const {
    const QString wanted = m_defaultProjectTool.value_or(QString(kFallbackExecutable));
    if (auto option = projectLaunchToolOption(wanted))
        return *option;
    return projectLaunchToolOptions().first();
}

QCoro::Task<> DefaultProjectToolSettings::setDefaultProjectToolExecutable(QString executable) {
    const QString id = executable.trimmed();
    if (!projectLaunchToolOption(id))
        co_return;
    const bool installed = co_await m_installedTools.toolIsInstalled(id);
    if (!installed)
        co_return;
    m_defaultProjectTool = id;
    m_preferences.setString(QString(kPreferenceKey), id);
}

QCoro::Task<> DefaultProjectToolSettings::reconcileDefaultProjectToolWithInstalled() {
    std::optional<QStringList> stored = co_await installedFromStoredStatuses();
    if (!stored)
        co_return;
    QList<ProjectLaunchToolOption> installed = co_await installedProjectLaunchTools();
    if (installed.isEmpty())
        co_return;
    const QString current = m_defaultProjectTool.value_or(QString(kFallbackExecutable));
    const bool defaultInstalled = std::any_of(installed.cbegin(), installed.cend(), [&](const auto& option) {
        return option.executable == current;
    });
    if (!defaultInstalled)
        co_await setDefaultProjectToolExecutable(installed.first().executable);
}
