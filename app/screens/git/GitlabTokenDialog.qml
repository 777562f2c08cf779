import QtQuick
import Zevurar
import Zevurar.Git

// Whether this computer holds a working GitLab token; Close answers true, a tap outside none.
ZDialogCard {
    id: dialog

    required property GitlabTokenDialogController controller

    objectName: "gitlab_token_dialog"
    maxWidth: 480
    title: L10n.local_gitlab_token_title
    description: L10n.local_gitlab_token_body

    Text {
        textFormat: Text.PlainText
        width: parent.width
        text: L10n.local_gitlab_token_title
        color: AppColors.textPrimary
        font.pixelSize: Theme.fontSizeTitle
        font.weight: Font.Bold
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    Text {
        textFormat: Text.PlainText
        width: parent.width
        text: L10n.local_gitlab_token_body
        color: AppColors.textSecondary
        font.pixelSize: Theme.fontSizeBody
        wrapMode: Text.Wrap
    }
    Row {
        visible: dialog.controller.checking
        spacing: Theme.spacingM
        ZSpinner { size: 16; label: L10n.local_token_checking }
        Text {
            textFormat: Text.PlainText
            text: L10n.local_token_checking
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            color: AppColors.textSecondary
            font.pixelSize: Theme.fontSizeM
        }
    }
    TokenStatusBox {
        visible: !dialog.controller.checking
        width: parent.width
        ok: dialog.controller.statusOk
        message: dialog.controller.message
        validity: dialog.controller.validityText
    }
    Row {
        visible: !dialog.controller.checking
        anchors.right: parent.right
        spacing: Theme.spacingL
        ZButton {
            objectName: "gitlab_token_check_again"
            kind: ZButton.Text
            text: L10n.local_action_check_again
            onClicked: dialog.controller.checkAgain()
        }
        ZButton {
            objectName: "gitlab_token_close"
            kind: ZButton.Filled
            text: L10n.platform_action_close
            onClicked: dialog.answer(true)
        }
    }
}
