#pragma once

#include "models/auth_models.h"
#include "models/developer_computer_registration.h"
#include "models/project_clone_repositories_payload.h"
#include "system/http_client.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <chrono>
#include <functional>
#include <optional>

// The REST client of the platform backend: requests with the session's bearer token (renewed
// and sent once more after a refusal), answers bounded in size and count and decoded, and the
// endpoints. It holds no session state; the signed-in session lends it the token. Screens and
// services that call the backend take this client (registered beside the session); the
// session's state (the user, the organizations, the selection) stays with the session.
class PlatformBackendClient {
public:
    // What the client asks of the signed-in session at each request.
    class TokenSource {
    public:
        virtual ~TokenSource() = default;
        virtual QString backendUrl() const = 0;
        virtual std::optional<QString> accessToken() const = 0;
        // Whether a refused request is worth renewing the token for.
        virtual bool canRenewAccessToken() const = 0;
        // With force, renews the token after a refused request; otherwise only when it is due.
        virtual QCoro::Task<> refreshTokenIfNeeded(bool force) = 0;
        // Counts sign-outs.
        virtual quint64 sessionGeneration() const = 0;
        // Throws SessionExpiredException when a sign-out happened since `generation` was taken.
        virtual void requireSameSession(quint64 generation) const = 0;

    protected:
        TokenSource() = default;
        TokenSource(const TokenSource&) = default;
        TokenSource& operator=(const TokenSource&) = default;
    };

    struct Limits {
        std::chrono::milliseconds backendRequest{std::chrono::seconds(30)};
        // The largest answer each kind of endpoint may give; a larger one is refused as soon as
        // it passes the limit. Single records (settings, tokens, the user, a registration):
        qint64 recordAnswerBytes = 256 * 1024;
        // The organization and workspace lists:
        qint64 listAnswerBytes = 2 * 1024 * 1024;
        // The project list, with room for tens of thousands of projects:
        qint64 projectListAnswerBytes = 32 * 1024 * 1024;
        // The entries a list may hold. The byte limits bound an answer's size, not its count: a
        // list of tiny entries within them would still cost every later step (the snapshot,
        // the grid) work and memory per entry. Beyond these a list fails like an answer too large.
        qsizetype listAnswerEntries = 10000;
        qsizetype projectListAnswerEntries = 50000;
    };

    PlatformBackendClient(HttpClient& http, TokenSource& tokens, Limits limits);

    // The session's backend address (its override when set, else the compiled one).
    QString backendUrl() const;

    // Transport --------------------------------------------------------------------------------
    QUrl endpoint(const QString& path) const;
    HttpRequest jsonRequest(const QByteArray& method, const QString& path, const QByteArray& body = {}) const;
    // One request as it is (no token); throws for no answer, a cut-off, too large or late one,
    // or one that redirects to another origin.
    QCoro::Task<HttpResponse> transmit(HttpRequest request) const;
    QCoro::Task<QJsonObject> getJson(QString path);

    // Endpoints ----------------------------------------------------------------------------------
    QCoro::Task<QList<UserOrganization>> loadOrganizations();
    QCoro::Task<QList<UserProject>> loadProjects(QString organizationId);
    QCoro::Task<QJsonArray> loadWorkspaces();
    QCoro::Task<ProjectCloneRepositoriesPayload> fetchProjectCloneRepositories(QString projectId);
    QCoro::Task<DeveloperComputerRegistration> registerDeveloperComputer(QString deviceId,
                                                                         QString displayName,
                                                                         QString organizationId,
                                                                         QString appVersion);
    QCoro::Task<> updateDeveloperComputer(QString computerId, bool remoteDevEnabled);
    // Nothing is sent for a blank project id.
    QCoro::Task<> reportProjectSetupTools(QString projectId, bool ready, QJsonArray tools);
    QCoro::Task<QString> establishRemoteDevelopmentBrowserSession(QString returnUrl);
    // A media address of the backend made absolute; empty for none. Not yet fit to load: a
    // view takes it only through the media gate (shell/media_source.h).
    QString resolveBackendMediaUrl(const std::optional<QString>& url) const;
    static QString resolveBackendMediaUrl(const std::optional<QString>& url, const QString& backendUrl);

    // Throws for a blank organization id (or one that would change the path).
    static void requireOrganizationId(const QString& organizationId);

private:
    using RequestFactory = std::function<HttpRequest()>;
    QCoro::Task<HttpResponse> sendAuthenticatedRequest(RequestFactory makeRequest);
    // The list's elements decoded into T (T::fromJson) on a worker thread: a large answer never
    // holds the GUI thread up.
    template <typename T>
    QCoro::Task<QList<T>> getDecodedList(QString path, qint64 maxBytes, qsizetype maxEntries, QString what);
    QCoro::Task<QJsonArray> getJsonList(QString path, qint64 maxBytes, qsizetype maxEntries);
    QCoro::Task<QJsonObject> sendJson(QByteArray method, QString path, QByteArray body);

    HttpClient& m_http;
    TokenSource& m_tokens;
    Limits m_limits;
};
