import QtQuick
import Zevurar
import Zevurar.Remote

// The card shown while remote development is off: what it is, how the computer may be reached
// (not in workspace mode) and the button that switches it on.
Rectangle {
    id: panel

    required property RemoteDevelopmentSectionController controller

    objectName: "remote_development_disabled"
    implicitHeight: column.implicitHeight + 56
    radius: Theme.radiusL
    color: AppColors.surface
    border.color: AppColors.border
    border.width: 1

    Column {
        id: column
        x: 28
        y: 28
        width: parent.width - 56
        spacing: Theme.spacingLPlus

        Rectangle {
            width: 56
            height: 56
            radius: Theme.radiusXxl
            color: AppColors.primarySoft
            ZIcon {
                anchors.centerIn: parent
                text: Icons.devices
                size: 30
                color: AppColors.primary
            }
        }
        Text {
            textFormat: Text.PlainText
            objectName: "remote_development_disabled_title"
            width: parent.width
            text: L10n.local_remote_development_disabled_title
            color: AppColors.textPrimary
            font.family: Theme.textFont
            font.pixelSize: Theme.fontSizeTitle
            font.weight: Font.Bold
            wrapMode: Text.Wrap
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Text {
            textFormat: Text.PlainText
            width: parent.width
            text: L10n.local_remote_development_inactive_body
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            color: AppColors.textSecondary
            font.family: Theme.textFont
            font.pixelSize: Theme.fontSizeBody
            lineHeight: 1.15
            wrapMode: Text.Wrap
        }
        RemoteDevelopmentNetworkAccessSelector {
            visible: panel.controller.showNetworkSelector
            width: parent.width
            mode: panel.controller.networkAccess
            editable: !panel.controller.switching && panel.controller.canChangeNetworkAccess
            onModeChosen: (mode) => panel.controller.changeNetworkAccess(mode)
        }
        ZButton {
            objectName: "local-remote-dev-activate"
            width: parent.width
            height: 48
            text: L10n.local_remote_development_start
            iconGlyph: Icons.play
            enabled: !panel.controller.switching
            onClicked: panel.controller.setRemoteDevelopmentEnabled(true)
        }
    }
}
