/*
 * Decides which GitLab addresses to use, asks the backend to prepare a token, and checks a token
 * against GitLab's API. The configuration comes from the backend when its addresses pass the rules
 * here, otherwise from the build settings, and is kept in m_cached for later calls. The token
 * check loads that configuration first, then tests the address, and only then sends the token.
 * Coroutines that need members after a wait hold a weak pointer to m_alive and return early once
 * it has expired, because the object may be gone by then.
 */
#include "services/git/gitlab_access.h"

#include "core/startup_trace.h"
#include "models/backend_request_exception.h"
#include "models/json_fields.h"
#include "system/clock.h"
#include "system/http_client.h"
#include "utils/compile_time_env.h"
#include "utils/gitlab_urls.h"
#include "utils/web_addresses.h"

#include <QJsonDocument>
#include <algorithm>

namespace {

// A date-time as GitLab writes it, or a plain date (midnight local time); none otherwise.
std::optional<QDateTime> parseExpiry(const QJsonValue& value) {
    // A missing or null member is not a string either, so a token without an expiry date ends here
    // and counts as having none.
    if (!value.isString())
        return std::nullopt;
    const QString text = value.toString().trimmed();
    QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!parsed.isValid()) {
        const QDate date = QDate::fromString(text, Qt::ISODate);
        if (date.isValid())
            parsed = QDateTime(date, QTime(0, 0));
    }
    if (!parsed.isValid())
        return std::nullopt;
    return parsed;
}

} // namespace

GitlabAccess::GitlabAccess(HttpClient& http, Session session, const Clock& clock, Settings settings,
                           Limits limits)
    : m_http(http), m_session(std::move(session)), m_clock(clock), m_settings(std::move(settings)),
      m_limits(limits) {}

// Addresses ---------------------------------------------------------------------------------

std::optional<QUrl> GitlabAccess::acceptedUrl(const QString& text, bool withPath) const {
    if (text.isEmpty())
        return std::nullopt;
    // Strict mode refuses malformed text instead of repairing it, so what was checked is what is
    // used.
    const QUrl url(text, QUrl::StrictMode);
    // Callers append paths to the accepted text. With a query or fragment in it, an appended
    // "/user" would land there instead of in the path. User info would put a name or password into
    // the address.
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() ||
        url.hasFragment())
        return std::nullopt;
    // Even a lone trailing slash is a path, so an origin must end right after its host or port.
    if (!withPath && !url.path().isEmpty())
        return std::nullopt;
    const bool secure = url.scheme() == QLatin1String("https");
    // Plain http needs all three: the setting, the scheme and a loopback host. The setting alone
    // does not admit http to other hosts.
    const bool loopback =
        m_settings.allowLoopbackHttp && url.scheme() == QLatin1String("http") && isLoopbackHost(url.host());
    if (!secure && !loopback)
        return std::nullopt;
    return url;
}

std::optional<QString> GitlabAccess::acceptedWebOrigin(const QString& origin) const {
    if (!acceptedUrl(origin, false))
        return std::nullopt;
    // The caller's own text is returned, not a form rebuilt from the parsed URL, so later string
    // joins work on exactly what was given.
    return origin;
}

std::optional<QString> GitlabAccess::acceptedApiBase(const QString& base) const {
    if (!acceptedUrl(base, true))
        return std::nullopt;
    return base;
}

bool GitlabAccess::mayCarrySecret(const QUrl& url) const {
    // A request address may have a query or fragment, which acceptedUrl refuses. They are removed
    // for the test only; scheme, host and user info are still judged.
    return acceptedUrl(url.toString(QUrl::RemoveQuery | QUrl::RemoveFragment), true).has_value();
}

// Configuration ---------------------------------------------------------------------------------

GitlabPublicConfig GitlabAccess::configFromJson(const QJsonObject& json) const {
    // A refused address becomes an empty string, not an exception. The caller then asks isValid
    // whether the pair can be used.
    const QString origin = canonicalizeGitlabWebOrigin(
        JsonFields::optionalString(json, QStringLiteral("webOrigin")).value_or(QString()));
    const QString api = canonicalizeGitlabWebOrigin(
        JsonFields::optionalString(json, QStringLiteral("apiBaseUrl")).value_or(QString()));
    // The backend's word decides where tokens go and what lands in ~/.gitconfig: anything but a
    // plain https address falls back to the build's own.
    return GitlabPublicConfig{acceptedWebOrigin(origin).value_or(QString()),
                              acceptedApiBase(api).value_or(QString())};
}

GitlabPublicConfig GitlabAccess::configFromEnv() {
    const QString api = canonicalizeGitlabWebOrigin(requireEnvUrl(QStringLiteral("GIT_API_BASE_URL")));
    const QString suffix = QStringLiteral("/api/v4");
    // A base ending in /api/v4 loses those seven characters to give the web address; without that
    // ending, both addresses are the same.
    const QString web = api.endsWith(suffix) ? api.left(api.size() - suffix.size()) : api;
    return GitlabPublicConfig{canonicalizeGitlabWebOrigin(web), api};
}

bool GitlabAccess::buildUsesLoopbackHttp() {
    const QUrl url(readCompileTimeEnv(QStringLiteral("GIT_API_BASE_URL")).trimmed());
    // An empty setting parses to a URL without a scheme, so the answer is then false.
    return url.scheme() == QLatin1String("http") && isLoopbackHost(url.host());
}

QCoro::Task<GitlabPublicConfig> GitlabAccess::fetchGitlabPublicConfig() {
    const std::weak_ptr<int> alive = m_alive;
    try {
        const QString backend = m_session.backendUrl ? m_session.backendUrl().trimmed() : QString();
        HttpRequest request = HttpRequest::get(QUrl(backend + QStringLiteral("/auth/gitlab/config")));
        request.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
        request.timeout = m_limits.request;
        const HttpResponse response = co_await StartupTrace::measure([&] { return m_http.send(request); });
        // The empty configuration is only a way out: the loading step tests the same pointer and
        // does not store it.
        if (alive.expired())
            co_return GitlabPublicConfig{};
        // A failed request, a body that is not an object and an invalid configuration all drop
        // through to the build settings at the end.
        if (response.isSuccess()) {
            const QJsonDocument document = response.json();
            if (document.isObject()) {
                const GitlabPublicConfig config = configFromJson(document.object());
                if (config.isValid())
                    co_return config;
            }
        }
    } catch (const JsonTypeError&) {
        // A member of the wrong kind: the build settings answer, as for any other bad answer.
    }
    co_return configFromEnv();
}

QCoro::Task<GitlabPublicConfig> GitlabAccess::ensureGitlabPublicConfigLoaded() {
    // Start-up asks from several places at once (git hooks, the snapshot): one request serves them.
    const std::weak_ptr<int> alive = m_alive;
    if (!m_cached) {
        // A caller that finds a request under way waits for it instead of sending its own.
        if (QPointer<SingleFlight> running = *m_configRequest)
            co_await SingleFlight::join(running);
        if (alive.expired())
            co_return GitlabPublicConfig{};
    }
    // Tested again because the wait may have filled the cache. If the joined request ended without
    // a result, this caller starts a new one.
    if (!m_cached) {
        std::function<QCoro::Task<>()> load = [this, alive]() -> QCoro::Task<> {
            const GitlabPublicConfig config = co_await fetchGitlabPublicConfig();
            // The lambda uses this, so the pointer is tested after the wait and before the member
            // is written.
            if (!alive.expired())
                m_cached = config;
        };
        // This copy of the shared pointer keeps the slot alive in the frame, even if the object
        // goes away during the wait.
        const std::shared_ptr<QPointer<SingleFlight>> slot = m_configRequest;
        co_await SingleFlight::run(*slot, std::move(load));
        if (alive.expired())
            co_return GitlabPublicConfig{};
    }
    const GitlabPublicConfig cached = *m_cached;
    co_return cached;
}

// Does not wait, so before the first load it answers with the build settings; the result can
// differ once the backend's configuration is cached.
GitlabPublicConfig GitlabAccess::gitlabPublicConfig() const { return m_cached ? *m_cached : configFromEnv(); }

// The token request ---------------------------------------------------------------------------

QCoro::Task<NativeAppGitTokenResult> GitlabAccess::ensureNativeAppGitToken(bool hasLocalToken) {
    const QString bearer =
        m_session.accessToken ? m_session.accessToken().value_or(QString()).trimmed() : QString();
    // Without a session token no request is sent; text of only spaces counts as none.
    if (bearer.isEmpty())
        throw BackendRequestException(QStringLiteral("Nicht angemeldet."));
    const QString backend = m_session.backendUrl ? m_session.backendUrl() : QString();
    const QUrl url(backend + QStringLiteral("/my/gitlab-tokens/ensure-native-app"));
    // The session's own rule for secrets: https, or http on the loopback host.
    if (!url.isValid() || !(url.scheme() == QLatin1String("https") ||
                            (url.scheme() == QLatin1String("http") && isLoopbackHost(url.host()))))
        throw BackendRequestException(QStringLiteral("Die Backend-Adresse ist nicht sicher."));
    const QJsonObject body{{QStringLiteral("hostname"), m_settings.hostName},
                           {QStringLiteral("hasLocalToken"), hasLocalToken}};
    HttpRequest request = HttpRequest::json("POST", url, QJsonDocument(body));
    request.bearerToken = bearer;
    request.timeout = m_limits.request;
    // Nothing after this wait touches a member, which is why there is no liveness test. Code added
    // below that uses one needs it.
    const HttpResponse response = co_await m_http.send(std::move(request));
    if (response.isSuccess()) {
        QJsonParseError parseError{};
        const QJsonDocument document = QJsonDocument::fromJson(response.body, &parseError);
        // A body that does not parse raises JsonTypeError, while valid JSON of another shape
        // raises BackendRequestException, so callers have to expect both.
        if (parseError.error != QJsonParseError::NoError)
            throw JsonTypeError(QStringLiteral("Die Backend-Antwort ist kein JSON: ") +
                                parseError.errorString());
        if (!document.isObject())
            throw BackendRequestException(QStringLiteral("Unerwartete Backend-Antwort."));
        co_return NativeAppGitTokenResult::fromJson(document.object());
    }
    // No status means no HTTP answer arrived, so only the transport's error text can explain the
    // failure.
    if (!response.hasStatus()) {
        throw BackendRequestException(QStringLiteral("GitLab Token konnte nicht vorbereitet werden: ") +
                                      response.errorText);
    }
    const QJsonDocument document = response.json();
    if (document.isObject()) {
        const QJsonValue message = document.object().value(QStringLiteral("message"));
        // The backend's own message goes to the user when it is not blank; otherwise the general
        // text with the status number below is used. Both carry the status.
        if (message.isString() && !message.toString().trimmed().isEmpty())
            throw BackendRequestException(message.toString(), response.status);
    }
    throw BackendRequestException(QStringLiteral("GitLab Token konnte nicht vorbereitet werden (HTTP ") +
                                      QString::number(response.status) + QStringLiteral(")."),
                                  response.status);
}

// The token check ---------------------------------------------------------------------------------

QString GitlabAccess::remainingValidityLabel(const QDateTime& expiry) const {
    // Counted in microseconds, like the divisors below. Each division drops the remainder: 47
    // hours gives "1 Tag" and 90 minutes gives "1 Stunde".
    const qint64 micros = m_clock.now().msecsTo(expiry) * 1000;
    if (micros < 0)
        return QStringLiteral("abgelaufen");
    const auto words = [](qint64 n, const char* one, const char* many) {
        return QString::number(n) + QLatin1Char(' ') + QString::fromUtf8(n == 1 ? one : many);
    };
    if (const qint64 days = micros / 86'400'000'000LL; days >= 1)
        return words(days, "Tag", "Tage");
    if (const qint64 hours = micros / 3'600'000'000LL; hours >= 1)
        return words(hours, "Stunde", "Stunden");
    // Under an hour is left here, so the division gives 0 to 59. The lower bound turns 30 seconds,
    // or exactly none, into "1 Minute".
    const qint64 minutes = std::clamp<qint64>(micros / 60'000'000LL, 1, 59);
    return words(minutes, "Minute", "Minuten");
}

QCoro::Task<GitConnectionStatus> GitlabAccess::inspectGitToken(QString token, QString missingTokenMessage) {
    const std::weak_ptr<int> alive = m_alive;
    const GitlabPublicConfig config = co_await ensureGitlabPublicConfigLoaded();
    const QString trimmed = token.trimmed();
    // Starts as "no token" with the caller's message, so the early return below needs no further
    // changes.
    GitConnectionStatus status{config.webOrigin, false, false, missingTokenMessage, std::nullopt};
    if (trimmed.isEmpty() || alive.expired())
        co_return status;
    status.hasToken = true;

    const auto requestFor = [&](const QString& path) {
        HttpRequest request = HttpRequest::get(QUrl(config.apiBaseUrl + path));
        // The trimmed token is sent, so a line break picked up at its end does not reach the
        // header.
        request.headers.append(qMakePair(QByteArray("PRIVATE-TOKEN"), trimmed.toUtf8()));
        request.timeout = m_limits.request;
        return request;
    };
    const HttpRequest self = requestFor(QStringLiteral("/personal_access_tokens/self"));
    // Tested here for both sources, since the build settings do not pass through acceptedUrl. The
    // later request uses the same base address, so this one test covers it too.
    if (!mayCarrySecret(self.url)) {
        status.message =
            QStringLiteral("GitLab konnte nicht geprüft werden: Die GitLab-Adresse ist nicht sicher.");
        co_return status;
    }
    const HttpResponse selfResponse = co_await m_http.send(self);
    if (alive.expired())
        co_return status;
    if (selfResponse.status == 200) {
        const QJsonDocument document = selfResponse.json();
        // The token stays marked as present but not valid, because the answer proves nothing about
        // it.
        if (!document.isObject()) {
            status.message = QStringLiteral(
                "GitLab konnte nicht geprüft werden: Die Antwort von GitLab ist kein JSON-Objekt.");
            co_return status;
        }
        status.tokenValid = true;
        status.expiresAt = parseExpiry(document.object().value(QStringLiteral("expires_at")));
        // The date changes only the message. Validity rests on GitLab having answered with 200.
        if (!status.expiresAt)
            status.message = QStringLiteral("Der GitLab Token ist gültig.");
        else if (*status.expiresAt < m_clock.now())
            // GitLab still takes it, but the date it reports has passed.
            status.message = QStringLiteral(
                "Der GitLab Token ist gültig, sein Ablaufdatum liegt aber in der Vergangenheit.");
        else
            status.message = QStringLiteral("Der GitLab Token ist noch ") +
                             remainingValidityLabel(*status.expiresAt) + QStringLiteral(" gültig.");
        co_return status;
    }
    // Any other outcome, including no answer at all, leads to a second try. A 200 from this
    // address shows that the token works, though it brings no expiry date.
    const HttpRequest user = requestFor(QStringLiteral("/user"));
    const HttpResponse userResponse = co_await m_http.send(user);
    if (userResponse.status == 200) {
        status.tokenValid = true;
        status.message =
            QStringLiteral("Der GitLab Token ist gültig. Ein Ablaufdatum wurde nicht übermittelt.");
        co_return status;
    }
    // Without an HTTP answer the token is not called invalid; the message reports that the check
    // itself failed.
    if (!userResponse.hasStatus()) {
        status.message = QStringLiteral("GitLab konnte nicht geprüft werden: ") + userResponse.errorText;
        co_return status;
    }
    status.message = QStringLiteral("Der GitLab Token aus deinem Account ist ungültig oder abgelaufen.");
    co_return status;
}

QCoro::Task<GitlabCliConnectionStatus> GitlabAccess::inspectGitlabCliConnection(QString token) {
    const GitConnectionStatus status = co_await inspectGitToken(
        std::move(token), QStringLiteral("Auf diesem Rechner ist noch kein GitLab Token hinterlegt."));
    // The success text replaces the one with the remaining time, but the expiry date is still
    // passed on for display.
    if (status.hasToken && status.tokenValid)
        co_return GitlabCliConnectionStatus{
            true, true, true,
            QStringLiteral(
                "Der GitLab Token ist gültig und kann für Git sowie den Projekt-Clone verwendet werden."),
            status.expiresAt};
    // A token is there but was not confirmed, so the reason found by the check is handed on
    // unchanged.
    if (status.hasToken)
        co_return GitlabCliConnectionStatus{true, false, false, status.message, status.expiresAt};
    co_return GitlabCliConnectionStatus{false, false, false, status.message, std::nullopt};
}
