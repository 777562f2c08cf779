import QtQuick
import Zevurar
import Zevurar.Projects

// Cloning into an iCloud-synced workspace folder is refused; "Open settings" answers true.
ZDialogCard {
    id: dialog

    property QtObject controller: null

    objectName: "icloud_workspace_blocked_dialog"
    maxWidth: 520
    title: L10n.local_icloud_workspace_blocked_title
    description: L10n.local_icloud_workspace_blocked_body

    Row {
        width: parent.width
        Text {
            textFormat: Text.PlainText
            width: parent.width - 36
            anchors.verticalCenter: parent.verticalCenter
            text: L10n.local_icloud_workspace_blocked_title
            color: AppColors.textPrimary
            font.family: Theme.textFont
            font.pixelSize: Theme.fontSizeTitleLarge
            font.weight: Font.Black
            wrapMode: Text.Wrap
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        ZIconButton {
            objectName: "icloud_blocked_close"
            iconGlyph: Icons.close
            label: L10n.platform_action_cancel
            // Beside the Cancel button: the icon says what it closes.
            accessibleName: L10n.platform_action_close + " " + dialog.title
            onClicked: dialog.answer(false)
        }
    }
    Text {
        textFormat: Text.PlainText
        width: parent.width
        text: L10n.local_icloud_workspace_blocked_body
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        color: AppColors.textSecondary
        font.family: Theme.textFont
        font.pixelSize: Theme.fontSizeBody
        wrapMode: Text.Wrap
    }
    // In reading order, so that Tab goes from left to right; pushed to the right edge while
    // both fit on one line.
    Flow {
        width: parent.width
        spacing: Theme.spacingM
        leftPadding: Math.max(0, width - cancel.implicitWidth - spacing - settings.implicitWidth)
        ZButton {
            id: cancel
            objectName: "icloud_blocked_cancel"
            kind: ZButton.Text
            text: L10n.platform_action_cancel
            onClicked: dialog.answer(false)
        }
        ZButton {
            id: settings
            objectName: "icloud_blocked_settings"
            kind: ZButton.Filled
            iconGlyph: Icons.settings
            text: L10n.local_icloud_workspace_blocked_go_settings
            onClicked: dialog.answer(true)
        }
    }
}
