import QtQuick
import Zevurar
import Zevurar.Remote

// Asks before remote development opens to the local network; answers true only for its
// button, false for the close icon, nothing for a tap outside.
ZDialogCard {
    id: dialog

    property QtObject controller: null

    objectName: "local_network_confirm_dialog"
    maxWidth: 460
    title: L10n.local_remote_development_local_network_confirm_title
    description: L10n.local_remote_development_local_network_confirm_message

    Row {
        width: parent.width
        Rectangle {
            width: 48
            height: 48
            radius: Theme.radiusL
            color: Qt.rgba(AppColors.warning.r, AppColors.warning.g, AppColors.warning.b, 0.16)
            ZIcon {
                anchors.centerIn: parent
                text: Icons.lan
                size: 26
                color: AppColors.warning
            }
        }
        Item {
            width: parent.width - 48 - 36
            height: 1
        }
        ZIconButton {
            objectName: "local_network_confirm_close"
            iconGlyph: Icons.close
            label: L10n.platform_action_close
            onClicked: dialog.answer(false)
        }
    }
    Text {
        textFormat: Text.PlainText
        width: parent.width
        text: L10n.local_remote_development_local_network_confirm_title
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
        text: L10n.local_remote_development_local_network_confirm_message
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        color: AppColors.textSecondary
        font.family: Theme.textFont
        font.pixelSize: Theme.fontSizeBody
        lineHeight: 1.15
        wrapMode: Text.Wrap
    }
    ZButton {
        objectName: "local-remote-dev-activate"
        width: parent.width
        height: 48
        text: L10n.local_remote_development_activate
        iconGlyph: Icons.play
        onClicked: dialog.answer(true)
    }
}
