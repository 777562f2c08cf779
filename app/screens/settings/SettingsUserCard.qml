import QtQuick
import Zevurar
import Zevurar.Settings

// The signed-in user: the avatar (or the initials on the primary-to-accent gradient when there
// is none or it fails to load), name, e-mail and the menu with edit and sign-out.
Item {
    id: card

    required property SettingsController controller
    readonly property bool showsAvatar: controller.avatarSource !== "" && avatar.status === Image.Ready

    objectName: "local-settings-user"
    width: parent ? parent.width : 320
    height: 70
    Accessible.role: Accessible.Grouping
    Accessible.name: controller.userName

    Rectangle {
        id: tile
        objectName: "settings_user_initials"
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        width: 46
        height: 46
        radius: Theme.radiusMPlus
        visible: !card.showsAvatar
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: AppColors.primary }
            GradientStop { position: 1; color: AppColors.accent }
        }
        Text {
            textFormat: Text.PlainText
            objectName: "settings_user_initials_text"
            anchors.centerIn: parent
            text: card.controller.userInitials
            color: "white"
            font.pixelSize: Theme.fontSizeSubtitle
            font.weight: Font.Bold
        }
    }
    Rectangle {
        x: tile.x
        anchors.verticalCenter: parent.verticalCenter
        width: 46
        height: 46
        radius: Theme.radiusMPlus
        clip: true
        color: "transparent"
        visible: card.showsAvatar
        Image {
            id: avatar
            objectName: "settings_user_avatar"
            anchors.fill: parent
            source: card.controller.avatarSource
            sourceSize.width: 92
            sourceSize.height: 92
            fillMode: Image.PreserveAspectCrop
            asynchronous: true
        }
    }
    Column {
        x: tile.x + tile.width + 14
        width: parent.width - x - 60
        anchors.verticalCenter: parent.verticalCenter
        spacing: Theme.spacingXxs
        Text {
            textFormat: Text.PlainText
            objectName: "settings_user_name"
            width: parent.width
            text: card.controller.userName
            color: AppColors.textPrimary
            font.pixelSize: Theme.fontSizeBodyLarge
            font.weight: Font.Bold
            elide: Text.ElideRight
        }
        Text {
            textFormat: Text.PlainText
            objectName: "settings_user_email"
            width: parent.width
            visible: text !== ""
            text: card.controller.userEmail
            color: AppColors.textSecondary
            font.pixelSize: Theme.fontSizeS
            elide: Text.ElideRight
        }
    }
    SettingsMenuButton {
        objectName: "settings_user_menu"
        anchors.right: parent.right
        anchors.rightMargin: Theme.spacingL
        anchors.verticalCenter: parent.verticalCenter
        label: L10n.platform_tooltip_open_user_menu
        entries: [
            SettingsMenuEntry {
                key: "edit"
                label: L10n.platform_action_edit
                identifier: "local-settings-edit-user"
            },
            SettingsMenuEntry {
                key: "logout"
                label: L10n.platform_action_logout
                identifier: "local-settings-logout"
            }
        ]
        onChosen: key => {
            if (key === "edit")
                card.controller.editUser()
            else
                card.controller.logout()
        }
    }
}
