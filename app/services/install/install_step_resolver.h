#pragma once

#include "models/developer_tool_status.h"
#include "services/install/install_step.h"
#include "services/tools/tool_executables.h"
#include "system/host_info.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

// Decides which steps install or remove a tool, and whether an install may start at all: tools
// installed through Homebrew or asdf are not installable while those are missing (the install
// gates), both in the statuses shown to the user and as a last check when an install starts.
//
// The per-tool lists come from an InstallStepProvider (see install_step.h). On macOS the
// resolution puts the Xcode Command Line Tools step in front of every non-empty list except the
// provider's overriding answers and `xcode-clt` itself; Linux has no such step.
class InstallStepResolver {
public:
    // `executables` answers whether a command resolves (brew, asdf); a failing test counts
    // as missing. Without a provider only Homebrew and Docker Desktop are known.
    InstallStepResolver(HostPlatform platform, ToolExecutables& executables,
                        std::shared_ptr<InstallStepProvider> provider = nullptr);

    QCoro::Task<QList<InstallStep>> resolveInstallationSteps(QString executable);
    QList<InstallStep> resolveUninstallationSteps(const QString& executable) const;

    QList<InstallStep> prependMacOsXcodeCltSteps(QList<InstallStep> steps, const QString& executable) const;
    static InstallStep ensureXcodeCltStep();

    // The German reason an install of this id cannot start yet, or none.
    QCoro::Task<std::optional<QString>> macOsInstallBlockedMessage(QString executable);
    // The statuses with the gates applied to every tool that is not installed; order and length kept.
    QCoro::Task<QList<DeveloperToolStatus>>
    applyMacOsInstallPrerequisites(QList<DeveloperToolStatus> statuses);

    static DeveloperToolStatus applyMacOsInstallGate(const DeveloperToolStatus& status, bool asdfInstalled,
                                                     bool homebrewInstalled);
    static DeveloperToolStatus toolWithInstallGate(const DeveloperToolStatus& status, const QString& infoText,
                                                   const QString& versionLabel);
    static bool macOsExecutableRequiresHomebrew(const QString& executable);
    static bool macOsExecutableRequiresAsdf(const QString& executable);

    QCoro::Task<bool> macOsHomebrewIsInstalled();
    QCoro::Task<bool> macOsAsdfIsInstalled();

    InstallStepProvider& provider() const { return *m_provider; }

private:
    QCoro::Task<bool> commandPresent(QString command);

    HostPlatform m_platform;
    ToolExecutables& m_executables;
    std::shared_ptr<InstallStepProvider> m_provider;
};
