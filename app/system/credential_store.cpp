#include "system/credential_store.h"

#include "system/signal_wait.h"

#include <memory>
#include <qt6keychain/keychain.h>

namespace {

// Runs a prepared job and waits for it within the time limit. The job deletes itself; on a
// time-out it is left to finish (or fail) in the background and its answer is ignored.
QCoro::Task<QKeychain::Error> runJob(QKeychain::Job* job, std::chrono::milliseconds timeout,
                                     QString* errorText) {
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    std::unique_ptr<QKeychain::Job, void (*)(QKeychain::Job*)> guard(
        job, [](QKeychain::Job* j) { j->deleteLater(); });
    job->start();
    const auto finished = co_await awaitSignal(job, &QKeychain::Job::finished, timeout);
    if (!finished) {
        *errorText = QStringLiteral("The credential store did not answer in time.");
        co_return QKeychain::OtherError;
    }
    *errorText = job->errorString();
    co_return job->error();
}

[[noreturn]] void fail(const char* operation, const QString& detail) {
    throw CredentialStoreError(std::string("Credential store ") + operation +
                               " failed: " + detail.toStdString());
}

} // namespace

KeychainCredentialStore::KeychainCredentialStore(QString serviceName, std::chrono::milliseconds timeout)
    : m_serviceName(std::move(serviceName)), m_timeout(timeout) {}

QCoro::Task<std::optional<QString>> KeychainCredentialStore::read(QString account) {
    auto* job = new QKeychain::ReadPasswordJob(m_serviceName);
    job->setKey(account);
    QString errorText;
    const auto error = co_await runJob(job, m_timeout, &errorText);
    if (error == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (error != QKeychain::NoError)
        fail("read", errorText);
    co_return job->textData();
}

QCoro::Task<> KeychainCredentialStore::write(QString account, QString secret) {
    auto* job = new QKeychain::WritePasswordJob(m_serviceName);
    job->setKey(account);
    job->setTextData(secret);
    QString errorText;
    const auto error = co_await runJob(job, m_timeout, &errorText);
    if (error != QKeychain::NoError)
        fail("write", errorText);
}

QCoro::Task<> KeychainCredentialStore::remove(QString account) {
    auto* job = new QKeychain::DeletePasswordJob(m_serviceName);
    job->setKey(account);
    QString errorText;
    const auto error = co_await runJob(job, m_timeout, &errorText);
    if (error != QKeychain::NoError && error != QKeychain::EntryNotFound)
        fail("delete", errorText);
}
