#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>

class MainWindowFlowHost;
class MainWindowFlowServices;
class UiShell;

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
