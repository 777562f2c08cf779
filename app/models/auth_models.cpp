#include "models/auth_models.h"

#include "models/json_fields.h"

#include <QJsonArray>
#include <QTimeZone>

using namespace JsonFields;

AuthenticatedUser AuthenticatedUser::fromJson(const QJsonObject& json) {
    requiredString(json, QStringLiteral("id"));
    requiredString(json, QStringLiteral("username"));
    AuthenticatedUser user;
    user.email = requiredString(json, QStringLiteral("email"));
    user.name = requiredString(json, QStringLiteral("name"));
    user.avatarUrl = optionalStringEither(json, QStringLiteral("avatar_url"), QStringLiteral("avatarUrl"));
    // Members the app does not keep are still type-checked: a wrong type means a wrong answer.
    optionalStringEither(json, QStringLiteral("gitlabTokenGitPreview"),
                         QStringLiteral("gitAccessTokenPreview"));
    optionalBoolEither(json, QStringLiteral("hasGitlabTokenGit"), QStringLiteral("hasGitAccessToken"));
    optionalStringEither(json, QStringLiteral("gitlabUsername"), QStringLiteral("username"));
    optionalStringEither(json, QStringLiteral("gitlabTokenGit"), QStringLiteral("gitAccessToken"));
    return user;
}

UserOrganization UserOrganization::fromJson(const QJsonObject& json) {
    UserOrganization organization;
    organization.id = requiredString(json, QStringLiteral("id"));
    organization.name = requiredString(json, QStringLiteral("name"));
    organization.slug = requiredString(json, QStringLiteral("slug"));
    optionalString(json, QStringLiteral("description"));
    organization.role = requiredString(json, QStringLiteral("role"));
    organization.projectCount = optionalInteger(json, QStringLiteral("projectCount")).value_or(0);
    organization.logoUrl = optionalString(json, QStringLiteral("logoUrl"));
    return organization;
}

UserProjectRepositoryMeta UserProjectRepositoryMeta::fromJson(const QJsonObject& json) {
    UserProjectRepositoryMeta meta;
    meta.type = optionalString(json, QStringLiteral("type")).value_or(QString());
    meta.name = optionalString(json, QStringLiteral("name")).value_or(QString());
    meta.repositoryName = optionalString(json, QStringLiteral("repositoryName")).value_or(QString());
    meta.techStack = optionalString(json, QStringLiteral("techStack")).value_or(QString());
    return meta;
}

UserProject UserProject::fromJson(const QJsonObject& json) {
    UserProject project;
    project.id = requiredString(json, QStringLiteral("id"));
    project.name = requiredString(json, QStringLiteral("name"));
    project.slug = requiredString(json, QStringLiteral("slug"));
    project.description = optionalString(json, QStringLiteral("description")).value_or(QString());
    project.gitlabGroupPath = optionalString(json, QStringLiteral("gitlabGroupPath")).value_or(QString());
    project.accessLevel = optionalString(json, QStringLiteral("accessLevel"));
    const auto createdAt = optionalString(json, QStringLiteral("createdAt"));
    QDateTime parsed;
    if (createdAt)
        parsed = QDateTime::fromString(*createdAt, Qt::ISODateWithMs);
    project.createdAt = parsed.isValid() ? parsed : QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    project.iconUrl = optionalString(json, QStringLiteral("iconUrl"));
    const QJsonValue repositories = json.value(QStringLiteral("repositories"));
    if (!repositories.isUndefined() && !repositories.isNull()) {
        if (!repositories.isArray())
            throw JsonTypeError(QStringLiteral("Unexpected JSON type for \"repositories\"."));
        for (const QJsonValue& element : repositories.toArray()) {
            if (element.isObject())
                project.repositories.append(UserProjectRepositoryMeta::fromJson(element.toObject()));
        }
    }
    return project;
}

bool userProjectsListEquals(const QList<UserProject>& a, const QList<UserProject>& b) {
    if (&a == &b)
        return true;
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const UserProject& x = a[i];
        const UserProject& y = b[i];
        if (x.id != y.id || x.name != y.name || x.slug != y.slug || x.description != y.description ||
            x.gitlabGroupPath != y.gitlabGroupPath || x.accessLevel != y.accessLevel)
            return false;
        const bool xUtc = x.createdAt.timeSpec() != Qt::LocalTime;
        const bool yUtc = y.createdAt.timeSpec() != Qt::LocalTime;
        if (x.createdAt.toMSecsSinceEpoch() != y.createdAt.toMSecsSinceEpoch() || xUtc != yUtc)
            return false;
    }
    return true;
}
