#include "utils/gitlab_urls.h"

#include "models/workspace_models.h"
#include "utils/compile_time_env.h"

#include <QRegularExpression>
#include <QUrl>

QString productGitlabHost() {
    return CompileTimeEnv::buildSetting(QStringLiteral("PRODUCT_GITLAB_HOST")).toLower();
}

QStringList legacyGitlabHosts() {
    QStringList hosts;
    const auto parts = CompileTimeEnv::buildSetting(QStringLiteral("LEGACY_GITLAB_HOSTS"))
                           .split(QRegularExpression(QStringLiteral("[;,\\s]+")), Qt::SkipEmptyParts);
    for (const auto& part : parts)
        hosts.append(part.trimmed().toLower());
    return hosts;
}

QString canonicalGitlabHostOf(const QString& host) {
    const QString trimmed = host.trimmed();
    if (legacyGitlabHosts().contains(trimmed.toLower()))
        return productGitlabHost();
    return trimmed;
}

QString canonicalizeGitlabWebOrigin(const QString& origin) {
    const QString text = trimWebOrigin(origin);
    if (text.isEmpty())
        return {};
    QUrl url(text);
    if (!url.isValid() || url.host().isEmpty())
        return text;
    const QString canonical = canonicalGitlabHostOf(url.host());
    if (canonical == url.host())
        return text;
    url.setHost(canonical);
    return trimWebOrigin(url.toString());
}

std::optional<QString> gitlabBrowserUrlFromRemote(const std::optional<QString>& remote) {
    const auto parsed = parseGitRemote(remote);
    if (!parsed)
        return std::nullopt;
    return QStringLiteral("https://") + canonicalGitlabHostOf(parsed->host) + QLatin1Char('/') + parsed->path;
}

std::optional<QString> migratedGitlabRemoteUrl(const std::optional<QString>& remote) {
    const QString text = remote.value_or(QString()).trimmed();
    const auto parsed = parseGitRemote(text);
    if (!parsed)
        return std::nullopt;
    const QString host = parsed->host.trimmed().toLower();
    const QString product = productGitlabHost();
    if (product.isEmpty() || (host != product && !legacyGitlabHosts().contains(host)))
        return std::nullopt;
    const QString candidate =
        QStringLiteral("https://") + product + QLatin1Char('/') + parsed->path + QStringLiteral(".git");
    if (candidate == text)
        return std::nullopt;
    return candidate;
}

std::optional<QString>
WorkspaceProjectGitlabUrls::gitlabOrganizationDashboardUrl(const WorkspaceProject& project,
                                                           const QString& gitlabWebOrigin) {
    const QString origin = trimWebOrigin(canonicalizeGitlabWebOrigin(gitlabWebOrigin));
    const QString group = project.gitlabGroupPath.trimmed();
    if (origin.isEmpty() || group.isEmpty())
        return std::nullopt;
    return origin + QLatin1Char('/') + group;
}

std::optional<QString> WorkspaceProjectGitlabUrls::gitlabRepositoryBrowserUrl(
    const WorkspaceProject& project, const QString& gitlabWebOrigin, const WorkspaceRepository& repository) {
    const QString stored = repository.browserUrl.value_or(QString()).trimmed();
    if (!stored.isEmpty())
        return stored;
    const QString origin = trimWebOrigin(canonicalizeGitlabWebOrigin(gitlabWebOrigin));
    const QString group = project.gitlabGroupPath.trimmed();
    const QString name = repository.name.trimmed();
    if (origin.isEmpty() || group.isEmpty() || name.isEmpty())
        return std::nullopt;
    return origin + QLatin1Char('/') + group + QLatin1Char('/') + name;
}
