pragma ComponentBehavior: Bound

import QtQuick
import Zevurar
import Zevurar.Projects

// The tools a project needs that this computer lacks. Answers "proceedAnyway" (when offered),
// "openDevSetup", or "dismissed" from its close button.
ZDialogCard {
    id: dialog

    required property MissingDevToolsDialogController controller

    objectName: "missing_dev_tools_dialog"
    maxWidth: 480
    title: L10n.local_missing_tools_title
    // What the drawn texts say is no accessible text of their own: the body is read as the
    // dialog's description and each tool as a list item.
    description: dialog.controller.body

    Row {
        width: parent.width
        Text {
            textFormat: Text.PlainText
            width: parent.width - 36
            anchors.verticalCenter: parent.verticalCenter
            text: L10n.local_missing_tools_title
            color: AppColors.textPrimary
            font.family: Theme.textFont
            font.pixelSize: Theme.fontSizeTitle
            font.weight: Font.Bold
            wrapMode: Text.Wrap
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        ZIconButton {
            objectName: "missing_dev_tools_close"
            iconGlyph: Icons.close
            label: L10n.platform_action_close
            onClicked: dialog.answer(MissingDevToolsDialogController.Dismissed)
        }
    }
    Text {
        textFormat: Text.PlainText
        objectName: "missing_dev_tools_body"
        width: parent.width
        text: dialog.controller.body
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        color: AppColors.textSecondary
        font.family: Theme.textFont
        font.pixelSize: Theme.fontSizeBody
        wrapMode: Text.Wrap
    }
    Column {
        width: parent.width
        spacing: Theme.spacingL
        Repeater {
            model: dialog.controller.rows
            delegate: Row {
                id: toolRow
                required property string title
                required property string text
                width: parent.width
                spacing: Theme.spacingMPlus
                Accessible.role: Accessible.ListItem
                Accessible.name: toolRow.title
                Accessible.description: toolRow.text
                ZIcon {
                    size: 20
                    text: Icons.warningAmber
                    color: AppColors.warning
                }
                Column {
                    width: toolRow.width - 30
                    spacing: Theme.spacingXxs
                    Text {
                        textFormat: Text.PlainText
                        width: parent.width
                        text: toolRow.title
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        color: AppColors.textPrimary
                        font.family: Theme.textFont
                        font.pixelSize: Theme.fontSizeBody
                        font.weight: Font.Bold
                        wrapMode: Text.Wrap
                    }
                    Text {
                        textFormat: Text.PlainText
                        width: parent.width
                        text: toolRow.text
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        color: AppColors.textSecondary
                        font.family: Theme.textFont
                        font.pixelSize: Theme.fontSizeM
                        wrapMode: Text.Wrap
                    }
                }
            }
        }
    }
    // In reading order, so that Tab goes from left to right; pushed to the right edge while
    // both fit on one line.
    Flow {
        width: parent.width
        spacing: Theme.spacingM
        leftPadding: Math.max(0, width - install.implicitWidth
                                      - (proceed.visible ? proceed.implicitWidth + spacing : 0))
        ZButton {
            id: proceed
            objectName: "missing_dev_tools_proceed"
            visible: dialog.controller.proceedLabel !== ""
            kind: ZButton.Text
            text: dialog.controller.proceedLabel
            onClicked: dialog.answer(MissingDevToolsDialogController.ProceedAnyway)
        }
        ZButton {
            id: install
            objectName: "missing_dev_tools_install"
            kind: ZButton.Filled
            iconGlyph: Icons.build
            text: dialog.controller.installLabel
            onClicked: dialog.answer(MissingDevToolsDialogController.OpenDevSetup)
        }
    }
}
