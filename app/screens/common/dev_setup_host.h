#pragma once

#include "models/developer_workspace_snapshot.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>

class ToolInstallTask;

// What the section needs of the main window that shows it: the snapshot, the first-run tool
// check, the project filter, the tools being re-checked after an install, and the flows that
// belong to other dialogs (git set-up, the GitLab token, a job's details).
class DevSetupHost : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual std::optional<DeveloperWorkspaceSnapshot> currentSnapshot() const = 0;
    virtual bool toolCheckRequired() const = 0;
    virtual void requestToolCheck() = 0;
    virtual std::optional<QString> projectFilter() const = 0;
    virtual void setProjectFilter(std::optional<QString> projectId) = 0;
    virtual QSet<QString> verifyingExecutables() const = 0;
    virtual void configureGit() = 0;
    virtual void showGitlabTokenInfo() = 0;
    virtual void openInstallTaskDetails(std::shared_ptr<ToolInstallTask> task) = 0;

Q_SIGNALS:
    void changed();
};
