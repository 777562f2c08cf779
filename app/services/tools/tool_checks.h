#pragma once

#include "models/developer_tool_status.h"
#include "models/git_identity.h"
#include "services/tools/domain_tool_check.h"
#include "services/tools/installed_tool_check.h"
#include "services/tools/tool_catalogue.h"
#include "system/host_info.h"
#include "system/system_paths.h"

#include <QCoroTask>
#include <chrono>
#include <memory>
#include <optional>

class AndroidSdkInspector;
class ApplicationLocator;
class AsdfInspector;
class AsdfPluginLookupCell;
class CommandRunner;
class ExecutableResolver;
class ManagedToolVersions;
class ProcessRunner;
class ToolInspector;
class XcodeInspector;

// The tool catalogue's checks and the lookups they share: executables, commands, applications
// and the per-family inspectors (asdf, Xcode, Android SDK). Git, the command-line tool and the
// editor extension are checked by their own domains, which are built on these lookups and so
// are handed over once they exist.
class ToolChecks final : public ToolCheckCatalogue, public InstalledToolCheck {
public:
    struct Limits {
        std::chrono::milliseconds commandTimeout = std::chrono::seconds(15);
        std::chrono::milliseconds dockerDaemonTimeout = std::chrono::seconds(8);
    };

    struct DomainChecks {
        DomainToolCheck* git = nullptr;
        DomainToolCheck* cli = nullptr;
        DomainToolCheck* extension = nullptr;
    };

    ToolChecks(const ProcessRunner& runner, SystemPaths paths, HostInfo host, Limits limits);
    ~ToolChecks();

    // Required before the first catalogue build.
    void setDomainChecks(DomainChecks checks);

    // Entries are marked where the platform has no such tool.
    QList<ToolCheckEntry> entries(std::optional<GitIdentity> expectedGitIdentity) override;
    // Whether the tool's own catalogue check finds it; false for a tool the catalogue lacks.
    QCoro::Task<bool> toolStillInstalled(QString executable) override;

    // The installed versions of one asdf plug-in, in asdf's order.
    QCoro::Task<QStringList> loadAsdfPluginVersions(QString pluginName);
    // The installed versions of the tool's version manager; empty on any failure.
    QCoro::Task<QStringList> loadManagedToolVersions(DeveloperToolStatus status);

    ExecutableResolver& executables() const { return *m_executables; }
    const CommandRunner& commands() const { return *m_commands; }
    ApplicationLocator& applications() const { return *m_applications; }
    ToolInspector& inspector() const { return *m_inspector; }

private:
    ToolCheckEntry entryFor(const ToolCatalogueRow& row,
                            const std::optional<GitIdentity>& expectedGitIdentity);
    QCoro::Task<DeveloperToolStatus> inspectAsdfPlugin(std::shared_ptr<AsdfPluginLookupCell> lookup,
                                                       ToolCatalogueRow row);

    HostInfo m_host;
    DomainChecks m_domains;
    std::unique_ptr<ExecutableResolver> m_executables;
    std::unique_ptr<CommandRunner> m_commands;
    std::unique_ptr<ApplicationLocator> m_applications;
    std::unique_ptr<ToolInspector> m_inspector;
    std::unique_ptr<AsdfInspector> m_asdf;
    std::unique_ptr<XcodeInspector> m_xcode;
    std::unique_ptr<AndroidSdkInspector> m_androidSdk;
    std::unique_ptr<ManagedToolVersions> m_managedVersions;
    // The plug-in rows of the catalogue build in the making share this one asdf lookup.
    std::shared_ptr<AsdfPluginLookupCell> m_asdfPluginLookup;
};
