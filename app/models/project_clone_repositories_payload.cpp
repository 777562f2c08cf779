#include "models/project_clone_repositories_payload.h"

#include "models/json_type_error.h"

#include <QJsonArray>
#include <QJsonValue>

namespace {
std::optional<QString> optionalTrimmedText(const QJsonObject& json, const QString& key) {
    const QJsonValue value = json.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString())
        throw JsonTypeError(QStringLiteral("Clone plan: \"%1\" is not text").arg(key));
    return value.toString().trimmed();
}
} // namespace

ProjectCloneRepository ProjectCloneRepository::fromJson(const QJsonObject& json) {
    ProjectCloneRepository repository;
    repository.name = optionalTrimmedText(json, QStringLiteral("name")).value_or(QString());
    repository.source = optionalTrimmedText(json, QStringLiteral("source")).value_or(QString());
    repository.gitlabPath = optionalTrimmedText(json, QStringLiteral("gitlabPath"));
    repository.cloneUrl = optionalTrimmedText(json, QStringLiteral("cloneUrl"));
    repository.componentType = optionalTrimmedText(json, QStringLiteral("componentType"));
    repository.techStack = optionalTrimmedText(json, QStringLiteral("techStack"));
    repository.readAccessScope = optionalTrimmedText(json, QStringLiteral("readAccessScope"));
    return repository;
}

QString ProjectCloneRepository::gitlabRepositoryPath(const QString& groupPath) const {
    const QString ownPath = gitlabPath.value_or(QString()).trimmed();
    if (!ownPath.isEmpty())
        return ownPath;
    const QString group = groupPath.trimmed();
    if (!group.isEmpty())
        return group + QLatin1Char('/') + name;
    return name;
}

ProjectCloneRepositoriesPayload ProjectCloneRepositoriesPayload::fromJson(const QJsonObject& json) {
    ProjectCloneRepositoriesPayload payload;
    const QJsonValue list = json.value(QStringLiteral("repositories"));
    if (list.isArray()) {
        for (const auto& element : list.toArray()) {
            if (!element.isObject())
                continue;
            auto repository = ProjectCloneRepository::fromJson(element.toObject());
            if (!repository.name.isEmpty())
                payload.repositories.append(std::move(repository));
        }
    }
    // Read for their type only: a plan naming them with the wrong kind is malformed.
    optionalTrimmedText(json, QStringLiteral("organizationId"));
    optionalTrimmedText(json, QStringLiteral("projectId"));
    payload.gitlabGroupPath =
        optionalTrimmedText(json, QStringLiteral("gitlabGroupPath")).value_or(QString());
    return payload;
}
