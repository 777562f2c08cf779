#pragma once

#include "models/developer_workspace_snapshot.h"
#include "models/ostrova_deep_link.h"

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

// What the confirmation before a link's action shows. A later link may take over the open
// dialog: its texts change, and its confirm button rests for a moment so that a click meant for
// the earlier text does not agree to the new one.
class DeepLinkConfirmDialogController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the link handling")
    Q_PROPERTY(QString title MEMBER title NOTIFY changed)
    Q_PROPERTY(QString body MEMBER body NOTIFY changed)
    Q_PROPERTY(QString confirmLabel MEMBER confirmLabel NOTIFY changed)
    Q_PROPERTY(bool confirmReady READ confirmReady NOTIFY changed)
public:
    static constexpr QLatin1StringView view{"screens/main_window/DeepLinkConfirmDialog.qml"};
    DeepLinkConfirmDialogController(QString title, QString body, QString confirmLabel)
        : title(std::move(title)), body(std::move(body)), confirmLabel(std::move(confirmLabel)) {}
    QString title;
    QString body;
    QString confirmLabel;

    bool confirmReady() const { return m_confirmReady; }
    // Shows a later link's question; the confirm button is ready again after `rest`.
    void replace(QString nextTitle, QString nextBody, QString nextConfirmLabel, std::chrono::milliseconds rest);

Q_SIGNALS:
    void changed();

private:
    bool m_confirmReady = true;
    int m_replacements = 0;
};

// How long a link that needs the workspace snapshot waits for the first one.
struct DeepLinkLimits {
    std::chrono::milliseconds snapshotWait{25000};
    // How long the confirm button rests after a later link took over the open confirmation.
    std::chrono::milliseconds replacedConfirmRest{1000};
};

// The one open link confirmation: which link's question it asks now and, once closed, the answer.
class DeepLinkConfirmSlot : public QObject {
    Q_OBJECT
public:
    QPointer<DeepLinkConfirmDialogController> dialog;
    quint64 asker = 0;
    bool closed = false;
    bool agreed = false;
Q_SIGNALS:
    void changed();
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
