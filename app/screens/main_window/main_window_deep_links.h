#pragma once

#include "models/developer_workspace_snapshot.h"
#include "models/ostrova_deep_link.h"
#include "screens/main_window/deep_link_confirm_slot.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <chrono>
#include <memory>
#include <optional>

class MainWindowFlowHost;
class MainWindowFlowServices;
class UiShell;

// How long a link that needs the workspace snapshot waits for the first one.
struct DeepLinkLimits {
    std::chrono::milliseconds snapshotWait{25000};
    // How long the confirm button rests after a later link took over the open confirmation.
    std::chrono::milliseconds replacedConfirmRest{1000};
};

// The main window's handling of the app's links: it brings the window forward, switches to the
// link's organization and opens the project in the dev setup section, opens it in a tool, or
// installs the project's missing tools one after the other. A link can come from any web page,
// so opening in a tool and installing run only after the user agreed in a dialog that names
// the project and the tools. There is only ever one such dialog: a link that arrives while it
// is open takes it over, and the earlier link is declined.
class MainWindowDeepLinks : public QObject {
    Q_OBJECT
public:
    using Limits = DeepLinkLimits;

    MainWindowDeepLinks(MainWindowFlowServices& services, MainWindowFlowHost& host, UiShell& shell,
                        Limits limits = {}, QObject* parent = nullptr);

    QCoro::Task<> handleAppDeepLink(OstrovaDeepLink link);
    // The current snapshot, else the first to arrive within the limit, else what is there then.
    QCoro::Task<std::optional<DeveloperWorkspaceSnapshot>> awaitWorkspaceSnapshot();
    static std::optional<WorkspaceProject> workspaceProjectById(const DeveloperWorkspaceSnapshot& snapshot,
                                                                const QString& projectId);
    QCoro::Task<> openProjectFromDeepLink(OstrovaDeepLink link);
    QCoro::Task<> showInstallPlanFromDeepLink(OstrovaDeepLink link);

private:
    QCoro::Task<bool> confirm(QString title, QString body, QString confirmLabel);
    QCoro::Task<> reportSetupTools(QString projectId, QList<QVariantMap> plan);

    MainWindowFlowServices& m_services;
    QPointer<MainWindowFlowHost> m_host;
    UiShell& m_shell;
    Limits m_limits;
    std::shared_ptr<DeepLinkConfirmSlot> m_openConfirm;
    quint64 m_confirmTickets = 0;
};
