import QtQuick
import QtQuick.Layouts
import Zevurar
import Zevurar.DevSetup

// "Uninstall <tool>?": true only for the uninstall button.
ZDialogCard {
    id: dialog

    required property ToolUninstallConfirmDialogController controller

    objectName: "tool_uninstall_confirm_dialog"
    maxWidth: 440
    title: controller.title
    description: controller.body

    Text {
        textFormat: Text.PlainText
        width: parent.width
        text: dialog.controller.title
        color: AppColors.textPrimary
        font.pixelSize: Theme.fontSizeTitle
        font.weight: Font.Bold
        wrapMode: Text.Wrap
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    Text {
        textFormat: Text.PlainText
        objectName: "tool_uninstall_confirm_body"
        width: parent.width
        text: dialog.controller.body
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        color: AppColors.textSecondary
        font.pixelSize: Theme.fontSizeBody
        wrapMode: Text.Wrap
    }
    RowLayout {
        width: parent.width
        spacing: Theme.spacingM
        Item { Layout.fillWidth: true }
        ZButton {
            objectName: "tool_uninstall_cancel"
            kind: ZButton.Text
            text: L10n.platform_action_cancel
            onClicked: dialog.answer(false)
        }
        ZButton {
            objectName: "tool_uninstall_confirm"
            text: L10n.local_action_uninstall
            accentColor: AppColors.warning
            foreground: AppColors.current.onFilled
            onClicked: dialog.answer(true)
        }
    }
}
