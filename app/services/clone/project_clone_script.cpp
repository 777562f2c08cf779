#include "services/clone/project_clone_script.h"

#include "services/clone/project_clone_layout.h"
#include "utils/gitlab_urls.h"
#include "utils/resource_text.h"
#include "utils/shell_quote.h"

#include <QStringList>
#include <QUrl>

namespace ProjectCloneScript {

QString remoteBase(const QString& webOrigin) {
    const QUrl url(webOrigin.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        throw CloneConfigurationError("GIT_API_BASE_URL or GitLab web origin must be configured.");
    // The configured origin has been checked to be https (or loopback http for a local
    // platform); its port is kept, so a GitLab on its own port is reachable too.
    QUrl base;
    base.setScheme(url.scheme() == QLatin1String("http") ? QStringLiteral("http") : QStringLiteral("https"));
    base.setHost(url.host());
    base.setPort(url.port());
    return base.toString(QUrl::FullyEncoded);
}

QStringList platformHosts(const QString& remoteBase) {
    QStringList hosts{QUrl(remoteBase).host().toLower(), productGitlabHost()};
    hosts += legacyGitlabHosts();
    hosts.removeAll(QString());
    hosts.removeDuplicates();
    return hosts;
}

QString cloneProjectScript(const QString& webOrigin, const QString& groupPath, const QString& projectFolder,
                           const QList<ProjectCloneRepository>& repositories) {
    const QString base = remoteBase(webOrigin);
    QStringList lines;
    for (const auto& repository : repositories) {
        if (!ProjectCloneLayout::isUsableRepositoryName(repository.name))
            continue;
        lines.append(QStringList{repository.gitlabRepositoryPath(groupPath),
                                 ProjectCloneLayout::localRepositoryRelativePath(repository), repository.name}
                         .join(u'\t'));
    }

    QString script;
    script += QStringLiteral(
        "set -e\nset -o pipefail\nexport GIT_TERMINAL_PROMPT=0\nexport GCM_INTERACTIVE=never\n");
    script += QStringLiteral("mkdir -p -- ") + shellQuote(projectFolder) + u'\n';
    script += QStringLiteral("cd -- ") + shellQuote(projectFolder) + u'\n';
    script += QStringLiteral("REPO_LIST=") + shellQuote(lines.join(u'\n')) + u'\n';
    script += QStringLiteral("REMOTE_BASE=") + shellQuote(base) + u'\n';
    script += QStringLiteral("PLATFORM_HOSTS=") + shellQuote(platformHosts(base).join(u'\n')) + u'\n';
    script += QStringLiteral("WORKING_BRANCH=") + shellQuote(QString::fromLatin1(kWorkingBranch)) + u'\n';
    script += serviceScript(QStringLiteral("clone/project_clone.sh"));
    return script;
}

} // namespace ProjectCloneScript
