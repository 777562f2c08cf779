#pragma once

#include "models/git_identity.h"
#include "services/git/gitlab_models.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <optional>

class AppLocalizations;
class MainWindowFlowHost;
class MainWindowFlowServices;
class UiShell;

// The git set-up dialog: the git identity of the platform's git configuration and the state of
// this computer's GitLab token, with Check to obtain and check the token again. Each check
// replaces the one before; a result that arrives for an older check is dropped.
class GitSetupDialogController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the git set-up")
    Q_PROPERTY(bool identityLoaded READ identityLoaded NOTIFY changed FINAL)
    Q_PROPERTY(QString body READ body NOTIFY changed FINAL)
    Q_PROPERTY(QString name READ name NOTIFY changed FINAL)
    Q_PROPERTY(QString email READ email NOTIFY changed FINAL)
    Q_PROPERTY(bool tokenChecking READ tokenChecking NOTIFY changed FINAL)
    Q_PROPERTY(bool tokenOk READ tokenOk NOTIFY changed FINAL)
    Q_PROPERTY(QString tokenMessage READ tokenMessage NOTIFY changed FINAL)
    Q_PROPERTY(QString validityText READ validityText NOTIFY changed FINAL)

public:
    static constexpr QLatin1StringView view{"Git/GitSetupDialog.qml"};
    GitSetupDialogController(MainWindowFlowServices& services, UiShell& shell, QObject* parent = nullptr);

    bool identityLoaded() const { return m_identityLoaded; }
    QString body() const;
    QString name() const;
    QString email() const;
    bool tokenChecking() const { return m_tokenChecking; }
    bool tokenOk() const { return m_status && m_status->tokenValid; }
    QString tokenMessage() const;
    QString validityText() const;

    Q_INVOKABLE void check();

    QCoro::Task<> loadIdentity();
    QCoro::Task<> loadTokenStatus();
    QCoro::Task<> refreshTokenStatus();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<GitConnectionStatus> ensureAndInspectToken();
    void setStatus(int generation, std::optional<GitConnectionStatus> status);

    MainWindowFlowServices& m_services;
    UiShell& m_shell;
    bool m_identityLoaded = false;
    std::optional<GitIdentity> m_identity;
    bool m_tokenChecking = true;
    std::optional<GitConnectionStatus> m_status;
    int m_generation = 0;
};
