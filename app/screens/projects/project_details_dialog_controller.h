#pragma once

#include "models/workspace_project.h"
#include "shell/row_list_model.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <optional>

class ProjectDetailsActions;

// One launch tool the dialog offers to open the project with.
struct ProjectLaunchToolRow {
    Q_GADGET
    Q_PROPERTY(QString label MEMBER label FINAL)
    Q_PROPERTY(QString executable MEMBER executable FINAL)
    Q_PROPERTY(QString pictureSource MEMBER pictureSource FINAL)

public:
    QString label;
    QString executable;
    QString pictureSource;

    bool operator==(const ProjectLaunchToolRow&) const = default;
};

// One repository of the shown project; only one that GitLab can show opens.
struct ProjectRepositoryRow {
    Q_GADGET
    Q_PROPERTY(QString label MEMBER label FINAL)
    Q_PROPERTY(bool canOpen MEMBER canOpen FINAL)

public:
    QString label;
    bool canOpen = false;

    bool operator==(const ProjectRepositoryRow&) const = default;
};

// The project details dialog: the project as it lies on this computer (refreshed once by the
// loader while the dialog is open) and every action on it. Each action asks the view to close
// the dialog first and then runs on the section, so it outlives the dialog.
class ProjectDetailsDialogController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the flow that shows the dialog")
    Q_PROPERTY(QString name READ name NOTIFY projectChanged FINAL)
    Q_PROPERTY(QString slug READ slug NOTIFY projectChanged FINAL)
    Q_PROPERTY(QString description READ description NOTIFY projectChanged FINAL)
    Q_PROPERTY(QString folder READ folder NOTIFY projectChanged FINAL)
    Q_PROPERTY(QString initials READ initials NOTIFY projectChanged FINAL)
    Q_PROPERTY(QString iconUrl MEMBER m_iconUrl CONSTANT FINAL)
    Q_PROPERTY(bool hasWebAppPage READ hasWebAppPage CONSTANT FINAL)
    Q_PROPERTY(bool hasGitlabGroupPage READ hasGitlabGroupPage CONSTANT FINAL)
    // The launch tools this computer can run, IDEs first, then AI apps, then terminals.
    Q_PROPERTY(RowListModel* tools READ tools CONSTANT FINAL)
    // One row per repository of the shown project.
    Q_PROPERTY(RowListModel* repositories READ repositories CONSTANT FINAL)
    // How many of them git has been asked about since the dialog opened: none until the
    // project's folder has been read.
    Q_PROPERTY(int repositoriesRead READ repositoriesRead NOTIFY projectChanged FINAL)

public:
    static constexpr QLatin1StringView view{"Projects/ProjectDetailsDialog.qml"};
    struct Pages {
        std::optional<QString> webApp;
        std::optional<QString> gitlabGroup;
        QString gitlabWebOrigin;
    };

    ProjectDetailsDialogController(ProjectDetailsActions& section, WorkspaceProject project, QString iconUrl,
                                   Pages pages, QObject* parent = nullptr);

    // Every launch tool in the dialog's order.
    static QList<ProjectLaunchToolRow> launchTools();

    QString name() const { return m_shown.name; }
    QString slug() const { return m_shown.slug; }
    QString description() const { return m_shown.description.trimmed(); }
    QString folder() const { return m_shown.workspaceRoot; }
    QString initials() const;
    bool hasWebAppPage() const { return m_pages.webApp.has_value(); }
    bool hasGitlabGroupPage() const { return m_pages.gitlabGroup.has_value(); }
    RowListModel* tools() { return &m_tools; }
    RowListModel* repositories() { return &m_repositories; }
    int repositoriesRead() const { return m_repositoriesRead; }
    const QList<ProjectRepositoryRow>& repositoryList() const { return m_repositories.rows(); }
    const WorkspaceProject& shownProject() const { return m_shown; }

    Q_INVOKABLE void cloneProject();
    Q_INVOKABLE void openInFileManager();
    Q_INVOKABLE void openInTerminal();
    Q_INVOKABLE void copyPath();
    Q_INVOKABLE void openWebApp();
    Q_INVOKABLE void openWithTool(const QString& executable);
    Q_INVOKABLE void openRepository(int index);
    // The first repository row from `from` on, going by `step` (1 or -1), that can open: the
    // keyboard walks only those. -1 when there is none.
    Q_INVOKABLE int openableRepository(int from, int step) const;
    Q_INVOKABLE void openGitlabGroup();

Q_SIGNALS:
    void projectChanged();
    void closeRequested();

private:
    QCoro::Task<> load();
    // Closes the dialog; false when the section is gone (nothing more to do).
    bool closeForAction();

    QPointer<ProjectDetailsActions> m_section;
    WorkspaceProject m_project;
    WorkspaceProject m_shown;
    QString m_iconUrl;
    Pages m_pages;
    GadgetListModel<ProjectLaunchToolRow> m_tools;
    GadgetListModel<ProjectRepositoryRow> m_repositories;
    int m_repositoriesRead = 0;

    void refreshRepositories();
};
