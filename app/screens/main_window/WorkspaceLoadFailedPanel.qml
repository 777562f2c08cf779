import QtQuick
import Zevurar
import Zevurar.MainWindow

// The first snapshot could not be loaded: what happened, the error's text, reload and sign-out.
Rectangle {
    id: panel

    property string errorText: ""
    property bool reloading: false
    signal reload()
    signal logout()

    objectName: "workspace_load_failed"
    height: column.implicitHeight + 48
    radius: Theme.radiusL
    color: AppColors.panel
    border.color: AppColors.border

    Column {
        id: column
        x: 24
        y: 24
        width: parent.width - 48
        spacing: Theme.spacingL

        Text {
            textFormat: Text.PlainText
            width: parent.width
            text: L10n.local_workspace_load_failed_title
            Accessible.role: Accessible.Heading
            Accessible.name: text
            color: AppColors.textPrimary
            font.pixelSize: Theme.fontSizeTitleSmall
            font.weight: Font.Bold
            wrapMode: Text.Wrap
        }
        Text {
            textFormat: Text.PlainText
            width: parent.width
            text: L10n.local_workspace_load_failed_body
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            color: AppColors.textSecondary
            font.pixelSize: Theme.fontSizeBody
            wrapMode: Text.Wrap
        }
        Rectangle {
            visible: panel.errorText !== ""
            width: parent.width
            height: errorEdit.implicitHeight + 16
            radius: Theme.radiusS
            color: AppColors.surfaceMuted
            TextEdit {
                id: errorEdit
                textFormat: TextEdit.PlainText
                objectName: "workspace_load_failed_error"
                x: 8
                y: 8
                width: parent.width - 16
                text: panel.errorText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                color: AppColors.textPrimary
                font.family: "monospace"
                font.pixelSize: Theme.fontSizeS
            }
        }
        Row {
            spacing: Theme.spacingL
            ZButton {
                objectName: "workspace_reload"
                kind: ZButton.Filled
                iconGlyph: Icons.refresh
                text: L10n.local_action_reload
                busy: panel.reloading
                enabled: !panel.reloading
                onClicked: panel.reload()
            }
            ZButton {
                objectName: "workspace_go_to_login"
                kind: ZButton.Outlined
                iconGlyph: Icons.logout
                text: L10n.local_action_go_to_login
                onClicked: panel.logout()
            }
        }
    }
}
