/*
 * Serves the dev setup section from the running app's services. Most calls pass straight to the
 * workspace facade, while revealing a path goes through a platform shell that this object builds
 * and owns, and notifications go to the platform's notification function. The install queue is
 * looked up once at construction, the backend client at each report. The factory at the end
 * bundles the facade with its status cache, host and paths, all taken from one workspace service
 * so that they agree.
 */
#include "screens/dev_setup/dev_setup_services.h"

#include "core/service_locator.h"
#include "services/desktop/native_platform_shell.h"
#include "services/install/tool_install_queue_service.h"
#include "services/session/auth_session_service.h"
#include "services/session/platform_backend_client.h"
#include "services/tools/tool_status_cache.h"
#include "services/workspace/developer_workspace_service.h"
#include "shell/platform_notifications.h"
#include "system/process_runner.h"

// The production services: the workspace, and the queue and session of the UI shell's
// service locator.
class DefaultDevSetupServices final : public DevSetupServices {
public:
    DefaultDevSetupServices(ServiceLocator& services, DevSetupWorkspace workspace);
    ~DefaultDevSetupServices() override;

    ToolInstallQueueService& queue() override;
    ToolInstallSession installTool(const QString& executable) override;
    ToolInstallSession uninstallTool(const QString& executable) override;
    ToolInstallSession installCorvanaExtension(bool update) override;
    bool supportsToolUninstall(const QString& executable) const override;
    QCoro::Task<QStringList> loadManagedToolVersions(DeveloperToolStatus tool) override;
    QCoro::Task<bool> openManualHomebrewInstallTerminal() override;
    QCoro::Task<bool> revealPathInFileManager(QString path) override;
    std::optional<QDateTime> toolStatusesSavedAt() const override;
    void notify(const QString& title, const QString& message, std::function<void()> onOpen) override;
    QCoro::Task<> reportProjectSetupTools(QString projectId, bool ready, QJsonArray tools) override;

private:
    // Held by reference, so the locator has to outlive this object; reportProjectSetupTools still
    // asks it for a service long after construction.
    ServiceLocator& m_locator;
    DevSetupWorkspace m_workspace;
    ToolInstallQueueService* m_queue = nullptr;
    // Declared after m_workspace and before m_shell on purpose: the runner is built from the
    // workspace's environment, the shell from the runner's raw pointer. Destruction runs in
    // reverse, so the shell goes before the runner it points to.
    std::unique_ptr<ProcessRunner> m_runner;
    std::unique_ptr<NativePlatformShell> m_shell;
};

// The initializers read m_workspace and not the parameter, which has already been moved from by
// the time the runner and the shell are built.
DefaultDevSetupServices::DefaultDevSetupServices(ServiceLocator& services, DevSetupWorkspace workspace)
    : m_locator(services), m_workspace(std::move(workspace)),
      m_runner(std::make_unique<ProcessRunner>(m_workspace.host.environment)),
      m_shell(std::make_unique<NativePlatformShell>(m_runner.get(), m_workspace.host, m_workspace.paths,
                                                    nullptr)) {
    // The queue has to be registered before this object is made; queue() then dereferences the
    // pointer without a check.
    m_queue = &services.get<ToolInstallQueueService>();
}

DefaultDevSetupServices::~DefaultDevSetupServices() = default;

ToolInstallQueueService& DefaultDevSetupServices::queue() { return *m_queue; }

// The controller calls this and installCorvanaExtension from inside the session factory it gives
// to the queue, so a press on a card does not open a session here directly.
ToolInstallSession DefaultDevSetupServices::installTool(const QString& executable) {
    return m_workspace.facade.installTool(executable);
}

ToolInstallSession DefaultDevSetupServices::uninstallTool(const QString& executable) {
    return m_workspace.facade.uninstallTool(executable);
}

ToolInstallSession DefaultDevSetupServices::installCorvanaExtension(bool update) {
    return m_workspace.facade.installCorvanaExtension(update);
}

bool DefaultDevSetupServices::supportsToolUninstall(const QString& executable) const {
    return m_workspace.facade.supportsToolUninstall(executable);
}

QCoro::Task<QStringList> DefaultDevSetupServices::loadManagedToolVersions(DeveloperToolStatus tool) {
    return m_workspace.facade.loadManagedToolVersions(std::move(tool));
}

QCoro::Task<bool> DefaultDevSetupServices::openManualHomebrewInstallTerminal() {
    return m_workspace.facade.openManualHomebrewInstallTerminal();
}

QCoro::Task<bool> DefaultDevSetupServices::revealPathInFileManager(QString path) {
    return m_shell->revealPathInFileManager(std::move(path));
}

// Without a value the controller shows no "last checked" text at all.
std::optional<QDateTime> DefaultDevSetupServices::toolStatusesSavedAt() const {
    return m_workspace.toolStatuses.savedAt();
}

void DefaultDevSetupServices::notify(const QString& title, const QString& message,
                                     std::function<void()> onOpen) {
    // The platform function takes the message first and the title last, the reverse of this
    // method's order.
    showPlatformNotification(message, std::move(onOpen), title);
}

QCoro::Task<> DefaultDevSetupServices::reportProjectSetupTools(QString projectId, bool ready,
                                                               QJsonArray tools) {
    // A failure of the request reaches whoever awaits this task; the controller's reportSetupTools
    // catches and logs it.
    co_await m_locator.get<PlatformBackendClient>().reportProjectSetupTools(std::move(projectId), ready,
                                                                            std::move(tools));
}

std::unique_ptr<DevSetupServices> defaultDevSetupServices(ServiceLocator& services) {
    DeveloperWorkspaceService& workspace = services.get<DeveloperWorkspaceService>();
    // Designated initializers have to follow the declaration order of the struct's fields, so
    // reordering them there means reordering them here.
    return std::make_unique<DefaultDevSetupServices>(
        services, DevSetupWorkspace{.facade = workspace,
                                    .toolStatuses = workspace.toolStatusCache(),
                                    .host = workspace.host(),
                                    .paths = workspace.paths()});
}
