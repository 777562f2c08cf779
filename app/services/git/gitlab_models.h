#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>

// Where the platform's GitLab lives: its web origin and the base of its REST API v4.
struct GitlabPublicConfig {
    QString webOrigin;
    QString apiBaseUrl;

    bool isValid() const { return !webOrigin.isEmpty() && !apiBaseUrl.isEmpty(); }
    friend bool operator==(const GitlabPublicConfig&, const GitlabPublicConfig&) = default;
};

// The backend's answer to the request for this computer's GitLab token.
struct NativeAppGitTokenResult {
    QString patName;
    QString action = QStringLiteral("unchanged");
    std::optional<QString> token;

    // Throws JsonTypeError when a member holds a value of the wrong kind.
    static NativeAppGitTokenResult fromJson(const QJsonObject& json);
};

// A token checked against GitLab; `message` is the German sentence shown to the user.
struct GitConnectionStatus {
    QString origin;
    bool hasToken = false;
    bool tokenValid = false;
    QString message;
    std::optional<QDateTime> expiresAt;
    friend bool operator==(const GitConnectionStatus&, const GitConnectionStatus&) = default;
};

// The same check as the token dialog shows it; `authenticated` always equals `tokenValid`.
struct GitlabCliConnectionStatus {
    bool tokenStored = false;
    bool authenticated = false;
    bool tokenValid = false;
    QString message;
    std::optional<QDateTime> expiresAt;
    friend bool operator==(const GitlabCliConnectionStatus&, const GitlabCliConnectionStatus&) = default;
};
