/*
 * Puts the main window's flows together and feeds them links. forScaffold wraps the scaffold
 * controller in a host, builds the install, link and git flows on that host and one set of
 * services, then subscribes and starts listening. A link comes in through the callback of
 * listenForLinks or is taken up again by handlePendingLink; both run handleLink, which consumes it
 * only after a signed-in handling. The host forwards most calls to the window while it exists, but
 * opens projects and installs tools on controllers it makes for itself.
 */
#include "main_window_flows.h"

#include "core/service_locator.h"
#include "generated/localizations/localization_scope.h"
#include "screens/common/docker_desktop_confirm_dialog_controller.h"
#include "screens/common/docker_desktop_services.h"
#include "screens/common/install_progress_dialog_controller.h"
#include "screens/common/main_window_flow_services.h"
#include "screens/dev_setup/dev_setup_controller.h"
#include "screens/git/main_window_git_flows.h"
#include "screens/main_window/main_scaffold_controller.h"
#include "screens/main_window/main_scaffold_projects_host.h"
#include "screens/main_window/main_window_deep_links.h"
#include "screens/main_window/scaffold_dev_setup_host.h"
#include "screens/projects/project_overview.h"
#include "screens/projects/projects_section_controller.h"
#include "screens/projects/projects_section_services.h"
#include "screens/queue/install_completion.h"
#include "services/desktop/platform_deep_link_service.h"
#include "services/install/tool_install_queue_service.h"
#include "services/tools/project_tool_requirements.h"
#include "shell/dialog_presenter.h"
#include "shell/guarded_task.h"
#include "shell/ui_shell.h"

namespace {

// The main window as the flows' host. The projects section's open-in-tool and the dev setup
// section's install run on controllers of their own, made on first use, so that a link acts
// whichever section is shown.
class ScaffoldFlowHost final : public MainWindowFlowHost {
public:
    ScaffoldFlowHost(MainScaffoldController& scaffold, UiShell& shell)
        : m_scaffold(&scaffold), m_shell(shell), m_services(shell.services()),
          m_dockerDesktop(makeDockerDesktopServices(shell.services())) {
        // Relayed signal to signal; awaitWorkspaceSnapshot waits for it on the host, so without
        // this connection a link would sleep until its deadline even though the snapshot had
        // arrived.
        connect(scaffold.workspace(), &WorkspaceSnapshotNotifier::changed, this,
                &MainWindowFlowHost::snapshotChanged);
    }

    std::optional<DeveloperWorkspaceSnapshot> currentSnapshot() const override {
        return m_scaffold ? m_scaffold->workspace()->snapshot() : std::nullopt;
    }
    void applySnapshot(DeveloperWorkspaceSnapshot snapshot) override {
        if (m_scaffold)
            m_scaffold->workspace()->applySnapshot(std::move(snapshot));
    }
    QCoro::Task<> restartWorkspaceSnapshot() override {
        if (m_scaffold)
            co_await m_scaffold->restartWorkspaceSnapshot();
    }
    QCoro::Task<> selectOrganization(QString organizationId) override {
        if (m_scaffold)
            co_await m_scaffold->selectOrganization(std::move(organizationId));
    }
    void activateDevSetupTab(QString projectId) override {
        if (m_scaffold)
            m_scaffold->activateDevSetupTab(std::move(projectId));
    }
    // The projects section's open-in-tool, with its clone and missing-tools checks.
    QCoro::Task<> openProjectTool(QString label, QString executable, WorkspaceProject project) override {
        co_await projects().actions().openProjectTool(std::move(label), std::move(executable),
                                                      std::move(project));
    }
    // A dev setup card's install, with its consents and the queue's notification.
    QCoro::Task<TaskPtr> installTool(DeveloperToolStatus tool) override {
        TaskPtr task = co_await devSetup().installTool(std::move(tool));
        co_return task;
    }
    QList<DeveloperToolStatus> orderedProjectTools(const DeveloperWorkspaceSnapshot& snapshot,
                                                   const WorkspaceProject& project,
                                                   bool remote) const override {
        return project_overview::orderedProjectTools(
            ProjectToolRequirements::toolsForProject(snapshot, project), snapshot, remote);
    }
    QCoro::Task<bool> confirmInstallCancel(QString name, CancelledOperation operation) override {
        const bool confirmed = co_await InstallProgressDialogController::confirmInstallCancel(
            m_shell, std::move(name), std::move(operation));
        co_return confirmed;
    }
    QCoro::Task<> showInstallProgress(QString title, ToolInstallSession session) override {
        co_await InstallProgressDialogController::show(m_shell, m_dockerDesktop, std::move(title),
                                                       std::move(session));
    }
    QCoro::Task<> showDockerDesktopConfirm() override {
        auto* dialog = new DockerDesktopConfirmDialogController(m_shell, m_dockerDesktop);
        // Remembered so that closeDockerDesktopConfirm can reach the dialog while this coroutine
        // is suspended in present.
        m_dockerDialog = dialog;
        DialogRequest request{QString(DockerDesktopConfirmDialogController::view), dialog, true};
        co_await m_shell.dialogs().present(std::move(request));
    }
    void closeDockerDesktopConfirm() override {
        // The guarded pointer is null before the first dialog and after the last one was
        // destroyed; the cast then gives null and the call does nothing. The dialog is asked to
        // close by its signal and is not deleted here.
        if (auto* dialog = qobject_cast<DockerDesktopConfirmDialogController*>(m_dockerDialog.data()))
            Q_EMIT dialog->closeRequested();
    }

private:
    // The host and its controller are made once, together, and then reused. The first call has to
    // come while the window exists, because the host takes the scaffold by reference.
    ProjectsSectionController& projects() {
        if (!m_projects) {
            m_projectsHost = std::make_unique<MainScaffoldProjectsHost>(*m_scaffold);
            m_projects = std::make_unique<ProjectsSectionController>(
                makeProjectsSectionServices(m_shell.services()), m_shell, *m_projectsHost);
        }
        return *m_projects;
    }
    DevSetupController& devSetup() {
        if (!m_devSetup) {
            // Made before the controller, whose constructor is given a reference to it.
            m_devSetupHost = std::make_unique<ScaffoldDevSetupHost>(m_scaffold);
            m_devSetup = std::make_unique<DevSetupController>(defaultDevSetupServices(m_services), m_shell,
                                                              *m_devSetupHost);
        }
        return *m_devSetup;
    }

    // Each host is declared before the controller built on it. Members are destroyed in reverse
    // order, so the controller goes first and does not outlast its host; keep this order when
    // adding a pair.
    std::unique_ptr<MainScaffoldProjectsHost> m_projectsHost;
    std::unique_ptr<ProjectsSectionController> m_projects;
    std::unique_ptr<ScaffoldDevSetupHost> m_devSetupHost;
    std::unique_ptr<DevSetupController> m_devSetup;
    QPointer<QObject> m_dockerDialog;

    QPointer<MainScaffoldController> m_scaffold;
    UiShell& m_shell;
    ServiceLocator& m_services;
    std::shared_ptr<DockerDesktopServices> m_dockerDesktop;
};

} // namespace

// The host must not be null, since it is dereferenced for all three flows. They are built from the
// m_services member, because the parameter of nearly the same name is empty once it has been moved
// from.
MainWindowFlows::MainWindowFlows(std::unique_ptr<MainWindowFlowServices> services, MainWindowFlowHost* host,
                                 UiShell& shell, QObject* parent)
    : QObject(parent), m_services(std::move(services)), m_shell(shell),
      m_installs(std::make_unique<InstallCompletion>(*m_services, *host, shell)),
      m_links(std::make_unique<MainWindowDeepLinks>(*m_services, *host, shell)),
      m_git(std::make_unique<MainWindowGitFlows>(*m_services, *host, shell)) {}

MainWindowFlows::~MainWindowFlows() = default;

std::unique_ptr<MainWindowFlows> MainWindowFlows::forScaffold(MainScaffoldController& scaffold,
                                                              UiShell& shell,
                                                              PlatformDeepLinkService* deepLinks) {
    auto host = std::make_unique<ScaffoldFlowHost>(scaffold, shell);
    auto flows =
        std::make_unique<MainWindowFlows>(makeMainWindowFlowServices(shell.services()), host.get(), shell);
    // The flows already refer to the host. Moving the unique_ptr changes its owner and not the
    // object's address, so those references stay valid.
    flows->m_ownedHost = std::move(host);
    // Has to be set before listenForLinks, which returns without registering anything when there
    // is no deep-link service.
    flows->m_deepLinks = deepLinks;
    flows->m_installs->subscribe();
    flows->listenForLinks();
    return flows;
}

namespace {

// The link is consumed once its signed-in handling is over; one that failed stays pending.
QCoro::Task<> handleLink(QPointer<MainWindowFlows> flows, OstrovaDeepLink link) {
    // The link is a parameter by value, so the coroutine keeps its own copy over all waits. An
    // exception from the handling leaves here and skips the consuming below.
    co_await flows->links().handleAppDeepLink(link);
    // Signed out, the handling returns early without an error, so the session is checked here to
    // keep the link pending. A link that the user declined, or whose project was not found,
    // returns normally and is consumed.
    if (flows && flows->services().isSignedIn() && flows->deepLinks())
        flows->deepLinks()->consumePendingLink();
}

} // namespace

void MainWindowFlows::listenForLinks() {
    if (!deepLinks())
        return;
    // The callback is stored in the deep-link service and may be called after this object is gone;
    // the guarded pointer then turns it into a no-op.
    QPointer<MainWindowFlows> self(this);
    deepLinks()->setOnLink([self](const OstrovaDeepLink& link) {
        // The inner lambda is no coroutine itself: it calls handleLink, which copies the link into
        // its own frame, so nothing depends on the lambda's captures once the call has returned.
        if (self)
            startGuarded(self.data(), self->m_shell, QStringLiteral("[DeepLinks] Handling a link"),
                         [link](QPointer<MainWindowFlows> flows) { return handleLink(flows, link); });
    });
}

void MainWindowFlows::handlePendingLink() {
    if (!deepLinks())
        return;
    // The pending link is only read here and is left to handleLink to consume. If the user is
    // still signed out, it therefore remains for a later call.
    if (const std::optional<OstrovaDeepLink> pending = deepLinks()->pendingLink())
        startGuarded(this, m_shell, QStringLiteral("[DeepLinks] Handling a link"),
                     [link = *pending](QPointer<MainWindowFlows> flows) { return handleLink(flows, link); });
}
