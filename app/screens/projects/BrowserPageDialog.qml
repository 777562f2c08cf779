import QtQuick
import Zevurar

// Asks before a web page opens in the browser; "Open" answers true.
ZDialogCard {
    id: dialog

    required property OpenPageConfirm controller

    objectName: "browser_page_dialog"
    maxWidth: 460
    title: controller.title

    Text {
        width: parent.width
        text: dialog.controller.title
        color: AppColors.textPrimary
        font.family: Theme.textFont
        font.pixelSize: 20
        font.weight: Font.Bold
        wrapMode: Text.Wrap
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    Text {
        width: parent.width
        text: dialog.controller.body
        color: AppColors.textSecondary
        font.family: Theme.textFont
        font.pixelSize: 14
        wrapMode: Text.Wrap
    }
    Flow {
        width: parent.width
        spacing: 8
        layoutDirection: Qt.RightToLeft
        ZButton {
            objectName: "browser_page_open"
            kind: "filled"
            text: L10n.local_action_open
            onClicked: dialog.answer(true)
        }
        ZButton {
            objectName: "browser_page_cancel"
            kind: "text"
            text: L10n.platform_action_cancel
            onClicked: dialog.answer(false)
        }
    }
}
