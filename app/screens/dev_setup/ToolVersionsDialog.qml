pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Zevurar
import Zevurar.DevSetup

// The versions a version manager has installed for the tool, as chips.
ZDialogCard {
    id: dialog

    required property ToolVersionsDialogController controller
    readonly property ToolVersionsDialogController tool: controller
    readonly property bool empty: tool.versions.length === 0

    objectName: "tool_versions_dialog"
    maxWidth: 520
    title: tool.title

    ToolDialogTitle {
        width: parent.width
        tool: dialog.tool
        title: dialog.tool.title
        closeName: L10n.platform_action_close + " " + dialog.tool.title
        onCloseClicked: dialog.dismiss()
    }
    Text {
        textFormat: Text.PlainText
        width: parent.width
        text: dialog.tool.description
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        color: AppColors.textPrimary
        font.pixelSize: Theme.fontSizeBody
        font.weight: Font.Bold
        wrapMode: Text.Wrap
    }
    Text {
        textFormat: Text.PlainText
        objectName: "tool_versions_heading"
        width: parent.width
        text: dialog.empty ? L10n.local_tool_versions_none_installed : L10n.local_tool_versions_installed_heading
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        color: AppColors.textSecondary
        font.pixelSize: Theme.fontSizeM
        wrapMode: Text.Wrap
    }
    Rectangle {
        objectName: "tool_versions_empty"
        visible: dialog.empty
        width: parent.width
        height: 44
        radius: Theme.radiusM
        color: AppColors.surfaceMuted
        Text {
            textFormat: Text.PlainText
            anchors.centerIn: parent
            text: L10n.local_tool_versions_empty
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            color: AppColors.textSecondary
            font.pixelSize: Theme.fontSizeM
        }
    }
    Flow {
        visible: !dialog.empty
        width: parent.width
        spacing: Theme.spacingMPlus
        Repeater {
            model: dialog.tool.versions
            delegate: Rectangle {
                id: chip
                required property string modelData
                objectName: "tool_version_" + modelData
                width: label.implicitWidth + 24
                height: 30
                radius: height / 2
                color: AppColors.surfaceMuted
                border.color: AppColors.border
                Text {
                    id: label
                    textFormat: Text.PlainText
                    anchors.centerIn: parent
                    text: chip.modelData
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    color: AppColors.textPrimary
                    font.pixelSize: Theme.fontSizeM
                    font.weight: Font.ExtraBold
                }
            }
        }
    }
    RowLayout {
        width: parent.width
        Item { Layout.fillWidth: true }
        ZButton {
            objectName: "tool_versions_close"
            text: L10n.platform_action_close
            onClicked: dialog.answer(true)
        }
    }
}
