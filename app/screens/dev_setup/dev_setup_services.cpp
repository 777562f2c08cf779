/*
 * Connects the dev setup section to the application's services, mostly by plain forwarding. Tool
 * actions go to the workspace's facade, revealing a path goes to a platform shell built here, and
 * the queue and the backend client come from the service locator. The queue is looked up once at
 * construction, the backend client anew for each report.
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

// The later initializers read m_workspace because the parameter has already been moved from. C++
// initializes members in the order the class declares them, so the workspace must be declared
// before the runner, and the runner before the shell that receives its raw pointer.
DefaultDevSetupServices::DefaultDevSetupServices(ServiceLocator& services, DevSetupWorkspace workspace)
    : m_locator(services), m_workspace(std::move(workspace)),
      m_runner(std::make_unique<ProcessRunner>(m_workspace.host.environment)),
      m_shell(std::make_unique<NativePlatformShell>(m_runner.get(), m_workspace.host, m_workspace.paths,
                                                    nullptr)) {
    // Only the address is kept, so the queue has to outlive this object.
    m_queue = &services.get<ToolInstallQueueService>();
}

DefaultDevSetupServices::~DefaultDevSetupServices() = default;

ToolInstallQueueService& DefaultDevSetupServices::queue() { return *m_queue; }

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

// Not a coroutine itself: the facade's task goes straight to the caller, who awaits it.
QCoro::Task<QStringList> DefaultDevSetupServices::loadManagedToolVersions(DeveloperToolStatus tool) {
    return m_workspace.facade.loadManagedToolVersions(std::move(tool));
}

QCoro::Task<bool> DefaultDevSetupServices::openManualHomebrewInstallTerminal() {
    return m_workspace.facade.openManualHomebrewInstallTerminal();
}

QCoro::Task<bool> DefaultDevSetupServices::revealPathInFileManager(QString path) {
    return m_shell->revealPathInFileManager(std::move(path));
}

std::optional<QDateTime> DefaultDevSetupServices::toolStatusesSavedAt() const {
    return m_workspace.toolStatuses.savedAt();
}

void DefaultDevSetupServices::notify(const QString& title, const QString& message,
                                     std::function<void()> onOpen) {
    // The platform call takes the message first and the title last, the reverse of this method's
    // order.
    showPlatformNotification(message, std::move(onOpen), title);
}

QCoro::Task<> DefaultDevSetupServices::reportProjectSetupTools(QString projectId, bool ready,
                                                               QJsonArray tools) {
    // A failure is not caught here; it reaches whoever awaits this task.
    co_await m_locator.get<PlatformBackendClient>().reportProjectSetupTools(std::move(projectId), ready,
                                                                            std::move(tools));
}
