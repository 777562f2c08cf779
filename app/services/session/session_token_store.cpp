#include "services/session/session_token_store.h"

#include "core/fk_logger.h"
#include "system/credential_store.h"
#include "system/preferences.h"

#include <exception>

namespace {
const QStringList& tokenKeys() {
    static const QStringList keys{SessionTokenStore::kAccessToken, SessionTokenStore::kRefreshToken,
                                  SessionTokenStore::kIdToken};
    return keys;
}
} // namespace

SessionTokenStore::SessionTokenStore(CredentialStore& credentials, Preferences& preferences)
    : m_credentials(credentials), m_preferences(preferences) {}

QCoro::Task<> SessionTokenStore::migrateFromPreferences() {
    if (m_migrated)
        co_return;
    for (const QString& key : tokenKeys()) {
        if (!m_preferences.contains(key))
            continue;
        const auto value = m_preferences.getString(key);
        if (value && !value->trimmed().isEmpty())
            co_await m_credentials.write(key, *value);
        // Removed only once the value is safe in the store; a failed write keeps it for the next try.
        m_preferences.remove(key);
        FkLogger::info(
            QStringLiteral("[AuthSession] moved %1 from the preferences into the credential store").arg(key));
    }
    m_migrated = true;
}

QCoro::Task<std::optional<QString>> SessionTokenStore::read(QString account) {
    co_await migrateFromPreferences();
    const auto value = co_await m_credentials.read(account);
    if (!value || value->trimmed().isEmpty())
        co_return std::nullopt;
    co_return value->trimmed();
}

QCoro::Task<> SessionTokenStore::write(QString account, QString secret) {
    co_await migrateFromPreferences();
    co_await m_credentials.write(account, secret);
}

QCoro::Task<> SessionTokenStore::clear() {
    m_preferences.remove(kSessionType);
    for (const QString& key : tokenKeys())
        m_preferences.remove(key);
    m_migrated = true;
    // One entry the store will not remove (a denied prompt, a locked item) must not keep the
    // others, the refresh token above all, alive after a sign-out.
    std::exception_ptr firstFailure;
    for (const QString& key : tokenKeys()) {
        try {
            co_await m_credentials.remove(key);
        } catch (const CredentialStoreError&) {
            if (!firstFailure)
                firstFailure = std::current_exception();
        }
    }
    if (firstFailure)
        std::rethrow_exception(firstFailure);
}

std::optional<QString> SessionTokenStore::sessionType() const {
    const auto value = m_preferences.getString(kSessionType);
    if (!value)
        return std::nullopt;
    return value->trimmed();
}

void SessionTokenStore::setSessionType(const QString& type) { m_preferences.setString(kSessionType, type); }
