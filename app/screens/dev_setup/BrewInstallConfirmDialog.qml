import QtQuick
import QtQuick.Layouts
import Zevurar
import Zevurar.DevSetup

// The consent before Homebrew is installed: proceed (the app's checked installer), install it
// by hand in a terminal, or cancel. A tap outside answers nothing.
ZDialogCard {
    id: dialog

    required property BrewInstallConfirmDialogController controller

    objectName: "brew_install_confirm_dialog"
    title: L10n.local_brew_install_confirm_title
    description: L10n.local_brew_install_confirm_body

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
            // Beside the Cancel button: the icon says what it closes.
            accessibleName: L10n.platform_action_close + " " + dialog.title
            onClicked: dialog.answer(BrewInstallConfirmDialogController.Cancelled)
        }
    }
    Text {
        textFormat: Text.PlainText
        width: parent.width
        text: L10n.local_brew_install_confirm_body
        Accessible.role: Accessible.StaticText
        Accessible.name: text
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
            text: dialog.controller.command
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.WrapAnywhere
            color: AppColors.textPrimary
            font.family: "monospace"
            font.pixelSize: Theme.fontSizeS
        }
    }
    // In reading order, Cancel first and Continue last, filling lines as a flow does; every
    // line keeps to the right edge. A Flow would start wrapped lines at the left.
    Item {
        id: buttons
        readonly property real spacing: Theme.spacingM
        readonly property real cancelWidth: Math.min(width, cancelButton.implicitWidth)
        readonly property real manualWidth: Math.min(width, manualButton.implicitWidth)
        readonly property real proceedWidth: Math.min(width, proceedButton.implicitWidth)
        // Cancel and Install manually share a line; Continue joins them or the line after.
        readonly property bool firstTwoOnOneLine: cancelWidth + spacing + manualWidth <= width
        readonly property bool allOnOneLine: firstTwoOnOneLine
                                             && cancelWidth + manualWidth + proceedWidth + 2 * spacing <= width
        readonly property bool lastTwoOnOneLine: !firstTwoOnOneLine && manualWidth + spacing + proceedWidth <= width
        readonly property real lineHeight: proceedButton.implicitHeight
        readonly property int lines: allOnOneLine ? 1 : firstTwoOnOneLine || lastTwoOnOneLine ? 2 : 3

        width: parent.width
        height: lines * lineHeight + (lines - 1) * spacing
        ZButton {
            id: cancelButton
            objectName: "brew_install_cancel"
            width: buttons.cancelWidth
            x: buttons.allOnOneLine ? buttons.width - buttons.cancelWidth - buttons.manualWidth - buttons.proceedWidth - 2 * buttons.spacing
             : buttons.firstTwoOnOneLine ? buttons.width - buttons.cancelWidth - buttons.manualWidth - buttons.spacing
             : buttons.width - width
            kind: ZButton.Text
            text: L10n.platform_action_cancel
            onClicked: dialog.answer(BrewInstallConfirmDialogController.Cancelled)
        }
        ZButton {
            id: manualButton
            objectName: "brew_install_manual"
            width: buttons.manualWidth
            x: buttons.allOnOneLine ? proceedButton.x - width - buttons.spacing
             : buttons.firstTwoOnOneLine ? buttons.width - width
             : buttons.lastTwoOnOneLine ? proceedButton.x - width - buttons.spacing
             : buttons.width - width
            y: buttons.firstTwoOnOneLine ? 0 : buttons.lineHeight + buttons.spacing
            kind: ZButton.Outlined
            iconGlyph: Icons.openInNew
            text: L10n.local_brew_install_confirm_manual
            onClicked: dialog.answer(BrewInstallConfirmDialogController.Manual)
        }
        ZButton {
            id: proceedButton
            objectName: "brew_install_proceed"
            width: buttons.proceedWidth
            x: buttons.width - width
            y: (buttons.lines - 1) * (buttons.lineHeight + buttons.spacing)
            iconGlyph: Icons.adminPanel
            text: L10n.local_brew_install_confirm_proceed
            onClicked: dialog.answer(BrewInstallConfirmDialogController.Proceed)
        }
    }
}
