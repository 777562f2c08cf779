#pragma once

#include <QString>

// The user name and e-mail that git commits carry.
struct GitIdentity {
    QString name;
    QString email;

    bool isConfigured() const { return !name.trimmed().isEmpty() && !email.trimmed().isEmpty(); }
    friend bool operator==(const GitIdentity&, const GitIdentity&) = default;
};
