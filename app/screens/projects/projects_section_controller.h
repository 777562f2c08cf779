#pragma once

#include "models/auth_models.h"
#include "models/developer_tool_status.h"
#include "models/workspace_project.h"
#include "screens/common/projects_section_host.h"
#include "screens/projects/project_actions.h"
#include "screens/projects/project_clone_flow.h"
#include "screens/projects/project_overview.h"
#include "screens/projects/project_tiles_model.h"
#include "screens/projects/projects_section_services.h"

#include <QCoroTask>
#include <QDate>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

class UiShell;

// The projects section of the main window: the selected organization's projects as cards
// grouped by when they were last opened here, opening a project in the default tool, the
// details dialog with every action, and the clone flow with its checks. Every action checks
// after each wait that the section is still shown and otherwise ends quietly; the actions a
// closed dialog started keep running on this controller.
class ProjectsSectionController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool hasOrganization READ hasOrganization NOTIFY changed FINAL)
    Q_PROPERTY(bool hasSnapshot READ hasSnapshot NOTIFY changed FINAL)
    Q_PROPERTY(bool hasProjects READ hasProjects NOTIFY changed FINAL)
    Q_PROPERTY(bool reloading READ reloading NOTIFY changed FINAL)
    // The cards, groups flattened; follows the snapshot.
    Q_PROPERTY(ProjectTilesModel* tileModel READ tileModel CONSTANT FINAL)
    // The projects of the snapshot and the repositories found in their folders.
    Q_PROPERTY(int projectCount READ projectCount NOTIFY changed FINAL)
    Q_PROPERTY(int repositoryCount READ repositoryCount NOTIFY changed FINAL)
    Q_PROPERTY(QString defaultToolLabel READ defaultToolLabel NOTIFY changed FINAL)
    // The default tool's picture for the cards' open button; empty when the app has none.
    Q_PROPERTY(QString defaultToolPicture READ defaultToolPicture NOTIFY changed FINAL)

public:
    static constexpr QLatin1StringView iCloudWorkspaceBlockedDialogView =
        ProjectCloneFlow::iCloudWorkspaceBlockedDialogView;

    // The main window makes it with the production services and its host adapter, which
    // outlives it; tests hand in fakes.
    ProjectsSectionController(std::unique_ptr<ProjectsSectionServices> services, UiShell& shell,
                              ProjectsSectionHost& host, QObject* parent = nullptr);
    ~ProjectsSectionController() override;

    ProjectsSectionHost* host() const { return m_host; }
    bool hasOrganization() const;
    bool hasSnapshot() const;
    bool hasProjects() const;
    bool reloading() const;
    ProjectTilesModel* tileModel() const { return m_tiles; }
    int projectCount() const { return m_projectCount; }
    int repositoryCount() const { return m_repositoryCount; }
    QString defaultToolLabel() const;
    QString defaultToolPicture() const;

    // Columns, spacing and tile width for the width the layout offers.
    Q_INVOKABLE QVariantMap gridMetrics(double width) const;
    Q_INVOKABLE void openProject(const QString& projectId);
    Q_INVOKABLE void showDetails(const QString& projectId);
    Q_INVOKABLE void reload();
    Q_INVOKABLE void createProject();

    // The flows, awaitable for tests; the controller composes the clone flow and the actions on
    // one project.
    QCoro::Task<> reloadProjectList();
    ProjectCloneFlow& clones() { return *m_clones; }
    ProjectActions& actions() { return *m_actions; }

    ProjectsSectionServices& services() { return *m_services; }
    UiShell& shell() const { return m_shell; }
    std::optional<WorkspaceProject> projectById(const QString& projectId) const;

Q_SIGNALS:
    void changed();

private:
    std::optional<DeveloperWorkspaceSnapshot> snapshot() const;
    void refreshTiles();
    // `changed`: the rows that differ from the cards shown, when worked out beforehand.
    void applyTiles(project_overview::TileList list,
                    const std::optional<QList<ProjectTileRows>>& changed = std::nullopt);

    std::unique_ptr<ProjectsSectionServices> m_services;
    UiShell& m_shell;
    QPointer<ProjectsSectionHost> m_host;
    std::unique_ptr<ProjectCloneFlow> m_clones;
    std::unique_ptr<ProjectActions> m_actions;
    // Up to this many projects get their cards at once; a longer list's are worked out on a
    // worker and arrive a few turns later.
    static constexpr qsizetype kTilesAtOnce = 1000;
    ProjectTilesModel* m_tiles = nullptr;
    quint64 m_tilesGeneration = 0;
    // What the cards shown, or on their way, were worked out from.
    struct TileInputs {
        QList<WorkspaceProject> projects;
        QList<UserProject> sessionProjects;
        QStringList headings;
        QDate day;
        QString backend;
        bool sameAs(const TileInputs& other) const;
    };
    std::optional<TileInputs> m_tileInputs;
    int m_projectCount = 0;
    int m_repositoryCount = 0;
};
