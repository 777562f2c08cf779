#pragma once

// The value types of the developer workspace and the pure functions that go with them.

#include "models/developer_tool_status.h"
#include "models/developer_workspace_snapshot.h"
#include "models/git_identity.h"
#include "models/json_type_error.h"
#include "models/project_clone_repositories_payload.h"
#include "models/tool_check_progress.h"
#include "models/tool_install_progress.h"
#include "models/tool_install_session.h"
#include "models/workspace_project.h"
#include "models/workspace_repository.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <type_traits>

// A git remote split into its host and the repository path on it (no surrounding "/", no
// final ".git").
struct ParsedGitRemote {
    QString host;
    QString path;
    friend bool operator==(const ParsedGitRemote&, const ParsedGitRemote&) = default;
};

// One recognised line of the clone script.
struct ProjectCloneProgressEvent {
    QString repositoryPath;
    InstallProgressStepStatus status = InstallProgressStepStatus::running;
    friend bool operator==(const ProjectCloneProgressEvent&, const ProjectCloneProgressEvent&) = default;
};

// The groups of the projects tab, in the order it lists them.
enum class ProjectRecencyGroup { today, last7Days, last30Days, older, notOpened };

// Short form (git@host:group/repo.git) and URL forms; none for anything without host and path.
std::optional<ParsedGitRemote> parseGitRemote(const std::optional<QString>& remote);
// Trim, drop leading and trailing "/", then one final ".git" (case-sensitive).
QString stripGitPath(const QString& path);

// Whole calendar days between the local dates, so a daylight-saving night never moves a
// project between groups.
ProjectRecencyGroup projectRecencyGroup(const std::optional<QDateTime>& lastOpenedAt,
                                        const QDateTime& now = QDateTime::currentDateTime());

bool isProjectCloneFailureLogLine(const QString& line);
std::optional<InstallProgressStepStatus> cloneProgressStatusFromLine(const QString& trimmedLine);
// The longest candidate path the line names (the first of equally long ones) with the line's status.
std::optional<ProjectCloneProgressEvent> parseProjectCloneProgressLine(const QString& line,
                                                                       const QStringList& candidatePaths);

// Whether a slug can name one folder: not empty, not "." or "..", no "/" or "\", no control
// character. Folders are never built from a slug that fails this.
bool isPlainPathSegment(const QString& slug);

namespace workspace_models_detail {
inline bool isPresent(const std::optional<QString>& value) { return value.has_value(); }
inline bool isPresent(const QString& value) { return !value.isNull(); }
template <typename T> QString text(const T& value) {
    if constexpr (std::is_same_v<T, std::optional<QString>>)
        return value.value_or(QString());
    else
        return value;
}
} // namespace workspace_models_detail

// The components of a backend project from its repository entries (type, name,
// repositoryName, techStack), in their order; entries without a name are dropped.
template <typename UserProjectT>
QList<ProjectComponentDescriptor> componentsFromUserProject(const UserProjectT& project) {
    using workspace_models_detail::text;
    QList<ProjectComponentDescriptor> components;
    for (const auto& entry : project.repositories) {
        QString name = text(entry.repositoryName).trimmed();
        if (name.isEmpty())
            name = text(entry.name).trimmed();
        if (name.isEmpty())
            continue;
        const QString stack = text(entry.techStack).trimmed();
        components.append({name, text(entry.type).trimmed(),
                           stack.isEmpty() ? std::nullopt : std::optional<QString>(stack)});
    }
    return components;
}

// The backend's entry of the same id decides: any access level (even an empty one) allows
// cloning. Without such an entry the project's own access level decides.
template <typename UserProjectT>
bool canCloneWorkspaceProject(const WorkspaceProject& project, const QList<UserProjectT>& backendProjects) {
    for (const auto& backendProject : backendProjects)
        if (workspace_models_detail::text(backendProject.id) == project.id)
            return workspace_models_detail::isPresent(backendProject.accessLevel);
    return project.accessLevel.has_value();
}
