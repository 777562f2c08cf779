#pragma once

#include "models/workspace_project.h"

#include <QString>
#include <QStringList>
#include <optional>

// The product's GitLab host and the legacy family's hosts, lower case, from the build settings.
QString productGitlabHost();
QStringList legacyGitlabHosts();

// A legacy host becomes the product's host; any other host comes back trimmed as given.
QString canonicalGitlabHostOf(const QString& host);
// Trimmed origin without trailing "/", its host canonicalised when it is a legacy one.
QString canonicalizeGitlabWebOrigin(const QString& origin);
// "https://<canonical host>/<path>" of a remote, or none when it does not parse.
std::optional<QString> gitlabBrowserUrlFromRemote(const std::optional<QString>& remote);
// The plain HTTPS remote on the product's host for a remote on that or a legacy host, when it
// differs from the current one; none when nothing is to be rewritten.
std::optional<QString> migratedGitlabRemoteUrl(const std::optional<QString>& remote);

// Web pages of a project; each gives none when a part is missing.
struct WorkspaceProjectGitlabUrls {
    static std::optional<QString> corvanaDashboardUrl(const WorkspaceProject& project,
                                                      const QString& webAppOrigin) {
        return project.corvanaDashboardUrl(webAppOrigin);
    }
    static std::optional<QString> gitlabOrganizationDashboardUrl(const WorkspaceProject& project,
                                                                 const QString& gitlabWebOrigin);
    // A stored browserUrl wins over one built from the origin and the group path.
    static std::optional<QString> gitlabRepositoryBrowserUrl(const WorkspaceProject& project,
                                                             const QString& gitlabWebOrigin,
                                                             const WorkspaceRepository& repository);
};
