#pragma once

#include "core/service_locator.h"
#include "models/developer_workspace_snapshot.h"
#include "startup_context.h"

#include <QCoroTask>
#include <memory>
#include <optional>

// The start-up steps between service registration and the root view. None of them fails:
// each logs its error and start-up goes on.

// Workspace mode: backend URL, bootstrap-token exchange, session restore, the workspace's
// organization and defaults, a first snapshot and the workspace agent's start. Answers the
// snapshot it loaded: none when nobody is signed in or a step failed.
QCoro::Task<std::optional<DeveloperWorkspaceSnapshot>>
bootstrapWorkspaceAgentBeforeUi(std::shared_ptr<const StartupContext> context, ServiceLocator& locator);

// The workspace's one-time bootstrap token: this computer's device id for the exchange, the
// token file's trimmed content ("" when there is none; an unreadable file throws) and its removal
// once spent (a file already gone counts as removed; a failed removal throws).
QString workspaceBootstrapDeviceId(const HostInfo& host);
QString readWorkspaceBootstrapToken(const QString& path);
void removeWorkspaceBootstrapToken(const QString& path);

// Local mode: the tray service's set-up.
QCoro::Task<> initializeTrayIconSafely(std::shared_ptr<const StartupContext> context,
                                       ServiceLocator& locator);

// The system notification set-up that runs right before the root view.
QCoro::Task<> setupNativePlatformNotificationsStep(std::shared_ptr<const StartupContext> context,
                                                   ServiceLocator& locator);
