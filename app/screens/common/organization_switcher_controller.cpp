/*
 * Fills a searchable list of organizations and hands the chosen id back to the caller. The static
 * show() first refreshes the session, then gives a new controller copies of the organizations and
 * the selected id, so later session changes don't reach an open dialog. Each query change runs
 * filter() over that full copy and rebuilds the rows from the result.
 */
#include "organization_switcher_controller.h"

#include "generated/localizations/localization_scope.h"
#include "l10n/local_client_messages.h"
#include "services/session/auth_session_service.h"
#include "shell/media_source.h"
#include "shell/ui_shell.h"
#include "utils/display_names.h"

#include <QPointer>
#include <QUrl>

OrganizationSwitcherController::OrganizationSwitcherController(const PlatformBackendClient& backend,
                                                               QList<UserOrganization> organizations,
                                                               std::optional<QString> selectedId,
                                                               QObject* parent)
    : QObject(parent), m_backend(backend), m_organizations(std::move(organizations)),
      m_selectedId(std::move(selectedId)),
      m_rows(this, [](const OrganizationSwitcherRow& row) { return row.organizationId; }) {
    // The query is still empty here, so the first fill keeps every organization.
    refresh();
}

QCoro::Task<std::optional<QString>>
OrganizationSwitcherController::show(UiShell& shell, AuthSessionService& session,
                                     const PlatformBackendClient& backend) {
    // The session can be destroyed while the refresh is awaited; the guard must be tested before
    // the reference is used again.
    QPointer<AuthSessionService> guard(&session);
    co_await session.refreshOrganizations();
    if (!guard || session.organizations().isEmpty())
        co_return std::nullopt;
    auto* controller = new OrganizationSwitcherController(backend, session.organizations(),
                                                          session.selectedOrganizationId());
    DialogRequest request{QString(OrganizationSwitcherController::view), controller, true};
    const std::optional<QVariant> answer = co_await shell.dialogs().present(std::move(request));
    // Closing without a choice and answering with an empty id both count as no choice.
    if (!answer || answer->toString().isEmpty())
        co_return std::nullopt;
    const QString id = answer->toString();
    co_return id;
}

QList<UserOrganization> OrganizationSwitcherController::filter(const QList<UserOrganization>& organizations,
                                                               const QString& query) {
    const QString wanted = query.trimmed().toLower();
    if (wanted.isEmpty())
        return organizations;
    QList<UserOrganization> kept;
    for (const UserOrganization& organization : organizations) {
        // Both sides are lowercased: " ADM " becomes "adm" and keeps an organization whose role is
        // "admin". The stored values are matched, not the display texts that refresh() builds.
        if (organization.name.toLower().contains(wanted) || organization.slug.toLower().contains(wanted) ||
            organization.role.toLower().contains(wanted))
            kept.append(organization);
    }
    return kept;
}

void OrganizationSwitcherController::setQuery(const QString& query) {
    if (m_query == query)
        return;
    m_query = query;
    // refresh() reads m_query, so the new query must be stored first; changed() follows once the
    // rows agree with it.
    refresh();
    Q_EMIT changed();
}

void OrganizationSwitcherController::refresh() {
    const AppLocalizations& texts = LocalizationScope::instance()->catalogue();
    QList<OrganizationSwitcherRow> rows;
    for (const UserOrganization& organization : filter(m_organizations, m_query)) {
        // Without a selected id no row is marked, even one whose own id is empty.
        rows.append({organization.id, displayName(organization.name),
                     LocalClientMessages::organizationProjectLine(texts, organization.role,
                                                                  organization.projectCount),
                     safeMediaSource(m_backend, organization.logoUrl).toString(),
                     m_selectedId.has_value() && *m_selectedId == organization.id});
    }
    m_rows.setRows(std::move(rows));
}
