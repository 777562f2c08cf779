/*
 * Answers git's credential actions from a store that keeps one text entry per account. run()
 * parses the request, derives the account name from it, then reads, writes or removes that entry.
 * Entries use the same line format as requests, so one parser reads both, and the two stored-value
 * helpers must agree on how bytes that are not UTF-8 are kept. A request that finds no match ends
 * with an empty reply and exit code 0; unreadable input and store errors give 1.
 */
#include "git_credential_helper.h"

std::optional<GitCredentialRequest> GitCredentialRequest::parse(const QByteArray& input) {
    if (input.contains('\0'))
        return std::nullopt;
    GitCredentialRequest request;
    const QList<QByteArray> lines = input.split('\n');
    for (QByteArray line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty())
            break;
        const qsizetype equals = line.indexOf('=');
        // Rejects a missing "=" (-1) and an empty key (0) alike. Only the first "=" separates, so
        // "password=a=b" yields the value "a=b". A repeated key keeps its last value.
        if (equals <= 0)
            return std::nullopt;
        request.attributes.insert(line.left(equals), line.mid(equals + 1));
    }
    return request;
}

namespace {
// Decoding replaces invalid bytes with U+FFFD, so such input does not come back the same from the
// round trip.
bool isUtf8(const QByteArray& bytes) { return QString::fromUtf8(bytes).toUtf8() == bytes; }

QByteArray storedLine(const QByteArray& key, const QByteArray& value) {
    if (isUtf8(value))
        return key + '=' + value + '\n';
    return key + "-base64=" + value.toBase64() + '\n';
}

// The plain key wins over the Base64 one; with neither present the result is empty.
QByteArray storedValue(const GitCredentialRequest& entry, const QByteArray& key) {
    if (entry.attributes.contains(key))
        return entry.value(key);
    return QByteArray::fromBase64(entry.value(key + "-base64"));
}
} // namespace

std::optional<QString> GitCredentialHelper::accountFor(const GitCredentialRequest& request) {
    const QByteArray protocol = request.value("protocol");
    const QByteArray host = request.value("host");
    const QByteArray path = request.value("path");
    if (protocol.isEmpty() || host.isEmpty() || !isUtf8(protocol) || !isUtf8(host) || !isUtf8(path))
        return std::nullopt;
    QString account = QStringLiteral("git:") + QString::fromUtf8(protocol) + QStringLiteral("://") +
                      QString::fromUtf8(host);
    if (!path.isEmpty())
        account += QLatin1Char('/') + QString::fromUtf8(path);
    return account;
}

QCoro::Task<GitCredentialReply> GitCredentialHelper::run(QString action, QByteArray input) {
    GitCredentialReply reply;
    const auto request = GitCredentialRequest::parse(input);
    if (!request) {
        reply.error = QStringLiteral("unreadable credential request");
        reply.exitCode = 1;
        co_return reply;
    }
    const auto account = accountFor(*request);
    const QByteArray username = request->value("username");
    const QByteArray password = request->value("password");
    if (!account)
        co_return reply;
    try {
        if (action == QLatin1String("get")) {
            const auto stored = co_await m_store.read(*account);
            const auto entry = stored ? GitCredentialRequest::parse(stored->toUtf8()) : std::nullopt;
            if (!entry)
                co_return reply;
            const QByteArray storedUser = storedValue(*entry, "username");
            // A request without a user name accepts whichever user is stored; a different name
            // gets no output, the same as no entry.
            if (!username.isEmpty() && username != storedUser)
                co_return reply;
            reply.output = "username=" + storedUser + "\npassword=" + storedValue(*entry, "password") + '\n';
        } else if (action == QLatin1String("store")) {
            // Both are needed, so a partial request never overwrites an existing entry.
            if (username.isEmpty() || password.isEmpty())
                co_return reply;
            const QByteArray entry = storedLine("username", username) + storedLine("password", password);
            // Plain ASCII or UTF-8 by now, so the text holds every byte.
            co_await m_store.write(*account, QString::fromUtf8(entry));
        } else if (action == QLatin1String("erase")) {
            // Read first, because the account name does not include the user: the stored values
            // must be compared before anything is removed.
            const auto stored = co_await m_store.read(*account);
            const auto entry = stored ? GitCredentialRequest::parse(stored->toUtf8()) : std::nullopt;
            if (!entry)
                co_return reply;
            // Only the credential git names is removed, never one it does not know.
            if ((!username.isEmpty() && username != storedValue(*entry, "username")) ||
                (!password.isEmpty() && password != storedValue(*entry, "password")))
                co_return reply;
            co_await m_store.remove(*account);
        }
    } catch (const CredentialStoreError& error) {
        // Git must not receive credentials alongside a failing exit code.
        reply.output.clear();
        reply.error = QString::fromUtf8(error.what());
        reply.exitCode = 1;
    }
    co_return reply;
}
