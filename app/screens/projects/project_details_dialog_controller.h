#pragma once

#include "models/workspace_project.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>

class ProjectsSectionController;

// The project details dialog: the project as it lies on this computer (refreshed once by the
// loader while the dialog is open) and every action on it. Each action asks the view to close
// the dialog first and then runs on the section, so it outlives the dialog.
class ProjectDetailsDialogController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the flow that shows the dialog")
    Q_PROPERTY(QString name READ name NOTIFY projectChanged)
    Q_PROPERTY(QString slug READ slug NOTIFY projectChanged)
    Q_PROPERTY(QString description READ description NOTIFY projectChanged)
    Q_PROPERTY(QString folder READ folder NOTIFY projectChanged)
    Q_PROPERTY(QString initials READ initials NOTIFY projectChanged)
    Q_PROPERTY(QString iconUrl MEMBER m_iconUrl CONSTANT)
    Q_PROPERTY(bool hasWebAppPage READ hasWebAppPage CONSTANT)
    Q_PROPERTY(bool hasGitlabGroupPage READ hasGitlabGroupPage CONSTANT)
    // {label, executable, picture} of the eight launch tools, IDEs first, then AI apps, then
    // terminals.
    Q_PROPERTY(QVariantList tools READ tools CONSTANT)
    // {label, enabled} per repository of the shown project.
    Q_PROPERTY(QVariantList repositories READ repositories NOTIFY projectChanged)

public:
    static constexpr QLatin1StringView view{"screens/projects/ProjectDetailsDialog.qml"};
    struct Pages {
        std::optional<QString> webApp;
        std::optional<QString> gitlabGroup;
        QString gitlabWebOrigin;
    };

    ProjectDetailsDialogController(ProjectsSectionController& section, WorkspaceProject project,
                                   QString iconUrl, Pages pages, QObject* parent = nullptr);

    // The launch tools in the dialog's order.
    static QVariantList launchTools();

    QString name() const { return m_shown.name; }
    QString slug() const { return m_shown.slug; }
    QString description() const { return m_shown.description.trimmed(); }
    QString folder() const { return m_shown.workspaceRoot; }
    QString initials() const;
    bool hasWebAppPage() const { return m_pages.webApp.has_value(); }
    bool hasGitlabGroupPage() const { return m_pages.gitlabGroup.has_value(); }
    QVariantList tools() const { return launchTools(); }
    QVariantList repositories() const;
    const WorkspaceProject& shownProject() const { return m_shown; }

    Q_INVOKABLE void cloneProject();
    Q_INVOKABLE void openInFileManager();
    Q_INVOKABLE void openInTerminal();
    Q_INVOKABLE void copyPath();
    Q_INVOKABLE void openWebApp();
    Q_INVOKABLE void openWithTool(const QString& executable);
    Q_INVOKABLE void openRepository(int index);
    Q_INVOKABLE void openGitlabGroup();

Q_SIGNALS:
    void projectChanged();
    void closeRequested();

private:
    QCoro::Task<> load();
    // Closes the dialog; false when the section is gone (nothing more to do).
    bool closeForAction();

    QPointer<ProjectsSectionController> m_section;
    WorkspaceProject m_project;
    WorkspaceProject m_shown;
    QString m_iconUrl;
    Pages m_pages;
};
