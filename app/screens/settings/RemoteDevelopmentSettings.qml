import QtQuick
import QtQuick.Controls.Basic
import Zevurar
import Zevurar.Settings

// The RDP rows of the settings: the gateway and browser switches and the port with its save.
// Everything it shows comes from the controller; a switch shows the stored value, so a switch
// that could not go on falls back by itself.
Column {
    id: block

    required property RdpSettingsController controller
    readonly property color amber: AppColors.current.warningStrong

    width: parent ? parent.width : 320

    SettingsActionRow {
        title: L10n.local_rdp_gateway_toggle
        subtitle: L10n.local_rdp_gateway_body
        iconGlyph: Icons.vpnLock
        SettingsSwitch {
            objectName: "local-settings-rdp-gateway"
            label: L10n.local_rdp_gateway_toggle
            checked: block.controller.gatewayEnabled
            // The switch follows the stored value: a switch that cannot go on stays off.
            onToggled: {
                const wanted = checked
                checked = Qt.binding(() => block.controller.gatewayEnabled)
                block.controller.setGateway(wanted)
            }
        }
    }
    SettingsActionRow {
        title: L10n.local_rdp_browser_toggle
        subtitle: block.controller.browserSubtitle
        iconGlyph: Icons.language
        SettingsSwitch {
            objectName: "local-settings-rdp-browser"
            label: L10n.local_rdp_browser_toggle
            checked: block.controller.browserEnabled
            onToggled: {
                const wanted = checked
                checked = Qt.binding(() => block.controller.browserEnabled)
                block.controller.setBrowser(wanted)
            }
        }
    }
    SettingsActionRow {
        objectName: "local-settings-rdp-port-row"
        title: L10n.local_rdp_port_label
        subtitle: block.controller.portSubtitle
        // Beside the port field and its button the text is narrow: it takes the lines it needs.
        subtitleLines: 5
        subtitleColor: block.controller.portWarning ? block.amber : AppColors.textSecondary
        iconGlyph: Icons.desktopWindows
        Row {
            spacing: Theme.spacingM
            TextField {
                id: port
                objectName: "local-settings-rdp-port"
                width: 84
                height: 40
                text: block.controller.portText
                horizontalAlignment: TextInput.AlignHCenter
                maximumLength: 5
                inputMethodHints: Qt.ImhDigitsOnly
                validator: RegularExpressionValidator { regularExpression: /[0-9]{0,5}/ }
                color: AppColors.textPrimary
                font.pixelSize: Theme.fontSizeBody
                Accessible.name: L10n.local_rdp_port_label
                onTextEdited: block.controller.portText = text
                onAccepted: block.controller.save()
                background: Rectangle {
                    radius: Theme.radiusS
                    color: AppColors.panel
                    border.color: port.activeFocus ? AppColors.primary : AppColors.border
                }
            }
            ZButton {
                objectName: "local-settings-rdp-port-save"
                height: 40
                text: block.controller.saving ? "" : L10n.local_rdp_port_save
                foreground: AppColors.current.onFilled
                busy: block.controller.saving
                enabled: block.controller.saveAllowed
                onClicked: block.controller.save()
            }
        }
    }
}
