#pragma once

#include "models/developer_tool_status.h"
#include "models/developer_workspace_snapshot.h"

#include <QCoroTask>
#include <QObject>
#include <optional>

class DeveloperWorkspaceService;
class ToolInstallQueueService;
class WorkspaceAgentService;

// The calls of the start-up screen and the main window that change the computer or start
// long-lived work: the command-line tool's automatic install, git's automatic set-up, the
// editors' trust settings, the workspace agent and the install queue. They go through here so
// that screen tests can answer them with a fake registered in the service locator.
class ScreenServiceHooks : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    using ToolList = QList<DeveloperToolStatus>;

    // Installs the command-line tool when it is missing; gives the list with its new status.
    virtual QCoro::Task<ToolList> autoInstallCvCliIfNeeded(ToolList tools) = 0;
    // Configures git for the user when it needs it; gives the list with git's new status.
    virtual QCoro::Task<ToolList> autoConfigureGitIfNeeded(QString email, QString accountLabel, QString name,
                                                           ToolList tools) = 0;
    // The editors trust the workspace's folders.
    virtual QCoro::Task<> ensureEditorTrust() = 0;
    // Starts remote development's workspace agent when the mode asks for it.
    virtual QCoro::Task<> startWorkspaceAgent(std::optional<DeveloperWorkspaceSnapshot> snapshot) = 0;
    // The workspace agent follows the snapshot the window shows.
    virtual void updateWorkspaceAgentSnapshot(const DeveloperWorkspaceSnapshot& snapshot) = 0;

    // Queued and running install tasks, and whether one has failed.
    virtual int activeInstallCount() const = 0;
    virtual bool hasFailedInstallTasks() const = 0;

Q_SIGNALS:
    void installQueueChanged();
};
