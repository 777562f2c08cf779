#pragma once

#include "models/developer_computer_registration.h"
#include "system/host_info.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

class AuthSessionService;
class BackendRequestException;
class CredentialStore;
class HttpClient;
class PlatformBackendClient;
class Preferences;
class QTimer;

// A registration was asked for while the session has no organization to register with.
class DeveloperComputerStateError : public std::logic_error {
public:
    explicit DeveloperComputerStateError(const QString& message) : std::logic_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

// Makes this computer known to the platform backend: registers it for an organization, keeps
// the registration (id and host names in the preferences, the agent token in the credential
// store only) and tells the backend that the app is running by a heartbeat. At most one
// heartbeat runs: the presence heartbeat while the user is signed in, or the
// remote-development heartbeat while remote development of this computer is on.
class DeveloperComputerService : public QObject {
    Q_OBJECT
public:
    struct Limits {
        std::chrono::milliseconds heartbeatInterval{std::chrono::seconds(30)};
        // One heartbeat request; a beat that takes longer counts as failed.
        std::chrono::milliseconds heartbeatRequest{std::chrono::seconds(20)};
    };

    struct Dependencies {
        AuthSessionService* session = nullptr;
        // The session's backend client: registrations and their updates.
        PlatformBackendClient* backend = nullptr;
        HttpClient* http = nullptr;
        Preferences* preferences = nullptr;
        CredentialStore* credentials = nullptr;
        HostInfo host;
        // Objects made for this service alone (its HTTP client), kept as long as it lives.
        std::vector<std::shared_ptr<void>> owned{};
    };

    static inline const QString kComputerIdKey = QStringLiteral("developer_computer_id");
    static inline const QString kAgentTokenEntry = QStringLiteral("developer_computer_agent_token");
    static inline const QString kRandomHostnameKey = QStringLiteral("developer_computer_random_hostname");
    static inline const QString kPublicHostnameKey = QStringLiteral("developer_computer_public_hostname");
    static inline const QString kOverviewUrlKey = QStringLiteral("developer_computer_overview_url");
    static inline const QString kStableDeviceIdKey = QStringLiteral("developer_computer_stable_device_id");
    // What names this computer to the platform: a preferences file set aside keeps these, so
    // a new start never registers the computer again and replaces its agent token.
    static QStringList identityKeys() {
        return {kStableDeviceIdKey, kComputerIdKey, kRandomHostnameKey, kPublicHostnameKey, kOverviewUrlKey};
    }

    explicit DeveloperComputerService(Dependencies dependencies, QObject* parent = nullptr);
    DeveloperComputerService(Dependencies dependencies, Limits limits, QObject* parent = nullptr);
    ~DeveloperComputerService() override;

    // HOME (trimmed) followed by "/Library/Application Support/corvana"; nothing is created.
    QString configDirectory() const;

    // The stored registration; none when its id or agent token is missing. Moves an agent
    // token left in the preferences into the credential store first. Throws
    // CredentialStoreError when the store cannot be reached (the preference then stays).
    QCoro::Task<std::optional<DeveloperComputerRegistration>> loadRegistration();

    // This installation's id at the backend, made and stored on first use.
    QString deviceId();

    // Registers this computer anew for the organization (the given one, else the session's
    // selected one) and stores the answer. Throws DeveloperComputerStateError without an
    // organization, BackendRequestException when the backend refuses.
    QCoro::Task<DeveloperComputerRegistration>
    ensureRegistered(QString organizationId, std::optional<QString> displayName = std::nullopt);

    // Registers, sends one heartbeat and starts the presence heartbeat.
    QCoro::Task<> announceSignedIn(QString organizationId);

    // Reports the remote-development switch (registering anew once when the backend no longer
    // knows the computer), starts or stops the remote-development heartbeat and sends one beat.
    QCoro::Task<> markRemoteDevEnabled(bool enabled, std::optional<QString> organizationId,
                                       DeveloperComputerRegistration registration);

    // Sends one heartbeat. Never fails: a failure is logged and reported.
    QCoro::Task<> reportHeartbeat(DeveloperComputerRegistration registration,
                                  std::optional<bool> remoteDevEnabled = std::nullopt);

    void startPeriodicHeartbeat(const DeveloperComputerRegistration& registration);
    void startPresenceHeartbeat(const DeveloperComputerRegistration& registration);
    void stopPeriodicHeartbeat();

    bool isHeartbeatRunning() const;
    bool isPresenceHeartbeat() const { return m_presenceHeartbeat; }

    static QString formatRemoteDevBackendError(std::exception_ptr error);
    static QString formatRemoteDevBackendError(const std::exception& error);
    static bool isComputerNotFound(const BackendRequestException& error);
    static QString createStableDeviceId();

private:
    QCoro::Task<> persistRegistration(DeveloperComputerRegistration registration);
    QCoro::Task<> migrateLegacyAgentToken();
    QString resolveOrganizationId(const std::optional<QString>& organizationId) const;
    void startTimer(const DeveloperComputerRegistration& registration, std::optional<bool> remoteDevEnabled);

    Dependencies m_deps;
    Limits m_limits;
    QPointer<QTimer> m_heartbeatTimer;
    bool m_presenceHeartbeat = false;
    bool m_agentTokenMigrated = false;
};
