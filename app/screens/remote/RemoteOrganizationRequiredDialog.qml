import QtQuick
import Zevurar
import Zevurar.Remote

// Cloud access needs an organization to register the computer with.
ZDialogCard {
    id: dialog

    property QtObject controller: null

    objectName: "remote_organization_required_dialog"
    maxWidth: 440
    title: L10n.local_cloud_remote_development_org_required_title
    description: L10n.local_cloud_remote_development_org_required_message

    Text {
        textFormat: Text.PlainText
        width: parent.width
        text: L10n.local_cloud_remote_development_org_required_title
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
        text: L10n.local_cloud_remote_development_org_required_message
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        color: AppColors.textSecondary
        font.family: Theme.textFont
        font.pixelSize: Theme.fontSizeBody
        wrapMode: Text.Wrap
    }
    Item {
        width: parent.width
        height: close.height
        ZButton {
            id: close
            objectName: "remote_organization_required_close"
            anchors.right: parent.right
            kind: ZButton.Text
            text: L10n.platform_action_close
            onClicked: dialog.dismiss()
        }
    }
}
