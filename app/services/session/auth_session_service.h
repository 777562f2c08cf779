#pragma once

#include "services/session/platform_backend_client.h"
#include "services/session/session_token_store.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

class Clock;
class CredentialStore;
class HttpCancelToken;
class OidcCallbackListener;
class Preferences;
class QJSEngine;
class QQmlEngine;
class SingleFlight;
class UrlOpener;
class WorkspaceContextService;
struct OidcClientConfig;

// The one session of the signed-in user. Signs in through the browser (OpenID Connect,
// authorization code with PKCE, loopback redirect), keeps the tokens in the credential store
// only, refreshes them once at a time, restores the session at start-up and signs out. Holds the
// user, the organizations, the selection and the selected organization's projects, and notifies
// through changed() whenever they change. The backend's requests go through its
// PlatformBackendClient (backend()), which it lends the token; screens and services take that
// client directly for the backend's operations, and the session for its state.
class AuthSessionService : public QObject, private PlatformBackendClient::TokenSource {
    Q_OBJECT
    Q_PROPERTY(bool busy READ isBusy NOTIFY changed FINAL)
    Q_PROPERTY(bool sessionRestored READ sessionRestored NOTIFY changed FINAL)
    Q_PROPERTY(bool signedIn READ isSignedIn NOTIFY changed FINAL)
    Q_PROPERTY(bool sessionComplete READ isSessionComplete NOTIFY changed FINAL)
    Q_PROPERTY(QString lastError READ lastErrorText NOTIFY changed FINAL)
    Q_PROPERTY(QString backendUrl READ backendUrl NOTIFY changed FINAL)
    Q_PROPERTY(QString selectedOrganizationId READ selectedOrganizationIdText NOTIFY changed FINAL)

public:
    // Build settings of the backend and the identity provider; tests aim them at fakes.
    struct Config {
        // Normalised backend origin compiled into this build.
        QString compiledBackendUrl;
        // Used only where the backend's provider settings leave a value out: the issuer whose
        // discovery document names the endpoints, and the client id.
        QString oidcIssuer;
        QString oidcClientId;

        static Config fromBuildSettings();
    };

    struct Limits {
        std::chrono::milliseconds signInCallback{std::chrono::seconds(180)};
        // The backend's requests, handed to its client.
        PlatformBackendClient::Limits backend;
    };

    struct Dependencies {
        HttpClient* http = nullptr;
        CredentialStore* credentials = nullptr;
        Preferences* preferences = nullptr;
        UrlOpener* urlOpener = nullptr;
        Clock* clock = nullptr;
        // Objects made for this service alone (its HTTP client...), released with it.
        std::vector<std::shared_ptr<void>> owned{};
    };

    AuthSessionService(Dependencies dependencies, Config config, Limits limits, QObject* parent = nullptr);
    AuthSessionService(Dependencies dependencies, Config config);
    ~AuthSessionService() override;

    // ---- state (read accessors, no side effects)
    QString backendUrl() const override;
    std::optional<QString> accessToken() const override { return m_accessToken; }
    std::optional<AuthenticatedUser> user() const { return m_user; }
    const QList<UserOrganization>& organizations() const { return m_organizations; }
    const QList<UserProject>& projects() const { return m_projects; }
    std::optional<QString> selectedOrganizationId() const { return m_selectedOrganizationId; }
    std::optional<UserOrganization> selectedOrganization() const;
    bool isBusy() const { return m_busy; }
    std::optional<QString> lastError() const {
        return m_lastError ? std::optional<QString>(m_lastError->text) : std::nullopt;
    }
    // The last error says that no answer came (connectionErrorText), for a screen that words
    // that in its own language.
    bool lastErrorIsUnreachable() const { return lastErrorIs(ErrorKind::unreachable); }
    // The last error says that the sign-in service took the request but did not answer in time.
    bool lastErrorIsSignInTimeout() const { return lastErrorIs(ErrorKind::signInTimedOut); }
    // Why the organizations or the selected organization's projects could not be loaded the
    // last time (none once a load succeeded), so a screen never takes the missing lists for
    // empty ones.
    std::optional<QString> workspaceLoadError() const { return m_workspaceLoadError; }
    bool sessionRestored() const { return m_sessionRestored; }
    bool isSignedIn() const { return m_accessToken.has_value() && !m_accessToken->isEmpty(); }
    bool isSessionComplete() const { return isSignedIn() && m_user.has_value(); }

    // ---- session
    // Sets the backend URL override to the workspace's backend URL. Notifies nobody.
    QCoro::Task<> configureWorkspaceBackendUrl(WorkspaceContextService& context);
    void setBackendUrlOverride(const QString& url) { m_backendUrlOverride = url; }
    // Browser sign-in; true when signed in and the session loaded, else false with lastError set.
    QCoro::Task<bool> startSignIn();
    // Ends a sign-in that waits for the browser or for the tokens: it answers false at once,
    // with no error (the user chose it), and the browser is told that it did not complete.
    // Cancelled later, once the tokens came, it ends when the step under way does, and keeps
    // nothing: the session is signed out and the store holds no token.
    void cancelSignIn();
    // Loads the stored tokens and the session. Signs out only when the backend or the identity
    // provider refuses the session; when it cannot be reached the tokens stay and lastError says so.
    QCoro::Task<> restoreSession();
    // Exchanges a workspace bootstrap token for a session; false when the backend refuses it.
    QCoro::Task<bool> restoreWorkspaceBootstrapSession(QString bootstrapToken, QString deviceId);
    // Reloads user, organizations and projects; failures reach the caller.
    QCoro::Task<> refreshSession();
    // Forgets the session locally and, with openBrowser, ends it at the provider. Never fails.
    QCoro::Task<> logout(bool openBrowser = true);

    // ---- organizations and projects of the session
    // Reloads the organizations; when the selected one is gone, selects the first and loads
    // its projects (a failed load leaves the project list empty, never another organization's).
    QCoro::Task<> refreshOrganizations();
    // Selects the organization and loads its projects. A blank id is refused before any request;
    // after a failed load the new id stays selected with no projects. An answer that arrives
    // after a later selection is dropped.
    QCoro::Task<> selectOrganization(QString organizationId);
    QCoro::Task<bool> selectOrganizationForWorkspacePlatformId(QString workspaceId);
    // True when the project list or the last error changed (notifying then). Never fails.
    QCoro::Task<bool> refreshProjectsForSelectedOrganization();

    // The backend's REST client, with this session's token, for its endpoints. The composition
    // root registers it beside the session, so that who calls the backend takes the client itself.
    PlatformBackendClient& backend() { return m_backend; }

    // ---- texts
    QString connectionErrorText() const;
    static QString credentialStoreErrorText();
    static QString signInTimedOutText();

    // QML views of the state.
    QString lastErrorText() const { return m_lastError ? m_lastError->text : QString(); }
    QString selectedOrganizationIdText() const { return m_selectedOrganizationId.value_or(QString()); }

Q_SIGNALS:
    void changed();

private:
    // What kind of failure an error is, told where the error is made, so that nothing reads its
    // kind from its text.
    enum class ErrorKind {
        // No answer came: the backend or the sign-in service could not be reached.
        unreachable,
        // The backend or the identity provider answered with a refusal or an error, or a step of
        // the sign-in could not go on; the text says which.
        refused,
        // The answer pointed to another origin, which was not followed.
        redirectRefused,
        // Any other failure, mostly an answer that could not be used (malformed, too large,
        // cut off, a list too long); the text says what was wrong.
        unusableAnswer,
        // The sign-in service took the token request and did not answer in time.
        signInTimedOut,
        // The system's credential store could not keep or give the tokens.
        credentialStoreUnavailable,
    };
    struct Error {
        ErrorKind kind;
        // What the user is shown.
        QString text;
    };
    bool lastErrorIs(ErrorKind kind) const { return m_lastError && m_lastError->kind == kind; }

    // identity provider
    // With `withProviderMetadata`, the provider's discovery document is read even when the
    // backend named every endpoint.
    QCoro::Task<OidcClientConfig> loadOidcConfig(bool withProviderMetadata = false);
    QCoro::Task<> storeTokens(QJsonObject response, std::optional<QString> sessionType = std::nullopt);
    bool isPlatformSession() const;
    bool shouldRefreshJwt(const QString& token) const;
    QCoro::Task<> performTokenRefresh();
    // Leaves the callback listener it binds in `listener`, for the caller to answer and close.
    QCoro::Task<bool> runSignIn(std::unique_ptr<OidcCallbackListener>& listener);
    // Forgets the tokens and the session a cancelled sign-in took in; requests still on their
    // way for it are dropped when they answer.
    void dropSignInSession();
    // As dropSignInSession(), and removes what it stored.
    QCoro::Task<> discardSignInTokens();

    // What the backend client asks of the session.
    // Makes sure the bearer token is fresh before a request; with force, renews it after a
    // refused one. At most one refresh request is on the way at any time.
    QCoro::Task<> refreshTokenIfNeeded(bool force) override;
    bool canRenewAccessToken() const override { return !trimmedRefreshToken().isEmpty(); }
    quint64 sessionGeneration() const override { return m_sessionGeneration; }
    // Takes the organization list afresh; a selection no longer in it moves to the first one, whose
    // projects are loaded (those of a kept selection only when asked to).
    // Its failure becomes workspaceLoadError, its success clears it.
    QCoro::Task<> fetchOrganizations(bool reloadProjectsOfKeptSelection);
    QCoro::Task<> loadOrganizationsAndProjects(bool reloadProjectsOfKeptSelection);
    // A failed backend call as the user is told of it: the connection text only when no answer
    // came, else the backend's message or what was wrong with its answer.
    Error failureOf(std::exception_ptr error) const;
    void clearSessionState();
    // Throws SessionExpiredException when a sign-out happened since `generation` was taken.
    void requireSameSession(quint64 generation) const override;
    QString trimmedAccessToken() const { return m_accessToken.value_or(QString()).trimmed(); }
    QString trimmedRefreshToken() const { return m_refreshToken.value_or(QString()).trimmed(); }
    // The previous list is let go of off the GUI thread.
    void replaceProjects(QList<UserProject> projects);

    Dependencies m_deps;
    Config m_config;
    Limits m_limits;
    SessionTokenStore m_tokens;
    PlatformBackendClient m_backend;

    QString m_compiledBackendUrl;
    std::optional<QString> m_backendUrlOverride;
    bool m_sessionRestored = false;
    bool m_busy = false;
    std::optional<Error> m_lastError;
    std::optional<QString> m_workspaceLoadError;
    std::optional<QString> m_accessToken;
    std::optional<QString> m_refreshToken;
    std::optional<AuthenticatedUser> m_user;
    QList<UserOrganization> m_organizations;
    QList<UserProject> m_projects;
    std::optional<QString> m_selectedOrganizationId;
    QPointer<SingleFlight> m_refreshInFlight;
    // The running sign-in's cancel and listener, for cancelSignIn().
    QPointer<HttpCancelToken> m_signInCancel;
    QPointer<OidcCallbackListener> m_signInListener;
    // The running sign-in has received tokens (a cancel must take them back).
    bool m_signInExchanged = false;
    // Counts sign-outs. An answer that arrives for an earlier count belongs to a session that
    // has ended and is dropped, so a request still on its way cannot bring that session back.
    quint64 m_sessionGeneration = 0;
};
