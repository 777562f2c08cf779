/*
 * Lookups and checks over the window's current snapshot, plus the one path by which a web page is
 * opened. Nothing is cached: each lookup asks the host again, and a missing host or snapshot gives
 * an empty result.
 */
#include "screens/projects/projects_section_rules.h"

#include "generated/localizations/localization_scope.h"
#include "screens/common/projects_section_host.h"
#include "screens/projects/project_overview.h"
#include "shell/message_bar_host.h"
#include "shell/ui_shell.h"
#include "system/url_opener.h"

#include <QFileInfo>

namespace projects_section {

std::optional<DeveloperWorkspaceSnapshot> snapshotOf(const ProjectsSectionHost* host) {
    return host ? host->currentSnapshot() : std::nullopt;
}

std::optional<WorkspaceProject> projectById(const ProjectsSectionHost* host, const QString& projectId) {
    const auto current = snapshotOf(host);
    if (!current)
        return std::nullopt;
    // The match is returned as a copy, so it stays usable after the snapshot is replaced; an
    // unknown id gives nullopt, just as a missing snapshot does.
    for (const WorkspaceProject& project : current->projects)
        if (project.id == projectId)
            return project;
    return std::nullopt;
}

bool projectNeedsClone(const WorkspaceProject& project) {
    // The disk is asked last, only when health and path leave the question open.
    return project.health == WorkspaceHealth::needsClone || project.workspaceRoot.trimmed().isEmpty() ||
           !QFileInfo(project.workspaceRoot).isDir();
}

bool openWebPage(ProjectsSectionHost* host, UiShell& shell, const QUrl& url, const QString& label) {
    const AppLocalizations& texts = LocalizationScope::instance()->catalogue();
    if (!project_overview::isBrowserUrl(url)) {
        shell.messageBars().show(texts.local_snackbar_open_failed(label));
        return false;
    }
    // The host's answer is passed on as it is; the message below belongs to the shell's opener
    // alone.
    if (host)
        return host->openUrl(url, label);
    const bool opened = shell.urlOpener().openUrl(url);
    if (!opened)
        shell.messageBars().show(texts.local_snackbar_open_failed(label));
    return opened;
}

} // namespace projects_section
