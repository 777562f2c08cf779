#pragma once

#include "models/developer_workspace_snapshot.h"
#include "screens/common/snapshot_restart.h"

#include <QCoroTask>
#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <optional>

// What the projects section needs of the main window that shows it: the workspace snapshot it
// draws and replaces, the restarts, the other sections it leads to, the reload flag it shares
// with the sidebar's organization reload, and the browser opener with its failure message.
class ProjectsSectionHost : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the main window gives its own host")
public:
    using QObject::QObject;

    virtual std::optional<DeveloperWorkspaceSnapshot> currentSnapshot() const = 0;
    virtual void applySnapshot(DeveloperWorkspaceSnapshot snapshot) = 0;
    virtual QCoro::Task<> restartWorkspaceSnapshot(SnapshotRestart how) = 0;
    // The dev setup section, filtered to the project.
    virtual void activateDevSetupTab(QString projectId) = 0;
    virtual void showSettingsSection() = 0;
    virtual bool organizationsReloading() const = 0;
    virtual void setOrganizationsReloading(bool reloading) = 0;
    // Opens the page in the browser; a message bar names `label` when that fails.
    virtual bool openUrl(const QUrl& url, const QString& label) = 0;

Q_SIGNALS:
    void snapshotChanged();
    void organizationsReloadingChanged();
};
