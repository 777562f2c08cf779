#include "models/workspace_project.h"

QString textForm(WorkspaceHealth health) {
    switch (health) {
    case WorkspaceHealth::ready:
        return QStringLiteral("WorkspaceHealth.ready");
    case WorkspaceHealth::needsClone:
        return QStringLiteral("WorkspaceHealth.needsClone");
    case WorkspaceHealth::needsBootstrap:
        return QStringLiteral("WorkspaceHealth.needsBootstrap");
    }
    return {};
}

WorkspaceProject WorkspaceProject::copyWith(QList<WorkspaceRepository> newRepositories,
                                            std::optional<WorkspaceHealth> newHealth) const {
    WorkspaceProject copy = *this;
    copy.repositories = std::move(newRepositories);
    if (newHealth)
        copy.health = *newHealth;
    return copy;
}

WorkspaceProject
WorkspaceProject::preservingGitMetadataFrom(const std::optional<WorkspaceProject>& older) const {
    if (!older || older->repositories.isEmpty())
        return *this;
    QList<WorkspaceRepository> merged;
    merged.reserve(repositories.size());
    for (const auto& repository : repositories) {
        std::optional<WorkspaceRepository> previous;
        for (const auto& candidate : older->repositories) {
            if (candidate.path == repository.path) {
                previous = candidate;
                break;
            }
        }
        merged.append(repository.preservingGitMetadataFrom(previous));
    }
    return copyWith(std::move(merged));
}

std::optional<QString> WorkspaceProject::corvanaDashboardUrl(const QString& webAppOrigin) const {
    const QString origin = trimWebOrigin(webAppOrigin);
    const QString projectId = id.trimmed();
    if (origin.isEmpty() || projectId.isEmpty())
        return std::nullopt;
    return origin + QStringLiteral("/projects/") + projectId;
}

WorkspaceHealth workspaceHealthFromCheckout(const QList<WorkspaceRepository>& repositories) {
    if (repositories.isEmpty())
        return WorkspaceHealth::needsBootstrap;
    for (const auto& repository : repositories)
        if (!repository.isGitRepository)
            return WorkspaceHealth::needsBootstrap;
    return WorkspaceHealth::ready;
}

QString trimWebOrigin(const QString& origin) {
    QString trimmed = origin.trimmed();
    while (trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    return trimmed;
}
