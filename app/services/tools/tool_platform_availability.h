#pragma once

#include "models/developer_tool_status.h"
#include "system/host_info.h"

#include <QList>

// The statuses without the tools this platform does not offer, in the same order. Every
// catalogue tool is offered here. The result is a value of its own: changing it never
// changes the caller's list.
QList<DeveloperToolStatus> omitToolsHiddenOnPlatform(const QList<DeveloperToolStatus>& statuses);

// Tools that exist only on macOS (Xcode, the AI desktop apps) and have no counterpart, checked
// on another platform and not found there, are marked not available ("platformUnavailable",
// with the reason "desktop-app" for the desktop apps and "macos-only" for Xcode): their cards
// explain instead of offering an install that cannot work. On macOS, and for an installed tool, the status is
// returned unchanged.
DeveloperToolStatus markIfUnavailableOnPlatform(DeveloperToolStatus status, HostPlatform platform);
QList<DeveloperToolStatus> markToolsUnavailableOnPlatform(QList<DeveloperToolStatus> statuses,
                                                          HostPlatform platform);
