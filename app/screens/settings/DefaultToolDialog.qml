pragma ComponentBehavior: Bound

import QtQuick
import Zevurar
import Zevurar.Settings

// Choose the tool the projects' open button uses; the dialog keeps its own choice until Save.
ZDialogCard {
    id: dialog

    required property DefaultToolDialogController controller

    objectName: "default_tool_dialog"
    maxWidth: 460
    title: L10n.local_settings_select_default_tool
    description: L10n.local_settings_default_tool_dialog_body

    Text {
        textFormat: Text.PlainText
        width: parent.width
        text: L10n.local_settings_select_default_tool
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
        text: L10n.local_settings_default_tool_dialog_body
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        color: AppColors.textSecondary
        font.pixelSize: Theme.fontSizeBody
        wrapMode: Text.Wrap
    }
    Column {
        width: parent.width
        spacing: Theme.spacingMPlus
        Repeater {
            model: dialog.controller.options
            // The options are one group of radio buttons: Tab reaches each, Space and Enter
            // choose it, the arrow keys move through the group.
            delegate: ZRadioButton {
                id: tile
                required property string label
                required property string executable
                required property string iconSource
                objectName: "default_tool_option_" + executable
                width: parent.width
                height: 52
                selected: dialog.controller.choice === executable
                Accessible.name: label
                Accessible.description: pillText.text
                onChosen: dialog.controller.choice = tile.executable

                HoverHandler {
                    cursorShape: Qt.PointingHandCursor
                }
                background: Rectangle {
                    radius: Theme.radiusMPlus
                    color: tile.selected ? AppColors.primarySoft : AppColors.surface
                    border.color: tile.selected ? AppColors.primary : AppColors.border
                    Behavior on color { ColorAnimation { duration: 160 } }
                    ZFocusRing {
                        shown: tile.visualFocus
                        baseRadius: Theme.radiusMPlus
                    }
                }
                Item {
                    id: toolIcon
                    x: 14
                    width: 24
                    height: 24
                    anchors.verticalCenter: parent.verticalCenter
                    Image {
                        anchors.fill: parent
                        visible: tile.iconSource !== ""
                        source: tile.iconSource
                        sourceSize.width: 48
                        sourceSize.height: 48
                    }
                    ZIcon {
                        anchors.centerIn: parent
                        visible: tile.iconSource === ""
                        text: Icons.code
                        size: 22
                        color: AppColors.primary
                    }
                }
                Text {
                    textFormat: Text.PlainText
                    x: toolIcon.x + toolIcon.width + 12
                    width: pill.x - x - 8
                    anchors.verticalCenter: parent.verticalCenter
                    text: tile.label
                    color: AppColors.textPrimary
                    font.pixelSize: Theme.fontSizeBody
                    font.weight: Font.DemiBold
                    elide: Text.ElideRight
                }
                Rectangle {
                    id: pill
                    anchors.right: parent.right
                    anchors.rightMargin: Theme.spacingL
                    anchors.verticalCenter: parent.verticalCenter
                    height: 28
                    width: pillRow.implicitWidth + 20
                    radius: height / 2
                    color: tile.selected ? AppColors.primary : AppColors.surfaceMuted
                    Behavior on color { ColorAnimation { duration: 160 } }
                    Row {
                        id: pillRow
                        anchors.centerIn: parent
                        spacing: Theme.spacingS
                        ZIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            visible: tile.selected
                            text: Icons.check
                            size: 16
                            color: AppColors.onPrimary
                        }
                        Rectangle {
                            anchors.verticalCenter: parent.verticalCenter
                            visible: !tile.selected
                            width: 14
                            height: 14
                            radius: height / 2
                            color: "transparent"
                            border.color: AppColors.textSecondary
                            border.width: 2
                        }
                        Text {
                            id: pillText
                            textFormat: Text.PlainText
                            anchors.verticalCenter: parent.verticalCenter
                            text: tile.selected ? L10n.platform_member_status_active : L10n.local_settings_select_default_tool
                            color: tile.selected ? AppColors.onPrimary : AppColors.textSecondary
                            font.pixelSize: Theme.fontSizeS
                            font.weight: Font.DemiBold
                        }
                    }
                }
            }
        }
    }
    Row {
        anchors.right: parent.right
        spacing: Theme.spacingL
        ZButton {
            objectName: "default_tool_cancel"
            kind: ZButton.Text
            text: L10n.platform_action_cancel
            onClicked: dialog.dismiss()
        }
        ZButton {
            objectName: "default_tool_save"
            kind: ZButton.Filled
            text: L10n.platform_action_save
            onClicked: dialog.answer(dialog.controller.choice)
        }
    }
}
