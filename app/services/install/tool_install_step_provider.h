#pragma once

#include "services/install/install_step.h"
#include "services/install/installed_cv_cli_steps.h"
#include "services/install/tool_install_steps.h"
#include "services/install/tool_uninstall_steps.h"
#include "system/system_paths.h"

#include <memory>

// The step tables of every catalogue tool, plugged into the step resolution. The command-line
// tool's update path (installed already) comes from its own domain through `cvCli`.
class ToolInstallStepProvider : public InstallStepProvider {
public:
    ToolInstallStepProvider(ToolInstallSteps::Options installOptions, QString applicationsDir,
                            const InstalledCvCliSteps* cvCli = nullptr);

    // The tables for this machine with the pinned downloads of the build settings; the
    // command-line tool's steps join through `installOptions` once its domain provides them.
    static std::shared_ptr<ToolInstallStepProvider> forMachine(HostPlatform platform,
                                                               const SystemPaths& paths,
                                                               ToolInstallSteps::Options installOptions = {},
                                                               const InstalledCvCliSteps* cvCli = nullptr);

    QCoro::Task<std::optional<QList<InstallStep>>> overridingInstallationSteps(QString executable) override;
    QCoro::Task<QList<InstallStep>> baseInstallationSteps(QString executable) override;
    QList<InstallStep> uninstallationSteps(const QString& executable) const override;

    const ToolInstallSteps& installSteps() const { return m_install; }
    const ToolUninstallSteps& uninstallSteps() const { return m_uninstall; }

private:
    ToolInstallSteps m_install;
    ToolUninstallSteps m_uninstall;
    const InstalledCvCliSteps* m_cvCli;
};
