#pragma once

#include "models/developer_tool_status.h"
#include "services/tools/command_runner.h"
#include "services/tools/executable_resolver.h"

#include <QCoroTask>
#include <QStringList>
#include <optional>

// The Android SDK check: finds the SDK folder (ANDROID_HOME, ANDROID_SDK_ROOT, the default
// folders of macOS and Linux), then adb, sdkmanager and an installed platform in it.
class AndroidSdkInspector {
public:
    AndroidSdkInspector(ExecutableResolver& resolver, const CommandRunner& commands);

    QCoro::Task<DeveloperToolStatus> inspectAndroidSdk();

    QStringList androidSdkHomeCandidates() const;
    // The first candidate folder with platform-tools/adb, else the first existing one.
    std::optional<QString> resolveAndroidSdkHome() const;
    static std::optional<QString> findAndroidAdbPath(const QString& sdkHome);
    static std::optional<QString> findAndroidSdkmanagerPath(const QString& sdkHome);
    static bool androidSdkHasPlatform(const QString& sdkHome);

    static DeveloperToolStatus androidSdkStatus();

private:
    ExecutableResolver& m_resolver;
    const CommandRunner& m_commands;
};
