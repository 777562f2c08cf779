#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

// One repository of a project's clone plan.
struct ProjectCloneRepository {
    QString name;
    QString source;
    std::optional<QString> gitlabPath;
    std::optional<QString> cloneUrl;
    std::optional<QString> componentType;
    std::optional<QString> techStack;
    std::optional<QString> readAccessScope;

    // Throws JsonTypeError when a present value is not text.
    static ProjectCloneRepository fromJson(const QJsonObject& json);
    // The repository's path on GitLab: its own path, else below the group, else its name.
    QString gitlabRepositoryPath(const QString& groupPath) const;

    friend bool operator==(const ProjectCloneRepository&, const ProjectCloneRepository&) = default;
};

// The clone plan of one project as the backend returns it.
struct ProjectCloneRepositoriesPayload {
    QString gitlabGroupPath;
    QList<ProjectCloneRepository> repositories;

    // Throws JsonTypeError for values of the wrong kind; absent keys and nulls never fail.
    static ProjectCloneRepositoriesPayload fromJson(const QJsonObject& json);

    friend bool operator==(const ProjectCloneRepositoriesPayload&,
                           const ProjectCloneRepositoriesPayload&) = default;
};
