/*
 * Drives the remote development section: switching it on and off, choosing the network access, and
 * opening the overview. State is read from the services and the host on demand, and changed tells
 * the views to read it again. The long operations are coroutines started through startGuarded;
 * they hold the services by shared pointer and test a QPointer to the section after waiting, since
 * the section may be gone by then. m_switching and m_networkChanging keep a switch and an access
 * change from being started twice. Card commands are handed on to m_cardActions.
 */
#include "screens/remote/remote_development_section_controller.h"

#include "screens/remote/remote_development_loading_dialog_controller.h"

#include "core/fk_logger.h"
#include "generated/localizations/localization_scope.h"
#include "screens/remote/remote_project_cards.h"
#include "services/computer/developer_computer_service.h"
#include "shell/guarded_task.h"
#include "shell/ui_shell.h"

// networkAccess() and changeNetworkAccess() cast between the two enums, so their numbers must
// agree; a reordered enumerator stops the build here.
static_assert(int(RemoteNetworkAccess::Access::Localhost) == int(RemoteDevelopmentNetworkAccess::localhost) &&
              int(RemoteNetworkAccess::Access::AllInterfaces) ==
                  int(RemoteDevelopmentNetworkAccess::allInterfaces) &&
              int(RemoteNetworkAccess::Access::Cloud) == int(RemoteDevelopmentNetworkAccess::cloud));

namespace {

const AppLocalizations& texts() { return LocalizationScope::instance()->catalogue(); }

const QString kChangeFailed = QStringLiteral("Remote-Entwicklung konnte nicht geändert werden: ");

} // namespace

// One on/off operation: whether the user cancelled it through the loading dialog, and whether
// that dialog is still open.
struct RemoteDevelopmentSectionController::Operation {
    bool cancelled = false;
    bool dialogOpen = false;
    QPointer<RemoteDevelopmentLoadingDialogController> dialog;

    void closeDialog() {
        if (!dialogOpen)
            return;
        // Cleared before the signal, because the coroutine waiting for the dialog takes a flag
        // that is still set as a close by the user.
        dialogOpen = false;
        if (dialog)
            Q_EMIT dialog->closeRequested();
    }
};

// m_cardActions is built from m_services, m_shell and m_host, so these must be declared before it:
// members are initialised in declaration order.
RemoteDevelopmentSectionController::RemoteDevelopmentSectionController(
    std::shared_ptr<RemoteDevelopmentSectionServices> services, UiShell& shell,
    RemoteDevelopmentSectionHost& host, QObject* parent)
    : QObject(parent), m_services(std::move(services)), m_shell(shell), m_host(&host),
      m_cardActions(std::make_unique<RemoteProjectCardActions>(m_services, m_shell, m_host)) {
    // Whatever the section hears, the cards follow first, so that views reading them on
    // `changed` see them current; only the cards that changed tell their views.
    connect(this, &RemoteDevelopmentSectionController::changed, m_cardActions.get(),
            &RemoteProjectCardActions::refreshCards);
    // A change that begins in the cards is passed on as the section's own, so views need only one
    // signal.
    connect(m_cardActions.get(), &RemoteProjectCardActions::changed, this,
            &RemoteDevelopmentSectionController::changed);
    // The three observable services as one: any change re-derives what the section shows.
    m_services->watchRemoteDevelopment(this, [this] { Q_EMIT changed(); });
    connect(m_host, &RemoteDevelopmentSectionHost::snapshotChanged, this, [this] {
        followSnapshot();
        Q_EMIT changed();
    });
    followSnapshot();
    // The cards of the snapshot the section opens with.
    Q_EMIT changed();
    startGuarded(this, m_shell, QStringLiteral("[RemoteDevelopment] Loading the context"),
                 [this] { return loadContext(); });
}

// Defined here, where RemoteProjectCardActions is a complete type, as destroying the owning
// pointer to it requires.
RemoteDevelopmentSectionController::~RemoteDevelopmentSectionController() = default;

QCoro::Task<> RemoteDevelopmentSectionController::loadContext() {
    QPointer<RemoteDevelopmentSectionController> self(this);
    try {
        const WorkspaceContext context = co_await m_services->loadWorkspaceContext();
        // The section can be destroyed while the context loads, so no member may be touched before
        // this test.
        if (!self)
            co_return;
        m_workspaceMode = context.isWorkspace();
        Q_EMIT changed();
    } catch (...) {
        // m_workspaceMode keeps its earlier value, and the section goes on working without the
        // context.
        FkLogger::error(QStringLiteral("[RemoteDevelopment] Workspace context could not be loaded"),
                        std::current_exception());
    }
}

// The running child's project manifest follows the projects the window shows.
void RemoteDevelopmentSectionController::followSnapshot() {
    const auto current = snapshot();
    // An empty project list is not passed on, so the running child keeps what it was last given.
    if (current && !current->projects.isEmpty() && running())
        m_services->followSnapshot(*current);
}

std::optional<DeveloperWorkspaceSnapshot> RemoteDevelopmentSectionController::snapshot() const {
    return m_host ? m_host->currentSnapshot() : std::nullopt;
}

bool RemoteDevelopmentSectionController::hasProjects() const {
    const auto current = snapshot();
    return current && !current->projects.isEmpty();
}

bool RemoteDevelopmentSectionController::running() const { return m_services->remoteDevelopmentRunning(); }

RemoteNetworkAccess::Access RemoteDevelopmentSectionController::networkAccess() const {
    return static_cast<RemoteNetworkAccess::Access>(m_services->networkAccess());
}

bool RemoteDevelopmentSectionController::someCodeServerRuns() const {
    const QList<CodeServerInstance> instances = m_services->codeServerInstances();
    return std::any_of(instances.begin(), instances.end(),
                       [](const CodeServerInstance& i) { return i.isRunning(); });
}

bool RemoteDevelopmentSectionController::canChangeNetworkAccess() const {
    // Locked while the section is on or shown as on, while a code server runs, and during an
    // access change; setNetworkAccess() tests its own conditions again.
    return !shownAsOn() && !someCodeServerRuns() && !m_networkChanging;
}

bool RemoteDevelopmentSectionController::cloud() const {
    return m_services->networkAccess() == RemoteDevelopmentNetworkAccess::cloud;
}

bool RemoteDevelopmentSectionController::connected() const {
    // Only cloud access needs the tunnel, so the other modes count as connected.
    return !cloud() || m_services->tunnelConnected();
}

RemoteTunnelState::State RemoteDevelopmentSectionController::tunnelState() const {
    if (!cloud())
        return RemoteTunnelState::State::None;
    switch (m_services->tunnelConnectionState()) {
    case RemoteDevelopmentTunnelConnectionState::connected:
        return RemoteTunnelState::State::Connected;
    case RemoteDevelopmentTunnelConnectionState::connecting:
        return RemoteTunnelState::State::Connecting;
    case RemoteDevelopmentTunnelConnectionState::reconnecting:
        return RemoteTunnelState::State::Reconnecting;
    case RemoteDevelopmentTunnelConnectionState::disconnected:
        break;
    }
    // Shared by the disconnected state and by a value not listed above.
    return RemoteTunnelState::State::Disconnected;
}

QString RemoteDevelopmentSectionController::serverLabel() const {
    // The label is only for display, so a failure gives an empty text and does not reach the view.
    try {
        return m_services->serverDomainLabel();
    } catch (...) {
        return {};
    }
}

int RemoteDevelopmentSectionController::gridColumns(double width) const {
    return remote_cards::gridColumns(width);
}

double RemoteDevelopmentSectionController::cardWidth(double width) const {
    return remote_cards::cardWidth(width);
}

void RemoteDevelopmentSectionController::setSwitching(bool switching, bool on) {
    // Both fields are set before the one signal, so a view never sees the new flag with the old
    // direction.
    m_switching = switching;
    m_switchingOn = on;
    Q_EMIT changed();
}

void RemoteDevelopmentSectionController::showMessage(const QString& text) {
    m_shell.messageBars().show(text);
}

void RemoteDevelopmentSectionController::runCardAction(const QString& slug) {
    m_cardActions->runCardAction(slug);
}

void RemoteDevelopmentSectionController::openCodeServer(const QString& slug) {
    m_cardActions->openCodeServer(slug);
}

void RemoteDevelopmentSectionController::setRemoteDevelopmentEnabled(bool enabled) {
    startGuarded(this, m_shell, QStringLiteral("[RemoteDevelopment] Switching remote development"),
                 [this, enabled] { return switchRemoteDevelopment(enabled); });
}

QCoro::Task<> RemoteDevelopmentSectionController::switchRemoteDevelopment(bool enabled) {
    // A second switch during a running one is dropped, not queued.
    if (m_switching)
        co_return;
    QPointer<RemoteDevelopmentSectionController> self(this);
    // These locals stay usable when the section is destroyed during a wait; the clean-up below
    // needs the services even then.
    const std::shared_ptr<RemoteDevelopmentSectionServices> services = m_services;
    UiShell& shell = m_shell;

    // Only switching on with access from all interfaces asks first; switching off and the other
    // modes go straight on.
    if (enabled && services->networkAccess() == RemoteDevelopmentNetworkAccess::allInterfaces) {
        DialogRequest confirm{
            QString(RemoteDevelopmentSectionController::localNetworkActivationConfirmDialogView), nullptr,
            true};
        const std::optional<QVariant> answer = co_await shell.dialogs().present(std::move(confirm));
        // A dialog closed without an answer counts as a no.
        if (!self || !answer || !answer->toBool())
            co_return;
        // m_switching is not set while the question is open, so another call may have started a
        // switch since the test at the top.
        if (m_switching)
            co_return;
    }

    // Shared by this coroutine and the one that shows the dialog, as either can finish first.
    auto operation = std::make_shared<Operation>();
    const AppLocalizations& l10n = texts();
    auto* dialog = enabled ? new RemoteDevelopmentLoadingDialogController(
                                 l10n.local_remote_development_activating_title(),
                                 l10n.local_remote_development_activating_subtitle())
                           : new RemoteDevelopmentLoadingDialogController(
                                 l10n.local_remote_development_deactivating_title(),
                                 l10n.local_remote_development_deactivating_subtitle());
    operation->dialog = dialog;
    operation->dialogOpen = true;
    // No wait lies between the last test of m_switching and this line, so two switches cannot both
    // get through.
    setSwitching(true, enabled);
    // The operation goes on without waiting for the dialog; a close by the user cancels it.
    startGuarded(
        this, shell, QStringLiteral("[RemoteDevelopment] The progress dialog"),
        [&shell, model = dialog, op = operation]() -> QCoro::Task<> {
            DialogRequest request{QString(RemoteDevelopmentLoadingDialogController::view), model, false};
            co_await shell.dialogs().present(std::move(request));
            // closeDialog() clears the flag before it closes the dialog, so a flag still set here
            // means the user closed it.
            if (op->dialogOpen) {
                op->dialogOpen = false;
                op->cancelled = true;
            }
        });

    bool startedChild = false;
    std::exception_ptr failure;
    try {
        const WorkspaceContext context = co_await services->loadWorkspaceContext();
        // Inside a workspace the backend is neither registered with nor told about the switch,
        // even with cloud access.
        const bool cloudSetup =
            services->networkAccess() == RemoteDevelopmentNetworkAccess::cloud && !context.isWorkspace();
        const std::optional<QString> organizationId = services->selectedOrganizationId();
        const std::optional<DeveloperWorkspaceSnapshot> current = self ? snapshot() : std::nullopt;
        bool stopEarly = false;
        if (enabled) {
            const QList<DeveloperToolStatus> missing = co_await missingRemoteDevelopmentPrerequisites();
            // A cancel does not interrupt a running call; it only sets a flag, which is looked at
            // between the steps.
            if (operation->cancelled || !self) {
                stopEarly = true;
            } else if (!missing.isEmpty()) {
                if (m_host)
                    co_await m_host->showMissingTools(std::nullopt, missing);
                stopEarly = true;
            } else if (cloudSetup) {
                const bool registered = co_await ensureCloudRegistration();
                stopEarly = operation->cancelled || !registered;
            }
            if (!stopEarly) {
                co_await services->startRemoteDevelopment(current);
                // Set only after the start has returned, so the failure path below stops just a
                // child that did start.
                startedChild = true;
                // If the user closes the dialog during the start, the child is already up by now.
                // It is stopped at once, and startedChild goes back to false so that it is not
                // stopped a second time.
                if (operation->cancelled) {
                    co_await services->stopRemoteDevelopment();
                    startedChild = false;
                    stopEarly = true;
                }
            }
            if (!stopEarly && cloudSetup) {
                // The backend is told only after the child runs. If this call throws, startedChild
                // is true and the failure path stops the child again.
                const auto registration = co_await services->loadComputerRegistration();
                if (registration)
                    co_await services->markRemoteDevelopmentEnabled(true, organizationId, *registration);
            }
        } else {
            // A backend error must not keep the child running, so its text is kept here and shown
            // once the stop is done.
            QString kept;
            if (cloudSetup) {
                const auto registration = co_await services->loadComputerRegistration();
                if (registration) {
                    try {
                        co_await services->markRemoteDevelopmentEnabled(false, organizationId, *registration);
                    } catch (...) {
                        kept =
                            DeveloperComputerService::formatRemoteDevBackendError(std::current_exception());
                    }
                }
            }
            if (operation->cancelled) {
                stopEarly = true;
            } else {
                co_await services->stopRemoteDevelopment();
                if (!kept.isEmpty() && self)
                    showMessage(kept);
            }
        }
        if (!stopEarly) {
            // For a switch on, the cancel can also have come during the backend calls after the
            // start; the child is then still up and is stopped here.
            if (operation->cancelled) {
                if (enabled && startedChild)
                    co_await services->stopRemoteDevelopment();
            } else if (self && m_host) {
                co_await m_host->refreshTools();
                // Refreshing the tools is another wait, so the section is tested once more before
                // it signals.
                if (self)
                    Q_EMIT changed();
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }

    // Handled outside the catch block because co_await is not allowed inside a handler.
    if (failure) {
        FkLogger::warning(QStringLiteral("[RemoteDevelopment] Switching %1 failed: %2")
                              .arg(enabled ? QStringLiteral("on") : QStringLiteral("off"),
                                   DeveloperComputerService::formatRemoteDevBackendError(failure)));
        if (enabled && startedChild) {
            try {
                // An error from this stop is dropped, so that the user is told about the failure
                // that caused it.
                co_await services->stopRemoteDevelopment();
            } catch (...) {
            }
        }
        // Someone who cancelled does not expect a result, so the failure is then only logged.
        if (self && !operation->cancelled)
            showMessage(kChangeFailed + DeveloperComputerService::formatRemoteDevBackendError(failure));
    }
    if (self) {
        // Success, failure and cancel all pass here while the section lives. closeDialog() does
        // nothing if the user has already closed the dialog.
        operation->closeDialog();
        setSwitching(false, false);
    }
}

QCoro::Task<QList<DeveloperToolStatus>>
RemoteDevelopmentSectionController::missingRemoteDevelopmentPrerequisites() {
    QPointer<RemoteDevelopmentSectionController> self(this);
    const bool installed = co_await m_services->isCodeServerInstalled();
    QList<DeveloperToolStatus> missing;
    // A vanished section also returns an empty list; the caller tests for that itself before
    // reading the list as nothing missing.
    if (installed || !self)
        co_return missing;
    // Without a snapshot an empty one stands in, so the missing tool is reported all the same.
    missing.append(remote_cards::missingCodeServerStatus(snapshot().value_or(DeveloperWorkspaceSnapshot{})));
    co_return missing;
}

QCoro::Task<bool> RemoteDevelopmentSectionController::ensureCloudRegistration() {
    QPointer<RemoteDevelopmentSectionController> self(this);
    const std::shared_ptr<RemoteDevelopmentSectionServices> services = m_services;
    // A missing id and one made of blanks both become empty here and lead to the dialog that asks
    // for an organization.
    const QString organizationId = services->selectedOrganizationId().value_or(QString()).trimmed();
    if (organizationId.isEmpty()) {
        if (self) {
            DialogRequest request{QString(RemoteDevelopmentSectionController::organizationRequiredDialogView),
                                  nullptr, true};
            co_await m_shell.dialogs().present(std::move(request));
        }
        co_return false;
    }
    std::exception_ptr failure;
    try {
        co_await services->registerForCloudAccess(organizationId);
        co_return true;
    } catch (...) {
        failure = std::current_exception();
    }
    if (self)
        showMessage(DeveloperComputerService::formatRemoteDevBackendError(failure));
    // The caller takes false as a reason to stop before the child is started, so nothing has to be
    // undone.
    co_return false;
}

void RemoteDevelopmentSectionController::changeNetworkAccess(RemoteNetworkAccess::Access mode) {
    const auto access = static_cast<RemoteDevelopmentNetworkAccess>(mode);
    startGuarded(this, m_shell, QStringLiteral("[RemoteDevelopment] Changing the network access"),
                 [this, access] { return setNetworkAccess(access); });
}

QCoro::Task<> RemoteDevelopmentSectionController::setNetworkAccess(RemoteDevelopmentNetworkAccess access) {
    const std::optional<DeveloperWorkspaceSnapshot> current = snapshot();
    // Access changes only while nothing runs and no other change is under way. Choosing the
    // current mode again does nothing, and the snapshot must exist because the restart below
    // dereferences it.
    if (m_networkChanging || m_switching || m_services->remoteDevelopmentRunning() || someCodeServerRuns() ||
        access == m_services->networkAccess() || !current)
        co_return;
    QPointer<RemoteDevelopmentSectionController> self(this);
    const std::shared_ptr<RemoteDevelopmentSectionServices> services = m_services;
    m_networkChanging = true;
    // Sent before the first wait, so views read canChangeNetworkAccess() as false for the whole
    // change.
    Q_EMIT changed();
    std::exception_ptr failure;
    try {
        co_await services->setNetworkAccess(access);
        co_await services->restartForNetworkAccessChange(*current);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure)
        showMessage(kChangeFailed + DeveloperComputerService::formatRemoteDevBackendError(failure));
    // Reached after a failure too; otherwise canChangeNetworkAccess() would stay false for the
    // rest of the section's life.
    m_networkChanging = false;
    Q_EMIT changed();
}

void RemoteDevelopmentSectionController::openOverview() {
    if (!m_host)
        return;
    const QString label = texts().local_remote_development_open_overview();
    QString address;
    try {
        // Keeps the language part alone, whichever separator is used: "de_AT" becomes "de" and
        // "pt-BR" becomes "pt".
        const QString language = LocalizationScope::instance()
                                     ->localeName()
                                     .section(QLatin1Char('_'), 0, 0)
                                     .section(QLatin1Char('-'), 0, 0);
        address = m_services->overviewUrl(language);
    } catch (...) {
        FkLogger::error(QStringLiteral("[RemoteDevelopment] The start page address is not known"),
                        std::current_exception());
    }
    const QUrl url(address);
    // Only an address that passes as a browser URL is handed to the host; anything else ends in
    // the message.
    if (!remote_cards::isBrowserUrl(url)) {
        showMessage(texts().local_snackbar_open_failed(label));
        return;
    }
    // The lambda captures the host, URL and label by value and not the section, so it reads no
    // member of it.
    startGuarded(this, m_shell, QStringLiteral("[RemoteDevelopment] Opening the overview"),
                 [host = m_host, url, label] { return host->openOverview(url, label); });
}

void RemoteDevelopmentSectionController::createProject() {
    if (m_host)
        m_host->createProject();
}
