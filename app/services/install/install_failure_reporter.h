#pragma once

#include "services/install/tool_install_task.h"

#include <QCoroTask>
#include <memory>

// Hears of every queued install or uninstall that ends in failure. In the app the support
// debug report answers (SupportDebugService); tests answer with a fake.
class InstallFailureReporter {
public:
    virtual ~InstallFailureReporter() = default;
    virtual QCoro::Task<> reportInstallFailure(std::shared_ptr<ToolInstallTask> task) = 0;

protected:
    InstallFailureReporter() = default;
    InstallFailureReporter(const InstallFailureReporter&) = default;
    InstallFailureReporter& operator=(const InstallFailureReporter&) = default;
};
