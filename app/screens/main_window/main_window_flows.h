#pragma once

#include "screens/common/main_window_flow_host.h"
#include "services/desktop/platform_deep_link_service.h"

#include <QObject>
#include <QPointer>
#include <memory>

class InstallCompletion;
class MainScaffoldController;
class MainWindowDeepLinks;
class MainWindowFlowServices;
class MainWindowGitFlows;

class UiShell;

// The main window's install, link and git flows, made with it: the queue subscriptions and the
// link listener start at once; everything ends quietly with the window.
class MainWindowFlows : public QObject {
    Q_OBJECT
public:
    MainWindowFlows(std::unique_ptr<MainWindowFlowServices> services, MainWindowFlowHost* host,
                    UiShell& shell, QObject* parent = nullptr);
    ~MainWindowFlows() override;

    // The production flows of a main window, over the service locator; they handle the links of
    // `deepLinks` where there is one.
    static std::unique_ptr<MainWindowFlows> forScaffold(MainScaffoldController& scaffold, UiShell& shell,
                                                        PlatformDeepLinkService* deepLinks);

    // Makes the link handling the deep-link service's listener and hands it a pending link.
    void listenForLinks();
    void handlePendingLink();

    InstallCompletion& installs() { return *m_installs; }
    MainWindowDeepLinks& links() { return *m_links; }
    MainWindowGitFlows& git() { return *m_git; }
    MainWindowFlowServices& services() { return *m_services; }
    PlatformDeepLinkService* deepLinks() const { return m_deepLinks; }

private:
    std::unique_ptr<MainWindowFlowServices> m_services;
    UiShell& m_shell;
    std::unique_ptr<MainWindowFlowHost> m_ownedHost;
    std::unique_ptr<InstallCompletion> m_installs;
    std::unique_ptr<MainWindowDeepLinks> m_links;
    std::unique_ptr<MainWindowGitFlows> m_git;
    QPointer<PlatformDeepLinkService> m_deepLinks;
};
