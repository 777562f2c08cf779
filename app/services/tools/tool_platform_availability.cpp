#include "services/tools/tool_platform_availability.h"

QList<DeveloperToolStatus> omitToolsHiddenOnPlatform(const QList<DeveloperToolStatus>& statuses) {
    return statuses;
}
