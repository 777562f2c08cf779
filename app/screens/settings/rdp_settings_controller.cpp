/*
 * Backs the RDP part of the settings: a port field with its save, and two switches for the gateway
 * and the browser desktop. The stored settings are the source of truth, and their change signal is
 * passed on as the controller's own. User actions start guarded tasks that write to the settings
 * and then announce what is stored. Controller and settings may both go away during a wait, so the
 * tasks hold them weakly and check them afterwards.
 */
#include "rdp_settings_controller.h"

#include "core/fk_logger.h"
#include "generated/localizations/localization_scope.h"
#include "services/remote/rdp_gateway_settings.h"
#include "shell/browser_page_confirm_dialog_controller.h"
#include "shell/guarded_task.h"
#include "shell/ui_shell.h"

namespace {
const AppLocalizations& texts() { return LocalizationScope::instance()->catalogue(); }
} // namespace

RdpSettingsController::RdpSettingsController(RdpGatewaySettings& settings, UiShell& shell, QObject* parent)
    : QObject(parent), m_settings(&settings), m_shell(shell) {
    connect(&settings, &RdpGatewaySettings::changed, this, &RdpSettingsController::changed);
}

std::optional<int> RdpSettingsController::parsePort(const QString& text) {
    const QString trimmed = text.trimmed();
    // Five characters are enough for any port and keep toInt far from overflow, as 99999 is the
    // largest value that can reach it.
    if (trimmed.isEmpty() || trimmed.size() > 5)
        return std::nullopt;
    for (const QChar c : trimmed) {
        // Only ASCII digits pass. toInt alone would also accept a sign, as in "+80".
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    const int port = trimmed.toInt();
    if (!RdpGatewaySettings::isValidPort(port))
        return std::nullopt;
    return port;
}

void RdpSettingsController::setPortText(const QString& text) {
    if (m_portText == text)
        return;
    m_portText = text;
    Q_EMIT changed();
}

// Settings that no longer exist read as switched off.
bool RdpSettingsController::gatewayEnabled() const { return m_settings && m_settings->gatewayEnabled(); }
bool RdpSettingsController::browserEnabled() const { return m_settings && m_settings->browserEnabled(); }

QString RdpSettingsController::browserSubtitle() const {
    return texts().local_rdp_browser_subtitle(m_settings ? m_settings->port()
                                                         : RdpGatewaySettings::kDefaultPort);
}

QString RdpSettingsController::portSubtitle() const {
    const int port = m_settings ? m_settings->port() : RdpGatewaySettings::kDefaultPort;
    // Three states: no value means the port has not been checked, and only a finished check leads
    // to the listening or closed text.
    if (!m_listening)
        return texts().local_rdp_port_helper();
    return *m_listening ? texts().local_rdp_port_listening(port)
                        : texts().local_rdp_port_closed_warning(port);
}

void RdpSettingsController::takeStoredPort() {
    // Replaces whatever was typed; setPortText stays silent when the text is already the same.
    if (m_settings)
        setPortText(QString::number(m_settings->port()));
}

void RdpSettingsController::save() {
    if (saveAllowed())
        startGuarded(this, m_shell, QStringLiteral("[Settings] Saving the RDP port"),
                     [this] { return saveNow(); });
}

QCoro::Task<> RdpSettingsController::saveNow() {
    const std::optional<int> port = parsePort(m_portText);
    // Checked here as well as in save(), because this task can be run directly. A second call
    // during a save ends here.
    if (!port || m_saving || !m_settings)
        co_return;
    QPointer<RdpSettingsController> self(this);
    QPointer<RdpGatewaySettings> settings = m_settings;
    // Set before the first wait, so no other save can slip in while the port is being written.
    m_saving = true;
    Q_EMIT changed();
    std::optional<bool> listening;
    bool failed = false;
    try {
        co_await settings->setPort(*port);
        // The settings may have gone while the port was written. The check is then skipped and the
        // listening state stays unknown.
        if (settings)
            listening = co_await settings->portIsListening(*port);
    } catch (...) {
        FkLogger::error(QStringLiteral("[Settings] Saving the RDP port failed"), std::current_exception());
        failed = true;
    }
    if (!self)
        co_return;
    // Cleared on every path, so a failed save never leaves the button spinning.
    m_saving = false;
    // A failure keeps the typed text and the earlier listening state, so the user can try again.
    if (failed) {
        Q_EMIT changed();
        m_shell.messageBars().show(texts().local_settings_rdp_port_save_failed());
        co_return;
    }
    m_listening = listening;
    // Shows the number as parsed: a valid " 03390 " becomes "3390".
    m_portText = QString::number(*port);
    Q_EMIT changed();
}

void RdpSettingsController::setGateway(bool enabled) {
    startGuarded(this, m_shell, QStringLiteral("[Settings] Switching the RDP gateway"),
                 [this, enabled] { return switchNow(true, enabled); });
}
void RdpSettingsController::setBrowser(bool enabled) {
    startGuarded(this, m_shell, QStringLiteral("[Settings] Switching the browser desktop"),
                 [this, enabled] { return switchNow(false, enabled); });
}

// One flow for both switches; the first argument picks the setting, and only the chosen setter
// runs.
QCoro::Task<> RdpSettingsController::switchNow(bool gateway, bool enabled) {
    if (!m_settings)
        co_return;
    QPointer<RdpSettingsController> self(this);
    QPointer<RdpGatewaySettings> settings = m_settings;
    const bool switched = gateway ? co_await settings->setGatewayEnabled(enabled)
                                  : co_await settings->setBrowserEnabled(enabled);
    if (!self)
        co_return;
    // The switch shows the stored value again, also when it could not change.
    Q_EMIT changed();
    // The notice about the closed port appears only when the setter returned false and the
    // settings still exist to name the port.
    if (switched || !settings)
        co_return;
    const int port = settings->port();
    auto* info = new BrowserPageConfirmDialogController(texts().local_rdp_port_closed_title(),
                                                        texts().local_rdp_port_closed_warning(port));
    DialogRequest request{QString(RdpSettingsController::portClosedDialogView), info, true};
    co_await m_shell.dialogs().present(std::move(request));
}
