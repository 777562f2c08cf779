#include "models/backend_request_exception.h"

BackendRequestException::BackendRequestException(QString message, std::optional<int> statusCode)
    : m_message(std::move(message)), m_statusCode(statusCode), m_what(m_message.toStdString()) {}

SessionExpiredException::SessionExpiredException()
    : BackendRequestException(QStringLiteral("Die Authentik-Session ist abgelaufen.")) {}
