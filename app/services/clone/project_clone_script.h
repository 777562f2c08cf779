#pragma once

#include "models/project_clone_repositories_payload.h"

#include <QList>
#include <QString>
#include <stdexcept>

// Thrown when the clone cannot be described (no GitLab host configured).
class CloneConfigurationError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// The bash script that clones or updates every repository of a project: one line of output
// per state change ("Klonen:", "Aktualisiere:", "Abgeschlossen:", "...fehlgeschlagen:",
// "Übersprungen (lokale Änderungen):") with the repository's local path, so the rows can follow.
// Failures of one repository do not stop the others; the exit code is 1 when any failed.
// Each row's folder is checked just before it is worked on, as the rows before it left the
// project folder: a row whose path leads out through a link, or into another repository's
// working tree, fails; an existing checkout whose origin names another repository is skipped
// and left as it is.
namespace ProjectCloneScript {

inline constexpr auto kWorkingBranch = "main";

// The base every remote URL is built on: scheme, host and port of the GitLab web origin.
// Throws CloneConfigurationError when it has no host.
QString remoteBase(const QString& webOrigin);

// The hosts whose remotes name the platform's repositories: the remote base's, the product's
// and the legacy ones, lower case. An existing checkout with a remote on any of them, for the
// same repository path, is the entry's own and is re-pointed at the remote base.
QStringList platformHosts(const QString& remoteBase);

// `repositories` are the plan's entries the clone works on (usable names, already checked);
// their local paths are relative to `projectFolder`.
QString cloneProjectScript(const QString& webOrigin, const QString& groupPath, const QString& projectFolder,
                           const QList<ProjectCloneRepository>& repositories);

} // namespace ProjectCloneScript
