#include "models/code_server_instance.h"

#include "models/json_fields.h"

#include <QJsonValue>

CodeServerInstance CodeServerInstance::fromJson(const QJsonObject& json,
                                                const std::function<QString(int, const QString&)>& urlFor) {
    using namespace JsonFields;
    CodeServerInstance instance;
    instance.projectSlug = optionalString(json, QStringLiteral("projectSlug")).value_or(QString());
    instance.projectId = optionalString(json, QStringLiteral("projectId")).value_or(instance.projectSlug);
    const qint64 port = optionalInteger(json, QStringLiteral("upstreamPort")).value_or(0);
    if (port < 0 || port > 65535)
        throw JsonTypeError(QStringLiteral("Unexpected JSON value for \"upstreamPort\"."));
    instance.upstreamPort = static_cast<int>(port);
    instance.status = optionalString(json, QStringLiteral("status")).value_or(QStringLiteral("stopped"));
    instance.workspacePath = optionalString(json, QStringLiteral("workspacePath"));
    instance.lastError = optionalString(json, QStringLiteral("lastError"));
    instance.containerName = optionalString(json, QStringLiteral("containerName"));
    instance.url = urlFor ? urlFor(instance.upstreamPort, instance.projectSlug) : QString();
    return instance;
}

QJsonObject CodeServerInstance::toJson() const {
    QJsonObject json;
    json.insert(QStringLiteral("projectId"), projectId);
    json.insert(QStringLiteral("projectSlug"), projectSlug);
    json.insert(QStringLiteral("upstreamPort"), upstreamPort);
    json.insert(QStringLiteral("status"), status);
    json.insert(QStringLiteral("url"), url);
    if (workspacePath)
        json.insert(QStringLiteral("workspacePath"), *workspacePath);
    json.insert(QStringLiteral("lastError"),
                lastError ? QJsonValue(*lastError) : QJsonValue(QJsonValue::Null));
    json.insert(QStringLiteral("processId"), QJsonValue(QJsonValue::Null));
    json.insert(QStringLiteral("containerName"),
                containerName ? QJsonValue(*containerName) : QJsonValue(QJsonValue::Null));
    return json;
}
