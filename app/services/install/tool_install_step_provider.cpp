#include "services/install/tool_install_step_provider.h"

ToolInstallStepProvider::ToolInstallStepProvider(ToolInstallSteps::Options installOptions,
                                                 QString applicationsDir, Override cvCliOverride)
    : m_install(std::move(installOptions)), m_uninstall(std::move(applicationsDir)),
      m_cvCliOverride(std::move(cvCliOverride)) {}

std::shared_ptr<ToolInstallStepProvider>
ToolInstallStepProvider::forMachine(HostPlatform platform, const SystemPaths& paths,
                                    ToolInstallSteps::Options installOptions, Override cvCliOverride) {
    installOptions.platform = platform;
    return std::make_shared<ToolInstallStepProvider>(
        std::move(installOptions), paths.system(QStringLiteral("/Applications")), std::move(cvCliOverride));
}

QCoro::Task<std::optional<QList<InstallStep>>>
ToolInstallStepProvider::overridingInstallationSteps(QString executable) {
    if (!m_cvCliOverride)
        co_return std::nullopt;
    co_return co_await m_cvCliOverride(std::move(executable));
}

QCoro::Task<QList<InstallStep>> ToolInstallStepProvider::baseInstallationSteps(QString executable) {
    co_return m_install.unixInstallationStepsFor(executable);
}

QList<InstallStep> ToolInstallStepProvider::uninstallationSteps(const QString& executable) const {
    return m_uninstall.resolveUninstallationSteps(executable);
}
