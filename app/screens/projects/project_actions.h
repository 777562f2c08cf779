#pragma once

#include "models/developer_workspace_snapshot.h"
#include "screens/projects/project_clone_flow.h"
#include "screens/projects/project_details_actions.h"

#include <QPointer>
#include <optional>

class ProjectsSectionHost;
class ProjectsSectionServices;

// What the projects section does with one project: open it in a tool (cloning it first where it
// is not on disk), its folder, its repositories and pages, and its details dialog, whose actions
// come back here so that they outlive the dialog.
class ProjectActions : public ProjectDetailsActions {
    Q_OBJECT
public:
    using MissingToolsAnswer = ProjectCloneFlow::MissingToolsAnswer;

    // `host` is the section's own, followed as it changes.
    ProjectActions(ProjectsSectionServices& services, UiShell& shell,
                   const QPointer<ProjectsSectionHost>& host, ProjectCloneFlow& clones,
                   QObject* parent = nullptr);
    ~ProjectActions() override;

    QCoro::Task<> openProjectWithDefaultTool(WorkspaceProject project);
    QCoro::Task<> openDetails(WorkspaceProject project);
    // Opens a page in the browser after the user agreed; only http and https are opened.
    QCoro::Task<> openBrowserPage(QString title, QString message, QString label, QUrl url);

    UiShell& shell() const override { return m_shell; }
    QList<ProjectLaunchToolRow> launchToolsOfferedHere() const override;
    QCoro::Task<WorkspaceProject> loadProjectDetails(WorkspaceProject project) override;
    QCoro::Task<bool> cloneProject(WorkspaceProject project) override;
    QCoro::Task<> openInFileManager(QString folder) override;
    QCoro::Task<> openInTerminal(QString folder) override;
    void copy(const QString& text, const QString& label) override;
    bool openWebPage(const QUrl& url, const QString& label) override;
    QCoro::Task<> openProjectTool(QString label, QString executable, WorkspaceProject project) override;
    QCoro::Task<> openWorkspaceRepository(WorkspaceProject project, WorkspaceRepository repository,
                                          QString gitlabWebOrigin) override;

private:
    std::optional<DeveloperWorkspaceSnapshot> snapshot() const;
    bool projectNeedsClone(const WorkspaceProject& project) const;
    QCoro::Task<std::optional<MissingToolsAnswer>>
    showMissingDevToolsDialog(QList<DeveloperToolStatus> tools, bool allowProceedAnyway, bool forClone,
                              std::optional<QString> launchToolLabel, std::optional<QString> projectName);
    void showMessage(const QString& text);

    ProjectsSectionServices* m_services;
    UiShell& m_shell;
    const QPointer<ProjectsSectionHost>& m_host;
    ProjectCloneFlow& m_clones;
};
