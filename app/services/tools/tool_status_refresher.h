#pragma once

#include "models/developer_workspace_snapshot.h"
#include "models/git_identity.h"
#include "services/tools/tool_catalogue.h"
#include "services/tools/tool_list_checks.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class ToolStatusCache;

// The ids to re-check after `executable` was installed or removed, in order, without
// duplicates: the tool itself and the tools whose status depends on it.
QStringList relatedExecutablesForInstall(const QString& executable, const QStringList& snapshotExecutables);

// Re-checks all, one or a group of tools and patches the results into a snapshot, storing the
// patched list.
class ToolStatusRefresher {
public:
    using ToolList = QList<DeveloperToolStatus>;

    // `catalogue` gives the single checks; `tools` runs the full check and gates what single
    // checks found.
    ToolStatusRefresher(ToolStatusCache& cache, ToolCheckCatalogue& catalogue, ToolListChecks& tools);

    QCoro::Task<DeveloperWorkspaceSnapshot> refreshToolStatuses(DeveloperWorkspaceSnapshot snapshot,
                                                                std::optional<GitIdentity> identity);
    // The same snapshot, nothing stored, when the id is not in the catalogue.
    QCoro::Task<DeveloperWorkspaceSnapshot> refreshSingleToolStatus(DeveloperWorkspaceSnapshot snapshot,
                                                                    QString executable,
                                                                    std::optional<GitIdentity> identity);
    // The related checks run one after another; a failing check stores nothing.
    QCoro::Task<DeveloperWorkspaceSnapshot> refreshRelatedToolStatuses(DeveloperWorkspaceSnapshot snapshot,
                                                                       QString executable,
                                                                       std::optional<GitIdentity> identity);
    QCoro::Task<DeveloperWorkspaceSnapshot> snapshotWithPatchedTool(DeveloperWorkspaceSnapshot snapshot,
                                                                    DeveloperToolStatus status);

private:
    static void replaceOrAppend(ToolList& tools, const DeveloperToolStatus& status);
    QCoro::Task<DeveloperWorkspaceSnapshot> storeAndWrap(const DeveloperWorkspaceSnapshot& snapshot,
                                                         ToolList tools);

    ToolStatusCache& m_cache;
    ToolCheckCatalogue& m_catalogue;
    ToolListChecks& m_tools;
};
