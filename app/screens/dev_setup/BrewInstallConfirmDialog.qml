import QtQuick
import QtQuick.Layouts
import Zevurar

// The consent before Homebrew is installed: proceed (the app's checked installer), install it
// by hand in a terminal, or cancel. A tap outside answers nothing.
ZDialogCard {
    id: dialog

    required property DevSetupDialogController controller

    objectName: "brew_install_confirm_dialog"
    title: L10n.local_brew_install_confirm_title

    RowLayout {
        width: parent.width
        spacing: Theme.spacingM
        Text {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            text: L10n.local_brew_install_confirm_title
            color: AppColors.textPrimary
            font.pixelSize: Theme.fontSizeTitleLarge
            font.weight: Font.Black
            wrapMode: Text.Wrap
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        ZIconButton {
            objectName: "brew_install_close"
            iconGlyph: Icons.close
            label: L10n.platform_action_cancel
            onClicked: dialog.answer("cancelled")
        }
    }
    Text {
        textFormat: Text.PlainText
        width: parent.width
        text: L10n.local_brew_install_confirm_body
        color: AppColors.textSecondary
        font.pixelSize: Theme.fontSizeBody
        wrapMode: Text.Wrap
    }
    Rectangle {
        width: parent.width
        height: command.implicitHeight + 24
        radius: Theme.radiusM
        color: AppColors.panel
        border.color: AppColors.border
        TextEdit {
            id: command
            textFormat: TextEdit.PlainText
            objectName: "brew_install_command"
            x: 12
            y: 12
            width: parent.width - 24
            text: dialog.controller.data.command
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.WrapAnywhere
            color: AppColors.textPrimary
            font.family: "monospace"
            font.pixelSize: Theme.fontSizeS
        }
    }
    // In reading order: right-aligned while the three fit on one line, else wrapping from the
    // left, so that Cancel always comes first and Continue last.
    Flow {
        id: buttons
        readonly property real oneLineWidth: cancelButton.implicitWidth + manualButton.implicitWidth
                                             + proceedButton.implicitWidth + 2 * spacing
        x: parent.width - width
        width: Math.min(parent.width, oneLineWidth)
        spacing: Theme.spacingM
        ZButton {
            id: cancelButton
            objectName: "brew_install_cancel"
            kind: ZButton.Text
            text: L10n.platform_action_cancel
            onClicked: dialog.answer("cancelled")
        }
        ZButton {
            id: manualButton
            objectName: "brew_install_manual"
            kind: ZButton.Outlined
            iconGlyph: Icons.openInNew
            text: L10n.local_brew_install_confirm_manual
            onClicked: dialog.answer("manual")
        }
        ZButton {
            id: proceedButton
            objectName: "brew_install_proceed"
            iconGlyph: Icons.adminPanel
            text: L10n.local_brew_install_confirm_proceed
            onClicked: dialog.answer("proceed")
        }
    }
}
