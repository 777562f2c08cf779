#include "services/install/tool_install_step_provider.h"

ToolInstallStepProvider::ToolInstallStepProvider(ToolInstallSteps::Options installOptions,
                                                 QString applicationsDir, const InstalledCvCliSteps* cvCli)
    : m_install(std::move(installOptions)), m_uninstall(std::move(applicationsDir)), m_cvCli(cvCli) {}

std::shared_ptr<ToolInstallStepProvider>
ToolInstallStepProvider::forMachine(HostPlatform platform, const SystemPaths& paths,
                                    ToolInstallSteps::Options installOptions,
                                    const InstalledCvCliSteps* cvCli) {
    installOptions.platform = platform;
    return std::make_shared<ToolInstallStepProvider>(std::move(installOptions),
                                                     paths.system(QStringLiteral("/Applications")), cvCli);
}

QCoro::Task<std::optional<QList<InstallStep>>>
ToolInstallStepProvider::overridingInstallationSteps(QString executable) {
    if (!m_cvCli || executable != QLatin1String("cv"))
        co_return std::nullopt;
    co_return co_await m_cvCli->installedCvCliSteps();
}

QCoro::Task<QList<InstallStep>> ToolInstallStepProvider::baseInstallationSteps(QString executable) {
    co_return m_install.unixInstallationStepsFor(executable);
}

QList<InstallStep> ToolInstallStepProvider::uninstallationSteps(const QString& executable) const {
    return m_uninstall.resolveUninstallationSteps(executable);
}
