#pragma once

#include "system/credential_store.h"

#include <QByteArray>
#include <QCoroTask>
#include <QMap>
#include <QString>
#include <optional>

// One request of git's credential protocol: "key=value" lines up to an empty line or the end.
// Values are bytes as git sent them: a password need not be UTF-8, and git expects it back
// unchanged.
struct GitCredentialRequest {
    QMap<QByteArray, QByteArray> attributes;

    QByteArray value(const QByteArray& key) const { return attributes.value(key); }
    // None when a line has no "=" or the input holds a NUL byte.
    static std::optional<GitCredentialRequest> parse(const QByteArray& input);
};

// What the helper answers for one action: the text for git on standard output, a message for
// standard error, and the exit code.
struct GitCredentialReply {
    QByteArray output;
    QString error;
    int exitCode = 0;
};

// get, store and erase against the credential store. One entry per protocol, host and (when git
// sends one) path; it holds the user name and the password in git's own line format. A value
// that is not UTF-8 (the store keeps text) is kept as "<key>-base64=" and its bytes in Base64.
class GitCredentialHelper {
public:
    explicit GitCredentialHelper(CredentialStore& store) : m_store(store) {}

    // Unknown actions are ignored, as git expects of a helper.
    QCoro::Task<GitCredentialReply> run(QString action, QByteArray input);

    // The store's account name of a request; none without protocol or host, or when one of
    // them or the path is not UTF-8 (two such names could end up as one).
    static std::optional<QString> accountFor(const GitCredentialRequest& request);

private:
    CredentialStore& m_store;
};
