#include "main_window_flows.h"

#include "core/fk_logger.h"
#include "core/service_locator.h"
#include "generated/localizations/localization_scope.h"
#include "services/desktop/platform_deep_link_service.h"
#include "services/install/tool_install_queue_service.h"
#include "services/workspace/developer_workspace_service.h"
#include "ui/dialog_presenter.h"
#include "ui/install_completion.h"
#include "ui/main_scaffold_controller.h"
#include "ui/main_window_deep_links.h"
#include "ui/main_window_flow_services.h"
#include "ui/git_setup_dialogs.h"
#include "ui/ui_shell.h"

namespace {

// The main window as the flows' host. What other sections bring (the projects section's
// open-in-tool, the dev setup section's install) is reached through the services they stand on.
class ScaffoldFlowHost final : public MainWindowFlowHost {
public:
    ScaffoldFlowHost(MainScaffoldController& scaffold, UiShell& shell)
        : m_scaffold(&scaffold), m_shell(shell), m_services(shell.services()) {
        connect(scaffold.workspace(), &WorkspaceSnapshotNotifier::changed, this, &MainWindowFlowHost::snapshotChanged);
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
    QCoro::Task<> openProjectTool(QString label, QString executable, WorkspaceProject project) override {
        DeveloperWorkspaceService& workspace = m_services.get<DeveloperWorkspaceService>();
        const bool launched = co_await workspace.launchToolForProject(executable, project.workspaceRoot);
        if (launched)
            co_await workspace.markProjectOpened(project.id);
        else if (m_scaffold)
            m_shell.messageBars().show(LocalizationScope::instance()->catalogue().local_snackbar_open_failed(label));
    }
    QCoro::Task<TaskPtr> installTool(DeveloperToolStatus tool) override {
        DeveloperWorkspaceService* workspace = &m_services.get<DeveloperWorkspaceService>();
        const QString executable = tool.executable;
        TaskPtr task = m_services.get<ToolInstallQueueService>().enqueue(
            tool.name, [workspace, executable] { return workspace->installTool(executable); }, tool);
        co_return task;
    }
    QList<DeveloperToolStatus> orderedProjectTools(const DeveloperWorkspaceSnapshot& snapshot,
                                                   const WorkspaceProject& project, bool) const override {
        return m_services.get<DeveloperWorkspaceService>().missingToolsForProject(snapshot, project);
    }
    QCoro::Task<bool> confirmInstallCancel(QString) override { co_return true; }
    QCoro::Task<> showInstallProgress(QString, ToolInstallSession session) override {
        co_await ToolInstallSession::outcome(std::move(session));
    }
    QCoro::Task<> showDockerDesktopConfirm() override { co_return; }
    void closeDockerDesktopConfirm() override {}

private:
    QPointer<MainScaffoldController> m_scaffold;
    UiShell& m_shell;
    ServiceLocator& m_services;
};

} // namespace

MainWindowFlows::MainWindowFlows(std::unique_ptr<MainWindowFlowServices> services, MainWindowFlowHost* host,
                                 UiShell& shell, QObject* parent)
    : QObject(parent), m_services(std::move(services)),
      m_installs(std::make_unique<InstallCompletion>(*m_services, *host, shell)),
      m_links(std::make_unique<MainWindowDeepLinks>(*m_services, *host, shell)),
      m_git(std::make_unique<MainWindowGitFlows>(*m_services, *host, shell)) {}

MainWindowFlows::~MainWindowFlows() = default;

std::unique_ptr<MainWindowFlows> MainWindowFlows::forScaffold(MainScaffoldController& scaffold, UiShell& shell) {
    auto host = std::make_unique<ScaffoldFlowHost>(scaffold, shell);
    auto flows = std::make_unique<MainWindowFlows>(makeMainWindowFlowServices(shell.services()), host.get(), shell);
    flows->m_ownedHost = std::move(host);
    if (shell.services().isRegistered<PlatformDeepLinkService>())
        flows->m_deepLinks = &shell.services().get<PlatformDeepLinkService>();
    flows->m_installs->subscribe();
    flows->listenForLinks();
    return flows;
}

namespace {

// The link is consumed once its signed-in handling is over, whatever came of it.
QCoro::Task<> handleLink(QPointer<MainWindowFlows> flows, OstrovaDeepLink link) {
    try {
        co_await flows->links().handleAppDeepLink(link);
        if (flows && flows->services().isSignedIn() && flows->deepLinks())
            flows->deepLinks()->consumePendingLink();
    } catch (...) {
        FkLogger::warning(QStringLiteral("[DeepLinks] A link could not be handled"));
    }
}

} // namespace

void MainWindowFlows::listenForLinks() {
    if (!deepLinks())
        return;
    QPointer<MainWindowFlows> self(this);
    deepLinks()->setOnLink([self](const OstrovaDeepLink& link) {
        if (self)
            handleLink(self, link);
    });
}

void MainWindowFlows::handlePendingLink() {
    if (!deepLinks())
        return;
    if (const std::optional<OstrovaDeepLink> pending = deepLinks()->pendingLink())
        handleLink(QPointer<MainWindowFlows>(this), *pending);
}
