#pragma once

#include "generated/localizations/app_localizations.h"
#include "models/developer_tool_status.h"
#include "models/developer_workspace_snapshot.h"

#include <QDateTime>
#include <QJsonArray>
#include <QList>
#include <QString>
#include <optional>

// The dev setup section's rules, free of any view: the grid, the action strip, the category
// sections, the project filter, the tool pictures and the editor list of the editor extension.
namespace dev_setup {

// Cards are at most 240 wide and, where more than one column fits, at least 180.
struct GridMetrics {
    int columns = 1;
    double cardWidth = 0;

    static GridMetrics forWidth(double width);
};

// Which row of the strip's decision table a tool falls into; the view dresses each row.
enum class StripRow { update = 1, attention, unavailable, installed, install, locked };

struct ActionStrip {
    StripRow row = StripRow::install;
    QString label;
    // An icon name of the app's icon set.
    QString icon;
    bool pressable = false;
    // A ready tool shows the compact "Installed" chip rather than a full-width strip.
    bool readyChip = false;
};

bool isReady(const DeveloperToolStatus& tool);
ActionStrip actionStripFor(const AppLocalizations& l10n, const DeveloperToolStatus& tool);

// One editor's state of the editor extension, as its metadata lists it.
struct ExtensionEditorStatus {
    QString editorId;
    QString status;
    std::optional<QString> version;

    static QList<ExtensionEditorStatus> parseFromMetadata(const QMap<QString, QString>& metadata);
    friend bool operator==(const ExtensionEditorStatus&, const ExtensionEditorStatus&) = default;
};
QString extensionEditorLabel(const AppLocalizations& l10n, const QString& editorId);
QString extensionEditorStatusLabel(const AppLocalizations& l10n, const ExtensionEditorStatus& editor);

// The picture of a tool (a resource path under the app's module), or none.
std::optional<QString> toolAssetPathForExecutable(const QString& executable);
// The icon name shown where there is no picture.
QString toolIconForExecutable(const QString& executable, bool installedFallback = true);

struct CategorySection {
    QString id;
    QString title;
    QString accessibilityId;
    QList<DeveloperToolStatus> tools;
};
// The seven sections in their order, each with its tools; empty sections are left out.
// `filter` narrows each section's list (the project filter).
QList<CategorySection>
categorySections(const AppLocalizations& l10n, const QList<DeveloperToolStatus>& tools,
                 const std::function<QList<DeveloperToolStatus>(QList<DeveloperToolStatus>)>& filter);

// "dd.MM.yyyy HH:mm" in local time.
QString lastCheckedTime(const QDateTime& time);

// The snapshot's project with the filter's id, or none.
std::optional<WorkspaceProject> selectedProject(const DeveloperWorkspaceSnapshot& snapshot,
                                                const std::optional<QString>& filter);
QList<DeveloperToolStatus> filterTools(const DeveloperWorkspaceSnapshot& snapshot,
                                       const std::optional<QString>& filter,
                                       QList<DeveloperToolStatus> tools);
// A project matches an empty query, or one that its name or slug (lower-cased) contains.
bool projectMatchesQuery(const WorkspaceProject& project, const QString& query);

// One tool of a project's set-up plan as the backend hears of it.
struct SetupToolEntry {
    QString id;
    QString name;
    QString status;
};
struct SetupToolsReport {
    // Only a plan with tools, every one of them "installed", is ready.
    bool ready = false;
    QJsonArray tools;
};
SetupToolsReport setupToolsReport(const QList<SetupToolEntry>& entries);

} // namespace dev_setup
