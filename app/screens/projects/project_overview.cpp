/*
 * Turns workspace and session data into what the projects section shows: dated groups, grid
 * measures, flattened cards, icon addresses and an ordered tool list. The functions keep no state
 * between calls and take the time, the texts and the icon resolver as arguments, so a caller
 * decides when and with what they run. Both grouping functions use the numeric value of a
 * project's recency group as a position, which ties them to the order of that enum.
 */
#include "screens/projects/project_overview.h"

#include "generated/localizations/app_localizations.h"
#include "models/auth_models.h"

#include <QFile>
#include <QHash>
#include <algorithm>
#include <array>
#include <cmath>

namespace project_overview {

QString recencyHeading(const AppLocalizations& texts, ProjectRecencyGroup group) {
    switch (group) {
    case ProjectRecencyGroup::today:
        return texts.local_date_today();
    case ProjectRecencyGroup::last7Days:
        return texts.local_date_last_7_days();
    case ProjectRecencyGroup::last30Days:
        return texts.local_date_last_30_days();
    case ProjectRecencyGroup::older:
        return texts.local_date_older();
    case ProjectRecencyGroup::notOpened:
        return texts.local_date_not_opened_yet();
    }
    // Reached only by a value outside the listed groups, which gets an empty heading.
    return {};
}

QList<DateGroup> groupProjectsByDate(const AppLocalizations& texts, const QList<WorkspaceProject>& projects,
                                     const QDateTime& now) {
    // This order must match the enum's numeric values, because the loop below picks a group by
    // `int(...)` and not by searching for it.
    constexpr ProjectRecencyGroup order[] = {ProjectRecencyGroup::today, ProjectRecencyGroup::last7Days,
                                             ProjectRecencyGroup::last30Days, ProjectRecencyGroup::older,
                                             ProjectRecencyGroup::notOpened};
    QList<DateGroup> groups;
    for (ProjectRecencyGroup group : order)
        groups.append({group, recencyHeading(texts, group), {}});
    for (const WorkspaceProject& project : projects)
        groups[int(projectRecencyGroup(project.lastOpenedAt, now))].projects.append(project);
    // Empty groups go only after the filling, since removing one earlier would shift the positions
    // used as indexes.
    groups.removeIf([](const DateGroup& group) { return group.projects.isEmpty(); });
    return groups;
}

GridMetrics gridMetrics(double availableWidth) {
    // A width that is zero, negative, infinite or not a number counts as 280, which gives one
    // column.
    const double width = std::isfinite(availableWidth) && availableWidth > 0 ? availableWidth : 280.0;
    GridMetrics metrics;
    // Each column needs 280 plus a gap of 12, and the added 12 makes up for the last column having
    // no gap. A width of 900 gives 912 / 292 = 3.12, so 3 columns, each (900 - 24) / 3 = 292 wide.
    // At 200 the quotient rounds down to 0 and the clamp keeps one column.
    metrics.columns = std::clamp(int(std::floor((width + 12.0) / 292.0)), 1, 4);
    metrics.tileWidth = (width - (metrics.columns - 1) * metrics.spacing) / metrics.columns;
    return metrics;
}

TileList projectTiles(const QList<WorkspaceProject>& projects, const QList<UserProject>& sessionProjects,
                      const QStringList& headings, const QDateTime& now) {
    TileList result;
    // One pass over the session's list: a lookup per card would grow with the square of it.
    QHash<QString, const UserProject*> listed;
    listed.reserve(sessionProjects.size());
    // The first entry of a repeated id wins, as in the lookup by id in `projectIconUrl`. The
    // pointers stay valid because `sessionProjects` is not changed while they are in use.
    for (const UserProject& project : sessionProjects)
        if (!listed.contains(project.id))
            listed.insert(project.id, &project);
    // The groups in display order, each keeping the snapshot's order.
    constexpr int groupCount = 5;
    // Holds positions in `projects` instead of copies of the projects; the group's numeric value
    // must stay below `groupCount`.
    std::array<QList<qsizetype>, groupCount> groups;
    for (qsizetype index = 0; index < projects.size(); ++index) {
        const WorkspaceProject& project = projects.at(index);
        groups[size_t(projectRecencyGroup(project.lastOpenedAt, now))].append(index);
        result.repositoryCount += int(project.repositories.size());
    }
    result.tiles.reserve(projects.size());
    for (int group = 0; group < groupCount; ++group) {
        bool first = true;
        for (qsizetype index : std::as_const(groups[size_t(group)])) {
            const WorkspaceProject& project = projects.at(index);
            const UserProject* entry = listed.value(project.id);
            // Only a group's first card carries the heading, so an empty group leaves none behind.
            // `value` gives an empty string when `headings` is too short.
            result.tiles.append({project.id, project.name, project.slug, project.description.trimmed(),
                                 first ? headings.value(group) : QString(),
                                 entry ? entry->iconUrl.value_or(QString()).trimmed() : QString(),
                                 projectInitials(project.name, project.slug)});
            first = false;
        }
    }
    return result;
}

std::optional<QString> projectIconUrl(const QString& projectId, const QList<UserProject>& sessionProjects,
                                      const std::function<QString(const std::optional<QString>&)>& resolve) {
    // The first project with this id decides, even when it has no icon.
    for (const UserProject& project : sessionProjects)
        if (project.id == projectId)
            return projectIconUrl(project, resolve);
    return std::nullopt;
}

std::optional<QString> projectIconUrl(const UserProject& project,
                                      const std::function<QString(const std::optional<QString>&)>& resolve) {
    const QString icon = project.iconUrl.value_or(QString()).trimmed();
    // A blank icon never reaches `resolve`, and an empty result from it also counts as no icon.
    if (icon.isEmpty())
        return std::nullopt;
    const QString resolved = resolve(icon);
    return resolved.isEmpty() ? std::nullopt : std::optional<QString>(resolved);
}

bool isBrowserUrl(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("https") || scheme == QLatin1String("http"));
}

bool repositoryCanOpenInGitlab(const WorkspaceProject& project, const WorkspaceRepository& repository) {
    if (!repository.browserUrl.value_or(QString()).trimmed().isEmpty())
        return true;
    // Without an address of its own, a repository needs both the group path and its name; blanks
    // count as missing.
    return !project.gitlabGroupPath.trimmed().isEmpty() && !repository.name.trimmed().isEmpty();
}

QList<DeveloperToolStatus> orderedProjectTools(const QList<DeveloperToolStatus>& projectTools,
                                               const DeveloperWorkspaceSnapshot& snapshot, bool remote) {
    QList<DeveloperToolStatus> tools;
    // Compares executables, so the first status added for one stays and later ones are dropped.
    auto contains = [&tools](const QString& executable) {
        return std::any_of(tools.begin(), tools.end(), [&executable](const DeveloperToolStatus& tool) {
            return tool.executable == executable;
        });
    };
    for (const DeveloperToolStatus& tool : projectTools)
        if (!contains(tool.executable))
            tools.append(tool);
    if (remote) {
        for (const QString& executable :
             {QStringLiteral("code-server"), QStringLiteral("corvana-extension")}) {
            const std::optional<DeveloperToolStatus> status = snapshot.toolByExecutable(executable);
            if (status && !contains(executable))
                tools.append(*status);
        }
    }
    static const QStringList first = {QStringLiteral("git"), QStringLiteral("brew"), QStringLiteral("asdf"),
                                      QStringLiteral("cv")};
    // With "node", "cv" and "git" the ranks are -1, 3 and 0, giving git, cv, node. Tools with
    // equal names keep the order they were added in.
    std::stable_sort(tools.begin(), tools.end(),
                     [](const DeveloperToolStatus& a, const DeveloperToolStatus& b) {
                         const qsizetype rankA = first.indexOf(a.executable);
                         const qsizetype rankB = first.indexOf(b.executable);
                         if (rankA >= 0 || rankB >= 0) {
                             if (rankA < 0)
                                 return false;
                             if (rankB < 0)
                                 return true;
                             return rankA < rankB;
                         }
                         return a.name < b.name;
                     });
    return tools;
}

DeveloperWorkspaceSnapshot withProjectReplaced(const DeveloperWorkspaceSnapshot& snapshot,
                                               const WorkspaceProject& project) {
    DeveloperWorkspaceSnapshot next = snapshot;
    // Writes to the copy only; an id that is not found leaves the list as it was, without adding
    // the project.
    for (WorkspaceProject& entry : next.projects)
        if (entry.id == project.id)
            entry = project;
    return next;
}

QString assetPicture(const QString& asset) {
    // The same resource has two spellings: `QFile` takes the ":/" path, while the returned address
    // needs the "qrc:" scheme.
    if (asset.isEmpty() || !QFile::exists(QStringLiteral(":/Zevurar/") + asset))
        return {};
    return QStringLiteral("qrc:/Zevurar/") + asset;
}

} // namespace project_overview
