#pragma once

#include "models/developer_tool_status.h"

#include <QList>

// The statuses without the tools this platform does not offer, in the same order. Every
// catalogue tool is offered here. The result is a value of its own: changing it never
// changes the caller's list.
QList<DeveloperToolStatus> omitToolsHiddenOnPlatform(const QList<DeveloperToolStatus>& statuses);
