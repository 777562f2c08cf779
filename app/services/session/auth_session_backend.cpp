// The backend half of AuthSessionService: the organizations, the selection and its projects,
// kept as session state; the requests go through its PlatformBackendClient.
#include "services/session/auth_session_service.h"

#include "core/fk_logger.h"
#include "models/backend_request_exception.h"
#include "models/json_fields.h"
#include "services/session/backend_response_decoder.h"
#include "system/credential_store.h"
#include "utils/off_thread.h"

#include <utility>

// ---------------------------------------------------------------- organizations and projects

std::optional<UserOrganization> AuthSessionService::selectedOrganization() const {
    if (!m_selectedOrganizationId)
        return std::nullopt;
    for (const auto& organization : m_organizations) {
        if (organization.id == *m_selectedOrganizationId)
            return organization;
    }
    return std::nullopt;
}

void AuthSessionService::replaceProjects(QList<UserProject> projects) {
    // An organization's tens of thousands of projects take the GUI thread longer than a frame to
    // free: the list replaced goes on a worker (what still shares it keeps it).
    releaseOffThread(std::exchange(m_projects, std::move(projects)));
}

QCoro::Task<> AuthSessionService::refreshOrganizations() {
    if (trimmedAccessToken().isEmpty())
        co_return;
    co_await fetchOrganizations(false);
    Q_EMIT changed();
}

AuthSessionService::Error AuthSessionService::failureOf(std::exception_ptr error) const {
    try {
        std::rethrow_exception(error);
    } catch (const BackendConnectionError&) {
        return {ErrorKind::unreachable, connectionErrorText()};
    } catch (const BackendRequestException& answered) {
        return {ErrorKind::refused, answered.message()};
    } catch (const BackendRedirectRefused& redirect) {
        return {ErrorKind::redirectRefused, QString::fromUtf8(redirect.what())};
    } catch (const CredentialStoreError& store) {
        return {ErrorKind::credentialStoreUnavailable, QString::fromUtf8(store.what())};
    } catch (const std::exception& unusable) {
        // The backend answered, but not with what it should have (malformed, wrong types, too
        // large): say so rather than claim it could not be reached.
        return {ErrorKind::unusableAnswer, QString::fromUtf8(unusable.what())};
    } catch (...) {
    }
    return {ErrorKind::unreachable, connectionErrorText()};
}

QCoro::Task<> AuthSessionService::fetchOrganizations(bool reloadProjectsOfKeptSelection) {
    try {
        co_await loadOrganizationsAndProjects(reloadProjectsOfKeptSelection);
    } catch (const SessionExpiredException&) {
        throw;
    } catch (...) {
        m_workspaceLoadError = failureOf(std::current_exception()).text;
        throw;
    }
    m_workspaceLoadError.reset();
}

QCoro::Task<> AuthSessionService::loadOrganizationsAndProjects(bool reloadProjectsOfKeptSelection) {
    const QList<UserOrganization> organizations = co_await m_backend.loadOrganizations();
    m_organizations = organizations;
    if (organizations.isEmpty()) {
        m_selectedOrganizationId.reset();
        replaceProjects({});
        co_return;
    }
    const auto selected = m_selectedOrganizationId;
    const bool stillThere =
        selected && std::any_of(organizations.begin(), organizations.end(),
                                [&](const UserOrganization& o) { return o.id == *selected; });
    if (stillThere && !reloadProjectsOfKeptSelection)
        co_return;
    const QString id = stillThere ? *selected : organizations.first().id;
    m_selectedOrganizationId = id;
    try {
        QList<UserProject> projects = co_await m_backend.loadProjects(id);
        // A stale answer is let go of like a replaced list.
        if (m_selectedOrganizationId == id)
            replaceProjects(std::move(projects));
        else
            releaseOffThread(std::move(projects));
    } catch (...) {
        // Projects of another organization must not stay on show under this one.
        if (m_selectedOrganizationId == id)
            replaceProjects({});
        throw;
    }
}

QCoro::Task<> AuthSessionService::selectOrganization(QString organizationId) {
    if (m_selectedOrganizationId == organizationId)
        co_return;
    PlatformBackendClient::requireOrganizationId(organizationId);
    m_selectedOrganizationId = organizationId;
    m_lastError.reset();
    try {
        QList<UserProject> projects = co_await m_backend.loadProjects(organizationId);
        // A later selection has taken over: its projects are the ones to show.
        if (m_selectedOrganizationId != organizationId) {
            releaseOffThread(std::move(projects));
            co_return;
        }
        replaceProjects(std::move(projects));
        m_workspaceLoadError.reset();
    } catch (...) {
        if (m_selectedOrganizationId == organizationId)
            replaceProjects({});
        Q_EMIT changed();
        throw;
    }
    Q_EMIT changed();
}

QCoro::Task<bool> AuthSessionService::selectOrganizationForWorkspacePlatformId(QString workspaceId) {
    const QString wanted = workspaceId.trimmed();
    if (wanted.isEmpty() || trimmedAccessToken().isEmpty())
        co_return false;
    try {
        const QJsonArray list = co_await m_backend.loadWorkspaces();
        for (const QJsonValue& element : list) {
            const QJsonObject workspace = JsonFields::asObject(element, QStringLiteral("workspace"));
            const QString id =
                JsonFields::optionalString(workspace, QStringLiteral("id")).value_or(QString()).trimmed();
            if (id != wanted)
                continue;
            const QString organizationId =
                JsonFields::optionalString(workspace, QStringLiteral("organizationId"))
                    .value_or(QString())
                    .trimmed();
            if (organizationId.isEmpty())
                co_return false;
            co_await selectOrganization(organizationId);
            co_return true;
        }
    } catch (...) {
        FkLogger::error(QStringLiteral("[AuthSession] selectOrganizationForWorkspacePlatformId failed"),
                        std::current_exception());
    }
    co_return false;
}

QCoro::Task<bool> AuthSessionService::refreshProjectsForSelectedOrganization() {
    if (trimmedAccessToken().isEmpty())
        co_return false;
    if (!m_selectedOrganizationId) {
        const bool hadProjects = !m_projects.isEmpty();
        replaceProjects({});
        if (hadProjects)
            Q_EMIT changed();
        co_return hadProjects;
    }
    const QString id = *m_selectedOrganizationId;
    try {
        QList<UserProject> projects = co_await m_backend.loadProjects(id);
        // Tens of thousands of projects compared field by field take the GUI thread longer than
        // a frame: compared on a worker, against the list as it was then.
        QList<UserProject> before = m_projects;
        bool same = false;
        if (m_selectedOrganizationId == id) {
            auto compare = [before, projects] { return userProjectsListEquals(before, projects); };
            same = co_await runOffThread(std::move(compare));
        }
        if (m_selectedOrganizationId != id) {
            // The selection moved on while loading: this answer is stale.
            releaseOffThread(std::move(projects));
            co_return false;
        }
        // An error text from an earlier failure is gone now; the screen must hear of it.
        const bool errorCleared = m_lastError.has_value() || m_workspaceLoadError.has_value();
        m_lastError.reset();
        m_workspaceLoadError.reset();
        // A list that another load replaced meanwhile counts as changed.
        const bool replacedMeanwhile = m_projects.constData() != before.constData();
        const bool differs = !same || replacedMeanwhile || errorCleared;
        releaseOffThread(std::exchange(before, {}));
        replaceProjects(std::move(projects));
        if (differs)
            Q_EMIT changed();
        co_return differs;
    } catch (const SessionExpiredException& error) {
        m_lastError = Error{ErrorKind::refused, error.message()};
    } catch (...) {
        m_lastError = failureOf(std::current_exception());
        // Projects shown from before stay; without any, the failure must not pass for an
        // organization without projects.
        if (m_projects.isEmpty())
            m_workspaceLoadError = m_lastError->text;
    }
    Q_EMIT changed();
    co_return true;
}
