/*
 * Holds the values of an open dialog, passes button presses to the callback set by the flow, and
 * narrows the project list as the query changes. The constructor and setQuery both go through
 * refreshMatches, which filters the full list from the dialog's data anew.
 */
#include "screens/dev_setup/dev_setup_dialog_controller.h"

#include "models/workspace_project.h"
#include "screens/common/dev_setup_rules.h"

DevSetupDialogController::DevSetupDialogController(QVariantMap data, Action action, QObject* parent)
    : QObject(parent), m_data(std::move(data)), m_action(std::move(action)),
      m_matches(this, [](const ProjectFilterRow& row) { return row.projectId; }) {
    refreshMatches();
}

void DevSetupDialogController::setQuery(const QString& query) {
    if (query == m_query)
        return;
    m_query = query;
    // The rows change before the signal goes out, so a handler of queryChanged already sees the
    // matches of the new query.
    refreshMatches();
    emit queryChanged();
}

void DevSetupDialogController::refreshMatches() {
    QList<ProjectFilterRow> rows;
    for (const QVariant& entry : m_data.value(QStringLiteral("projects")).toList()) {
        const QVariantMap project = entry.toMap();
        WorkspaceProject probe;
        probe.name = project.value(QStringLiteral("name")).toString();
        probe.slug = project.value(QStringLiteral("slug")).toString();
        if (dev_setup::projectMatchesQuery(probe, m_query))
            rows.append({project.value(QStringLiteral("id")).toString(), probe.name, probe.slug});
    }
    m_matches.setRows(std::move(rows));
}

void DevSetupDialogController::action(const QString& name) {
    if (m_action)
        m_action(name);
}
