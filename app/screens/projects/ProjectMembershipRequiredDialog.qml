import QtQuick
import Zevurar
import Zevurar.Projects

// An organization administrator who is not a member of the project: cloning needs membership.
// The filled button answers true (open the project's page), everything else false.
ZDialogCard {
    id: dialog

    required property ProjectMembershipRequiredDialogController controller

    objectName: "project_membership_dialog"
    maxWidth: 460
    title: L10n.local_clone_membership_required_title
    description: controller.body

    Item {
        width: parent.width
        height: 52
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 52
            height: 52
            radius: Theme.radiusXl
            color: Qt.rgba(AppColors.warning.r, AppColors.warning.g, AppColors.warning.b, 0.16)
            ZIcon {
                anchors.centerIn: parent
                text: Icons.groupOff
                size: 28
                color: AppColors.warning
            }
        }
        ZIconButton {
            objectName: "project_membership_close"
            anchors.right: parent.right
            anchors.top: parent.top
            iconGlyph: Icons.close
            label: L10n.platform_action_close
            onClicked: dialog.answer(false)
        }
    }
    Text {
        textFormat: Text.PlainText
        width: parent.width
        text: L10n.local_clone_membership_required_title
        color: AppColors.textPrimary
        font.family: Theme.textFont
        font.pixelSize: Theme.fontSizeTitle
        font.weight: Font.Bold
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    Text {
        textFormat: Text.PlainText
        objectName: "project_membership_body"
        width: parent.width
        text: dialog.controller.body
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        color: AppColors.textSecondary
        font.family: Theme.textFont
        font.pixelSize: Theme.fontSizeBody
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
    }
    ZButton {
        objectName: "project_membership_open"
        width: parent.width
        kind: ZButton.Filled
        iconGlyph: Icons.openInNew
        text: L10n.local_clone_membership_required_cta
        onClicked: dialog.answer(true)
    }
    ZButton {
        objectName: "project_membership_cancel"
        width: parent.width
        kind: ZButton.Outlined
        text: L10n.platform_action_cancel
        onClicked: dialog.answer(false)
    }
}
