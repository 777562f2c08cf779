// The GitLab token of GitSetupService: it lives in the credential store as git's credential of
// the GitLab host and is read and written only through `git credential`.

#include "services/git/git_setup_service.h"

#include "core/fk_logger.h"
#include "models/workspace_project.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

QCoro::Task<NativeAppGitTokenResult> GitSetupService::ensureNativeAppGitToken() {
    const bool hasLocal = co_await hasLocalGitAccessToken();
    const NativeAppGitTokenResult result = co_await m_gitlab->ensureNativeAppGitToken(hasLocal);
    co_return result;
}

QCoro::Task<std::optional<QString>> GitSetupService::loadLocalGitAccessToken() {
    const GitlabPublicConfig config = co_await m_gitlab->ensureGitlabPublicConfigLoaded();
    const QUrl origin(config.webOrigin);
    const auto target = GitCredentialTarget::fromOrigin(config.webOrigin);
    if (!origin.isValid() || origin.host().isEmpty() || !target)
        co_return std::nullopt;
    const auto git = co_await resolveGit();
    if (git) {
        const auto stored =
            co_await m_credentials->fillGitCredential(platformCredentialHelper(), *git, *target);
        if (stored && !stored->isEmpty())
            co_return stored;
    }
    const auto legacy = co_await readLegacyCredentialsFile(origin.host(), git.has_value());
    co_return legacy;
}

QCoro::Task<std::optional<QString>> GitSetupService::readLegacyCredentialsFile(QString host, bool gitFound) {
    const QString path = m_paths.legacyCredentialsPath();
    if (!QFileInfo::exists(path))
        co_return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        co_return std::nullopt;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    file.close();
    std::optional<QString> token;
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        const QUrl url(line);
        const QString userInfo = url.userInfo(QUrl::FullyEncoded);
        const qsizetype colon = userInfo.indexOf(QLatin1Char(':'));
        if (url.host() != host || colon < 0 || colon == userInfo.size() - 1)
            continue;
        const QString candidate = QUrl::fromPercentEncoding(userInfo.mid(colon + 1).toUtf8()).trimmed();
        if (!candidate.isEmpty()) {
            token = candidate;
            break;
        }
    }
    if (!gitFound)
        co_return token;
    // The plain file goes as soon as the token is in the credential store.
    if (token) {
        try {
            co_await storeGitAccessTokenLocally(*token);
        } catch (const std::exception& error) {
            FkLogger::warning(
                QStringLiteral("[Git] Token aus der alten Zugangsdatei konnte nicht übernommen werden: ") +
                QString::fromUtf8(error.what()));
            co_return token;
        }
    }
    QFile::remove(path);
    co_return token;
}

QCoro::Task<bool> GitSetupService::hasLocalGitAccessToken() {
    const auto token = co_await loadLocalGitAccessToken();
    co_return token && !token->trimmed().isEmpty();
}

QCoro::Task<> GitSetupService::storeGitAccessTokenLocally(QString token) {
    const auto git = co_await resolveGit();
    if (!git)
        throw GitProcessError(QStringLiteral("git"), {QStringLiteral("config")}, 127,
                              QStringLiteral("Git wurde nicht gefunden."));
    ensureWritableDirectory();
    const QString file = m_paths.configPath();
    const QString helper = platformCredentialHelper();
    co_await m_credentials->setPlatformCredentialHelpers(file, helper, *git);

    const GitlabPublicConfig config = co_await m_gitlab->ensureGitlabPublicConfigLoaded();
    const QString origin = trimWebOrigin(config.webOrigin);
    const auto target = GitCredentialTarget::fromOrigin(origin);
    if (QUrl(config.webOrigin).host().isEmpty() || !target)
        throw GitProcessError(QStringLiteral("git"), {QStringLiteral("config")}, 1,
                              QStringLiteral("GitLab Web-Origin konnte nicht gelesen werden."));
    const QString key = QStringLiteral("credential.") + origin + QStringLiteral(".username");
    co_await m_git->setConfigFileValue(*git, file, key, GitCredentials::kUserName);
    co_await m_git->unsetLegacyUsername(*git, file);

    co_await m_git->setConfigFileValue(*git, file, QStringLiteral("pull.rebase"), QStringLiteral("false"));
    co_await m_scope->configurePlatformGitHooks(file, *git);
    co_await syncWorkspaceGitScope();

    const QString trimmed = token.trimmed();
    co_await m_credentials->storeGitCredential(helper, *git, *target, trimmed);
    co_await m_scope->migrateWorkspaceGitlabRemotes(*git);
}

QCoro::Task<std::optional<QString>> GitSetupService::resolveGitAccessTokenForOperations() {
    const auto stored = co_await loadLocalGitAccessToken();
    if (stored && !stored->trimmed().isEmpty()) {
        const QString token = stored->trimmed();
        co_return token;
    }
    // No usable local token, as just read: the backend is told so without reading it again.
    const NativeAppGitTokenResult answer = co_await m_gitlab->ensureNativeAppGitToken(false);
    const QString token = answer.token.value_or(QString()).trimmed();
    if (token.isEmpty())
        co_return std::nullopt;
    co_await storeGitAccessTokenLocally(token);
    co_return token;
}
