#include "models/developer_computer_registration.h"

#include "models/json_fields.h"

using namespace JsonFields;

DeveloperComputerRegistration parseDeveloperComputerRegistration(const QJsonObject& json) {
    const QJsonValue computerValue = json.value(QStringLiteral("computer"));
    QJsonObject computer;
    if (!computerValue.isUndefined() && !computerValue.isNull())
        computer = asObject(computerValue, QStringLiteral("computer"));
    DeveloperComputerRegistration registration;
    registration.id = optionalString(computer, QStringLiteral("id")).value_or(QString());
    registration.randomHostname =
        optionalString(computer, QStringLiteral("randomHostname")).value_or(QString());
    registration.publicHostname =
        optionalString(computer, QStringLiteral("publicHostname")).value_or(QString());
    registration.overviewUrl = optionalString(computer, QStringLiteral("overviewUrl")).value_or(QString());
    registration.agentToken = optionalString(json, QStringLiteral("agentToken")).value_or(QString());
    if (registration.overviewUrl.isEmpty() && !registration.publicHostname.isEmpty())
        registration.overviewUrl = QStringLiteral("https://") + registration.publicHostname + u'/';
    return registration;
}
