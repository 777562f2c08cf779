/*
 * Holds the layout and state rules of the project cards as free functions that keep nothing
 * between calls. Grid columns and card width follow from the available width alone. A card's state
 * is derived from the reported instance and a clone flag, the question projectNeedsClone answers
 * by looking at the disk, the repositories and the recorded health. The remaining functions
 * describe the missing prerequisite and filter the addresses that may go to a browser.
 */
#include "screens/remote/remote_project_cards.h"

#include "services/tools/tool_catalogue.h"

#include <QFileInfo>
#include <algorithm>

namespace remote_cards {

int gridColumns(double width) {
    if (width >= 1000)
        return 3;
    if (width >= 640)
        return 2;
    return 1;
}

double cardWidth(double width) {
    const int columns = gridColumns(width);
    // Gaps lie only between columns: 1000 px gives 3 columns of (1000 - 24) / 3, about 325.3, and
    // 640 px gives 2 of 314. The lower bound keeps a negative width from reaching the view.
    return std::max(0.0, (width - (columns - 1) * kGridSpacing) / columns);
}

QString cardActionName(CardAction action) {
    switch (action) {
    case CardAction::clone:
        return QStringLiteral("clone");
    case CardAction::stop:
        return QStringLiteral("stop");
    case CardAction::starting:
        return QStringLiteral("starting");
    // Leaves the switch for the shared return, which also covers a value outside the enum.
    case CardAction::start:
        break;
    }
    return QStringLiteral("start");
}

CardState cardState(const std::optional<CodeServerInstance>& instance, bool needsClone) {
    CardState state;
    // No reported instance counts as a stopped one.
    const QString status = instance ? instance->status : QStringLiteral("stopped");
    state.url = instance ? instance->url.trimmed() : QString();
    const bool running = status == QLatin1String("running");
    const bool starting = status == QLatin1String("starting");
    // A live instance wins over a missing checkout, so a running project offers stop rather than
    // clone.
    state.offersClone = needsClone && !running && !starting;
    state.canOpen = running && !state.url.isEmpty();
    if (state.offersClone)
        state.action = CardAction::clone;
    else if (running)
        state.action = CardAction::stop;
    else if (starting)
        state.action = CardAction::starting;
    return state;
}

bool projectNeedsClone(const WorkspaceProject& project) {
    const QString folder = project.workspaceRoot.trimmed();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return true;
    const bool hasCheckout = std::any_of(project.repositories.begin(), project.repositories.end(),
                                         [](const WorkspaceRepository& r) { return r.isGitRepository; });
    // One checkout is enough, and it overrules a recorded health of needsClone.
    if (hasCheckout)
        return false;
    return project.health == WorkspaceHealth::needsClone;
}

DeveloperToolStatus missingCodeServerStatus(const DeveloperWorkspaceSnapshot& snapshot) {
    static const QString notInstalled = QStringLiteral("Nicht installiert");
    if (std::optional<DeveloperToolStatus> known = snapshot.toolByExecutable(QStringLiteral("code-server"))) {
        DeveloperToolStatus status = *known;
        // Forced on the copy, whatever the snapshot recorded; a version label it already has is
        // kept.
        status.installed = false;
        if (status.versionLabel.trimmed().isEmpty())
            status.versionLabel = notInstalled;
        return status;
    }
    DeveloperToolStatus status = ToolCatalogue::baseStatus(QStringLiteral("code-server"));
    status.versionLabel = notInstalled;
    return status;
}

bool isBrowserUrl(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("https") || scheme == QLatin1String("http"));
}

} // namespace remote_cards
