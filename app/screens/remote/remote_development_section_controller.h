#pragma once

#include "models/code_server_instance.h"
#include "models/developer_tool_status.h"
#include "models/workspace_project.h"
#include "screens/common/remote_development_section_host.h"
#include "screens/remote/remote_development_section_services.h"
#include "screens/remote/remote_project_card_actions.h"
#include "shell/row_list_model.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

class UiShell;

// The tunnel's state as the control card compares it; None outside cloud mode, whose local modes
// have no tunnel.
namespace RemoteTunnelState {
Q_NAMESPACE
QML_ELEMENT
enum class State { None, Connected, Connecting, Reconnecting, Disconnected };
Q_ENUM_NS(State)
} // namespace RemoteTunnelState

// The network access as the selector compares it: capitalised twins of
// RemoteDevelopmentNetworkAccess, same numbers.
namespace RemoteNetworkAccess {
Q_NAMESPACE
QML_ELEMENT
enum class Access { Localhost, AllInterfaces, Cloud };
Q_ENUM_NS(Access)
} // namespace RemoteNetworkAccess

// The remote development section of the main window: switching remote development on and off
// with its network access, the tunnel's state, the start page, and one card per project that
// starts, stops and opens its code-server. It holds only the flags of a running operation; the
// rest is read from the remote-development services whenever they notify.
class RemoteDevelopmentSectionController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool hasProjects READ hasProjects NOTIFY changed FINAL)
    Q_PROPERTY(bool shownAsOn READ shownAsOn NOTIFY changed FINAL)
    Q_PROPERTY(bool switching READ switching NOTIFY changed FINAL)
    Q_PROPERTY(bool networkChanging READ networkChanging NOTIFY changed FINAL)
    // "localhost", "allInterfaces" or "cloud".
    Q_PROPERTY(RemoteNetworkAccess::Access networkAccess READ networkAccess NOTIFY changed FINAL)
    Q_PROPERTY(bool canChangeNetworkAccess READ canChangeNetworkAccess NOTIFY changed FINAL)
    Q_PROPERTY(bool showNetworkSelector READ showNetworkSelector NOTIFY changed FINAL)
    Q_PROPERTY(bool connected READ connected NOTIFY changed FINAL)
    Q_PROPERTY(RemoteTunnelState::State tunnelState READ tunnelState NOTIFY changed FINAL)
    Q_PROPERTY(QString serverLabel READ serverLabel NOTIFY changed FINAL)
    // One card per project of the snapshot; a change moves only the cards it concerns.
    Q_PROPERTY(RowListModel* cards READ cards CONSTANT FINAL)

public:
    static constexpr QLatin1StringView organizationRequiredDialogView{
        "Remote/RemoteOrganizationRequiredDialog.qml"};
    static constexpr QLatin1StringView localNetworkActivationConfirmDialogView{
        "Remote/LocalNetworkActivationConfirmDialog.qml"};
    // The main window makes it with the production services and its host adapter, which
    // outlives it; tests hand in fakes.
    RemoteDevelopmentSectionController(std::shared_ptr<RemoteDevelopmentSectionServices> services,
                                       UiShell& shell, RemoteDevelopmentSectionHost& host,
                                       QObject* parent = nullptr);
    ~RemoteDevelopmentSectionController() override;

    RemoteDevelopmentSectionHost* host() const { return m_host; }

    bool hasProjects() const;
    bool running() const;
    // While switching off, the control card stays (busy) until the operation ends, although the
    // agent counts as stopped from the operation's first step.
    bool shownAsOn() const {
        return (running() || (m_switching && !m_switchingOn)) && !(m_switching && m_switchingOn);
    }
    bool switching() const { return m_switching; }
    bool networkChanging() const { return m_networkChanging; }
    RemoteNetworkAccess::Access networkAccess() const;
    bool canChangeNetworkAccess() const;
    bool showNetworkSelector() const { return !m_workspaceMode; }
    bool cloud() const;
    bool connected() const;
    RemoteTunnelState::State tunnelState() const;
    QString serverLabel() const;
    RowListModel* cards() { return m_cardActions->cards(); }
    const QList<RemoteProjectCardRow>& cardList() const { return m_cardActions->cardList(); }

    Q_INVOKABLE int gridColumns(double width) const;
    Q_INVOKABLE double cardWidth(double width) const;
    Q_INVOKABLE void setRemoteDevelopmentEnabled(bool enabled);
    Q_INVOKABLE void changeNetworkAccess(RemoteNetworkAccess::Access mode);
    Q_INVOKABLE void openOverview();
    Q_INVOKABLE void createProject();
    // The card's action button: clone or start, or stop.
    Q_INVOKABLE void runCardAction(const QString& slug);
    Q_INVOKABLE void openCodeServer(const QString& slug);

    // The flows, awaitable for tests.
    QCoro::Task<> switchRemoteDevelopment(bool enabled);
    QCoro::Task<> setNetworkAccess(RemoteDevelopmentNetworkAccess access);
    QCoro::Task<QList<DeveloperToolStatus>> missingRemoteDevelopmentPrerequisites();
    RemoteProjectCardActions& cardActions() { return *m_cardActions; }

Q_SIGNALS:
    void changed();

private:
    struct Operation;
    QCoro::Task<bool> ensureCloudRegistration();
    QCoro::Task<> loadContext();
    void followSnapshot();
    std::optional<DeveloperWorkspaceSnapshot> snapshot() const;
    bool someCodeServerRuns() const;
    void setSwitching(bool switching, bool on);
    void showMessage(const QString& text);

    // Shared with the flows still running, which may outlive the section.
    std::shared_ptr<RemoteDevelopmentSectionServices> m_services;
    UiShell& m_shell;
    QPointer<RemoteDevelopmentSectionHost> m_host;
    bool m_workspaceMode = false;
    bool m_switching = false;
    bool m_switchingOn = false;
    bool m_networkChanging = false;
    std::unique_ptr<RemoteProjectCardActions> m_cardActions;
};
