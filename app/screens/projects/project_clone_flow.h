#pragma once

#include "models/developer_tool_status.h"
#include "models/developer_workspace_snapshot.h"
#include "models/workspace_project.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <memory>
#include <optional>

class ProjectsSectionHost;
class ProjectsSectionServices;
class SingleFlight;
class UiShell;

// Cloning a project from the projects section: the membership check, the missing tools, the
// workspace folder's location, the GitLab token, then the clone with its progress dialog.
// Every step checks after each wait that the section is still there and otherwise ends quietly.
class ProjectCloneFlow : public QObject {
    Q_OBJECT
public:
    static constexpr QLatin1StringView iCloudWorkspaceBlockedDialogView{
        "Projects/ICloudWorkspaceBlockedDialog.qml"};
    enum class MissingToolsAnswer { openDevSetup, proceedAnyway, dismissed };

    // `host` is the section's own, followed as it changes.
    ProjectCloneFlow(ProjectsSectionServices& services, UiShell& shell,
                     const QPointer<ProjectsSectionHost>& host, QObject* parent = nullptr);
    ~ProjectCloneFlow() override;

    // Pressed again while a clone of the project, or the reading of the disk after it, is under
    // way, it joins that clone instead of asking to clone a second time.
    QCoro::Task<bool> cloneProject(WorkspaceProject project);
    QCoro::Task<bool> ensureAssignedBeforeClone(WorkspaceProject project);
    QCoro::Task<std::optional<MissingToolsAnswer>>
    showMissingDevToolsDialog(QList<DeveloperToolStatus> tools, bool allowProceedAnyway, bool forClone,
                              std::optional<QString> launchToolLabel, std::optional<QString> projectName);

private:
    QCoro::Task<bool> cloneProjectOnce(WorkspaceProject project);
    std::optional<DeveloperWorkspaceSnapshot> snapshot() const;
    std::optional<WorkspaceProject> projectById(const QString& projectId) const;
    bool projectNeedsClone(const WorkspaceProject& project) const;
    bool openWebPage(const QUrl& url, const QString& label);
    void showMessage(const QString& text);

    ProjectsSectionServices* m_services;
    UiShell& m_shell;
    const QPointer<ProjectsSectionHost>& m_host;
    QHash<QString, std::shared_ptr<QPointer<SingleFlight>>> m_clonesUnderWay;
};
