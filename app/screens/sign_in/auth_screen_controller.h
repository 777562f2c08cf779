#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class AuthSessionService;
class UiShell;

// The sign-in screen's state and its one action. Everything it shows comes from the session on
// every change; it leaves for "/home" once a session exists (after the next frame, only while
// "/" is still the current route).
class AuthScreenController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool signedIn READ isSignedIn NOTIFY changed FINAL)
    Q_PROPERTY(bool busy READ isBusy NOTIFY changed FINAL)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed FINAL)

public:
    // QML's constructor is in screens/screen_registration.cpp.
    explicit AuthScreenController(QObject* parent = nullptr);
    AuthScreenController(AuthSessionService& session, UiShell& shell, QObject* parent);

    bool isSignedIn() const;
    bool isBusy() const;
    QString errorText() const;

    // Starts the browser sign-in without waiting for it; nothing while one runs or once signed in.
    Q_INVOKABLE void signIn();
    // Ends the sign-in that runs (waiting for the browser or the sign-in service).
    Q_INVOKABLE void cancelSignIn();

Q_SIGNALS:
    void changed();

private:
    void onSessionChanged();

    QPointer<AuthSessionService> m_session;
    UiShell& m_shell;
};
