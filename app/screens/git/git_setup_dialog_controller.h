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

// "Valid for: ..." of a token check, by the dialog's own rule.
QString gitValidityLabel(const AppLocalizations& texts, const GitConnectionStatus& status,
                         const QDateTime& now);
QString gitlabTokenValidityLabel(const AppLocalizations& texts, const GitlabCliConnectionStatus& status,
                                 const QDateTime& now);

// The git set-up dialog: the git identity of the platform's git configuration and the state of
// this computer's GitLab token, with Check to obtain and check the token again. Each check
// replaces the one before; a result that arrives for an older check is dropped.
class GitSetupDialogController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the git set-up")
    Q_PROPERTY(bool identityLoaded READ identityLoaded NOTIFY changed)
    Q_PROPERTY(QString body READ body NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QString email READ email NOTIFY changed)
    Q_PROPERTY(bool tokenChecking READ tokenChecking NOTIFY changed)
    Q_PROPERTY(bool tokenOk READ tokenOk NOTIFY changed)
    Q_PROPERTY(QString tokenMessage READ tokenMessage NOTIFY changed)
    Q_PROPERTY(QString validityText READ validityText NOTIFY changed)

public:
    static constexpr QLatin1StringView view{"screens/git/GitSetupDialog.qml"};
    GitSetupDialogController(MainWindowFlowServices& services, QObject* parent = nullptr);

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
    bool m_identityLoaded = false;
    std::optional<GitIdentity> m_identity;
    bool m_tokenChecking = true;
    std::optional<GitConnectionStatus> m_status;
    int m_generation = 0;
};

// The GitLab token dialog: whether this computer holds a working token and how long it stays
// valid, with Check again. Close answers true; a tap outside answers none.
class GitlabTokenDialogController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the GitLab token flow")
    Q_PROPERTY(bool checking READ checking NOTIFY changed)
    Q_PROPERTY(bool statusOk READ statusOk NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(QString validityText READ validityText NOTIFY changed)

public:
    static constexpr QLatin1StringView view{"screens/git/GitlabTokenDialog.qml"};
    GitlabTokenDialogController(MainWindowFlowServices& services, QObject* parent = nullptr);

    bool checking() const { return m_checking; }
    bool statusOk() const;
    QString message() const;
    QString validityText() const;

    Q_INVOKABLE void checkAgain();

    QCoro::Task<> loadStatus();
    QCoro::Task<> refresh();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> run(bool ensureToken);

    MainWindowFlowServices& m_services;
    bool m_checking = true;
    std::optional<GitlabCliConnectionStatus> m_status;
    int m_generation = 0;
};

// The main window's git flows: set-up with its progress and result dialogs, the git entry of
// the snapshot re-checked afterwards, and the GitLab token dialog.
class MainWindowGitFlows : public QObject {
    Q_OBJECT
public:
    MainWindowGitFlows(MainWindowFlowServices& services, MainWindowFlowHost& host, UiShell& shell,
                       QObject* parent = nullptr);

    QCoro::Task<> configureGit();
    QCoro::Task<> patchGitToolInSnapshot();
    QCoro::Task<> showGitlabTokenInfo();

private:
    MainWindowFlowServices& m_services;
    QPointer<MainWindowFlowHost> m_host;
    UiShell& m_shell;
};
