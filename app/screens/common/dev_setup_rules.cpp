/*
 * Turns tool, project and width data into the values a tool set-up view displays: grid sizes,
 * action strips, labels, pictures, grouped sections and a readiness report. The functions keep no
 * changing state of their own, so a result follows from the arguments and the helpers they call.
 * Grouping takes its filter as a callback; filterTools fits that place once a snapshot and a
 * project id are bound to it, and it relies on selectedProject to turn the id into a project.
 */
#include "screens/common/dev_setup_rules.h"

#include "l10n/local_client_messages.h"
#include "services/tools/project_tool_requirements.h"

#include <QJsonObject>
#include <QtMath>
#include <algorithm>

namespace dev_setup {

namespace {

constexpr double kGap = 12;

// A row of n cards has n - 1 gaps, so one gap is added to the width before dividing by step, which
// stands for a card plus its gap. Rounding up keeps cards at or below step - 12; rounding down
// keeps them at or above it, except when the clamp forces one column.
GridMetrics metricsFor(double width, double step, bool floor) {
    const double raw = (width + kGap) / step;
    GridMetrics metrics;
    metrics.columns = std::clamp(int(floor ? std::floor(raw) : std::ceil(raw)), 1, 999);
    metrics.cardWidth = (width - (metrics.columns - 1) * kGap) / metrics.columns;
    return metrics;
}

// Compares translated texts, so the label must come from the same l10n object; it decides between
// the play icon and the other one.
bool startsTheTool(const AppLocalizations& l10n, const QString& label) {
    return label == l10n.local_action_start();
}

} // namespace

// The first try rounds up and may squeeze the cards; below 180 the second rounds down with a
// smaller step. Width 600 gives 612 / 252 = 2.43, so 3 columns of 192, which stay. Width 520 also
// gives 3, but of about 165, so the second try takes 532 / 192 = 2.77, so 2 columns of 254.
GridMetrics GridMetrics::forWidth(double width) {
    GridMetrics metrics = metricsFor(width, 252, false);
    // A single column is left alone however narrow it is, since fewer columns are not possible.
    if (metrics.cardWidth < 180 && metrics.columns > 1)
        metrics = metricsFor(width, 192, true);
    return metrics;
}

bool isReady(const DeveloperToolStatus& tool) {
    return tool.installed && !tool.needsAttention && !tool.hasUpdateAvailable();
}

// The first matching case wins, so the order carries the rules. An update hides a need for
// attention, and a tool the platform lacks shows as unavailable even when installed, unless it has
// an update or needs attention. The last case is a tool that is neither installed nor installable;
// its version label takes the place of an action.
ActionStrip actionStripFor(const AppLocalizations& l10n, const DeveloperToolStatus& tool) {
    ActionStrip strip;
    if (tool.hasUpdateAvailable()) {
        strip = {StripRow::update, l10n.local_action_update(), QStringLiteral("systemUpdate"), true, false};
    } else if (tool.installed && tool.needsAttention) {
        const QString label = LocalClientMessages::localizedToolInstallLabel(l10n, tool);
        strip = {StripRow::attention, label,
                 startsTheTool(l10n, label) ? QStringLiteral("playArrow") : QStringLiteral("link"),
                 tool.installEnabled, false};
    } else if (tool.platformUnavailable()) {
        strip = {StripRow::unavailable, l10n.local_tool_status_not_available(), QStringLiteral("block"), true,
                 false};
    } else if (tool.installed) {
        strip = {StripRow::installed, l10n.local_tool_status_installed(), QStringLiteral("checkCircle"),
                 false, true};
    } else if (tool.installEnabled) {
        const QString label = LocalClientMessages::localizedToolInstallLabel(l10n, tool);
        strip = {StripRow::install, label,
                 startsTheTool(l10n, label) ? QStringLiteral("playArrow") : QStringLiteral("download"), true,
                 false};
    } else {
        strip = {StripRow::locked, LocalClientMessages::localizedToolVersionLabel(l10n, tool),
                 QStringLiteral("lock"), true, false};
    }
    return strip;
}

// Reads entries of the form id=status|version, separated by semicolons, and skips malformed ones
// without failing the rest. "code=installed|1.2; cursor=missing; =x" gives code with status
// installed and version 1.2, then cursor with status missing and no version; "=x" is dropped.
QList<ExtensionEditorStatus>
ExtensionEditorStatus::parseFromMetadata(const QMap<QString, QString>& metadata) {
    QList<ExtensionEditorStatus> editors;
    const QString value = metadata.value(QStringLiteral("extension_editors")).trimmed();
    if (value.isEmpty())
        return editors;
    for (const QString& raw : value.split(QLatin1Char(';'))) {
        const QString part = raw.trimmed();
        const qsizetype equals = part.indexOf(QLatin1Char('='));
        // Covers both a missing sign (-1) and an empty id (0).
        if (equals < 1)
            continue;
        const QString id = part.left(equals).trimmed();
        const QString rest = part.mid(equals + 1).trimmed();
        if (id.isEmpty() || rest.isEmpty())
            continue;
        // Without a bar the whole remainder is the status; with one, the status is cut down to the
        // part before it.
        ExtensionEditorStatus editor{id, rest, std::nullopt};
        const qsizetype bar = rest.indexOf(QLatin1Char('|'));
        if (bar >= 0) {
            editor.status = rest.left(bar).trimmed();
            const QString version = rest.mid(bar + 1).trimmed();
            if (!version.isEmpty())
                editor.version = version;
        }
        editors.append(editor);
    }
    return editors;
}

QString extensionEditorLabel(const AppLocalizations& l10n, const QString& editorId) {
    if (editorId == QLatin1String("code"))
        return l10n.local_tool_extension_editor_vscode();
    if (editorId == QLatin1String("cursor"))
        return l10n.local_tool_extension_editor_cursor();
    if (editorId == QLatin1String("antigravity"))
        return l10n.local_tool_extension_editor_antigravity();
    if (editorId == QLatin1String("code-server"))
        return l10n.local_tool_extension_editor_code_server();
    return editorId;
}

// The version goes on a second line, and only for an installed editor. Any status other than
// installed or missing, an empty one included, reads as unavailable.
QString extensionEditorStatusLabel(const AppLocalizations& l10n, const ExtensionEditorStatus& editor) {
    if (editor.status == QLatin1String("installed")) {
        const QString version = editor.version.value_or(QString()).trimmed();
        const QString label = l10n.local_tool_extension_status_installed();
        return version.isEmpty() ? label : label + QLatin1Char('\n') + version;
    }
    if (editor.status == QLatin1String("missing"))
        return l10n.local_tool_extension_status_missing();
    return l10n.local_tool_extension_status_unavailable();
}

std::optional<QString> toolAssetPathForExecutable(const QString& executable) {
    // First match wins; several tools share a picture.
    static const QList<std::pair<QStringList, QString>> table = {
        {{"git", "bash"}, "git"},
        {{"brew"}, "homebrew"},
        {{"gitlab-token"}, "gitlab"},
        {{"docker"}, "docker"},
        {{"chrome"}, "chrome"},
        {{"nginx"}, "nginx"},
        {{"claude", "claude-desktop"}, "claude-code"},
        {{"codex", "codex-desktop"}, "codex"},
        {{"cursor"}, "cursor"},
        {{"antigravity"}, "antigravity"},
        {{"code", "code-server", "corvana-extension"}, "vscode"},
        {{"idea"}, "intellij-idea"},
        {{"fvm", "asdf-plugin-flutter"}, "flutter"},
        {{"nvm", "asdf-plugin-nodejs"}, "nodejs"},
        {{"asdf-plugin-python"}, "python"},
        {{"hvm", "asdf-plugin-hugo"}, "hugo"},
        {{"pvm", "asdf-plugin-php"}, "php"},
        {{"asdf-plugin-java"}, "java"},
        {{"asdf-plugin-ruby"}, "ruby"},
        {{"cv"}, "cv-cli"},
        {{"asdf"}, "asdf"},
        {{"pod"}, "cocoapods"},
        {{"xcode", "xcode-clt"}, "xcode"},
        {{"android-sdk"}, "android"},
    };
    // Ids must match whole and in the same case; an unknown one gives no path, so the caller needs
    // a picture of its own.
    for (const auto& [ids, image] : table)
        if (ids.contains(executable))
            return QStringLiteral("qrc:/Zevurar/assets/tools/%1.svg").arg(image);
    return std::nullopt;
}

QString toolIconForExecutable(const QString& executable, bool installedFallback) {
    if (executable == QLatin1String("android-sdk"))
        return QStringLiteral("android");
    return installedFallback ? QStringLiteral("checkCircle") : QStringLiteral("errorOutline");
}

// Sections come out in the order of the rows below, and tools keep their incoming order within
// each, except in the ide row. A tool whose category is in no row is left out.
QList<CategorySection>
categorySections(const AppLocalizations& l10n, const QList<DeveloperToolStatus>& tools,
                 const std::function<QList<DeveloperToolStatus>(QList<DeveloperToolStatus>)>& filter) {
    using C = DeveloperToolCategory;
    struct Row {
        QString id;
        QString title;
        QList<C> categories;
    };
    const QList<Row> rows = {
        {"system", l10n.local_section_system(), {C::system}},
        {"dev-tools", l10n.local_section_dev_tools(), {C::asdfPlugin, C::versionManager}},
        {"mobile", l10n.local_section_mobile(), {C::mobile}},
        {"ai-apps", l10n.local_section_ai_tools_apps(), {C::aiApp}},
        {"ai-terminal", l10n.local_section_ai_tools_terminal(), {C::aiTerminal}},
        {"ide", l10n.local_section_ides(), {C::ide}},
        {"remote-development", l10n.local_tab_remote_development(), {C::remoteDevelopment}},
    };
    QList<CategorySection> sections;
    for (const Row& row : rows) {
        QList<DeveloperToolStatus> members;
        for (const DeveloperToolStatus& tool : tools)
            if (row.categories.contains(tool.category))
                members.append(tool);
        if (row.id == QLatin1String("ide")) {
            // The editor extension leads; the others by name in plain code-unit order.
            std::stable_sort(members.begin(), members.end(), [](const auto& a, const auto& b) {
                const bool aFirst = a.executable == QLatin1String("corvana-extension");
                const bool bFirst = b.executable == QLatin1String("corvana-extension");
                // Names are compared only when both or neither are the extension, which keeps the
                // ordering consistent for the sort.
                if (aFirst != bFirst)
                    return aFirst;
                return QString::compare(a.name, b.name, Qt::CaseSensitive) < 0;
            });
        }
        // Runs once per section and before the emptiness test, so a section that the filter clears
        // disappears along with its title.
        if (filter)
            members = filter(std::move(members));
        if (!members.isEmpty())
            sections.append(
                {row.id, row.title, QStringLiteral("local-dev-setup-category-") + row.id, members});
    }
    return sections;
}

// Local time with padded parts, such as 05.03.2024 09:07. Each arg() fills the lowest marker left,
// so the calls must follow the marker order.
QString lastCheckedTime(const QDateTime& time) {
    const QDateTime local = time.toLocalTime();
    const QDate date = local.date();
    const QTime clock = local.time();
    return QStringLiteral("%1.%2.%3 %4:%5")
        .arg(date.day(), 2, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.year())
        .arg(clock.hour(), 2, 10, QLatin1Char('0'))
        .arg(clock.minute(), 2, 10, QLatin1Char('0'));
}

// No filter, an empty one and an id that is not in the snapshot all give none.
std::optional<WorkspaceProject> selectedProject(const DeveloperWorkspaceSnapshot& snapshot,
                                                const std::optional<QString>& filter) {
    if (!filter || filter->isEmpty())
        return std::nullopt;
    for (const WorkspaceProject& project : snapshot.projects)
        if (project.id == *filter)
            return project;
    return std::nullopt;
}

QList<DeveloperToolStatus> filterTools(const DeveloperWorkspaceSnapshot& snapshot,
                                       const std::optional<QString>& filter,
                                       QList<DeveloperToolStatus> tools) {
    const std::optional<WorkspaceProject> project = selectedProject(snapshot, filter);
    // An id that no longer matches a project therefore shows all tools instead of an empty list.
    if (!project)
        return tools;
    const QStringList wanted = ProjectToolRequirements::executablesForProject(*project, true);
    QList<DeveloperToolStatus> kept;
    for (DeveloperToolStatus& tool : tools)
        if (wanted.contains(tool.executable))
            kept.append(std::move(tool));
    return kept;
}

// A blank query matches every project; otherwise "  API " finds a name or slug containing "api" in
// any case.
bool projectMatchesQuery(const WorkspaceProject& project, const QString& query) {
    const QString needle = query.trimmed().toLower();
    return needle.isEmpty() || project.name.toLower().contains(needle) ||
           project.slug.toLower().contains(needle);
}

SetupToolsReport setupToolsReport(const QList<SetupToolEntry>& entries) {
    SetupToolsReport report;
    // An empty list counts as not ready; without this start value the loop would leave it ready.
    report.ready = !entries.isEmpty();
    for (const SetupToolEntry& entry : entries) {
        // One entry with another status keeps the result false for good, yet the loop goes on so
        // that the report lists every tool.
        report.ready = report.ready && entry.status == QLatin1String("installed");
        report.tools.append(QJsonObject{{"id", entry.id}, {"name", entry.name}, {"status", entry.status}});
    }
    return report;
}

} // namespace dev_setup
