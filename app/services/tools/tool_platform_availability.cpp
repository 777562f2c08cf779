#include "services/tools/tool_platform_availability.h"

QList<DeveloperToolStatus> omitToolsHiddenOnPlatform(const QList<DeveloperToolStatus>& statuses) {
    return statuses;
}

DeveloperToolStatus markIfUnavailableOnPlatform(DeveloperToolStatus status, HostPlatform platform) {
    if (platform == HostPlatform::macos || status.installed)
        return status;
    const QString& id = status.executable;
    const bool desktopApp = id == QLatin1String("claude-desktop") || id == QLatin1String("codex-desktop");
    // The command line tools have a counterpart elsewhere (the C compiler their check looks for).
    if (!desktopApp && id != QLatin1String("xcode"))
        return status;
    status.metadata.insert(QStringLiteral("platformUnavailable"), QStringLiteral("true"));
    // The desktop apps exist for Windows too; Xcode only for macOS. The card says which.
    status.metadata.insert(QStringLiteral("platformUnavailableReason"),
                           desktopApp ? QStringLiteral("desktop-app") : QStringLiteral("macos-only"));
    return status;
}

QList<DeveloperToolStatus> markToolsUnavailableOnPlatform(QList<DeveloperToolStatus> statuses,
                                                          HostPlatform platform) {
    for (DeveloperToolStatus& status : statuses)
        status = markIfUnavailableOnPlatform(std::move(status), platform);
    return statuses;
}
