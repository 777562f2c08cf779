import QtQuick
import Zevurar
import Zevurar.Settings

// Nothing answers on the RDP port, so a switch could not go on: says so, with a close icon.
ZDialogCard {
    id: dialog

    required property BrowserPageConfirmDialogController controller
    readonly property color amber: AppColors.current.warningStrong

    objectName: "rdp_port_closed_dialog"
    maxWidth: 420
    title: controller.title

    Item {
        width: parent.width
        height: 48
        Rectangle {
            width: 48
            height: 48
            radius: Theme.radiusL
            color: Qt.rgba(dialog.amber.r, dialog.amber.g, dialog.amber.b, 0.16)
            ZIcon {
                anchors.centerIn: parent
                text: Icons.desktopAccessDisabled
                size: 26
                color: dialog.amber
            }
        }
        ZIconButton {
            objectName: "rdp_port_closed_close"
            anchors.right: parent.right
            iconGlyph: Icons.close
            label: L10n.platform_action_close
            onClicked: dialog.dismiss()
        }
    }
    Text {
        textFormat: Text.PlainText
        width: parent.width
        text: dialog.controller.title
        Accessible.role: Accessible.Heading
        Accessible.name: text
        color: AppColors.textPrimary
        font.pixelSize: Theme.fontSizeTitle
        font.weight: Font.Bold
        wrapMode: Text.Wrap
    }
    Text {
        textFormat: Text.PlainText
        objectName: "rdp_port_closed_text"
        width: parent.width
        text: dialog.controller.body
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        color: AppColors.textSecondary
        font.pixelSize: Theme.fontSizeBody
        wrapMode: Text.Wrap
    }
}
