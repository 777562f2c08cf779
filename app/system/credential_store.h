#pragma once

#include <QCoroTask>
#include <QString>
#include <chrono>
#include <optional>
#include <stdexcept>

// The store could not be reached or refused the operation. The message never holds a secret.
class CredentialStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The operating system's credential store: one service name for the application, one entry
// (account) per secret. A missing entry reads as absent; every other failure throws.
class CredentialStore {
public:
    virtual ~CredentialStore() = default;

    virtual QCoro::Task<std::optional<QString>> read(QString account) = 0;
    virtual QCoro::Task<> write(QString account, QString secret) = 0;
    // Removing an entry that does not exist succeeds.
    virtual QCoro::Task<> remove(QString account) = 0;
};

// QtKeychain (Keychain on macOS, Secret Service on Linux) with its plaintext fallback off.
class KeychainCredentialStore final : public CredentialStore {
public:
    explicit KeychainCredentialStore(QString serviceName,
                                     std::chrono::milliseconds timeout = std::chrono::seconds(20));

    QCoro::Task<std::optional<QString>> read(QString account) override;
    QCoro::Task<> write(QString account, QString secret) override;
    QCoro::Task<> remove(QString account) override;

private:
    QString m_serviceName;
    std::chrono::milliseconds m_timeout;
};
