#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>

class CredentialStore;
class Preferences;

// Where the session keeps its tokens: the credential store, one entry per token, and the
// session type in the preferences. Tokens that an older version left in the preferences are
// moved into the credential store before the first read and removed from the preferences.
// Store failures throw CredentialStoreError; nothing falls back to plain text.
class SessionTokenStore {
public:
    static inline const QString kAccessToken = QStringLiteral("platform_access_token");
    static inline const QString kRefreshToken = QStringLiteral("platform_refresh_token");
    static inline const QString kIdToken = QStringLiteral("platform_oidc_id_token");
    static inline const QString kSessionType = QStringLiteral("platform_session_type");

    SessionTokenStore(CredentialStore& credentials, Preferences& preferences);

    // Reads an entry (after the move out of the preferences); none when absent or blank.
    QCoro::Task<std::optional<QString>> read(QString account);
    QCoro::Task<> write(QString account, QString secret);
    // Deletes the three entries, the session type and any token left in the preferences. Every
    // entry is tried; the first store failure is raised once all have been.
    QCoro::Task<> clear();

    std::optional<QString> sessionType() const;
    void setSessionType(const QString& type);

private:
    QCoro::Task<> migrateFromPreferences();

    CredentialStore& m_credentials;
    Preferences& m_preferences;
    bool m_migrated = false;
};
