#include "services/session/platform_backend_client.h"

#include "models/backend_request_exception.h"
#include "models/json_fields.h"
#include "services/session/backend_response_decoder.h"
#include "utils/off_thread.h"

#include <QJsonDocument>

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

PlatformBackendClient::PlatformBackendClient(HttpClient& http, TokenSource& tokens, Limits limits)
    : m_http(http), m_tokens(tokens), m_limits(limits) {}

QString PlatformBackendClient::backendUrl() const { return m_tokens.backendUrl(); }

void PlatformBackendClient::requireOrganizationId(const QString& organizationId) {
    organizationSegment(organizationId);
}

// ---------------------------------------------------------------- transport

QUrl PlatformBackendClient::endpoint(const QString& path) const {
    return QUrl(m_tokens.backendUrl() + path, QUrl::TolerantMode);
}

HttpRequest PlatformBackendClient::jsonRequest(const QByteArray& method, const QString& path,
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

QCoro::Task<HttpResponse> PlatformBackendClient::transmit(HttpRequest request) const {
    request.timeout = m_limits.backendRequest;
    if (!request.maxResponseBytes)
        request.maxResponseBytes = m_limits.recordAnswerBytes;
    const QUrl url = request.url;
    HttpResponse response = co_await m_http.send(std::move(request));
    if (response.tooLarge)
        throw BackendAnswerTooLarge(response.sizeLimit);
    if (response.cutOff)
        throw BackendAnswerCutOff(response.receivedBytes, response.announcedBytes);
    if (response.timedOut)
        throw BackendAnswerTimedOut(url);
    // An answer came, only one that points elsewhere: the backend is not unreachable.
    if (response.redirectRefused)
        throw BackendRedirectRefused(response);
    if (!response.hasStatus())
        throw BackendConnectionError(url);
    co_return response;
}

QCoro::Task<HttpResponse> PlatformBackendClient::sendAuthenticatedRequest(RequestFactory makeRequest) {
    const quint64 generation = m_tokens.sessionGeneration();
    co_await m_tokens.refreshTokenIfNeeded(false);
    auto withHeaders = [this, &makeRequest] {
        HttpRequest request = makeRequest();
        request.bearerToken = m_tokens.accessToken().value_or(QString());
        return request;
    };
    // Arguments of co_await calls are named first: GCC 12 can destroy unnamed temporaries
    // of a co_await expression twice.
    HttpRequest first = withHeaders();
    HttpResponse response = co_await transmit(std::move(first));
    // An answer for a session that was signed out meanwhile is never applied.
    m_tokens.requireSameSession(generation);
    if (response.status == 401 && m_tokens.canRenewAccessToken()) {
        co_await m_tokens.refreshTokenIfNeeded(true);
        HttpRequest again = withHeaders();
        response = co_await transmit(std::move(again));
        m_tokens.requireSameSession(generation);
    }
    co_return response;
}

// The request factory is a named local, not a temporary inside the co_await expression:
// GCC 12 destroys such temporaries twice.
QCoro::Task<QJsonObject> PlatformBackendClient::getJson(QString path) {
    RequestFactory makeRequest = [this, path] { return jsonRequest(QByteArrayLiteral("GET"), path); };
    const HttpResponse response = co_await sendAuthenticatedRequest(std::move(makeRequest));
    co_return BackendResponseDecoder::decodeObject(response);
}

QCoro::Task<QJsonArray> PlatformBackendClient::getJsonList(QString path, qint64 maxBytes,
                                                           qsizetype maxEntries) {
    RequestFactory makeRequest = [this, path, maxBytes] {
        HttpRequest request = jsonRequest(QByteArrayLiteral("GET"), path);
        request.maxResponseBytes = maxBytes;
        return request;
    };
    const HttpResponse response = co_await sendAuthenticatedRequest(std::move(makeRequest));
    co_return BackendResponseDecoder::decodeList(response, maxEntries);
}

// Parsing and checking a list of thousands of entries takes longer than the GUI thread may
// spend in one go, so it runs on a worker; the values come back whole or not at all.
template <typename T>
QCoro::Task<QList<T>> PlatformBackendClient::getDecodedList(QString path, qint64 maxBytes,
                                                            qsizetype maxEntries, QString what) {
    const quint64 generation = m_tokens.sessionGeneration();
    RequestFactory makeRequest = [this, path, maxBytes] {
        HttpRequest request = jsonRequest(QByteArrayLiteral("GET"), path);
        request.maxResponseBytes = maxBytes;
        return request;
    };
    const HttpResponse response = co_await sendAuthenticatedRequest(std::move(makeRequest));
    auto decode = [response, what, maxEntries]() {
        const QJsonArray list = BackendResponseDecoder::decodeList(response, maxEntries);
        QList<T> items;
        items.reserve(list.size());
        for (const QJsonValue& element : list)
            items.append(T::fromJson(JsonFields::asObject(element, what)));
        return items;
    };
    QList<T> items = co_await runOffThread(std::move(decode));
    m_tokens.requireSameSession(generation);
    co_return items;
}

QCoro::Task<QJsonObject> PlatformBackendClient::sendJson(QByteArray method, QString path, QByteArray body) {
    RequestFactory makeRequest = [this, method, path, body] { return jsonRequest(method, path, body); };
    const HttpResponse response = co_await sendAuthenticatedRequest(std::move(makeRequest));
    co_return BackendResponseDecoder::decodeObject(response);
}

// ---------------------------------------------------------------- endpoints

QCoro::Task<QList<UserOrganization>> PlatformBackendClient::loadOrganizations() {
    QList<UserOrganization> organizations = co_await getDecodedList<UserOrganization>(
        QStringLiteral("/my/organizations"), m_limits.listAnswerBytes, m_limits.listAnswerEntries,
        QStringLiteral("organization"));
    co_return organizations;
}

QCoro::Task<QJsonArray> PlatformBackendClient::loadWorkspaces() {
    QJsonArray list = co_await getJsonList(QStringLiteral("/my/workspaces"), m_limits.listAnswerBytes,
                                           m_limits.listAnswerEntries);
    co_return list;
}

QCoro::Task<QList<UserProject>> PlatformBackendClient::loadProjects(QString organizationId) {
    const QString segment = organizationSegment(organizationId);
    const QString path = QStringLiteral("/my/organizations/") + segment + QStringLiteral("/projects");
    QList<UserProject> projects = co_await getDecodedList<UserProject>(
        path, m_limits.projectListAnswerBytes, m_limits.projectListAnswerEntries, QStringLiteral("project"));
    co_return projects;
}

QCoro::Task<ProjectCloneRepositoriesPayload>
PlatformBackendClient::fetchProjectCloneRepositories(QString projectId) {
    const QString segment = pathSegment(projectId, QStringLiteral("Projekt-ID fehlt."));
    const QString path =
        QStringLiteral("/my/local-app/projects/") + segment + QStringLiteral("/clone-repositories");
    const QJsonObject answer = co_await getJson(path);
    co_return ProjectCloneRepositoriesPayload::fromJson(answer);
}

QCoro::Task<DeveloperComputerRegistration>
PlatformBackendClient::registerDeveloperComputer(QString deviceId, QString displayName,
                                                 QString organizationId, QString appVersion) {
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

QCoro::Task<> PlatformBackendClient::updateDeveloperComputer(QString computerId, bool remoteDevEnabled) {
    const QString segment = pathSegment(computerId, QStringLiteral("Computer-ID fehlt."));
    const QString path = QStringLiteral("/my/computers/") + segment + QStringLiteral("/update-computer");
    const QByteArray body =
        BackendResponseDecoder::orderedObject({{QStringLiteral("remoteDevEnabled"), remoteDevEnabled}});
    co_await sendJson(QByteArrayLiteral("PATCH"), path, body);
}

QCoro::Task<> PlatformBackendClient::reportProjectSetupTools(QString projectId, bool ready,
                                                             QJsonArray tools) {
    if (projectId.trimmed().isEmpty())
        co_return;
    const QString segment = pathSegment(projectId, QStringLiteral("Projekt-ID fehlt."));
    const QString path = QStringLiteral("/my/projects/") + segment + QStringLiteral("/setup-tools");
    const QByteArray body = BackendResponseDecoder::orderedObject(
        {{QStringLiteral("ready"), ready}, {QStringLiteral("tools"), tools}});
    co_await sendJson(QByteArrayLiteral("POST"), path, body);
}

QCoro::Task<QString> PlatformBackendClient::establishRemoteDevelopmentBrowserSession(QString returnUrl) {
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

QString PlatformBackendClient::resolveBackendMediaUrl(const std::optional<QString>& url) const {
    return resolveBackendMediaUrl(url, m_tokens.backendUrl());
}

QString PlatformBackendClient::resolveBackendMediaUrl(const std::optional<QString>& url,
                                                      const QString& backendUrl) {
    const QString text = url.value_or(QString()).trimmed();
    if (text.isEmpty())
        return {};
    if (text.startsWith(QLatin1String("http://")) || text.startsWith(QLatin1String("https://")) ||
        text.startsWith(QLatin1String("file://")))
        return text;
    QString base = backendUrl;
    if (base.endsWith(u'/'))
        base.chop(1);
    return text.startsWith(u'/') ? base + text : base + u'/' + text;
}
