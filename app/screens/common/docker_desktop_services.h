#pragma once

#include <QCoroTask>
#include <memory>

class ServiceLocator;

// What the Docker Desktop dialog asks of the workspace. The flows that open the dialog hand it
// on, so the dialog never looks a service up.
class DockerDesktopServices {
public:
    virtual ~DockerDesktopServices() = default;

    // Brings Docker Desktop forward; false where this platform cannot.
    virtual QCoro::Task<bool> revealDockerDesktop() = 0;
};

// The production form over the locator's workspace; without one it brings nothing forward.
std::shared_ptr<DockerDesktopServices> makeDockerDesktopServices(ServiceLocator& locator);
