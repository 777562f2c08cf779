#include "services/git/gitlab_models.h"

#include "models/json_fields.h"

NativeAppGitTokenResult NativeAppGitTokenResult::fromJson(const QJsonObject& json) {
    NativeAppGitTokenResult result;
    result.patName = JsonFields::optionalString(json, QStringLiteral("patName")).value_or(QString());
    // Only its kind is checked: the app does not need to know whether the token existed before.
    JsonFields::optionalBool(json, QStringLiteral("patExists"));
    result.action =
        JsonFields::optionalString(json, QStringLiteral("action")).value_or(QStringLiteral("unchanged"));
    result.token = JsonFields::optionalString(json, QStringLiteral("token"));
    return result;
}
