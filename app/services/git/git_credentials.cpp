#include "services/git/git_credentials.h"

#include "utils/shell_quote.h"

#include <QRegularExpression>
#include <QUrl>

std::optional<GitCredentialTarget> GitCredentialTarget::fromOrigin(const QString& webOrigin) {
    const QUrl url(webOrigin.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || url.scheme().isEmpty())
        return std::nullopt;
    QString host = url.host();
    if (url.port() != -1)
        host += QLatin1Char(':') + QString::number(url.port());
    return GitCredentialTarget{url.scheme(), host};
}

QString platformCredentialStoreHelper(const HostInfo& host, const QString& linuxHelperPath) {
    if (host.isMacOs())
        return QStringLiteral("osxkeychain");
    // Git runs an absolute helper path through the shell with the action appended; a path with
    // characters the shell would read differently goes in single quotes behind "!".
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_@%+=:,./-]+$"));
    if (plain.match(linuxHelperPath).hasMatch())
        return linuxHelperPath;
    return QLatin1Char('!') + shellQuote(linuxHelperPath);
}

QStringList GitCredentials::helperArguments(const QString& helper, const QString& action) {
    QStringList arguments{QStringLiteral("-c"), QStringLiteral("credential.helper=")};
    if (!helper.trimmed().isEmpty())
        arguments << QStringLiteral("-c") << QStringLiteral("credential.helper=") + helper;
    arguments << QStringLiteral("credential") << action;
    return arguments;
}

QCoro::Task<> GitCredentials::setPlatformCredentialHelpers(QString configFile, QString helper,
                                                           QString git) const {
    QStringList unset{QStringLiteral("config"), QStringLiteral("--file"), configFile,
                      QStringLiteral("--unset-all"), QStringLiteral("credential.helper")};
    co_await m_git.run(git, std::move(unset), true);
    const QStringList reported{QStringLiteral("config"), QStringLiteral("--file"), configFile,
                               QStringLiteral("credential.helper")};
    const QStringList values{QString(), helper};
    for (const QString& value : values) {
        if (GitCommands::hasLineBreakOrNul(value))
            throw GitProcessError(git, reported, 1,
                                  QStringLiteral("Git credential.helper konnte nicht gesetzt werden."));
        QStringList add{QStringLiteral("config"),
                        QStringLiteral("--file"),
                        configFile,
                        QStringLiteral("--add"),
                        QStringLiteral("credential.helper"),
                        value};
        const ProcessResult result = co_await m_git.run(git, std::move(add), true);
        if (!result.ok()) {
            const QString error = QString::fromUtf8(result.standardError).trimmed();
            throw GitProcessError(git, reported, result.exitCode,
                                  error.isEmpty()
                                      ? QStringLiteral("Git credential.helper konnte nicht gesetzt werden.")
                                      : error);
        }
    }
}

QCoro::Task<> GitCredentials::storeGitCredential(QString helper, QString git, GitCredentialTarget target,
                                                 QString token) const {
    const QStringList reported{QStringLiteral("credential"), QStringLiteral("approve")};
    const QString fallback = QStringLiteral("GitLab Zugangsdaten konnten nicht in Git gespeichert werden.");
    // A line break would let the value add attributes of its own to git's credential exchange.
    if (GitCommands::hasLineBreakOrNul(token) || GitCommands::hasLineBreakOrNul(target.host) ||
        GitCommands::hasLineBreakOrNul(target.protocol))
        throw GitProcessError(git, reported, 1, fallback);
    const QByteArray input = (QStringLiteral("protocol=") + target.protocol + QStringLiteral("\nhost=") +
                              target.host + QStringLiteral("\nusername=") + kUserName +
                              QStringLiteral("\npassword=") + token + QStringLiteral("\n\n"))
                                 .toUtf8();
    const ProcessResult result =
        co_await m_git.run(git, helperArguments(helper, QStringLiteral("approve")), true, input);
    if (!result.ok()) {
        const QString error = QString::fromUtf8(result.standardError).trimmed();
        throw GitProcessError(git, reported, result.started ? result.exitCode : 127,
                              error.isEmpty() ? fallback : error);
    }
    // git answers 0 even when the helper failed to keep the token (store locked, helper missing).
    const auto stored = co_await fillGitCredential(helper, git, target);
    if (stored != token)
        throw GitProcessError(git, reported, 1, fallback);
}

QCoro::Task<std::optional<QString>> GitCredentials::fillGitCredential(QString helper, QString git,
                                                                      GitCredentialTarget target) const {
    if (GitCommands::hasLineBreakOrNul(target.host) || GitCommands::hasLineBreakOrNul(target.protocol))
        co_return std::nullopt;
    const QByteArray input =
        (QStringLiteral("protocol=") + target.protocol + QStringLiteral("\nhost=") + target.host +
         QStringLiteral("\nusername=") + kUserName + QStringLiteral("\n\n"))
            .toUtf8();
    const ProcessResult result =
        co_await m_git.run(git, helperArguments(helper, QStringLiteral("fill")), true, input);
    if (!result.ok())
        co_return std::nullopt;
    const QStringList lines = QString::fromUtf8(result.standardOutput).split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        if (line.startsWith(QLatin1String("password="))) {
            const QString password = line.mid(9).trimmed();
            if (!password.isEmpty())
                co_return password;
        }
    }
    co_return std::nullopt;
}
