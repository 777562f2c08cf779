#pragma once

#include "models/developer_tool_status.h"
#include "models/developer_workspace_snapshot.h"
#include "models/workspace_project.h"

#include <QCoroTask>
#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <optional>

// What the remote development section needs of the main window that shows it: the snapshot it
// draws, the quiet tool refresh after an on/off change, the project wizard, the missing-tools
// dialog (with or without a project) and the two browser openers.
class RemoteDevelopmentSectionHost : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
public:
    using QObject::QObject;

    virtual std::optional<DeveloperWorkspaceSnapshot> currentSnapshot() const = 0;
    // A quiet refresh of the tool statuses.
    virtual QCoro::Task<> refreshTools() = 0;
    // The web app's project wizard, after the browser confirmation.
    virtual void createProject() = 0;
    // The missing-tools dialog; its dev-setup choice leads to the dev setup section (filtered
    // to the project when there is one).
    virtual QCoro::Task<> showMissingTools(std::optional<WorkspaceProject> project,
                                           QList<DeveloperToolStatus> tools) = 0;
    // Opens the page in the browser; a message bar names `label` when that fails.
    virtual bool openUrl(const QUrl& url, const QString& label) = 0;
    // The remote start page; in cloud mode through a browser session of the signed-in user.
    virtual QCoro::Task<> openOverview(QUrl url, QString label) = 0;

Q_SIGNALS:
    void snapshotChanged();
};
