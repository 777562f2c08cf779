#include "models/tool_check_progress.h"

QString textForm(ToolCheckItemStatus status) {
    switch (status) {
    case ToolCheckItemStatus::pending:
        return QStringLiteral("ToolCheckItemStatus.pending");
    case ToolCheckItemStatus::checking:
        return QStringLiteral("ToolCheckItemStatus.checking");
    case ToolCheckItemStatus::installed:
        return QStringLiteral("ToolCheckItemStatus.installed");
    case ToolCheckItemStatus::updateAvailable:
        return QStringLiteral("ToolCheckItemStatus.updateAvailable");
    case ToolCheckItemStatus::missing:
        return QStringLiteral("ToolCheckItemStatus.missing");
    case ToolCheckItemStatus::unavailable:
        return QStringLiteral("ToolCheckItemStatus.unavailable");
    }
    return {};
}

ToolCheckItemStatus ToolCheckItem::statusFor(const DeveloperToolStatus& result) {
    if (result.platformUnavailable())
        return ToolCheckItemStatus::unavailable;
    if (result.hasUpdateAvailable())
        return ToolCheckItemStatus::updateAvailable;
    return result.installed ? ToolCheckItemStatus::installed : ToolCheckItemStatus::missing;
}

QList<DeveloperToolStatus> ToolCheckProgress::completedTools() const {
    QList<DeveloperToolStatus> tools;
    for (const auto& item : items)
        if (item.result)
            tools.append(*item.result);
    return tools;
}
