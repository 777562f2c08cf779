/*
 * Builds the list of searchable entries, filters it as the user types and carries out the choice.
 * Opening the search gathers the entries from the session, the backend and the workspace snapshot,
 * and the dialog's controller turns those that match into rows. The dialog answers with an index
 * into the full list, not into the filtered rows, and that entry then decides which section or
 * page follows. The window can disappear while a dialog or a refresh is awaited, so the flows hold
 * it through a QPointer and test it before using it again.
 */
#include "search_controller.h"

#include "generated/localizations/localization_scope.h"
#include "models/developer_workspace_snapshot.h"
#include "screens/common/initials_and_percent.h"
#include "screens/common/main_window_scaffold.h"
#include "screens/common/workspace_snapshot_notifier.h"
#include "services/session/auth_session_service.h"
#include "shell/browser_page_confirm_dialog_controller.h"
#include "shell/media_source.h"
#include "shell/ui_shell.h"
#include "utils/web_addresses.h"

#include <QLocale>
#include <QPointer>

namespace {

using Section = MainWindowScaffold::DesktopSection;

const AppLocalizations& texts() { return LocalizationScope::instance()->catalogue(); }

// The common base of all entries: projects and organizations start from it too and then add their
// ids, models and pictures.
SearchTarget fixedTarget(QString title, QString subtitle, Section section) {
    SearchTarget target;
    target.title = std::move(title);
    target.subtitle = std::move(subtitle);
    target.section = int(section);
    return target;
}

// The glyph of an entry that shows neither a project tile nor an organization logo.
QString iconName(const SearchTarget& target) {
    // The order matters. The documentation entry and the organizations carry the settings section,
    // so testing the section first would give them the settings glyph.
    if (target.opensDocs)
        return QStringLiteral("menuBook");
    if (target.organizationId)
        return QStringLiteral("business");
    if (target.projectId)
        return QStringLiteral("folder");
    switch (Section(target.section)) {
    case Section::projects:
        return QStringLiteral("folder");
    case Section::remoteDevelopment:
        return QStringLiteral("terminal");
    case Section::devSetup:
        return QStringLiteral("build");
    // Settings shares the final return, which also serves a number that matches no section.
    case Section::settings:
        break;
    }
    return QStringLiteral("settings");
}

QCoro::Task<> openDocs(MainWindowScaffold& window) {
    QPointer<MainWindowScaffold> self(&window);
    auto* confirm = new BrowserPageConfirmDialogController(texts().local_docs_open_title(),
                                                           texts().local_docs_open_body());
    DialogRequest request{QString(BrowserPageConfirmDialogController::view), confirm, true};
    const std::optional<QVariant> answer = co_await window.shell().dialogs().present(std::move(request));
    // A dialog closed without an answer and one answered with false both open nothing.
    if (self && answer && answer->toBool())
        self->openUrl(QUrl(platformDocsUrl(QLocale())), texts().local_docs_page_label());
}

} // namespace

SearchController::SearchController(QList<SearchTarget> targets, QObject* parent)
    : QObject(parent), m_targets(std::move(targets)),
      m_rows(this, [](const SearchResultRow& row) { return QString::number(row.targetIndex); }) {
    // The first fill runs with a blank query, so the dialog starts with every entry.
    refresh();
}

QList<SearchTarget> SearchController::targets(const AuthSessionService& session,
                                              const PlatformBackendClient& backend,
                                              const std::optional<DeveloperWorkspaceSnapshot>& snapshot) {
    const AppLocalizations& l10n = texts();
    QList<SearchTarget> targets{
        fixedTarget(l10n.local_tab_projects(), l10n.local_search_projects_subtitle(), Section::projects),
        fixedTarget(l10n.local_search_remote_development_title(),
                    l10n.local_search_remote_development_subtitle(), Section::remoteDevelopment),
        fixedTarget(l10n.local_tab_dev_setup(), l10n.local_search_dev_setup_subtitle(), Section::devSetup),
        fixedTarget(l10n.local_search_settings_title(), l10n.local_search_settings_subtitle(),
                    Section::settings),
        fixedTarget(l10n.local_docs_page_label(), l10n.local_docs_open_body(), Section::settings),
    };
    // Has to happen before anything is appended, while the documentation entry, index 4, is still
    // the last one.
    targets.last().opensDocs = true;
    if (snapshot) {
        for (const WorkspaceProject& project : snapshot->projects) {
            SearchTarget target = fixedTarget(project.name, project.workspaceRoot, Section::projects);
            target.projectId = project.id;
            target.project = project;
            // The snapshot decides which projects are listed; the session only adds the picture. A
            // project the session does not know keeps an empty iconUrl.
            for (const UserProject& known : session.projects()) {
                if (known.id == project.id)
                    target.iconUrl = safeMediaSource(backend, known.iconUrl).toString();
            }
            targets.append(target);
        }
    }
    // Organizations do not depend on the snapshot and are listed without one as well.
    for (const UserOrganization& organization : session.organizations()) {
        SearchTarget target =
            fixedTarget(organization.name, l10n.local_settings_organization_section(), Section::settings);
        target.organizationId = organization.id;
        target.organization = organization;
        target.iconUrl = safeMediaSource(backend, organization.logoUrl).toString();
        targets.append(target);
    }
    return targets;
}

QList<int> SearchController::matching(const QList<SearchTarget>& targets, const QString& query) {
    const QString wanted = query.trimmed().toLower();
    QList<int> kept;
    // Positions are kept instead of copies. With five fixed entries the first project has index 5,
    // and it still reports 5 when it is the only match.
    for (int i = 0; i < targets.size(); ++i) {
        const SearchTarget& target = targets[i];
        if (wanted.isEmpty() || target.title.toLower().contains(wanted) ||
            target.subtitle.toLower().contains(wanted))
            kept.append(i);
    }
    return kept;
}

void SearchController::setQuery(const QString& query) {
    // Compares the raw text, so a trailing space counts as a change although the trimmed query
    // finds the same entries.
    if (m_query == query)
        return;
    m_query = query;
    // The rows are updated before the signal, so listeners never see the new query with the old
    // rows.
    refresh();
    Q_EMIT changed();
}

void SearchController::refresh() {
    QList<SearchResultRow> rows;
    for (int index : matching(m_targets, m_query)) {
        const SearchTarget& target = m_targets[index];
        const SearchResultKind::Kind kind = target.project        ? SearchResultKind::Kind::Project
                                            : target.organization ? SearchResultKind::Kind::Organization
                                                                  : SearchResultKind::Kind::Icon;
        // The prefixes keep a project and an organization with equal ids apart. The documentation
        // is tested before the section because it would otherwise share the key of the settings
        // entry.
        rows.append({index, target.title, target.subtitle, kind, target.iconUrl, iconName(target),
                     target.project
                         ? project_overview::projectInitials(target.project->name, target.project->slug)
                         : QString(),
                     target.projectId        ? QStringLiteral("project_") + *target.projectId
                     : target.organizationId ? QStringLiteral("organization_") + *target.organizationId
                     : target.opensDocs      ? QStringLiteral("docs")
                                             : QStringLiteral("section_%1").arg(target.section)});
    }
    m_rows.setRows(std::move(rows));
}

QCoro::Task<> SearchController::open(MainWindowScaffold& window) {
    QPointer<MainWindowScaffold> self(&window);
    // The entries are a picture of the moment the search opens; a snapshot that arrives while the
    // dialog is shown does not alter them.
    auto* controller =
        new SearchController(targets(window.session(), window.backend(), window.workspace()->snapshot()));
    // Copied before the wait, so the answer can be resolved without touching the controller once
    // the dialog has closed.
    const QList<SearchTarget> all = controller->allTargets();
    DialogRequest request{QString(SearchController::view), controller, true};
    const std::optional<QVariant> answer = co_await window.shell().dialogs().present(std::move(request));
    if (!self || !answer)
        co_return;
    bool isIndex = false;
    const int index = answer->toInt(&isIndex);
    // toInt gives 0 for an answer that is not a number, and 0 is also the first entry, so the flag
    // has to be tested along with the range.
    if (!isIndex || index < 0 || index >= all.size())
        co_return;
    co_await act(*self, all[index]);
}

// The target is taken by value: the coroutine then owns it across its waits, whatever happens to
// the caller's list.
QCoro::Task<> SearchController::act(MainWindowScaffold& window, SearchTarget target) {
    QPointer<MainWindowScaffold> self(&window);
    if (target.opensDocs) {
        co_await openDocs(window);
        co_return;
    }
    // Does not end the flow. After the switch the entry's own section is shown, which targets()
    // sets to settings for organizations.
    if (target.organizationId) {
        // The switch reports its own failure in a message bar.
        co_await window.selectOrganization(*target.organizationId);
        if (!self)
            co_return;
    }
    switch (Section(target.section)) {
    // Project entries and the fixed projects entry share this path. The session's project list is
    // refreshed first, then the snapshot is restarted, and the section is shown last, once both
    // waits are over.
    case Section::projects: {
        QPointer<AuthSessionService> session(&window.session());
        co_await session->refreshProjectsForSelectedOrganization();
        if (!self)
            co_return;
        co_await self->restartWorkspaceSnapshot(
            {.quiet = true, .refreshToolsOnly = false, .reuseTools = true});
        if (self)
            self->showSection(Section::projects);
        break;
    }
    // Restarts the snapshot before showing the section, but leaves the session's project list
    // alone.
    case Section::remoteDevelopment:
        co_await window.restartWorkspaceSnapshot(
            {.quiet = true, .refreshToolsOnly = false, .reuseTools = true});
        if (self)
            self->showSection(Section::remoteDevelopment);
        break;
    case Section::devSetup:
        window.activateDevSetupTab();
        break;
    case Section::settings:
        window.showSection(Section::settings);
        break;
    }
}
