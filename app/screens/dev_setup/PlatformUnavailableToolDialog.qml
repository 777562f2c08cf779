import QtQuick
import QtQuick.Layouts
import Zevurar
import Zevurar.DevSetup

// Why a tool is not offered on this computer.
ZDialogCard {
    id: dialog

    required property PlatformUnavailableToolDialogController controller

    objectName: "tool_not_available_dialog"
    // The drawn title alone does not say which tool is meant; a screen reader hears its name too.
    title: L10n.local_tool_status_not_available + ": " + controller.toolName
    description: controller.message

    Text {
        textFormat: Text.PlainText
        width: parent.width
        text: L10n.local_tool_status_not_available
        color: AppColors.textPrimary
        font.pixelSize: Theme.fontSizeTitleLarge
        font.weight: Font.Black
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    Text {
        textFormat: Text.PlainText
        objectName: "tool_not_available_message"
        width: parent.width
        text: dialog.controller.message
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        color: AppColors.textSecondary
        font.pixelSize: Theme.fontSizeBody
        wrapMode: Text.Wrap
    }
    RowLayout {
        width: parent.width
        Item { Layout.fillWidth: true }
        ZButton {
            text: L10n.platform_action_close
            onClicked: dialog.answer(true)
        }
    }
}
