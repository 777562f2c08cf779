import QtQuick
import Zevurar
import Zevurar.MainWindow

// Asks before a link from the browser opens a project in a tool or installs its tools; answers
// true only for its confirm button, which rests for a moment after a later link changed the question.
ZDialogCard {
    id: dialog

    required property DeepLinkConfirmDialogController controller

    objectName: "deep_link_confirm_dialog"
    maxWidth: 460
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
        objectName: "deep_link_confirm_body"
        width: parent.width
        text: dialog.controller.body
        color: AppColors.textSecondary
        font.pixelSize: Theme.fontSizeBody
        wrapMode: Text.Wrap
    }
    Row {
        anchors.right: parent.right
        spacing: Theme.spacingL
        ZButton {
            objectName: "deep_link_confirm_cancel"
            kind: ZButton.Text
            text: L10n.platform_action_cancel
            onClicked: dialog.dismiss()
        }
        ZButton {
            objectName: "deep_link_confirm_accept"
            kind: ZButton.Filled
            text: dialog.controller.confirmLabel
            enabled: dialog.controller.confirmReady
            onClicked: dialog.answer(true)
        }
    }
}
