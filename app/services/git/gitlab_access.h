#pragma once

#include "core/single_flight.h"
#include "services/git/gitlab_config_source.h"
#include "services/git/gitlab_models.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class Clock;
class HttpClient;

// The platform's GitLab as the app sees it: its public configuration (read once from the
// backend, with the build settings as the fallback), the backend's request for this computer's
// token, and the check of a token against the GitLab API.
class GitlabAccess final : public GitlabConfigSource {
public:
    struct Limits {
        std::chrono::milliseconds request = std::chrono::seconds(30);
    };
    // What is read of the signed-in session at the moment of each request.
    struct Session {
        std::function<QString()> backendUrl;
        std::function<std::optional<QString>()> accessToken;
    };
    struct Settings {
        // The computer's network host name, sent with the token request.
        QString hostName;
        // Plain http is taken from the backend, and tokens are sent over it, only for a
        // loopback host and only when this is set (tests and the demo platform).
        bool allowLoopbackHttp = false;
    };

    GitlabAccess(HttpClient& http, Session session, const Clock& clock, Settings settings, Limits limits);

    // The cached configuration; the first call fetches it (a fallback result is cached too).
    QCoro::Task<GitlabPublicConfig> ensureGitlabPublicConfigLoaded() override;
    QCoro::Task<GitlabPublicConfig> fetchGitlabPublicConfig();
    // The cached value, else the build settings' one. Never fills the cache.
    GitlabPublicConfig gitlabPublicConfig() const;

    // Both addresses canonicalised; one the app does not accept is left empty (and so the
    // whole value is invalid). Throws JsonTypeError for a member of the wrong kind.
    GitlabPublicConfig configFromJson(const QJsonObject& json) const;
    // From GIT_API_BASE_URL; throws ConfigurationError when it is not configured.
    static GitlabPublicConfig configFromEnv();
    // True for a build against a GitLab on plain http on the loopback host (the demo platform):
    // only then may the backend's answer name one too.
    static bool buildUsesLoopbackHttp();

    // Throws BackendRequestException.
    QCoro::Task<NativeAppGitTokenResult> ensureNativeAppGitToken(bool hasLocalToken);

    QCoro::Task<GitConnectionStatus>
    inspectGitToken(QString token, QString missingTokenMessage = QStringLiteral(
                                       "Auf diesem Rechner ist noch kein Git Token hinterlegt."));
    QCoro::Task<GitlabCliConnectionStatus> inspectGitlabCliConnection(QString token);
    // "3 Tage", "1 Stunde", "abgelaufen"... from now until `expiry`.
    QString remainingValidityLabel(const QDateTime& expiry) const;

    // "https://host[:port]" (or loopback http when allowed), else none.
    std::optional<QString> acceptedWebOrigin(const QString& origin) const;
    // The same with a path (the API base), else none.
    std::optional<QString> acceptedApiBase(const QString& base) const;
    // Whether a secret may be sent to this address.
    bool mayCarrySecret(const QUrl& url) const;
    bool allowsLoopbackHttp() const { return m_settings.allowLoopbackHttp; }

private:
    std::optional<QUrl> acceptedUrl(const QString& text, bool withPath) const;

    HttpClient& m_http;
    Session m_session;
    const Clock& m_clock;
    Settings m_settings;
    Limits m_limits;
    std::optional<GitlabPublicConfig> m_cached;
    // The configuration request under way; callers arriving meanwhile wait for its answer. On
    // the heap, shared with the running request, which clears it when it ends, also after this
    // object has gone.
    std::shared_ptr<QPointer<SingleFlight>> m_configRequest = std::make_shared<QPointer<SingleFlight>>();
    // Expires with this object: a coroutine resumed after it has gone (the client ends its
    // waiting requests when it is destroyed) returns without touching it.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
