#include "screens/projects/project_overview.h"

#include "generated/localizations/app_localizations.h"
#include "models/auth_models.h"

#include <QFile>
#include <QRegularExpression>
#include <algorithm>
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
    return {};
}

QList<DateGroup> groupProjectsByDate(const AppLocalizations& texts, const QList<WorkspaceProject>& projects,
                                     const QDateTime& now) {
    constexpr ProjectRecencyGroup order[] = {ProjectRecencyGroup::today, ProjectRecencyGroup::last7Days,
                                             ProjectRecencyGroup::last30Days, ProjectRecencyGroup::older,
                                             ProjectRecencyGroup::notOpened};
    QList<DateGroup> groups;
    for (ProjectRecencyGroup group : order)
        groups.append({group, recencyHeading(texts, group), {}});
    for (const WorkspaceProject& project : projects)
        groups[int(projectRecencyGroup(project.lastOpenedAt, now))].projects.append(project);
    groups.removeIf([](const DateGroup& group) { return group.projects.isEmpty(); });
    return groups;
}

GridMetrics gridMetrics(double availableWidth) {
    const double width = std::isfinite(availableWidth) && availableWidth > 0 ? availableWidth : 280.0;
    GridMetrics metrics;
    metrics.columns = std::clamp(int(std::floor((width + 12.0) / 292.0)), 1, 4);
    metrics.tileWidth = (width - (metrics.columns - 1) * metrics.spacing) / metrics.columns;
    return metrics;
}

QString initialsFrom(const QString& text) {
    static const QRegularExpression separators(QStringLiteral("[^A-Za-z0-9]+"));
    const QStringList parts = text.split(separators, Qt::SkipEmptyParts);
    QString initials;
    if (parts.isEmpty())
        initials = QStringLiteral("CV");
    else if (parts.size() == 1)
        initials = parts.first().left(2);
    else
        initials = parts.at(0).left(1) + parts.at(1).left(1);
    return initials.toUpper();
}

QString projectInitials(const QString& name, const QString& slug) {
    return initialsFrom(name.trimmed().isEmpty() ? slug : name);
}

int roundedPercent(int finished, int total) {
    if (total <= 0)
        return 0;
    // std::lround rounds halves away from zero.
    return int(std::lround(double(finished) * 100.0 / double(total)));
}

namespace {
int finishedSteps(const QList<InstallProgressStep>& steps) {
    return int(std::count_if(steps.begin(), steps.end(), [](const InstallProgressStep& step) {
        return step.status == InstallProgressStepStatus::done ||
               step.status == InstallProgressStepStatus::failed ||
               step.status == InstallProgressStepStatus::skipped;
    }));
}
} // namespace

double stepFraction(const QList<InstallProgressStep>& steps) {
    return steps.isEmpty() ? 0.0 : double(finishedSteps(steps)) / double(steps.size());
}

int stepPercent(const QList<InstallProgressStep>& steps) {
    return roundedPercent(finishedSteps(steps), int(steps.size()));
}

std::optional<QString> projectIconUrl(const QString& projectId, const QList<UserProject>& sessionProjects,
                                      const std::function<QString(const std::optional<QString>&)>& resolve) {
    for (const UserProject& project : sessionProjects)
        if (project.id == projectId)
            return projectIconUrl(project, resolve);
    return std::nullopt;
}

std::optional<QString> projectIconUrl(const UserProject& project,
                                      const std::function<QString(const std::optional<QString>&)>& resolve) {
    const QString icon = project.iconUrl.value_or(QString()).trimmed();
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
    return !project.gitlabGroupPath.trimmed().isEmpty() && !repository.name.trimmed().isEmpty();
}

QList<DeveloperToolStatus> orderedProjectTools(const QList<DeveloperToolStatus>& projectTools,
                                               const DeveloperWorkspaceSnapshot& snapshot, bool remote) {
    QList<DeveloperToolStatus> tools;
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
    for (WorkspaceProject& entry : next.projects)
        if (entry.id == project.id)
            entry = project;
    return next;
}

QString assetPicture(const QString& asset) {
    if (asset.isEmpty() || !QFile::exists(QStringLiteral(":/Zevurar/") + asset))
        return {};
    return QStringLiteral("qrc:/Zevurar/") + asset;
}

} // namespace project_overview
