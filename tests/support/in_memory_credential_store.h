#pragma once

#include "system/credential_store.h"

#include <QMap>

class InMemoryCredentialStore final : public CredentialStore {
public:
    QMap<QString, QString> entries;
    // When set, every operation throws as an unreachable store does.
    bool unavailable = false;
    int writes = 0;

    QCoro::Task<std::optional<QString>> read(QString account) override {
        check();
        if (!entries.contains(account))
            co_return std::nullopt;
        co_return entries.value(account);
    }
    QCoro::Task<> write(QString account, QString secret) override {
        check();
        ++writes;
        entries.insert(account, secret);
        co_return;
    }
    QCoro::Task<> remove(QString account) override {
        check();
        entries.remove(account);
        co_return;
    }

private:
    void check() const {
        if (unavailable)
            throw CredentialStoreError("Credential store unavailable");
    }
};
