import QtQuick
import Zevurar

// Asks before a web page opens in the browser; answers true only for its open button.
ZDialogCard {
    id: dialog

    required property BrowserPageConfirmDialogController controller

    objectName: "browser_page_confirm_dialog"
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
        width: parent.width
        text: dialog.controller.body
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        color: AppColors.textSecondary
        font.pixelSize: Theme.fontSizeBody
        wrapMode: Text.Wrap
    }
    Row {
        anchors.right: parent.right
        spacing: Theme.spacingL
        ZButton {
            objectName: "browser_page_cancel"
            kind: ZButton.Text
            text: L10n.platform_action_cancel
            onClicked: dialog.dismiss()
        }
        ZButton {
            objectName: "browser_page_open"
            kind: ZButton.Filled
            iconGlyph: Icons.openInNew
            text: L10n.local_action_open
            onClicked: dialog.answer(true)
        }
    }
}
