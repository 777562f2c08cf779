#pragma once

#include <QJsonObject>
#include <QString>

// This computer's registration with the backend. `agentToken` is a secret: it lives in the
// credential store and never goes into a log or an error text.
struct DeveloperComputerRegistration {
    QString id;
    QString agentToken;
    QString randomHostname;
    QString publicHostname;
    QString overviewUrl;

    bool operator==(const DeveloperComputerRegistration&) const = default;
};

// Reads the registration endpoint's answer: "computer" {id, randomHostname, publicHostname,
// overviewUrl} and "agentToken" beside it. Throws JsonTypeError on a wrong member type.
DeveloperComputerRegistration parseDeveloperComputerRegistration(const QJsonObject& json);
