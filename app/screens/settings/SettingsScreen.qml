import QtQuick
import Zevurar
import Zevurar.Settings

// "/settings": the settings pane on a page of its own under an app bar. Signing out leads to
// sign-in; the organization switch uses the switcher dialog directly.
Rectangle {
    id: screen

    readonly property SettingsController controller: SettingsController {}

    objectName: "settings_screen"
    color: AppColors.background

    Rectangle {
        id: bar
        width: parent.width
        height: 56
        color: AppColors.surface
        Text {
            textFormat: Text.PlainText
            x: 24
            anchors.verticalCenter: parent.verticalCenter
            text: L10n.local_tab_settings
            color: AppColors.textPrimary
            font.pixelSize: Theme.fontSizeTitle
            font.weight: Font.Bold
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: AppColors.border
        }
    }
    SettingsContent {
        x: 24
        y: bar.height + 20
        width: parent.width - 48
        controller: screen.controller
    }
}
