#pragma once

#include "models/workspace_project.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

struct ProjectLaunchToolRow;
class UiShell;

// What the project details dialog asks of the section that showed it. The actions run here,
// not on the dialog, so they outlive it; once this object is gone the dialog's actions do nothing.
class ProjectDetailsActions : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual UiShell& shell() const = 0;
    // The launch tools in the dialog's order without those this computer cannot run.
    virtual QList<ProjectLaunchToolRow> launchToolsOfferedHere() const = 0;
    // The project as it lies on disk, put into the window's snapshot.
    virtual QCoro::Task<WorkspaceProject> loadProjectDetails(WorkspaceProject project) = 0;
    virtual QCoro::Task<bool> cloneProject(WorkspaceProject project) = 0;
    virtual QCoro::Task<> openInFileManager(QString folder) = 0;
    virtual QCoro::Task<> openInTerminal(QString folder) = 0;
    virtual void copy(const QString& text, const QString& label) = 0;
    virtual bool openWebPage(const QUrl& url, const QString& label) = 0;
    virtual QCoro::Task<> openProjectTool(QString label, QString executable, WorkspaceProject project) = 0;
    virtual QCoro::Task<> openWorkspaceRepository(WorkspaceProject project, WorkspaceRepository repository,
                                                  QString gitlabWebOrigin) = 0;
};
