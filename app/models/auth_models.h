#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

// Immutable values decoded from the backend's session answers. fromJson throws JsonTypeError
// when a member has the wrong JSON type or a required text is missing.

// The signed-in user (GET /auth/me).
struct AuthenticatedUser {
    QString email;
    QString name;
    std::optional<QString> avatarUrl;

    static AuthenticatedUser fromJson(const QJsonObject& json);
    bool operator==(const AuthenticatedUser&) const = default;
};

// An organization of the user (GET /my/organizations).
struct UserOrganization {
    QString id;
    QString name;
    QString slug;
    QString role;
    qint64 projectCount = 0;
    std::optional<QString> logoUrl;

    static UserOrganization fromJson(const QJsonObject& json);
    bool operator==(const UserOrganization&) const = default;
};

// One repository entry of a backend project.
struct UserProjectRepositoryMeta {
    QString type;
    QString name;
    QString repositoryName;
    QString techStack;

    static UserProjectRepositoryMeta fromJson(const QJsonObject& json);
    bool operator==(const UserProjectRepositoryMeta&) const = default;
};

// A project of the selected organization (GET /my/organizations/<id>/projects).
struct UserProject {
    QString id;
    QString name;
    QString slug;
    QString description;
    QString gitlabGroupPath;
    // None when the user has no access level of their own (an organization administrator).
    std::optional<QString> accessLevel;
    // The instant 0 (UTC) when the backend gave no readable date.
    QDateTime createdAt;
    std::optional<QString> iconUrl;
    QList<UserProjectRepositoryMeta> repositories;

    static UserProject fromJson(const QJsonObject& json);
};

// Whether two project lists show the same projects. Icons and repositories are left out: a
// change of only those is not worth a redraw.
bool userProjectsListEquals(const QList<UserProject>& a, const QList<UserProject>& b);
