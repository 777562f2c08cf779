#include "auth_screen_controller.h"

#include "generated/localizations/localization_scope.h"
#include "services/session/auth_session_service.h"
#include "shell/guarded_task.h"
#include "shell/ui_shell.h"

#include <QCoroTask>

AuthScreenController::AuthScreenController(AuthSessionService& session, UiShell& shell, QObject* parent)
    : QObject(parent), m_session(&session), m_shell(shell) {
    connect(&session, &AuthSessionService::changed, this, &AuthScreenController::onSessionChanged);
    // A session that exists already (restored at start) leaves at once, after the first frame.
    onSessionChanged();
}

bool AuthScreenController::isSignedIn() const { return m_session && m_session->isSessionComplete(); }
bool AuthScreenController::isBusy() const { return m_session && m_session->isBusy(); }
QString AuthScreenController::errorText() const {
    if (!m_session)
        return {};
    // The connection text is the screen's own; every other reason is the backend's or its answer's.
    if (m_session->lastErrorIsUnreachable())
        return LocalizationScope::instance()->catalogue().local_auth_backend_unreachable(
            m_session->backendUrl());
    if (m_session->lastErrorIsSignInTimeout())
        return LocalizationScope::instance()->catalogue().local_auth_sign_in_timed_out();
    return m_session->lastErrorText();
}

void AuthScreenController::signIn() {
    if (!m_session || isBusy() || isSignedIn())
        return;
    // The session reports its own failures as lastError; what escapes it is a fault, told as such.
    startGuarded(this, m_shell, QStringLiteral("[AuthScreen] Sign-in"),
                 [session = m_session] { return session->startSignIn(); });
}

void AuthScreenController::cancelSignIn() {
    if (m_session)
        m_session->cancelSignIn();
}

void AuthScreenController::onSessionChanged() {
    Q_EMIT changed();
    if (isSignedIn())
        m_shell.router().replaceWhenCurrent(Router::signInRoute, Router::homeRoute, this);
}
