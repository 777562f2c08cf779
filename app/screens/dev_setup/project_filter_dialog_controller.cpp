/*
 * Narrows a fixed list of projects to those that match the typed query. The constructor and
 * setQuery both go through refreshMatches, which starts from the full list each time, so
 * shortening the query brings rows back.
 */
#include "screens/dev_setup/project_filter_dialog_controller.h"

#include "models/workspace_project.h"
#include "screens/common/dev_setup_rules.h"

ProjectFilterDialogController::ProjectFilterDialogController(QList<ProjectFilterRow> projects,
                                                             QString selectedId, QObject* parent)
    : QObject(parent), m_projects(std::move(projects)), m_selectedId(std::move(selectedId)),
      m_matches(this, [](const ProjectFilterRow& row) { return row.projectId; }) {
    refreshMatches();
}

void ProjectFilterDialogController::setQuery(const QString& query) {
    if (query == m_query)
        return;
    m_query = query;
    // The rows are replaced before the signal, so a handler of queryChanged already reads the new
    // matches.
    refreshMatches();
    Q_EMIT queryChanged();
}

void ProjectFilterDialogController::refreshMatches() {
    QList<ProjectFilterRow> rows;
    for (const ProjectFilterRow& project : m_projects) {
        // The shared rule takes a WorkspaceProject, so name and slug are copied into a throwaway
        // one.
        WorkspaceProject probe;
        probe.name = project.name;
        probe.slug = project.slug;
        if (dev_setup::projectMatchesQuery(probe, m_query))
            rows.append(project);
    }
    m_matches.setRows(std::move(rows));
}
