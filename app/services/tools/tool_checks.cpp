/*
 * Builds the runnable checks for the tool catalogue by binding each row to the inspector that can
 * answer for it. The constructor creates the inspectors, `setDomainChecks` must then supply the
 * git, command line and extension checks, and only after that may `entries` be called. Each entry
 * holds a closure that does nothing until it is run, and its answer then passes through the
 * platform marking. The closures point into this object, so it must outlive them and the checks
 * they start.
 */
#include "services/tools/tool_checks.h"

#include "services/tools/android_sdk_inspector.h"
#include "services/tools/application_locator.h"
#include "services/tools/asdf_inspector.h"
#include "services/tools/command_runner.h"
#include "services/tools/executable_resolver.h"
#include "services/tools/managed_tool_versions.h"
#include "services/tools/tool_catalogue.h"
#include "services/tools/tool_inspector.h"
#include "services/tools/tool_platform_availability.h"
#include "services/tools/xcode_inspector.h"

ToolChecks::ToolChecks(const ProcessRunner& runner, SystemPaths paths, HostInfo host, Limits limits)
    : m_host(host) {
    // The order matters: later objects are built from dereferenced earlier ones, so moving
    // `m_commands` above `m_executables`, for example, would dereference a null pointer.
    m_executables = std::make_unique<ExecutableResolver>(runner, paths, host, limits.commandTimeout);
    m_commands = std::make_unique<CommandRunner>(runner, *m_executables, limits.commandTimeout);
    m_applications = std::make_unique<ApplicationLocator>(runner, paths, host, limits.commandTimeout);
    m_inspector = std::make_unique<ToolInspector>(*m_executables, *m_commands, *m_applications,
                                                  limits.dockerDaemonTimeout);
    m_asdf = std::make_unique<AsdfInspector>(*m_executables, *m_commands);
    m_xcode = std::make_unique<XcodeInspector>(*m_executables, *m_commands);
    m_androidSdk = std::make_unique<AndroidSdkInspector>(*m_executables, *m_commands);
    m_managedVersions = std::make_unique<ManagedToolVersions>(*m_commands, *m_asdf);
}

// Defined here because the includes above make the inspector types complete, which the unique
// pointers need in order to delete them.
ToolChecks::~ToolChecks() = default;

void ToolChecks::setDomainChecks(DomainChecks checks) {
    Q_ASSERT(checks.git && checks.cli && checks.extension);
    m_domains = checks;
}

namespace {
// A free coroutine, not a capturing lambda: the check it wraps lives in its frame.
QCoro::Task<DeveloperToolStatus> checkMarkedForPlatform(ToolCheckEntry::Check check, HostPlatform platform) {
    // The closure and the row copied into it stay in this frame while the check is suspended, so
    // arguments taken from that row remain valid even if the entry list is gone.
    DeveloperToolStatus status = co_await check();
    co_return markIfUnavailableOnPlatform(std::move(status), platform);
}
} // namespace

ToolCheckEntry ToolChecks::entryFor(const ToolCatalogueRow& row,
                                    const std::optional<GitIdentity>& expectedGitIdentity) {
    Q_ASSERT(m_domains.git && m_domains.cli && m_domains.extension);
    ToolCheckEntry entry{row.name, row.executable, row.category, {}};
    ToolInspector& inspector = *m_inspector;
    // The switch has no `default`, so a compiler can warn about a new `ToolCheckKind` without a
    // case. Such a row would otherwise get an empty function, which throws
    // `std::bad_function_call` when run.
    switch (row.kind) {
    case ToolCheckKind::desktopApp:
        entry.check = [&inspector, row] {
            return inspector.inspectDesktopApp(row.executable, row.installHint, row.installLabel, row.name);
        };
        break;
    case ToolCheckKind::docker:
        entry.check = [&inspector] { return inspector.inspectDocker(); };
        break;
    case ToolCheckKind::chrome:
        entry.check = [&inspector] { return inspector.inspectChrome(); };
        break;
    case ToolCheckKind::codeServer:
        entry.check = [&inspector] { return inspector.inspectCodeServer(); };
        break;
    case ToolCheckKind::git:
        // The pointer and the expected identity are copied now, so a later `setDomainChecks` call
        // affects only entries built after it.
        entry.check = [git = m_domains.git, expectedGitIdentity] {
            return git->inspectCatalogueTool(expectedGitIdentity);
        };
        break;
    case ToolCheckKind::commandLineTool:
        entry.check = [cli = m_domains.cli] { return cli->inspectCatalogueTool(std::nullopt); };
        break;
    case ToolCheckKind::editorExtension:
        entry.check = [extension = m_domains.extension] {
            return extension->inspectCatalogueTool(std::nullopt);
        };
        break;
    case ToolCheckKind::asdf:
        entry.check = [asdf = m_asdf.get()] { return asdf->inspectAsdf(); };
        break;
    case ToolCheckKind::asdfPlugin:
        // Captures the current lookup cell instead of reading the member at run time. Entries from
        // an earlier build thus keep sharing their own lookup after `entries` has replaced the
        // member.
        entry.check = [this, lookup = m_asdfPluginLookup, row] { return inspectAsdfPlugin(lookup, row); };
        break;
    case ToolCheckKind::androidSdk:
        entry.check = [android = m_androidSdk.get()] { return android->inspectAndroidSdk(); };
        break;
    case ToolCheckKind::xcodeCommandLineTools:
        entry.check = [xcode = m_xcode.get()] { return xcode->inspectXcodeCommandLineTools(); };
        break;
    case ToolCheckKind::xcode:
        entry.check = [xcode = m_xcode.get()] { return xcode->inspectXcode(); };
        break;
    case ToolCheckKind::generic:
        entry.check = [&inspector, row] {
            return inspector.inspectTool(row.category, row.executable, row.installHint, row.installLabel,
                                         row.name, row.required);
        };
        break;
    }
    // The finished check is moved into a wrapper, so the marking applies to every kind without
    // repeating it in each case. Running the wrapper copies the inner check, so an entry can be
    // run more than once.
    entry.check = [check = std::move(entry.check), platform = m_host.platform] {
        return checkMarkedForPlatform(check, platform);
    };
    return entry;
}

QList<ToolCheckEntry> ToolChecks::entries(std::optional<GitIdentity> expectedGitIdentity) {
    // One asdf lookup per catalogue build, started by the first plug-in check that runs.
    m_asdfPluginLookup = std::make_shared<AsdfPluginLookupCell>(*m_asdf);
    const auto& rows = ToolCatalogue::rows();
    QList<ToolCheckEntry> entries;
    // The three loops cover indexes 0 to 11, 12 to 22 and 23 to the end, which together give the
    // catalogue order. The middle part gets no identity, which changes nothing there: the only row
    // that uses one is git at index 0.
    for (int i = 0; i < 12; ++i)
        entries.append(entryFor(rows[i], expectedGitIdentity));
    for (const auto& row : ToolCatalogue::sharedRows())
        entries.append(entryFor(row, std::nullopt));
    for (int i = 23; i < rows.size(); ++i)
        entries.append(entryFor(rows[i], expectedGitIdentity));
    return entries;
}

QCoro::Task<DeveloperToolStatus> ToolChecks::inspectAsdfPlugin(std::shared_ptr<AsdfPluginLookupCell> lookup,
                                                               ToolCatalogueRow row) {
    // The seven plug-in rows wait for the same cell, then each picks out its own plug-in by
    // `pluginName`. Both parameters are taken by value because they must survive this suspension.
    const AsdfPluginLookup shared = co_await lookup->get();
    co_return co_await m_asdf->inspectAsdfPlugin(shared.asdfFound, row.installHint, shared.installedPlugins,
                                                 row.name, row.pluginName);
}

// Builds the entire catalogue but runs just the matching check, so the answer reflects the
// machine's present state, not a stored list. An id without an entry gives false, the same as a
// tool that is not installed. An exception from the check reaches the caller, as no fallback is
// applied here.
QCoro::Task<bool> ToolChecks::toolStillInstalled(QString executable) {
    for (const auto& entry : entries(std::nullopt)) {
        if (entry.executable != executable)
            continue;
        const DeveloperToolStatus status = co_await entry.check();
        co_return status.installed;
    }
    co_return false;
}

QCoro::Task<QStringList> ToolChecks::loadAsdfPluginVersions(QString pluginName) {
    return m_asdf->loadAsdfPluginVersions(std::move(pluginName));
}

QCoro::Task<QStringList> ToolChecks::loadManagedToolVersions(DeveloperToolStatus status) {
    return m_managedVersions->loadManagedToolVersions(std::move(status));
}
