#include "services/tools/tool_status_refresher.h"

#include "services/tools/tool_status_cache.h"

namespace {
const QStringList& homebrewInstalledExecutables() {
    static const QStringList ids{"git",         "asdf",          "docker", "cursor",      "chrome",
                                 "antigravity", "code",          "idea",   "claude",      "claude-desktop",
                                 "codex",       "codex-desktop", "pod",    "android-sdk", "xcode"};
    return ids;
}

const QString kAsdfPluginPrefix = QStringLiteral("asdf-plugin-");
} // namespace

QStringList relatedExecutablesForInstall(const QString& executable, const QStringList& snapshotExecutables) {
    QStringList ids;
    const QString brew = QStringLiteral("brew");
    const QString asdf = QStringLiteral("asdf");
    const QString extension = QStringLiteral("corvana-extension");
    if (executable == brew) {
        ids = {brew};
    } else if (executable == asdf) {
        ids = {brew, asdf};
        for (const auto& id : snapshotExecutables)
            if (id.startsWith(kAsdfPluginPrefix))
                ids.append(id);
    } else if (executable == extension) {
        ids = {extension};
    } else if (executable.startsWith(kAsdfPluginPrefix)) {
        ids = {brew, asdf, executable};
    } else if (executable == QLatin1String("code") || executable == QLatin1String("cursor") ||
               executable == QLatin1String("antigravity")) {
        ids = {brew, executable, extension};
    } else if (executable == QLatin1String("code-server")) {
        ids = {executable, extension};
    } else if (homebrewInstalledExecutables().contains(executable)) {
        ids = {brew, executable};
    } else {
        ids = {executable};
    }
    ids.removeDuplicates();
    return ids;
}

ToolStatusRefresher::ToolStatusRefresher(ToolStatusCache& cache, ToolCheckCatalogue& catalogue,
                                         ToolListChecks& tools)
    : m_cache(cache), m_catalogue(catalogue), m_tools(tools) {}

void ToolStatusRefresher::replaceOrAppend(ToolList& tools, const DeveloperToolStatus& status) {
    bool found = false;
    for (auto& tool : tools) {
        if (tool.executable == status.executable) {
            tool = status;
            found = true;
        }
    }
    if (!found)
        tools.append(status);
}

QCoro::Task<DeveloperWorkspaceSnapshot>
ToolStatusRefresher::storeAndWrap(const DeveloperWorkspaceSnapshot& snapshot, ToolList tools) {
    tools = co_await m_tools.prepareToolList(std::move(tools));
    co_await m_cache.persistToolStatuses(tools);
    DeveloperWorkspaceSnapshot result{snapshot.workspaceRoot, tools, snapshot.projects};
    co_return result;
}

QCoro::Task<DeveloperWorkspaceSnapshot>
ToolStatusRefresher::refreshToolStatuses(DeveloperWorkspaceSnapshot snapshot,
                                         std::optional<GitIdentity> identity) {
    ToolList tools = co_await m_tools.inspectTools(identity);
    DeveloperWorkspaceSnapshot result{snapshot.workspaceRoot, tools, snapshot.projects};
    co_return result;
}

QCoro::Task<DeveloperWorkspaceSnapshot>
ToolStatusRefresher::refreshSingleToolStatus(DeveloperWorkspaceSnapshot snapshot, QString executable,
                                             std::optional<GitIdentity> identity) {
    const auto catalogue = m_catalogue.entries(identity);
    for (const auto& entry : catalogue) {
        if (entry.executable != executable)
            continue;
        DeveloperToolStatus status = co_await entry.check();
        DeveloperWorkspaceSnapshot patched = co_await snapshotWithPatchedTool(snapshot, status);
        co_return patched;
    }
    co_return snapshot;
}

QCoro::Task<DeveloperWorkspaceSnapshot>
ToolStatusRefresher::snapshotWithPatchedTool(DeveloperWorkspaceSnapshot snapshot,
                                             DeveloperToolStatus status) {
    ToolList tools = snapshot.tools;
    replaceOrAppend(tools, status);
    DeveloperWorkspaceSnapshot result = co_await storeAndWrap(snapshot, std::move(tools));
    co_return result;
}

QCoro::Task<DeveloperWorkspaceSnapshot>
ToolStatusRefresher::refreshRelatedToolStatuses(DeveloperWorkspaceSnapshot snapshot, QString executable,
                                                std::optional<GitIdentity> identity) {
    QStringList snapshotIds;
    for (const auto& tool : snapshot.tools)
        snapshotIds.append(tool.executable);
    const QStringList related = relatedExecutablesForInstall(executable, snapshotIds);
    if (related.isEmpty())
        co_return snapshot;
    const auto catalogue = m_catalogue.entries(identity);
    ToolList tools = snapshot.tools;
    for (const auto& id : related) {
        const auto entry = std::find_if(catalogue.cbegin(), catalogue.cend(),
                                        [&](const ToolCheckEntry& check) { return check.executable == id; });
        if (entry == catalogue.cend())
            continue;
        DeveloperToolStatus status = co_await entry->check();
        replaceOrAppend(tools, status);
    }
    DeveloperWorkspaceSnapshot result = co_await storeAndWrap(snapshot, std::move(tools));
    co_return result;
}
