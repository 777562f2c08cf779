import QtQuick
import Zevurar
import Zevurar.Remote

// Shown while remote development switches on or off. Its close button cancels the operation,
// which then stops at its next step; the operation itself closes it when it ends.
ZDialogCard {
    id: dialog

    required property RemoteDevelopmentLoadingDialogController controller

    objectName: "remote_development_loading_dialog"
    maxWidth: 420
    title: controller.title
    description: controller.subtitle

    Connections {
        target: dialog.controller
        function onCloseRequested() { dialog.dismiss() }
    }

    Row {
        width: parent.width
        Column {
            width: parent.width - 36
            spacing: Theme.spacingS
            Text {
                textFormat: Text.PlainText
                objectName: "remote_development_loading_title"
                width: parent.width
                text: dialog.controller.title
                color: AppColors.textPrimary
                font.family: Theme.textFont
                font.pixelSize: Theme.fontSizeTitleSmall
                font.weight: Font.Bold
                wrapMode: Text.Wrap
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                text: dialog.controller.subtitle
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                color: AppColors.textSecondary
                font.family: Theme.textFont
                font.pixelSize: Theme.fontSizeBody
                wrapMode: Text.Wrap
            }
        }
        ZIconButton {
            objectName: "remote_development_loading_close"
            iconGlyph: Icons.close
            label: L10n.platform_action_close
            onClicked: dialog.dismiss()
        }
    }
    Item {
        width: parent.width
        height: 56
        ZSpinner {
            anchors.centerIn: parent
            size: 40
            color: AppColors.primary
            label: dialog.controller.title
        }
    }
}
