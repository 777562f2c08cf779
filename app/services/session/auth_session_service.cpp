/*
 * Holds the user's session: signs in through the browser with an authorization code, keeps the
 * tokens in memory and in the credential store, renews them, restores them from the store and
 * signs out. The browser sign-in runs through loadOidcConfig, a callback listener, the token
 * grant, storeTokens and refreshSession, which loads the user, the organizations and the projects.
 * m_sessionGeneration ties a token refresh to the session it began in; sign-out and a cancelled
 * sign-in raise it, so that tokens arriving late are refused. Listeners follow m_busy, m_lastError
 * and the session state through the changed signal.
 */
#include "services/session/auth_session_service.h"

#include "core/fk_logger.h"
#include "core/service_locator.h"
#include "core/single_flight.h"
#include "models/backend_request_exception.h"
#include "models/json_fields.h"
#include "services/desktop/workspace_context_service.h"
#include "services/session/backend_response_decoder.h"
#include "services/session/oidc_callback_listener.h"
#include "services/session/oidc_protocol.h"
#include "system/clock.h"
#include "system/credential_store.h"
#include "system/url_opener.h"
#include "utils/compile_time_env.h"
#include "utils/web_addresses.h"

#include <QCoroSignal>
#include <QJSEngine>
#include <QJsonDocument>
#include <QQmlEngine>
#include <QUrlQuery>
#include <algorithm>

namespace {

constexpr std::chrono::seconds kRefreshMargin{300};

QString trimmedOrEmpty(const std::optional<QString>& value) { return value ? value->trimmed() : QString(); }

// A token member: text or none; another type is a type error.
std::optional<QString> tokenMember(const QJsonObject& json, const QString& key,
                                   const QString& fallbackKey = {}) {
    // A missing or null member falls through to the other spelling, but an empty string does not:
    // {"access_token": null, "accessToken": " abc "} gives "abc", while {"access_token": "",
    // "accessToken": "abc"} gives an empty text. The inner call passes no fallback, so the
    // recursion ends after one step.
    const QJsonValue value = json.value(key);
    if (value.isUndefined() || value.isNull()) {
        if (fallbackKey.isEmpty())
            return std::nullopt;
        return tokenMember(json, fallbackKey);
    }
    if (!value.isString())
        throw JsonTypeError(QStringLiteral("Unexpected JSON type for \"%1\".").arg(key));
    return value.toString().trimmed();
}

// The sign-in service's late answer to the token request, told apart by its type.
class SignInTimedOut : public BackendRequestException {
public:
    // Being a BackendRequestException, it has to be caught ahead of that type in startSignIn, or
    // it would be shown as a refusal.
    SignInTimedOut() : BackendRequestException(AuthSessionService::signInTimedOutText()) {}
};

} // namespace

AuthSessionService::Config AuthSessionService::Config::fromBuildSettings() {
    Config config;
    config.compiledBackendUrl = WorkspaceBackendUrl::normalizeBackendBaseUrl();
    config.oidcIssuer = CompileTimeEnv::buildSetting(QStringLiteral("OIDC_ISSUER"));
    config.oidcClientId = CompileTimeEnv::buildSetting(QStringLiteral("OIDC_CLIENT_ID"));
    return config;
}

// The credentials, preferences and http pointers are dereferenced here and must not be null.
// m_backend also gets a reference to this service, so the client and the session depend on each
// other.
AuthSessionService::AuthSessionService(Dependencies dependencies, Config config, Limits limits,
                                       QObject* parent)
    : QObject(parent), m_deps(dependencies), m_config(std::move(config)), m_limits(limits),
      m_tokens(*dependencies.credentials, *dependencies.preferences),
      m_backend(*dependencies.http, *this, limits.backend),
      m_compiledBackendUrl(m_config.compiledBackendUrl) {}

AuthSessionService::AuthSessionService(Dependencies dependencies, Config config)
    : AuthSessionService(dependencies, std::move(config), Limits{}) {}

AuthSessionService::~AuthSessionService() = default;

QString AuthSessionService::backendUrl() const { return m_backendUrlOverride.value_or(m_compiledBackendUrl); }

QCoro::Task<> AuthSessionService::configureWorkspaceBackendUrl(WorkspaceContextService& context) {
    const QString compiled = m_compiledBackendUrl;
    m_backendUrlOverride = co_await context.apiBackendUrl(compiled);
}

QString AuthSessionService::connectionErrorText() const {
    return QStringLiteral("Die Verbindung zum Backend unter ") + backendUrl() +
           QStringLiteral(" konnte nicht hergestellt werden.");
}

QString AuthSessionService::credentialStoreErrorText() {
    return QStringLiteral(
        "Der Schlüsselbund des Systems ist nicht erreichbar. Die Anmeldung kann nicht sicher "
        "gespeichert werden.");
}

QString AuthSessionService::signInTimedOutText() {
    return QStringLiteral("Der Anmeldedienst hat nicht rechtzeitig geantwortet.");
}

// ---------------------------------------------------------------- identity provider settings

QCoro::Task<OidcClientConfig> AuthSessionService::loadOidcConfig(bool withProviderMetadata) {
    // Builds the settings in three layers: the backend's answer, then the build settings for an
    // empty client id or issuer, then the provider's discovery document. A sign-in passes true to
    // force the last layer; a token refresh or sign-out reads it when one of the three addresses
    // is missing. Without an issuer the first two layers are all there is.
    QUrl url = m_backend.endpoint(QStringLiteral("/auth/oidc/config"));
    url.setQuery(QStringLiteral("native=1"));
    HttpRequest request;
    request.url = url;
    request.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    const HttpResponse response = co_await m_backend.transmit(request);
    OidcClientConfig config = OidcClientConfig::fromJson(BackendResponseDecoder::decodeObject(response));

    // The backend names the provider; values it leaves out come from the build settings and
    // from the provider's own discovery document, so any conforming provider serves.
    if (config.clientId.isEmpty())
        config.clientId = m_config.oidcClientId;
    if (config.issuer.isEmpty())
        config.issuer = m_config.oidcIssuer;
    const QString issuer = config.issuer;
    // These two addresses decide how a failed discovery ends: with both, the sign-in or refresh
    // goes on; without them, the error goes to the caller.
    const bool hasGrantEndpoints = !config.authorizeUrl.isEmpty() && !config.tokenUrl.isEmpty();
    // A sign-in always reads the provider's own metadata: it tells the issuer's exact form and
    // whether every authorization response names it.
    if (issuer.isEmpty() || (!withProviderMetadata && hasGrantEndpoints && !config.logoutUrl.isEmpty()))
        co_return config;
    try {
        const QUrl discovery = OidcProtocol::discoveryUrl(issuer);
        if (!OidcProtocol::isSafeEndpoint(discovery))
            throw BackendRequestException(OidcProtocol::unsafeAddressText());
        HttpRequest discoveryRequest;
        discoveryRequest.url = discovery;
        const HttpResponse discoveryResponse = co_await m_backend.transmit(std::move(discoveryRequest));
        const QJsonObject document = BackendResponseDecoder::decodeObject(discoveryResponse);
        OidcProtocol::applyDiscovery(config, document, issuer);
    } catch (...) {
        // Only the end-session address or the metadata was missing: sign-in and refresh go on
        // without them.
        if (!hasGrantEndpoints)
            throw;
        FkLogger::info(QStringLiteral("[AuthSession] the provider's discovery document could not be read"));
    }
    co_return config;
}

// ---------------------------------------------------------------- sign-in

QCoro::Task<bool> AuthSessionService::startSignIn() {
    // Wraps runSignIn so that success, failure and cancel pass the same clean-up: the browser page
    // is answered, m_busy cleared and changed emitted. Failures of runSignIn end up in m_lastError
    // and the return value rather than as an exception.
    m_busy = true;
    m_lastError.reset();
    Q_EMIT changed();
    m_signInExchanged = false;
    const std::optional<QString> previousAccess = m_accessToken;
    const std::optional<QString> previousRefresh = m_refreshToken;
    std::unique_ptr<OidcCallbackListener> listener;
    // Owned by this coroutine's frame, so it lives until the sign-in has wound down;
    // m_signInCancel is how cancelSignIn reaches it in the meantime.
    const auto cancel = std::make_unique<HttpCancelToken>();
    m_signInCancel = cancel.get();
    bool signedIn = false;
    try {
        // The listener is handed over by reference so that it outlives runSignIn, also when that
        // throws, and can still answer the waiting browser.
        signedIn = co_await runSignIn(listener);
    } catch (const CredentialStoreError&) {
        // Nothing may survive in memory that the store could not keep.
        m_accessToken = previousAccess;
        m_refreshToken = previousRefresh;
        m_lastError = Error{ErrorKind::credentialStoreUnavailable, credentialStoreErrorText()};
        FkLogger::warning(
            QStringLiteral("[AuthSession] sign-in failed: the credential store is unavailable"));
    } catch (const OAuthErrorException& error) {
        m_lastError = Error{ErrorKind::refused, error.message()};
        FkLogger::warning(
            QStringLiteral("[AuthSession] sign-in failed: the identity provider answered %1 (status %2)")
                .arg(error.error())
                .arg(error.statusCode().value_or(0)));
    } catch (const SignInTimedOut& error) {
        m_lastError = Error{ErrorKind::signInTimedOut, error.message()};
        FkLogger::warning(QStringLiteral("[AuthSession] sign-in failed: ") + error.message());
    } catch (const BackendRequestException& error) {
        m_lastError = Error{ErrorKind::refused, error.message()};
        FkLogger::warning(QStringLiteral("[AuthSession] sign-in failed: ") + error.message());
    } catch (const std::exception& error) {
        m_lastError = Error{ErrorKind::unreachable, connectionErrorText()};
        FkLogger::warning(QStringLiteral("[AuthSession] sign-in failed: ") + QString::fromUtf8(error.what()));
    } catch (...) {
        m_lastError = Error{ErrorKind::unreachable, connectionErrorText()};
    }
    // Judged by the token rather than by the exception type, because a cancel can surface as
    // different errors depending on the step it interrupts.
    if (cancel->isCancelled() && !signedIn) {
        // The user ended it: nothing went wrong that the screen should show.
        m_lastError.reset();
        FkLogger::info(QStringLiteral("[AuthSession] sign-in cancelled"));
        if (m_signInExchanged)
            co_await discardSignInTokens();
    }
    m_signInExchanged = false;
    if (listener) {
        // The browser learns the outcome only now, so it never says "done" when the app does not.
        listener->answer(signedIn, lastErrorText());
        listener->close();
    }
    m_busy = false;
    Q_EMIT changed();
    co_return signedIn;
}

QCoro::Task<bool> AuthSessionService::runSignIn(std::unique_ptr<OidcCallbackListener>& listener) {
    // Called after awaits, since a cancel can arrive during a suspension; the throw takes the
    // sign-in out through startSignIn's clean-up.
    const auto requireNotCancelled = [this] {
        if (!m_signInCancel || m_signInCancel->isCancelled())
            throw std::runtime_error("The sign-in was cancelled.");
    };
    const OidcClientConfig oidc = co_await loadOidcConfig(true);
    requireNotCancelled();
    OidcProtocol::requireSignInSettings(oidc);
    const QUrl tokenUrl = OidcProtocol::safeTokenUrl(oidc);

    // The verifier stays in the app and the browser gets its challenge alone; the token request
    // later reveals the verifier, which shows that both requests came from the same client (PKCE).
    const QString verifier = OidcProtocol::generateRandomString(64);
    const QString state = OidcProtocol::generateRandomString(32);
    listener = std::make_unique<OidcCallbackListener>(state);
    m_signInListener = listener.get();
    // The listener must be up before the browser opens, because the provider redirects to it. The
    // same redirect address goes into both the authorization request and the grant, as OAuth
    // requires the two to match.
    if (!listener->listen())
        throw std::runtime_error("The sign-in listener could not be bound.");
    const QString redirectUri = listener->redirectUri();
    const QUrl authorize =
        OidcProtocol::authorizationUrl(oidc, redirectUri, OidcProtocol::codeChallenge(verifier), state);
    if (!m_deps.urlOpener->openUrl(authorize))
        throw BackendRequestException(
            QStringLiteral("Der Authentik-Login konnte nicht im Browser geoeffnet werden."));

    const auto callback = co_await listener->waitForCallback(m_limits.signInCallback);
    requireNotCancelled();
    if (!callback)
        throw std::runtime_error("No sign-in callback arrived in time.");
    // A response that another provider may have sent (RFC 9207 mix-up) counts as unconfirmed.
    // The provider's own refusal (error=... with the state) ends the sign-in as unconfirmed.
    if (callback->code.isEmpty() || callback->repeatedParameter ||
        !OidcProtocol::acceptsResponseIssuer(oidc, callback->issuer))
        throw BackendRequestException(OidcCallbackListener::unconfirmedText());

    const QList<QPair<QString, QString>> fields{
        {QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
        {QStringLiteral("client_id"), oidc.clientId},
        {QStringLiteral("code"), callback->code},
        {QStringLiteral("redirect_uri"), redirectUri},
        {QStringLiteral("code_verifier"), verifier},
    };
    HttpRequest grant = OidcProtocol::tokenGrant(tokenUrl, fields);
    grant.cancel = m_signInCancel;
    HttpResponse response;
    try {
        response = co_await m_backend.transmit(std::move(grant));
    } catch (const BackendAnswerTimedOut&) {
        // The provider took the request and let it lie: unlike a refused connection, trying
        // again later can help, and the backend is not the one to blame.
        throw SignInTimedOut();
    }
    const QJsonObject tokens = OidcProtocol::decodeTokenResponse(response);
    // From here on a cancel has tokens to take back (cancelSignIn, discardSignInTokens).
    m_signInExchanged = true;
    co_await storeTokens(tokens);
    requireNotCancelled();
    co_await refreshSession();
    requireNotCancelled();
    co_return true;
}

void AuthSessionService::cancelSignIn() {
    if (!m_busy || !m_signInCancel)
        return;
    m_signInCancel->cancel();
    if (m_signInListener)
        m_signInListener->abandonWait();
    // The tokens are in already: they go at once, before the session being loaded with them
    // can show the user as signed in, and the loading's answers are dropped as those of a
    // session that has ended. The stored copies go when the sign-in has wound down.
    if (m_signInExchanged)
        dropSignInSession();
}

// Raises the generation so that a refresh begun earlier is rejected: one that noted 4 finds 5 in
// requireSameSession and throws. It neither touches the credential store nor emits changed;
// startSignIn sees to both as it winds down.
void AuthSessionService::dropSignInSession() {
    ++m_sessionGeneration;
    m_accessToken.reset();
    m_refreshToken.reset();
    clearSessionState();
}

// Clears the stored copies after runSignIn has ended, when storeTokens has no write left that
// could put one back. A store error is logged and goes no further.
QCoro::Task<> AuthSessionService::discardSignInTokens() {
    dropSignInSession();
    try {
        co_await m_tokens.clear();
        FkLogger::info(QStringLiteral("[AuthSession] the cancelled sign-in's tokens were discarded"));
    } catch (const std::exception&) {
        FkLogger::warning(
            QStringLiteral("[AuthSession] the cancelled sign-in's tokens could not be removed"));
    }
}

// ---------------------------------------------------------------- tokens

QCoro::Task<> AuthSessionService::storeTokens(QJsonObject response, std::optional<QString> sessionType) {
    // All three members are read before anything is assigned, so a member of the wrong type throws
    // with the old session untouched.
    const std::optional<QString> idToken = tokenMember(response, QStringLiteral("id_token"));
    const std::optional<QString> accessToken =
        tokenMember(response, QStringLiteral("access_token"), QStringLiteral("accessToken"));
    const std::optional<QString> refreshToken =
        tokenMember(response, QStringLiteral("refresh_token"), QStringLiteral("refreshToken"));
    // An ID token is preferred as the bearer: with id_token "A" and access_token "B", both
    // m_accessToken and the stored access token become "A", and "B" is not kept.
    const QString bearer = idToken && !idToken->isEmpty() ? *idToken : accessToken.value_or(QString());
    if (bearer.isEmpty())
        throw BackendRequestException(QStringLiteral("OIDC-Tokenantwort ohne JWT."));

    // Memory is updated before the store, so a failed write leaves the new tokens usable in this
    // run; performTokenRefresh relies on that, while startSignIn restores the former pair.
    m_accessToken = bearer;
    // A response without a refresh token keeps the one held, since a provider need not send a new
    // one with a renewal.
    if (refreshToken && !refreshToken->isEmpty())
        m_refreshToken = *refreshToken;

    QString type;
    if (sessionType)
        type = *sessionType;
    else if (idToken && !idToken->isEmpty())
        type = QStringLiteral("oidc");
    else
        type =
            OidcProtocol::jwtHasPlatformSession(bearer) ? QStringLiteral("platform") : QStringLiteral("oidc");

    co_await m_tokens.write(SessionTokenStore::kAccessToken, bearer);
    if (idToken && !idToken->isEmpty())
        co_await m_tokens.write(SessionTokenStore::kIdToken, *idToken);
    // Read again after the awaits: if the session was dropped meanwhile, the value is empty and no
    // refresh token is written.
    const QString heldRefresh = trimmedOrEmpty(m_refreshToken);
    if (!heldRefresh.isEmpty())
        co_await m_tokens.write(SessionTokenStore::kRefreshToken, heldRefresh);
    m_tokens.setSessionType(type);
}

// The recorded type decides; the token itself is inspected when the record is missing or holds
// another value. A platform session makes performTokenRefresh return without a request.
bool AuthSessionService::isPlatformSession() const {
    const auto type = m_tokens.sessionType();
    if (type == QStringLiteral("platform"))
        return true;
    if (type == QStringLiteral("oidc"))
        return false;
    return OidcProtocol::jwtHasPlatformSession(trimmedOrEmpty(m_accessToken));
}

bool AuthSessionService::shouldRefreshJwt(const QString& token) const {
    // A token without a due time is not renewed on this ground; that is left to a forced refresh.
    const auto due = OidcProtocol::refreshDueAt(token, kRefreshMargin);
    return due && m_deps.clock->now().toUTC() > *due;
}

QCoro::Task<> AuthSessionService::refreshTokenIfNeeded(bool force) {
    const QString token = trimmedOrEmpty(m_accessToken);
    if (token.isEmpty())
        co_return;
    if (!force && !shouldRefreshJwt(token))
        co_return;
    // Joining avoids spending the same refresh token twice, which a provider that rotates them
    // would refuse. An unforced caller is then done. A forced one returns too unless the token is
    // still due, so forced calls that join a successful renewal do not start another.
    if (QPointer<SingleFlight> running = m_refreshInFlight) {
        co_await SingleFlight::join(running);
        if (!force)
            co_return;
        if (!shouldRefreshJwt(trimmedOrEmpty(m_accessToken)))
            co_return;
    }
    std::function<QCoro::Task<>()> refresh = [this] { return performTokenRefresh(); };
    co_await SingleFlight::run(m_refreshInFlight, std::move(refresh));
}

QCoro::Task<> AuthSessionService::performTokenRefresh() {
    if (isPlatformSession())
        co_return;
    const QString refreshToken = trimmedOrEmpty(m_refreshToken);
    // Without a refresh token the session cannot be extended: it is ended locally, and callers
    // learn of it from the exception.
    if (refreshToken.isEmpty()) {
        co_await logout(false);
        throw SessionExpiredException();
    }
    // Noted before the first request; a logout or cancel during the awaits raises the counter, and
    // the answer is then dropped.
    const quint64 generation = m_sessionGeneration;
    const OidcClientConfig oidc = co_await loadOidcConfig();
    const QUrl tokenUrl = OidcProtocol::safeTokenUrl(oidc);
    const QList<QPair<QString, QString>> fields{
        {QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
        {QStringLiteral("client_id"), oidc.clientId},
        {QStringLiteral("refresh_token"), refreshToken},
    };
    HttpRequest grant = OidcProtocol::tokenGrant(tokenUrl, fields);
    const HttpResponse response = co_await m_backend.transmit(std::move(grant));
    // Signed out while the grant was on its way: its tokens must not sign the user back in.
    requireSameSession(generation);
    // A refused grant will never succeed again: end the session instead of keeping dead tokens.
    bool refused = response.status == 401;
    // A 400 ends the session just for invalid_grant. A body such as {"error":"invalid_client"}, or
    // one that is not JSON, leaves refused false and goes on to decodeTokenResponse.
    if (response.status == 400) {
        try {
            const QJsonValue body =
                BackendResponseDecoder::parseJson(BackendResponseDecoder::bodyText(response));
            refused =
                body.toObject().value(QStringLiteral("error")).toString() == QLatin1String("invalid_grant");
        } catch (const std::exception&) {
        }
    }
    if (refused) {
        FkLogger::warning(QStringLiteral("[AuthSession] the identity provider refused the refresh token"));
        co_await logout(false);
        throw SessionExpiredException();
    }
    const QJsonObject tokens = OidcProtocol::decodeTokenResponse(response);
    try {
        co_await storeTokens(tokens);
    } catch (const CredentialStoreError&) {
        // The renewed tokens stay usable for this run; the store keeps the older ones.
        FkLogger::warning(QStringLiteral("[AuthSession] renewed tokens could not be stored"));
    }
}

// ---------------------------------------------------------------- session

void AuthSessionService::requireSameSession(quint64 generation) const {
    // Compares for equality, so a sign-out since the caller took its number counts even when a new
    // sign-in has followed.
    if (generation != m_sessionGeneration)
        throw SessionExpiredException();
}

// Leaves the tokens and m_lastError alone and emits nothing; the callers handle these and announce
// the change.
void AuthSessionService::clearSessionState() {
    m_user.reset();
    m_organizations.clear();
    replaceProjects({});
    m_selectedOrganizationId.reset();
    m_workspaceLoadError.reset();
}

QCoro::Task<> AuthSessionService::refreshSession() {
    if (trimmedOrEmpty(m_accessToken).isEmpty()) {
        clearSessionState();
        Q_EMIT changed();
        co_return;
    }
    m_busy = true;
    m_lastError.reset();
    Q_EMIT changed();
    try {
        // The renewal comes first so that /auth/me and the organization requests go out with a
        // current token. The argument true further down reloads the projects even if the selected
        // organization stays the same.
        co_await refreshTokenIfNeeded(false);
        const QJsonObject me = co_await m_backend.getJson(QStringLiteral("/auth/me"));
        m_user = AuthenticatedUser::fromJson(me);
        co_await fetchOrganizations(true);
    } catch (...) {
        m_busy = false;
        Q_EMIT changed();
        throw;
    }
    m_busy = false;
    Q_EMIT changed();
}

QCoro::Task<> AuthSessionService::restoreSession() {
    bool hasBearer = false;
    try {
        m_accessToken = co_await m_tokens.read(SessionTokenStore::kAccessToken);
        m_refreshToken = co_await m_tokens.read(SessionTokenStore::kRefreshToken);
        hasBearer = !trimmedOrEmpty(m_accessToken).isEmpty();
    } catch (const CredentialStoreError&) {
        // If the second read fails, the first token is already set, so both are reset to avoid
        // half a session.
        m_accessToken.reset();
        m_refreshToken.reset();
        m_lastError = Error{ErrorKind::credentialStoreUnavailable, credentialStoreErrorText()};
        FkLogger::warning(QStringLiteral("[AuthSession] restore: the credential store is unavailable"));
    }
    if (hasBearer) {
        // The outcome is kept in a flag because logout has to be awaited and a catch block cannot
        // contain co_await.
        bool refused = false;
        try {
            co_await refreshSession();
        } catch (const SessionExpiredException&) {
            refused = true; // already signed out by the refresh
        } catch (const BackendRequestException& error) {
            // 401 here comes after the forced refresh and its resend: the session is gone.
            refused = error.statusCode() == 401;
            // The backend answered: its message, never a claim that it could not be reached.
            if (!refused)
                m_lastError = Error{ErrorKind::refused, error.message()};
        } catch (const std::exception& error) {
            // Failures such as an unreachable backend keep the tokens, so a later refresh can pick
            // the session up again.
            m_lastError = failureOf(std::current_exception());
            FkLogger::warning(QStringLiteral("[AuthSession] restore kept the stored session: ") +
                              QString::fromUtf8(error.what()));
        }
        if (refused) {
            FkLogger::info(QStringLiteral("[AuthSession] the stored session was refused; signing out"));
            co_await logout(false);
        }
    }
    m_sessionRestored = true;
    Q_EMIT changed();
}

QCoro::Task<bool> AuthSessionService::restoreWorkspaceBootstrapSession(QString bootstrapToken,
                                                                       QString deviceId) {
    // Trades the bootstrap token for session tokens. A refused exchange or an answer that is not
    // an object returns false with the current session untouched; errors from the transfer,
    // storeTokens or refreshSession reach the caller as exceptions.
    const QByteArray body = BackendResponseDecoder::orderedObject(
        {{QStringLiteral("bootstrapToken"), bootstrapToken}, {QStringLiteral("deviceId"), deviceId}});
    HttpRequest exchange = m_backend.jsonRequest(QByteArrayLiteral("POST"),
                                                 QStringLiteral("/auth/workspace-bootstrap/exchange"), body);
    const HttpResponse response = co_await m_backend.transmit(std::move(exchange));
    if (!response.isSuccess()) {
        FkLogger::warning(
            QStringLiteral("[AuthSession] the workspace bootstrap exchange was refused (status %1)")
                .arg(response.status));
        co_return false;
    }
    const QJsonValue value = BackendResponseDecoder::decode(response);
    if (!value.isObject())
        co_return false;
    const QJsonObject tokens = value.toObject();
    // Given explicitly so that an ID token in the answer does not make the session "oidc"; as a
    // platform session it is left alone by performTokenRefresh.
    const std::optional<QString> platform = QStringLiteral("platform");
    co_await storeTokens(tokens, platform);
    co_await refreshSession();
    m_sessionRestored = true;
    Q_EMIT changed();
    co_return true;
}

QCoro::Task<> AuthSessionService::logout(bool openBrowser) {
    std::optional<QString> idToken;
    try {
        // Read before the store is cleared, because the end-session address further down is built
        // with it. A failed read does not stop the sign-out.
        idToken = co_await m_tokens.read(SessionTokenStore::kIdToken);
    } catch (const std::exception&) {
        FkLogger::warning(QStringLiteral("[AuthSession] sign-out without the stored ID token"));
    }
    // Raised together with the reset of the tokens and before the next await, so a refresh still
    // on its way fails at requireSameSession when its answer arrives.
    ++m_sessionGeneration;
    m_accessToken.reset();
    m_refreshToken.reset();
    clearSessionState();
    m_lastError.reset();
    try {
        co_await m_tokens.clear();
    } catch (const std::exception&) {
        FkLogger::warning(QStringLiteral("[AuthSession] stored tokens could not be removed"));
    }
    Q_EMIT changed();
    if (!openBrowser)
        co_return;
    // The provider's settings are fetched only once the local session is gone, so a slow or
    // unreachable backend never holds a sign-out up.
    try {
        const OidcClientConfig oidc = co_await loadOidcConfig();
        // Without an address the local sign-out stands by itself; errors here are just logged, as
        // the session is already gone.
        if (const auto address = OidcProtocol::endSessionUrl(oidc, idToken.value_or(QString())))
            m_deps.urlOpener->openUrl(*address);
    } catch (const std::exception& error) {
        FkLogger::info(QStringLiteral("[AuthSession] sign-out without end-session address: ") +
                       QString::fromUtf8(error.what()));
    }
}
