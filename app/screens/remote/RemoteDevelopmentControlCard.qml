import QtQuick
import Zevurar
import Zevurar.Remote

// Remote development while on: the status (tunnel in cloud mode), the start page and the off
// switch. From 760 px the buttons sit beside the status, below that under it, full width.
Rectangle {
    id: card

    required property RemoteDevelopmentSectionController controller
    readonly property bool wide: width >= 760
    readonly property int tunnel: controller.tunnelState
    readonly property bool establishing: tunnel === RemoteTunnelState.Connecting
                                         || tunnel === RemoteTunnelState.Disconnected
    readonly property bool reconnecting: tunnel === RemoteTunnelState.Reconnecting
    readonly property color statusColor: establishing ? AppColors.primary
                                       : reconnecting ? AppColors.warning : AppColors.success

    objectName: "remote_development_control_card"
    implicitHeight: (wide ? Math.max(status.height, buttons.height) : status.height + 16 + buttons.height) + 40
    radius: Theme.radiusL
    color: AppColors.surface
    border.color: AppColors.border
    border.width: 1

    Row {
        id: status
        x: 20
        y: card.wide ? (card.height - height) / 2 : 20
        width: card.wide ? card.width - 40 - buttons.width - 16 : card.width - 40
        spacing: Theme.spacingLPlus

        Rectangle {
            objectName: "remote_development_status_tile"
            width: 48
            height: 48
            radius: Theme.radiusL
            color: Qt.rgba(card.statusColor.r, card.statusColor.g, card.statusColor.b, 0.14)
            ZIcon {
                objectName: "remote_development_status_icon"
                anchors.centerIn: parent
                text: Icons.hub
                size: 26
                color: card.statusColor
            }
        }
        Column {
            width: status.width - 62
            anchors.verticalCenter: parent.verticalCenter
            spacing: Theme.spacingXxsPlus
            Text {
                textFormat: Text.PlainText
                objectName: "remote_development_status_title"
                width: parent.width
                text: card.establishing ? L10n.local_remote_development_connecting_title
                    : card.reconnecting ? L10n.local_remote_development_reconnecting_title
                    : L10n.local_remote_development_active_title
                color: AppColors.textPrimary
                font.family: Theme.textFont
                font.pixelSize: Theme.fontSizeSubtitleLarge
                font.weight: Font.Bold
                elide: Text.ElideRight
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Text {
                textFormat: Text.PlainText
                objectName: "remote_development_status_subtitle"
                width: parent.width
                text: card.establishing ? L10n.local_remote_development_connecting_subtitle
                    : card.reconnecting ? L10n.local_remote_development_reconnecting_subtitle
                    : card.controller.serverLabel
                color: AppColors.textSecondary
                font.family: Theme.textFont
                font.pixelSize: Theme.fontSizeM
                elide: Text.ElideRight
            }
        }
    }

    Grid {
        id: buttons
        x: card.wide ? card.width - 20 - width : 20
        y: card.wide ? (card.height - height) / 2 : status.y + status.height + 16
        columns: card.wide ? 2 : 1
        columnSpacing: Theme.spacingL
        rowSpacing: Theme.spacingMPlus

        ZButton {
            objectName: "remote_development_open_overview"
            width: card.wide ? implicitWidth : card.width - 40
            kind: ZButton.Outlined
            text: L10n.local_remote_development_open_overview
            iconGlyph: Icons.openInBrowser
            enabled: card.controller.connected
            onClicked: card.controller.openOverview()
        }
        ZButton {
            objectName: "local-remote-dev-activate"
            width: card.wide ? implicitWidth : card.width - 40
            text: L10n.local_remote_development_deactivate
            iconGlyph: Icons.power
            accentColor: enabled ? AppColors.warning : AppColors.surfaceMuted
            foreground: enabled ? AppColors.current.onFilled : AppColors.textSecondary
            enabled: !card.controller.switching
            onClicked: card.controller.setRemoteDevelopmentEnabled(false)
        }
    }
}
