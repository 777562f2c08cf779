pragma ComponentBehavior: Bound

import QtQuick
import Zevurar

// The tools remote development needs that this computer lacks. Answers "openDevSetup", or
// nothing from its close button.
ZDialogCard {
    id: dialog

    required property RemoteMissingToolsDialogModel controller

    objectName: "remote_missing_tools_dialog"
    maxWidth: 480
    title: L10n.local_missing_tools_title

    Row {
        width: parent.width
        Text {
            width: parent.width - 36
            anchors.verticalCenter: parent.verticalCenter
            text: L10n.local_missing_tools_title
            color: AppColors.textPrimary
            font.family: Theme.textFont
            font.pixelSize: 20
            font.weight: Font.Bold
            wrapMode: Text.Wrap
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        ZIconButton {
            objectName: "remote_missing_tools_close"
            iconGlyph: Icons.close
            label: L10n.platform_action_close
            onClicked: dialog.dismiss()
        }
    }
    Text {
        width: parent.width
        text: dialog.controller.body
        color: AppColors.textSecondary
        font.family: Theme.textFont
        font.pixelSize: 14
        wrapMode: Text.Wrap
    }
    Repeater {
        model: dialog.controller.rows
        delegate: Rectangle {
            id: row
            required property var modelData
            required property int index
            objectName: "remote_missing_tool_" + index
            width: dialog.width - 48
            height: rowText.implicitHeight + 24
            radius: 10
            color: AppColors.surfaceMuted
            Column {
                id: rowText
                x: 14
                y: 12
                width: parent.width - 28
                spacing: 2
                Text {
                    width: parent.width
                    text: row.modelData.title
                    color: AppColors.textPrimary
                    font.family: Theme.textFont
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                    elide: Text.ElideRight
                }
                Text {
                    width: parent.width
                    text: row.modelData.text
                    color: AppColors.textSecondary
                    font.family: Theme.textFont
                    font.pixelSize: 12
                    wrapMode: Text.Wrap
                }
            }
        }
    }
    ZButton {
        objectName: "remote_missing_tools_open_dev_setup"
        width: parent.width
        text: L10n.local_missing_tools_open_dev_setup
        iconGlyph: Icons.build
        onClicked: dialog.answer("openDevSetup")
    }
}
