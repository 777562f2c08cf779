/*
 * Registers this computer with the backend, stores the answer in two places and sends heartbeats
 * with it, either once or from a timer. A registration passes from the backend through
 * persistRegistration into the credential store and the preferences, and loadRegistration joins
 * the two halves again. Both go through the migration of an older token first, so a leftover
 * preference cannot win over the credential store. The two heartbeat kinds share one timer and one
 * flag that tells them apart. Since the service may be destroyed while a coroutine is suspended,
 * the coroutines copy the pointers they need beforehand and test a QPointer before touching
 * members again.
 */
#include "services/computer/developer_computer_service.h"

#include "core/app_version_info.h"
#include "core/fk_logger.h"
#include "models/backend_request_exception.h"
#include "services/session/auth_session_service.h"
#include "services/session/platform_backend_client.h"
#include "system/background_task.h"
#include "system/credential_store.h"
#include "system/http_client.h"
#include "system/preferences.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrl>

namespace {

// Becomes the message of DeveloperComputerStateError, which formatRemoteDevBackendError passes on
// unchanged.
const QString kNoOrganization = QStringLiteral("Keine Organisation ausgewählt.");
const QString kStaleRegistration = QStringLiteral(
    "Die lokale Computer-Registrierung ist veraltet. Bitte Remote-Entwicklung erneut einrichten.");

// Thrown and caught inside reportHeartbeat only: it turns an unusable id, a bad address or a
// missing answer into the same logged failure as any other exception.
class HeartbeatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One JSON value in its compact text form.
QByteArray jsonText(const QJsonValue& value) {
    // QJsonDocument takes an array or an object at its top level, so the value is wrapped in an
    // array of one and the two brackets are cut off again: true becomes [true], six characters, of
    // which mid(1, 4) leaves true.
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

// The heartbeat's body with its keys in the order the backend documents.
QByteArray heartbeatBody(const QString& agentToken, const QString& version,
                         std::optional<bool> remoteDevEnabled) {
    // Joined by hand because QJsonObject would sort the keys. Strings must go through jsonText,
    // which adds the quotes and escapes.
    QByteArray body = "{\"agentToken\":" + jsonText(agentToken) + ",\"version\":" + jsonText(version);
    // An unset switch leaves the key out altogether, which differs from sending false: a presence
    // beat says nothing about remote development.
    if (remoteDevEnabled)
        body += ",\"remoteDevEnabled\":" + jsonText(*remoteDevEnabled);
    body += ",\"operatingSystem\":\"macos\"}";
    return body;
}

// A stored overview URL wins. Without one it is built from the public host name, and when both are
// empty the result stays empty.
QString overviewUrlFor(const QString& overviewUrl, const QString& publicHostname) {
    if (overviewUrl.isEmpty() && !publicHostname.isEmpty())
        return QStringLiteral("https://") + publicHostname + u'/';
    return overviewUrl;
}

} // namespace

DeveloperComputerService::DeveloperComputerService(Dependencies dependencies, QObject* parent)
    : DeveloperComputerService(std::move(dependencies), Limits(), parent) {}

DeveloperComputerService::DeveloperComputerService(Dependencies dependencies, Limits limits, QObject* parent)
    : QObject(parent), m_deps(std::move(dependencies)), m_limits(limits) {}

// Ends the ticks only. A coroutine that is still suspended learns of the destruction through its
// own guard.
DeveloperComputerService::~DeveloperComputerService() { stopPeriodicHeartbeat(); }

QString DeveloperComputerService::configDirectory() const {
    return m_deps.host.environment.value(QStringLiteral("HOME")).trimmed() +
           QStringLiteral("/Library/Application Support/corvana");
}

QString DeveloperComputerService::createStableDeviceId() {
    // Four 32-bit words give the 16 bytes of a UUID, drawn from the system's random source.
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    QByteArray bytes(reinterpret_cast<const char*>(words), sizeof(words));
    // RFC 4122 version 4, variant 10xx.
    bytes[6] = static_cast<char>((static_cast<quint8>(bytes[6]) & 0x0F) | 0x40);
    // Keeps the low six bits and sets the top two to 10: 0xFF becomes 0x3F, then 0xBF. In the same
    // way a byte 6 of 0xAB becomes 0x4B, so the third group of the text starts with 4.
    bytes[8] = static_cast<char>((static_cast<quint8>(bytes[8]) & 0x3F) | 0x80);
    // 16 bytes make 32 hex digits, cut below into groups of 8, 4, 4, 4 and 12. With four hyphens
    // that is 36 characters, and the suffix brings the id to 49.
    const QString hex = QString::fromLatin1(bytes.toHex());
    return hex.mid(0, 8) + u'-' + hex.mid(8, 4) + u'-' + hex.mid(12, 4) + u'-' + hex.mid(16, 4) + u'-' +
           hex.mid(20, 12) + QStringLiteral("-local-client");
}

QString DeveloperComputerService::deviceId() {
    // A stored value of blanks counts as missing and is replaced by a new id.
    const QString stored = m_deps.preferences->getString(kStableDeviceIdKey).value_or(QString()).trimmed();
    if (!stored.isEmpty())
        return stored;
    const QString created = createStableDeviceId();
    m_deps.preferences->setString(kStableDeviceIdKey, created);
    return created;
}

QString DeveloperComputerService::resolveOrganizationId(const std::optional<QString>& organizationId) const {
    // A blank argument is treated like an absent one and falls back to the session's selection.
    // The result may still be empty, so callers have to check it.
    const QString given = organizationId.value_or(QString()).trimmed();
    if (!given.isEmpty())
        return given;
    return m_deps.session->selectedOrganizationId().value_or(QString()).trimmed();
}

QCoro::Task<> DeveloperComputerService::migrateLegacyAgentToken() {
    // Set only at the end of a run that got through, so a write that throws leaves it false and
    // the next load or store tries again.
    if (m_agentTokenMigrated)
        co_return;
    QPointer<DeveloperComputerService> guard(this);
    Preferences& preferences = *m_deps.preferences;
    if (preferences.contains(kAgentTokenEntry)) {
        const QString legacy = preferences.getString(kAgentTokenEntry).value_or(QString());
        // The preference goes only once the credential store holds the value: a store that
        // refuses the write leaves the token where it was, to be moved on a later attempt.
        if (!legacy.trimmed().isEmpty()) {
            CredentialStore* credentials = m_deps.credentials;
            co_await credentials->write(kAgentTokenEntry, legacy);
        }
        // Also reached for a blank value, which is dropped without being written to the credential
        // store.
        preferences.remove(kAgentTokenEntry);
        FkLogger::info(QStringLiteral("[DeveloperComputer] moved the agent token into the credential store"));
    }
    // The write above may have outlasted the service, so the member is touched only while the
    // service still exists.
    if (guard)
        m_agentTokenMigrated = true;
}

QCoro::Task<std::optional<DeveloperComputerRegistration>> DeveloperComputerService::loadRegistration() {
    // The stores outlive this service; the service itself may go while the store is busy.
    Preferences* preferences = m_deps.preferences;
    CredentialStore* credentials = m_deps.credentials;
    QPointer<DeveloperComputerService> guard(this);
    co_await migrateLegacyAgentToken();
    if (!guard)
        co_return std::nullopt;
    // Read after the migration, which may have suspended for a while, so that the id is as recent
    // as possible next to the token.
    const QString id = preferences->getString(kComputerIdKey).value_or(QString()).trimmed();
    const QString agentToken = (co_await credentials->read(kAgentTokenEntry)).value_or(QString()).trimmed();
    if (id.isEmpty() || agentToken.isEmpty())
        co_return std::nullopt;
    DeveloperComputerRegistration registration;
    registration.id = id;
    registration.agentToken = agentToken;
    registration.randomHostname = preferences->getString(kRandomHostnameKey).value_or(QString());
    registration.publicHostname = preferences->getString(kPublicHostnameKey).value_or(QString());
    // A URL derived here is only returned, not written back to the preferences.
    registration.overviewUrl = overviewUrlFor(preferences->getString(kOverviewUrlKey).value_or(QString()),
                                              registration.publicHostname);
    co_return registration;
}

QCoro::Task<> DeveloperComputerService::persistRegistration(DeveloperComputerRegistration registration) {
    // The stores outlive this service; the service itself may go while the store is busy.
    Preferences* preferences = m_deps.preferences;
    CredentialStore* credentials = m_deps.credentials;
    // An old preference copy must not later overwrite the token written here.
    co_await migrateLegacyAgentToken();
    // The token first: when the store refuses it, the preferences keep the previous, matching
    // registration instead of a new id without its token.
    if (registration.agentToken.isEmpty())
        co_await credentials->remove(kAgentTokenEntry);
    else
        co_await credentials->write(kAgentTokenEntry, registration.agentToken);
    // Reached only when the credential store accepted the change, because its exception leaves the
    // coroutine above. After an empty token was removed, loadRegistration reports no registration
    // even though the id is stored here.
    preferences->setString(kComputerIdKey, registration.id);
    preferences->setString(kRandomHostnameKey, registration.randomHostname);
    preferences->setString(kPublicHostnameKey, registration.publicHostname);
    preferences->setString(kOverviewUrlKey, registration.overviewUrl);
}

QCoro::Task<DeveloperComputerRegistration>
DeveloperComputerService::ensureRegistered(QString organizationId, std::optional<QString> displayName) {
    const QString organization = resolveOrganizationId(organizationId);
    if (organization.isEmpty())
        throw DeveloperComputerStateError(kNoOrganization);
    // A missing or blank display name is replaced by the computer's local host name.
    QString name = displayName.value_or(QString()).trimmed();
    if (name.isEmpty())
        name = m_deps.host.localHostName;
    const QString device = deviceId();

    QPointer<DeveloperComputerService> guard(this);
    PlatformBackendClient* backend = m_deps.backend;
    DeveloperComputerRegistration registration = co_await backend->registerDeveloperComputer(
        device, name, organization, AppVersionInfo::versionLabel());
    // The backend has already answered, so the caller still gets the registration, but nothing is
    // stored once the service is gone.
    if (!guard)
        co_return registration;
    co_await persistRegistration(registration);
    if (guard)
        FkLogger::info(QStringLiteral("[DeveloperComputer] registered computer %1 for organization %2")
                           .arg(registration.id, organization));
    co_return registration;
}

QCoro::Task<> DeveloperComputerService::announceSignedIn(QString organizationId) {
    QPointer<DeveloperComputerService> guard(this);
    // A failure here goes to the caller and no timer starts. A failed heartbeat below does not
    // stop the sequence, since reportHeartbeat swallows its errors.
    const DeveloperComputerRegistration registration = co_await ensureRegistered(organizationId);
    if (!guard)
        co_return;
    // Sent by hand because the timer first fires after a full interval, 30 seconds by default.
    co_await reportHeartbeat(registration);
    if (!guard)
        co_return;
    // Has no effect while a remote-development heartbeat is running.
    startPresenceHeartbeat(registration);
}

QCoro::Task<> DeveloperComputerService::markRemoteDevEnabled(bool enabled,
                                                             std::optional<QString> organizationId,
                                                             DeveloperComputerRegistration registration) {
    QPointer<DeveloperComputerService> guard(this);
    const QString organization = resolveOrganizationId(organizationId);
    PlatformBackendClient* backend = m_deps.backend;
    // C++ does not allow co_await inside a catch handler, so the handler only notes the need and
    // the new registration happens after it.
    bool registerAgain = false;
    try {
        co_await backend->updateDeveloperComputer(registration.id, enabled);
    } catch (const BackendRequestException& error) {
        // Other refusals, and an unknown computer without an organization to register for, go to
        // the caller with the timer left as it was.
        if (!isComputerNotFound(error) || organization.isEmpty())
            throw;
        registerAgain = true;
    }
    if (!guard)
        co_return;
    if (registerAgain) {
        FkLogger::warning(
            QStringLiteral("[DeveloperComputer] computer %1 is no longer known, registering anew")
                .arg(registration.id));
        // Replaces the parameter, so the update, the timer and the final beat below all use the
        // new id and token. This is tried once: an error from the second update goes to the
        // caller.
        registration = co_await ensureRegistered(organization, m_deps.host.localHostName);
        if (!guard)
            co_return;
        co_await backend->updateDeveloperComputer(registration.id, enabled);
        if (!guard)
            co_return;
    }
    // The timer changes only after the backend has accepted the switch.
    if (enabled)
        startPeriodicHeartbeat(registration);
    else
        stopPeriodicHeartbeat();
    // Carries the switch explicitly, so turning it off sends false at once.
    co_await reportHeartbeat(registration, enabled);
}

QCoro::Task<> DeveloperComputerService::reportHeartbeat(DeveloperComputerRegistration registration,
                                                        std::optional<bool> remoteDevEnabled) {
    QPointer<DeveloperComputerService> guard(this);
    try {
        const QString id = registration.id.trimmed();
        if (id.isEmpty())
            throw HeartbeatError("The registration has no computer id.");
        // Percent-encoding leaves dot segments as they are, and as a path they would send the
        // agent token to another endpoint of the backend.
        if (id == QLatin1String(".") || id == QLatin1String(".."))
            throw HeartbeatError("The registration's computer id is not usable in an address.");
        // The id goes into the path as one segment, whatever characters it holds.
        const QString address = m_deps.session->backendUrl() + QStringLiteral("/computer-agent/") +
                                QString::fromLatin1(QUrl::toPercentEncoding(id)) +
                                QStringLiteral("/heartbeat");
        // Strict mode makes a malformed address invalid instead of letting QUrl repair it.
        const QUrl url(address, QUrl::StrictMode);
        if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
            throw HeartbeatError("The backend address is malformed.");

        HttpRequest request;
        request.method = "POST";
        request.url = url;
        request.headers.append(
            qMakePair(QByteArray("Content-Type"), QByteArray("application/json; charset=utf-8")));
        request.body =
            heartbeatBody(registration.agentToken, AppVersionInfo::versionLabel(), remoteDevEnabled);
        // The default of 20 seconds is below the 30-second interval, so a hanging beat should time
        // out before the next tick starts another.
        request.timeout = m_limits.heartbeatRequest;
        HttpClient* http = m_deps.http;
        const HttpResponse response = co_await http->send(std::move(request));
        // Without a status there was no HTTP answer at all. The exception takes the timeout or the
        // transport error text to the log line below.
        if (!response.hasStatus())
            throw HeartbeatError(response.timedOut ? "The heartbeat request timed out."
                                                   : ("No answer: " + response.errorText.toStdString()));
        // Any answer counts as sent; an error status is still worth a line when looking into
        // a computer that shows as offline.
        if (guard && !response.isSuccess())
            FkLogger::warning(QStringLiteral("[DeveloperComputer] heartbeat for %1 answered with status %2")
                                  .arg(id)
                                  .arg(response.status));
    } catch (const std::exception& error) {
        // Nothing is rethrown, since timer ticks have no caller to handle it and announceSignedIn
        // goes on to start its timer after a failed beat.
        FkLogger::error(QStringLiteral("[DeveloperComputer] heartbeat failed"), error);
    } catch (...) {
        FkLogger::error(QStringLiteral("[DeveloperComputer] heartbeat failed"), std::current_exception());
    }
}

void DeveloperComputerService::startTimer(const DeveloperComputerRegistration& registration,
                                          std::optional<bool> remoteDevEnabled) {
    // Keeps the rule of one timer at a time: whichever heartbeat ran before is replaced.
    stopPeriodicHeartbeat();
    auto* timer = new QTimer(this);
    timer->setInterval(m_limits.heartbeatInterval);
    // Each tick starts a beat and does not wait for it; reportHeartbeat catches everything.
    connect(timer, &QTimer::timeout, this, [this, registration, remoteDevEnabled] {
        // Uses the copy of the registration captured when the timer started, so a later
        // registration takes effect only when the timer is started anew.
        runInBackground(QStringLiteral("[DeveloperComputer] Heartbeat"),
                        reportHeartbeat(registration, remoteDevEnabled));
    });
    timer->start();
    m_heartbeatTimer = timer;
}

void DeveloperComputerService::startPeriodicHeartbeat(const DeveloperComputerRegistration& registration) {
    // Marks the timer as the remote-development one before it starts. It replaces a running
    // presence heartbeat, and its beats always send the switch as true.
    m_presenceHeartbeat = false;
    startTimer(registration, true);
}

void DeveloperComputerService::startPresenceHeartbeat(const DeveloperComputerRegistration& registration) {
    // The remote-development heartbeat takes precedence, while a running presence heartbeat is
    // restarted with the given registration. The flag keeps its last value after a stop, so it
    // means something only together with a running timer.
    if (isHeartbeatRunning() && !m_presenceHeartbeat)
        return;
    m_presenceHeartbeat = true;
    startTimer(registration, std::nullopt);
}

void DeveloperComputerService::stopPeriodicHeartbeat() {
    if (m_heartbeatTimer) {
        m_heartbeatTimer->stop();
        // Deleting at once disconnects it, so a tick already queued for it never fires.
        delete m_heartbeatTimer.data();
    }
    m_heartbeatTimer = nullptr;
}

bool DeveloperComputerService::isHeartbeatRunning() const {
    return m_heartbeatTimer && m_heartbeatTimer->isActive();
}

bool DeveloperComputerService::isComputerNotFound(const BackendRequestException& error) {
    // Either sign is enough, so an answer with another status still counts when its message
    // contains this text. The match depends on the backend's wording.
    return error.statusCode() == 404 || error.message().contains(QStringLiteral("Computer nicht gefunden"));
}

QString DeveloperComputerService::formatRemoteDevBackendError(const std::exception& error) {
    // An unknown computer gets the advice to set up again instead of the backend's own message.
    if (const auto* backend = dynamic_cast<const BackendRequestException*>(&error))
        return isComputerNotFound(*backend) ? kStaleRegistration : backend->message();
    if (const auto* state = dynamic_cast<const DeveloperComputerStateError*>(&error))
        return state->message();
    return QString::fromStdString(error.what());
}

QString DeveloperComputerService::formatRemoteDevBackendError(std::exception_ptr error) {
    if (!error)
        return {};
    try {
        // An exception_ptr can be inspected only by rethrowing it. Standard exceptions go to the
        // overload above, while anything else gets a general text.
        std::rethrow_exception(error);
    } catch (const std::exception& failure) {
        return formatRemoteDevBackendError(failure);
    } catch (...) {
        return QStringLiteral("Unbekannter Fehler");
    }
}
