import QtQuick
import Zevurar
import Zevurar.Common
import Zevurar.Queue

// "Cancel installation of <name>?": Back answers false, the danger button true.
ZDialogCard {
    id: dialog

    required property InstallCancelConfirmDialogController controller

    objectName: "install_cancel_confirm_dialog"
    maxWidth: 440
    title: controller.title
    description: L10n.local_install_cancel_confirm_body

    // The operation ended meanwhile: there is nothing left to cancel.
    Component.onCompleted: if (controller.withdrawn) dialog.answer(false)
    Connections {
        target: dialog.controller
        function onWithdrawnChanged() {
            if (dialog.controller.withdrawn)
                dialog.answer(false)
        }
    }

    Item {
        width: parent.width
        height: 48
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 48
            height: 48
            radius: Theme.radiusL
            color: Qt.rgba(AppColors.danger.r, AppColors.danger.g, AppColors.danger.b, 0.14)
            ZIcon {
                anchors.centerIn: parent
                text: Icons.stopCircle
                size: 26
                color: AppColors.danger
            }
        }
        ZIconButton {
            objectName: "install_cancel_confirm_close"
            anchors.right: parent.right
            anchors.top: parent.top
            iconGlyph: Icons.close
            label: L10n.platform_action_close
            onClicked: dialog.answer(false)
        }
    }
    Text {
        textFormat: Text.PlainText
        width: parent.width
        text: dialog.controller.title
        color: AppColors.textPrimary
        font.family: Theme.textFont
        font.pixelSize: Theme.fontSizeTitleSmall
        font.weight: Font.Bold
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    Text {
        textFormat: Text.PlainText
        width: parent.width
        text: L10n.local_install_cancel_confirm_body
        color: AppColors.textSecondary
        font.family: Theme.textFont
        font.pixelSize: Theme.fontSizeBody
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
    }
    // Two buttons of equal width side by side; when either label needs more than half the
    // card (German: "Installation abbrechen"), one above the other at full width, never cut.
    Flow {
        id: buttons
        readonly property real widest: Math.max(backButton.implicitWidth, actionButton.implicitWidth)
        readonly property real buttonWidth: 2 * widest + spacing <= width ? (width - spacing) / 2 : width
        width: parent.width
        spacing: Theme.spacingMPlus
        ZButton {
            id: backButton
            objectName: "install_cancel_confirm_back"
            width: buttons.buttonWidth
            kind: ZButton.Outlined
            text: L10n.platform_action_back
            onClicked: dialog.answer(false)
        }
        ZButton {
            id: actionButton
            objectName: "install_cancel_confirm_action"
            width: buttons.buttonWidth
            kind: ZButton.Filled
            accentColor: AppColors.danger
            text: L10n.local_install_cancel_confirm_action
            onClicked: dialog.answer(true)
        }
    }
}
