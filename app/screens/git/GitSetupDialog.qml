import QtQuick
import Zevurar
import Zevurar.Git

// What git is set up with for the platform's projects, and this computer's GitLab token.
ZDialogCard {
    id: dialog

    required property GitSetupDialogController controller

    objectName: "git_setup_dialog"
    maxWidth: 520
    title: L10n.local_git_configure_title
    description: dialog.controller.identityLoaded ? dialog.controller.body : ""

    ZSpinner {
        visible: !dialog.controller.identityLoaded
        anchors.horizontalCenter: parent.horizontalCenter
        size: 28
        label: L10n.local_git_configure_title
    }
    Text {
        textFormat: Text.PlainText
        visible: dialog.controller.identityLoaded
        width: parent.width
        text: L10n.local_git_configure_title
        color: AppColors.textPrimary
        font.pixelSize: Theme.fontSizeTitle
        font.weight: Font.Bold
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    Text {
        textFormat: Text.PlainText
        objectName: "git_setup_body"
        visible: dialog.controller.identityLoaded
        width: parent.width
        text: dialog.controller.body
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        color: AppColors.textSecondary
        font.pixelSize: Theme.fontSizeBody
        wrapMode: Text.Wrap
    }
    Row {
        visible: dialog.controller.identityLoaded
        width: parent.width
        spacing: Theme.spacingXl
        // Each label is read with its value.
        Column {
            width: (parent.width - 16) / 2
            spacing: Theme.spacingXxs
            Accessible.role: Accessible.StaticText
            Accessible.name: L10n.platform_label_name
            Accessible.description: dialog.controller.name
            Text { textFormat: Text.PlainText; text: L10n.platform_label_name; color: AppColors.textSecondary; font.pixelSize: Theme.fontSizeS }
            Text {
                textFormat: Text.PlainText
                objectName: "git_setup_name"
                width: parent.width
                text: dialog.controller.name
                color: AppColors.textPrimary
                font.pixelSize: Theme.fontSizeBody
                elide: Text.ElideRight
            }
        }
        Column {
            width: (parent.width - 16) / 2
            spacing: Theme.spacingXxs
            Accessible.role: Accessible.StaticText
            Accessible.name: L10n.platform_label_email
            Accessible.description: dialog.controller.email
            Text { textFormat: Text.PlainText; text: L10n.platform_label_email; color: AppColors.textSecondary; font.pixelSize: Theme.fontSizeS }
            Text {
                textFormat: Text.PlainText
                objectName: "git_setup_email"
                width: parent.width
                text: dialog.controller.email
                color: AppColors.textPrimary
                font.pixelSize: Theme.fontSizeBody
                elide: Text.ElideRight
            }
        }
    }
    Row {
        visible: dialog.controller.identityLoaded && dialog.controller.tokenChecking
        spacing: Theme.spacingM
        ZSpinner { size: 16; label: L10n.local_git_token_checking }
        Text {
            textFormat: Text.PlainText
            text: L10n.local_git_token_checking
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            color: AppColors.textSecondary
            font.pixelSize: Theme.fontSizeM
        }
    }
    TokenStatusBox {
        visible: dialog.controller.identityLoaded && !dialog.controller.tokenChecking
        width: parent.width
        ok: dialog.controller.tokenOk
        message: dialog.controller.tokenMessage
        validity: dialog.controller.validityText
        ZButton {
            objectName: "git_setup_check"
            kind: ZButton.Text
            text: L10n.local_action_check
            onClicked: dialog.controller.check()
        }
    }
    ZButton {
        visible: dialog.controller.identityLoaded
        objectName: "git_setup_close"
        anchors.right: parent.right
        kind: ZButton.Filled
        text: L10n.platform_action_close
        onClicked: dialog.dismiss()
    }
}
