#pragma once

#include "models/developer_tool_status.h"
#include "models/git_identity.h"
#include "screens/common/main_window_scaffold.h"
#include "screens/common/workspace_snapshot_notifier.h"
#include "screens/dev_setup/dev_setup_controller.h"
#include "screens/main_window/main_scaffold_services.h"
#include "screens/main_window/tool_check_host.h"
#include "screens/main_window/tool_check_view_controller.h"
#include "screens/projects/projects_section_controller.h"
#include "screens/remote/remote_development_section_controller.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <memory>

class AuthSessionService;
class MainWindowFlows;
class DeveloperWorkspaceService;
class ScreenServiceHooks;
class UiShell;

// The main window's state ("/home"): the session gate, the selected section (remembered for the
// process), the workspace snapshot holder, organization switch and reload, the computer's
// announcement with its heartbeat, the web pages and sign-out. Its actions check after every
// wait that the window is still there and otherwise end quietly. It makes the controllers of
// its sections and of the tool check when their views first ask; the dev setup and remote
// development sections' live while their section is selected, as their views do.
class MainScaffoldController : public MainWindowScaffold,
                               private WorkspaceSnapshotSource,
                               private ToolCheckHost {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Gate gate READ gate NOTIFY gateChanged FINAL)
    Q_PROPERTY(Section section READ shownSection NOTIFY sectionChanged FINAL)
    Q_PROPERTY(QString sectionTitle READ sectionTitle NOTIFY sectionChanged FINAL)
    Q_PROPERTY(PaneState paneState READ paneState NOTIFY paneStateChanged FINAL)
    Q_PROPERTY(
        bool organizationsReloading READ organizationsReloading NOTIFY organizationsReloadingChanged FINAL)
    Q_PROPERTY(WorkspaceSnapshotNotifier* workspace READ workspace CONSTANT FINAL)
    Q_PROPERTY(int projectCount READ projectCount NOTIFY workspaceChanged FINAL)
    Q_PROPERTY(bool hasOrganization READ hasOrganization NOTIFY sessionChanged FINAL)
    Q_PROPERTY(QString organizationName READ organizationName NOTIFY sessionChanged FINAL)
    Q_PROPERTY(QString organizationLogoSource READ organizationLogoSource NOTIFY sessionChanged FINAL)
    Q_PROPERTY(bool sessionBusy READ sessionBusy NOTIFY sessionChanged FINAL)
    Q_PROPERTY(int activeInstallCount READ activeInstallCount NOTIFY installQueueChanged FINAL)
    Q_PROPERTY(bool hasFailedInstallTasks READ hasFailedInstallTasks NOTIFY installQueueChanged FINAL)
    Q_PROPERTY(ProjectsSectionController* projects READ projectsSection CONSTANT FINAL)
    Q_PROPERTY(DevSetupController* devSetup READ devSetupSection NOTIFY sectionChanged FINAL)
    Q_PROPERTY(RemoteDevelopmentSectionController* remoteDevelopment READ remoteDevelopmentSection NOTIFY
                   sectionChanged FINAL)
    Q_PROPERTY(ToolCheckViewController* toolCheck READ toolCheck NOTIFY gateChanged FINAL)

public:
    // Capitalised for QML, which reads enum values only so.
    enum class Gate { Launch, ToolCheck, Layout };
    Q_ENUM(Gate)
    // The same sections as QML compares them (`MainScaffoldController.DevSetup`).
    enum class Section { Projects, RemoteDevelopment, DevSetup, Settings };
    Q_ENUM(Section)
    // What the workspace pane shows: the busy mark until the first snapshot, the load failure,
    // the selected section over the snapshot, or the settings, which need no snapshot.
    enum class PaneState { Busy, LoadFailed, SectionShown, SettingsShown };
    Q_ENUM(PaneState)
    static PaneState paneStateFor(bool settings, bool hasSnapshot, bool loading, bool refreshing,
                                  bool hasError);
    static_assert(int(Section::RemoteDevelopment) == int(DesktopSection::remoteDevelopment) &&
                  int(Section::DevSetup) == int(DesktopSection::devSetup) &&
                  int(Section::Settings) == int(DesktopSection::settings));

    // QML's constructor is in screens/screen_registration.cpp.
    explicit MainScaffoldController(QObject* parent = nullptr);
    MainScaffoldController(std::unique_ptr<MainScaffoldServices> services, UiShell& shell,
                           QObject* parent = nullptr);
    ~MainScaffoldController() override;

    // The section a new main window of `shell`'s view opens with: the last one shown there.
    static DesktopSection persistedSection(const UiShell& shell);
    static QString sectionTitleFor(DesktopSection section);

    Gate gate() const;
    int section() const { return int(m_section); }
    Section shownSection() const { return Section(m_section); }
    PaneState paneState() const;
    QString sectionTitle() const { return sectionTitleFor(m_section); }
    bool organizationsReloading() const { return m_organizationsReloading; }
    WorkspaceSnapshotNotifier* workspace() const override { return m_workspace.get(); }
    int projectCount() const;
    bool hasOrganization() const;
    QString organizationName() const;
    QString organizationLogoSource() const;
    bool sessionBusy() const;
    int activeInstallCount() const;
    bool hasFailedInstallTasks() const;
    GitIdentity gitIdentity() const;
    ProjectsSectionController* projectsSection();
    DevSetupController* devSetupSection();
    RemoteDevelopmentSectionController* remoteDevelopmentSection();
    ToolCheckViewController* toolCheck();

    Q_INVOKABLE void selectSection(int section);
    Q_INVOKABLE void showOrganizationSwitcher() override;
    Q_INVOKABLE void reloadOrganizationsFromSidebar();
    Q_INVOKABLE void reloadWorkspace() override;
    Q_INVOKABLE void openHelp();
    Q_INVOKABLE void openMoreSettings();
    Q_INVOKABLE void openSearch();
    Q_INVOKABLE void openDownloads();
    Q_INVOKABLE void logout() override;

    // Awaitable forms for the flows and tests.
    QCoro::Task<> restartWorkspaceSnapshot(SnapshotRestart how = {}) override;
    QCoro::Task<> activateProjectsTab();
    void activateDevSetupTab(std::optional<QString> projectId = std::nullopt) override;
    QCoro::Task<> selectOrganization(QString organizationId) override;
    QCoro::Task<> reloadOrganizations();
    // After the first-run tool check: the command-line tool and git steps (each caught and
    // logged), then the holder takes the tools and the layout shows.
    QCoro::Task<> completeToolCheckWithGit(QList<DeveloperToolStatus> tools);
    bool openUrl(const QUrl& url, const QString& label) override;
    void showSection(DesktopSection section) override { setSection(section); }
    UiShell& shell() const override;
    // The workspace service of this window's shell; the tool check runs through it.
    DeveloperWorkspaceService& workspaceService() const;
    AuthSessionService& session() const override;
    PlatformBackendClient& backend() const override;
    // None where remote development is not registered.
    RemoteDevelopmentConfigService* remoteDevelopmentConfig() const;
    // Shared by the sidebar's organization reload and the projects section's reload.
    void setOrganizationsReloading(bool reloading);
    std::optional<QString> devSetupProjectFilter() const { return m_devSetupProjectFilter; }
    // The install queue, links and git flows of this window.
    MainWindowFlows* flows() const { return m_flows.get(); }

Q_SIGNALS:
    void gateChanged();
    void sectionChanged();
    void paneStateChanged();
    void organizationsReloadingChanged();
    void workspaceChanged();
    void sessionChanged();
    void installQueueChanged();
    void devSetupProjectFilterChanged();

private:
    // The snapshot holder's source: the session's organization and projects, read when it asks.
    QCoro::Task<bool> hasPersistedToolStatuses() override;
    QCoro::Task<Snapshot> loadSnapshot(std::optional<Snapshot> reuseToolsFrom) override;
    QCoro::Task<Snapshot> refreshTools(Snapshot snapshot) override;
    // The tool check's host.
    EventStream<ToolCheckProgress> inspectToolsWithProgress() override;
    void completeToolCheck(QList<DeveloperToolStatus> tools) override;

    void emitGateChanged();

    void setSection(DesktopSection section);
    void setDevSetupProjectFilter(std::optional<QString> projectId);
    void onSessionChanged();
    QCoro::Task<> announceSignedIn();
    QCoro::Task<> patchWorkspaceSnapshotForSession();
    QCoro::Task<> showOrganizationSwitcherFlow();
    QCoro::Task<> reloadWorkspaceFlow();

    std::unique_ptr<MainScaffoldServices> m_services;
    // The shell this window was made in.
    UiShell& m_shell;
    QPointer<AuthSessionService> m_session;
    QPointer<DeveloperWorkspaceService> m_workspaceService;
    QPointer<ScreenServiceHooks> m_hooks;
    std::unique_ptr<WorkspaceSnapshotNotifier> m_workspace;
    std::unique_ptr<MainWindowFlows> m_flows;
    DesktopSection m_section;
    std::optional<QString> m_devSetupProjectFilter;
    bool m_organizationsReloading = false;
    bool m_lastSessionRestored = false;
    bool m_lastSignedIn = false;
    bool m_toolCheckRequired = false;
    bool m_leaving = false;
    Gate m_lastGate = Gate::Launch;
    // Children of this window, each owning its host adapter; gone before the window's own parts.
    QPointer<ProjectsSectionController> m_projectsSection;
    QPointer<DevSetupController> m_devSetupSection;
    QPointer<RemoteDevelopmentSectionController> m_remoteDevelopmentSection;
    QPointer<ToolCheckViewController> m_toolCheck;
};
