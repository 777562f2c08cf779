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
        if (equals <= 0)
            return std::nullopt;
        request.attributes.insert(QString::fromUtf8(line.left(equals)),
                                  QString::fromUtf8(line.mid(equals + 1)));
    }
    return request;
}

std::optional<QString> GitCredentialHelper::accountFor(const GitCredentialRequest& request) {
    const QString protocol = request.value(QStringLiteral("protocol"));
    const QString host = request.value(QStringLiteral("host"));
    if (protocol.isEmpty() || host.isEmpty())
        return std::nullopt;
    QString account = QStringLiteral("git:") + protocol + QStringLiteral("://") + host;
    const QString path = request.value(QStringLiteral("path"));
    if (!path.isEmpty())
        account += QLatin1Char('/') + path;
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
    const QString username = request->value(QStringLiteral("username"));
    const QString password = request->value(QStringLiteral("password"));
    if (!account)
        co_return reply;
    try {
        if (action == QLatin1String("get")) {
            const auto stored = co_await m_store.read(*account);
            const auto entry = stored ? GitCredentialRequest::parse(stored->toUtf8()) : std::nullopt;
            if (!entry)
                co_return reply;
            const QString storedUser = entry->value(QStringLiteral("username"));
            if (!username.isEmpty() && username != storedUser)
                co_return reply;
            reply.output = (QStringLiteral("username=") + storedUser + QStringLiteral("\npassword=") +
                            entry->value(QStringLiteral("password")) + QLatin1Char('\n'))
                               .toUtf8();
        } else if (action == QLatin1String("store")) {
            if (username.isEmpty() || password.isEmpty())
                co_return reply;
            const QString entry = QStringLiteral("username=") + username + QStringLiteral("\npassword=") +
                                  password + QLatin1Char('\n');
            co_await m_store.write(*account, entry);
        } else if (action == QLatin1String("erase")) {
            const auto stored = co_await m_store.read(*account);
            const auto entry = stored ? GitCredentialRequest::parse(stored->toUtf8()) : std::nullopt;
            if (!entry)
                co_return reply;
            // Only the credential git names is removed, never one it does not know.
            if ((!username.isEmpty() && username != entry->value(QStringLiteral("username"))) ||
                (!password.isEmpty() && password != entry->value(QStringLiteral("password"))))
                co_return reply;
            co_await m_store.remove(*account);
        }
    } catch (const CredentialStoreError& error) {
        reply.output.clear();
        reply.error = QString::fromUtf8(error.what());
        reply.exitCode = 1;
    }
    co_return reply;
}
