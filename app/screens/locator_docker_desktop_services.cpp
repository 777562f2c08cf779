#include "screens/common/docker_desktop_services.h"

#include "core/service_locator.h"
#include "services/workspace/developer_workspace_service.h"

namespace {

// Looks the workspace up when asked, as the dialog may open before start-up registered it.
class LocatorDockerDesktopServices final : public DockerDesktopServices {
public:
    explicit LocatorDockerDesktopServices(ServiceLocator& locator) : m_locator(locator) {}

    QCoro::Task<bool> revealDockerDesktop() override {
        if (!m_locator.isRegistered<DeveloperWorkspaceService>())
            co_return false;
        co_return co_await m_locator.get<DeveloperWorkspaceService>().revealDockerDesktopOnWindows();
    }

private:
    ServiceLocator& m_locator;
};

} // namespace

std::shared_ptr<DockerDesktopServices> makeDockerDesktopServices(ServiceLocator& locator) {
    return std::make_shared<LocatorDockerDesktopServices>(locator);
}
