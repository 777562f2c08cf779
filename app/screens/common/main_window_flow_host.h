#pragma once

#include "models/developer_tool_status.h"
#include "models/developer_workspace_snapshot.h"
#include "models/git_identity.h"
#include "models/tool_install_session.h"
#include "models/workspace_project.h"
#include "screens/common/install_cancel_confirm_dialog_controller.h"

#include <QCoroTask>
#include <QObject>
#include <memory>
#include <optional>

class ToolInstallTask;

// What the install, link and git flows need of the main window that runs them and of its other
// sections: the snapshot holder, the sections, the project and tool actions, and the dialogs of
// a long operation. The production host sits over the main window; tests give a fake.
class MainWindowFlowHost : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    using TaskPtr = std::shared_ptr<ToolInstallTask>;

    virtual std::optional<DeveloperWorkspaceSnapshot> currentSnapshot() const = 0;
    virtual void applySnapshot(DeveloperWorkspaceSnapshot snapshot) = 0;
    // Not quiet, not tools-only, not reusing tools.
    virtual QCoro::Task<> restartWorkspaceSnapshot() = 0;
    virtual QCoro::Task<> selectOrganization(QString organizationId) = 0;
    virtual void activateDevSetupTab(QString projectId) = 0;

    virtual QCoro::Task<> openProjectTool(QString label, QString executable, WorkspaceProject project) = 0;
    // The tool's install as a dev setup card starts it; none when no job was queued.
    virtual QCoro::Task<TaskPtr> installTool(DeveloperToolStatus tool) = 0;
    // The project's tools in install order (git, brew, asdf, the command-line tool first).
    virtual QList<DeveloperToolStatus> orderedProjectTools(const DeveloperWorkspaceSnapshot& snapshot,
                                                           const WorkspaceProject& project,
                                                           bool remote) const = 0;

    // "Cancel installation of <name>?"; true only for its confirm button. The operation's end
    // withdraws the question.
    virtual QCoro::Task<bool> confirmInstallCancel(QString name, CancelledOperation operation) = 0;
    // The modal progress of one long operation; completes when the user or a success closed it.
    virtual QCoro::Task<> showInstallProgress(QString title, ToolInstallSession session) = 0;
    // The Docker Desktop confirmation; completes when it is gone, whoever closed it.
    virtual QCoro::Task<> showDockerDesktopConfirm() = 0;
    virtual void closeDockerDesktopConfirm() = 0;

Q_SIGNALS:
    // The snapshot holder notified.
    void snapshotChanged();
};
