#pragma once

#include "models/code_server_instance.h"
#include "models/developer_tool_status.h"
#include "models/developer_workspace_snapshot.h"
#include "models/workspace_project.h"

#include <QString>
#include <QUrl>
#include <optional>

// The rules of the remote development section's project grid and cards, apart from any view.
namespace remote_cards {

inline constexpr double kGridSpacing = 12;

// 3 columns from 1000 px, 2 from 640 px, else 1.
int gridColumns(double width);
double cardWidth(double width);

// The card's one action button, the first that applies.
enum class CardAction { clone, stop, starting, start };

struct CardState {
    CardAction action = CardAction::start;
    bool offersClone = false;
    // Running with an address to open.
    bool canOpen = false;
    QString url;
};

QString cardActionName(CardAction action);
CardState cardState(const std::optional<CodeServerInstance>& instance, bool needsClone);
// No folder, no folder on disk, or (without any git checkout) a health of needsClone.
bool projectNeedsClone(const WorkspaceProject& project);

// code-server as the prerequisite of remote development: the snapshot's status marked as not
// installed, or a fixed status when the snapshot has none.
DeveloperToolStatus missingCodeServerStatus(const DeveloperWorkspaceSnapshot& snapshot);

// Only web pages leave the app for the browser.
bool isBrowserUrl(const QUrl& url);

} // namespace remote_cards
