#pragma once

#include "models/workspace_repository.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

enum class WorkspaceHealth { ready, needsClone, needsBootstrap };

// "WorkspaceHealth.<value>".
QString textForm(WorkspaceHealth health);

// One component of a backend project (an app, a homepage, a backend, a package...).
struct ProjectComponentDescriptor {
    QString name;
    QString type;
    std::optional<QString> techStack;

    friend bool operator==(const ProjectComponentDescriptor&, const ProjectComponentDescriptor&) = default;
};

// A backend project as it exists on this computer.
struct WorkspaceProject {
    QString id;
    QString name;
    QString slug;
    QString organizationName;
    QString organizationSlug;
    // The project folder, not the workspace root.
    QString workspaceRoot;
    WorkspaceHealth health = WorkspaceHealth::needsClone;
    QString description;
    std::optional<QString> accessLevel;
    QDateTime createdAt;
    std::optional<QDateTime> lastOpenedAt;
    QString gitlabGroupPath;
    QList<WorkspaceRepository> repositories;
    QList<ProjectComponentDescriptor> components;

    WorkspaceProject copyWith(QList<WorkspaceRepository> newRepositories,
                              std::optional<WorkspaceHealth> newHealth = std::nullopt) const;
    WorkspaceProject preservingGitMetadataFrom(const std::optional<WorkspaceProject>& older) const;

    // Web pages of the project. Origins come from the caller; each gives none when a part is
    // missing.
    std::optional<QString> corvanaDashboardUrl(const QString& webAppOrigin) const;

    friend bool operator==(const WorkspaceProject&, const WorkspaceProject&) = default;
};

// Health of an existing project folder from the repositories the scan found there.
WorkspaceHealth workspaceHealthFromCheckout(const QList<WorkspaceRepository>& repositories);

// The origin with surrounding blanks and every trailing "/" removed.
QString trimWebOrigin(const QString& origin);
