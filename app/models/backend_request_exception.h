#pragma once

#include <QString>
#include <exception>
#include <optional>
#include <string>

// The error of every backend call of the session. `message` is a sentence for the user (from
// the backend's answer or from the failed operation); it never holds a token or a raw body.
class BackendRequestException : public std::exception {
public:
    explicit BackendRequestException(QString message, std::optional<int> statusCode = std::nullopt);

    const QString& message() const { return m_message; }
    // The HTTP status when the error comes from an answer; none when an operation raised it.
    std::optional<int> statusCode() const { return m_statusCode; }
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    QString m_message;
    std::optional<int> m_statusCode;
    std::string m_what;
};

// The identity provider no longer honours the session (no refresh token, or the refresh grant
// was refused). The session has been cleared by the time this is raised.
class SessionExpiredException : public BackendRequestException {
public:
    SessionExpiredException();
};
