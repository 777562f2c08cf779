// The backend REST half of AuthSessionService: transport, decoding and the endpoints.
#include "services/session/auth_session_service.h"

#include "core/fk_logger.h"
#include "models/backend_request_exception.h"
#include "models/json_fields.h"
#include "services/session/backend_response_decoder.h"
#include "utils/off_thread.h"

#include <QJsonDocument>
#include <QVariant>

namespace {

// Ids go into a path as one segment, whatever they hold; a missing one is refused before
// anything is sent. "." and ".." are refused too: percent-encoding leaves them as they are,
// and as dot segments they would move the request to another path.
QString pathSegment(const QString& id, const QString& missingMessage) {
    const QString trimmed = id.trimmed();
    if (trimmed.isEmpty() || trimmed == QLatin1String(".") || trimmed == QLatin1String(".."))
        throw BackendRequestException(missingMessage);
    return QString::fromLatin1(QUrl::toPercentEncoding(trimmed));
}

QString organizationSegment(const QString& id) {
    return pathSegment(id, QStringLiteral("Organisations-ID fehlt."));
}

} // namespace

// ---------------------------------------------------------------- transport

QUrl AuthSessionService::endpoint(const QString& path) const {
    return QUrl(backendUrl() + path, QUrl::TolerantMode);
}

HttpRequest AuthSessionService::jsonRequest(const QByteArray& method, const QString& path,
                                            const QByteArray& body) const {
    HttpRequest request;
    request.method = method;
    request.url = endpoint(path);
    request.body = body;
    request.headers.append(qMakePair(QByteArray("Content-Type"),
                                     body.isEmpty() ? QByteArray("application/json")
                                                    : QByteArray("application/json; charset=utf-8")));
    return request;
}

QCoro::Task<HttpResponse> AuthSessionService::transmit(HttpRequest request) {
    request.timeout = m_limits.backendRequest;
    if (!request.maxResponseBytes)
        request.maxResponseBytes = m_limits.recordAnswerBytes;
    const QUrl url = request.url;
    HttpResponse response = co_await m_deps.http->send(std::move(request));
    if (response.tooLarge)
        throw BackendAnswerTooLarge(response.sizeLimit);
    if (response.cutOff)
        throw BackendAnswerCutOff(response.receivedBytes, response.announcedBytes);
    if (response.timedOut)
        throw BackendAnswerTimedOut(url);
    if (!response.hasStatus())
        throw BackendConnectionError(url);
    co_return response;
}

QCoro::Task<HttpResponse> AuthSessionService::sendAuthenticatedRequest(RequestFactory makeRequest) {
    const quint64 generation = m_sessionGeneration;
    co_await refreshTokenIfNeeded(false);
    auto withHeaders = [this, &makeRequest] {
        HttpRequest request = makeRequest();
        request.bearerToken = m_accessToken.value_or(QString());
        return request;
    };
    // Arguments of co_await calls are named first: GCC 12 can destroy unnamed temporaries
    // of a co_await expression twice.
    HttpRequest first = withHeaders();
    HttpResponse response = co_await transmit(std::move(first));
    // An answer for a session that was signed out meanwhile is never applied.
    requireSameSession(generation);
    if (response.status == 401 && !trimmedRefreshToken().isEmpty()) {
        co_await refreshTokenIfNeeded(true);
        HttpRequest again = withHeaders();
        response = co_await transmit(std::move(again));
        requireSameSession(generation);
    }
    co_return response;
}

// The request factory is a named local, not a temporary inside the co_await expression:
// GCC 12 destroys such temporaries twice.
QCoro::Task<QJsonObject> AuthSessionService::getJson(QString path) {
    RequestFactory makeRequest = [this, path] { return jsonRequest(QByteArrayLiteral("GET"), path); };
    const HttpResponse response = co_await sendAuthenticatedRequest(std::move(makeRequest));
    co_return BackendResponseDecoder::decodeObject(response);
}

QCoro::Task<QJsonArray> AuthSessionService::getJsonList(QString path, qint64 maxBytes) {
    RequestFactory makeRequest = [this, path, maxBytes] {
        HttpRequest request = jsonRequest(QByteArrayLiteral("GET"), path);
        request.maxResponseBytes = maxBytes;
        return request;
    };
    const HttpResponse response = co_await sendAuthenticatedRequest(std::move(makeRequest));
    co_return BackendResponseDecoder::decodeList(response);
}

// Parsing and checking a list of thousands of entries takes longer than the GUI thread may
// spend in one go, so it runs on a worker; the values come back whole or not at all.
template <typename T>
QCoro::Task<QList<T>> AuthSessionService::getDecodedList(QString path, qint64 maxBytes, qsizetype maxEntries,
                                                         QString what) {
    const quint64 generation = m_sessionGeneration;
    RequestFactory makeRequest = [this, path, maxBytes] {
        HttpRequest request = jsonRequest(QByteArrayLiteral("GET"), path);
        request.maxResponseBytes = maxBytes;
        return request;
    };
    const HttpResponse response = co_await sendAuthenticatedRequest(std::move(makeRequest));
    auto decode = [response, what, maxEntries]() {
        const QJsonArray list = BackendResponseDecoder::decodeList(response);
        if (list.size() > maxEntries)
            throw BackendListTooLong(list.size(), maxEntries);
        QList<T> items;
        items.reserve(list.size());
        for (const QJsonValue& element : list)
            items.append(T::fromJson(JsonFields::asObject(element, what)));
        return items;
    };
    QList<T> items = co_await runOffThread(std::move(decode));
    requireSameSession(generation);
    co_return items;
}

QCoro::Task<QJsonObject> AuthSessionService::sendJson(QByteArray method, QString path, QByteArray body) {
    RequestFactory makeRequest = [this, method, path, body] { return jsonRequest(method, path, body); };
    const HttpResponse response = co_await sendAuthenticatedRequest(std::move(makeRequest));
    co_return BackendResponseDecoder::decodeObject(response);
}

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

QCoro::Task<QList<UserProject>> AuthSessionService::loadProjects(QString organizationId) {
    const QString segment = organizationSegment(organizationId);
    const QString path = QStringLiteral("/my/organizations/") + segment + QStringLiteral("/projects");
    QList<UserProject> projects = co_await getDecodedList<UserProject>(
        path, m_limits.projectListAnswerBytes, m_limits.projectListAnswerEntries, QStringLiteral("project"));
    co_return projects;
}

QCoro::Task<> AuthSessionService::refreshOrganizations() {
    if (trimmedAccessToken().isEmpty())
        co_return;
    co_await fetchOrganizations(false);
    Q_EMIT changed();
}

QString AuthSessionService::failureReason(std::exception_ptr error) const {
    try {
        std::rethrow_exception(error);
    } catch (const BackendConnectionError&) {
        return connectionErrorText();
    } catch (const BackendRequestException& answered) {
        return answered.message();
    } catch (const std::exception& unusable) {
        // The backend answered, but not with what it should have (malformed, wrong types, too
        // large): say so rather than claim it could not be reached.
        return QString::fromUtf8(unusable.what());
    } catch (...) {
    }
    return connectionErrorText();
}

QCoro::Task<> AuthSessionService::fetchOrganizations(bool reloadProjectsOfKeptSelection) {
    try {
        co_await loadOrganizationsAndProjects(reloadProjectsOfKeptSelection);
    } catch (const SessionExpiredException&) {
        throw;
    } catch (...) {
        m_workspaceLoadError = failureReason(std::current_exception());
        throw;
    }
    m_workspaceLoadError.reset();
}

QCoro::Task<> AuthSessionService::loadOrganizationsAndProjects(bool reloadProjectsOfKeptSelection) {
    const QList<UserOrganization> organizations = co_await getDecodedList<UserOrganization>(
        QStringLiteral("/my/organizations"), m_limits.listAnswerBytes, m_limits.listAnswerEntries,
        QStringLiteral("organization"));
    m_organizations = organizations;
    if (organizations.isEmpty()) {
        m_selectedOrganizationId.reset();
        m_projects.clear();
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
        const QList<UserProject> projects = co_await loadProjects(id);
        if (m_selectedOrganizationId == id)
            m_projects = projects;
    } catch (...) {
        // Projects of another organization must not stay on show under this one.
        if (m_selectedOrganizationId == id)
            m_projects.clear();
        throw;
    }
}

QCoro::Task<> AuthSessionService::selectOrganization(QString organizationId) {
    if (m_selectedOrganizationId == organizationId)
        co_return;
    organizationSegment(organizationId);
    m_selectedOrganizationId = organizationId;
    m_lastError.reset();
    try {
        const QList<UserProject> projects = co_await loadProjects(organizationId);
        // A later selection has taken over: its projects are the ones to show.
        if (m_selectedOrganizationId != organizationId)
            co_return;
        m_projects = projects;
        m_workspaceLoadError.reset();
    } catch (...) {
        if (m_selectedOrganizationId == organizationId)
            m_projects.clear();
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
        const QJsonArray list =
            co_await getJsonList(QStringLiteral("/my/workspaces"), m_limits.listAnswerBytes);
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
        m_projects.clear();
        if (hadProjects)
            Q_EMIT changed();
        co_return hadProjects;
    }
    const QString id = *m_selectedOrganizationId;
    try {
        const QList<UserProject> projects = co_await loadProjects(id);
        if (m_selectedOrganizationId != id)
            co_return false; // the selection moved on while loading; this answer is stale
        // An error text from an earlier failure is gone now; the screen must hear of it.
        const bool errorCleared = m_lastError.has_value() || m_workspaceLoadError.has_value();
        m_lastError.reset();
        m_workspaceLoadError.reset();
        const bool differs = !userProjectsListEquals(m_projects, projects) || errorCleared;
        m_projects = projects;
        if (differs)
            Q_EMIT changed();
        co_return differs;
    } catch (const SessionExpiredException& error) {
        m_lastError = error.message();
    } catch (...) {
        m_lastError = failureReason(std::current_exception());
        // Projects shown from before stay; without any, the failure must not pass for an
        // organization without projects.
        if (m_projects.isEmpty())
            m_workspaceLoadError = m_lastError;
    }
    Q_EMIT changed();
    co_return true;
}

// ---------------------------------------------------------------- other endpoints

QCoro::Task<ProjectCloneRepositoriesPayload>
AuthSessionService::fetchProjectCloneRepositories(QString projectId) {
    const QString segment = pathSegment(projectId, QStringLiteral("Projekt-ID fehlt."));
    const QString path =
        QStringLiteral("/my/local-app/projects/") + segment + QStringLiteral("/clone-repositories");
    const QJsonObject answer = co_await getJson(path);
    co_return ProjectCloneRepositoriesPayload::fromJson(answer);
}

QCoro::Task<DeveloperComputerRegistration>
AuthSessionService::registerDeveloperComputer(QString deviceId, QString displayName, QString organizationId,
                                              QString appVersion) {
    const QString segment = organizationSegment(organizationId);
    QList<QPair<QString, QJsonValue>> members{{QStringLiteral("deviceId"), deviceId}};
    if (!displayName.trimmed().isEmpty())
        members.append({QStringLiteral("displayName"), displayName.trimmed()});
    if (!appVersion.trimmed().isEmpty())
        members.append({QStringLiteral("ostrovaVersion"), appVersion.trimmed()});
    members.append({QStringLiteral("operatingSystem"), QStringLiteral("macos")});
    const QString path =
        QStringLiteral("/my/organizations/") + segment + QStringLiteral("/computers/register");
    const QByteArray body = BackendResponseDecoder::orderedObject(members);
    const QJsonObject answer = co_await sendJson(QByteArrayLiteral("POST"), path, body);
    co_return parseDeveloperComputerRegistration(answer);
}

QCoro::Task<> AuthSessionService::updateDeveloperComputer(QString computerId, bool remoteDevEnabled) {
    const QString segment = pathSegment(computerId, QStringLiteral("Computer-ID fehlt."));
    const QString path = QStringLiteral("/my/computers/") + segment + QStringLiteral("/update-computer");
    const QByteArray body =
        BackendResponseDecoder::orderedObject({{QStringLiteral("remoteDevEnabled"), remoteDevEnabled}});
    co_await sendJson(QByteArrayLiteral("PATCH"), path, body);
}

QCoro::Task<> AuthSessionService::reportProjectSetupTools(QString projectId, bool ready, QJsonArray tools) {
    if (projectId.trimmed().isEmpty())
        co_return;
    const QString segment = pathSegment(projectId, QStringLiteral("Projekt-ID fehlt."));
    const QString path = QStringLiteral("/my/projects/") + segment + QStringLiteral("/setup-tools");
    const QByteArray body = BackendResponseDecoder::orderedObject(
        {{QStringLiteral("ready"), ready}, {QStringLiteral("tools"), tools}});
    co_await sendJson(QByteArrayLiteral("POST"), path, body);
}

QCoro::Task<QString> AuthSessionService::establishRemoteDevelopmentBrowserSession(QString returnUrl) {
    const QByteArray body = BackendResponseDecoder::orderedObject({{QStringLiteral("returnUrl"), returnUrl}});
    const QJsonObject answer = co_await sendJson(QByteArrayLiteral("POST"),
                                                 QStringLiteral("/auth/remote-development/session"), body);
    const QString url =
        JsonFields::optionalString(answer, QStringLiteral("establishUrl")).value_or(QString()).trimmed();
    if (url.isEmpty())
        throw BackendRequestException(
            QStringLiteral("Remote-Entwicklungs-Session konnte nicht erstellt werden."));
    co_return url;
}

QString AuthSessionService::resolveBackendMediaUrl(const std::optional<QString>& url) const {
    const QString text = url.value_or(QString()).trimmed();
    if (text.isEmpty())
        return {};
    if (text.startsWith(QLatin1String("http://")) || text.startsWith(QLatin1String("https://")) ||
        text.startsWith(QLatin1String("file://")))
        return text;
    QString base = backendUrl();
    if (base.endsWith(u'/'))
        base.chop(1);
    return text.startsWith(u'/') ? base + text : base + u'/' + text;
}

// ---------------------------------------------------------------- QML views

QVariantMap AuthSessionService::userMap() const { return m_user ? m_user->toVariantMap() : QVariantMap(); }

QVariantMap AuthSessionService::selectedOrganizationMap() const {
    const auto organization = selectedOrganization();
    return organization ? organization->toVariantMap() : QVariantMap();
}
