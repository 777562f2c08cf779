pragma ComponentBehavior: Bound

import QtQuick
import Zevurar
import Zevurar.Common
import Zevurar.Queue

// The progress of one long operation: title, the latest message, the steps with a bar and a
// percentage (or a busy indicator before the first steps), the expandable log, Cancel behind a
// confirmation and Close once it has ended. A tap outside does nothing.
ZDialogCard {
    id: dialog

    required property InstallProgressDialogController controller

    objectName: "install_progress_dialog"
    maxWidth: 620
    title: controller.title

    Connections {
        target: dialog.controller
        function onCloseRequested(result: bool) { dialog.answer(result) }
    }
    escapeDismisses: false

    Text {
        textFormat: Text.PlainText
        objectName: "install_progress_title"
        width: parent.width
        text: dialog.controller.title
        color: AppColors.textPrimary
        font.family: Theme.textFont
        font.pixelSize: Theme.fontSizeTitle
        font.weight: Font.Bold
        wrapMode: Text.Wrap
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }

    Flickable {
        id: scroller
        width: parent.width
        // The dialog leaves 24 pixels of the window free on each side; the buttons stay in view.
        height: Math.min(body.implicitHeight, Math.max(120, (dialog.Window.height > 0 ? dialog.Window.height : 800) - 48 - 190))
        contentHeight: body.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: body
            width: scroller.width
            spacing: Theme.spacingLPlus

            Text {
                textFormat: Text.PlainText
                objectName: "install_progress_message"
                width: parent.width
                text: dialog.controller.message
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                color: AppColors.textSecondary
                font.family: Theme.textFont
                font.pixelSize: Theme.fontSizeBody
                wrapMode: Text.Wrap
            }
            DockerDesktopWaitingBanner {
                width: parent.width
                visible: dialog.controller.waitingForDockerDesktop && !dialog.controller.finished
                onOpenRequested: dialog.controller.revealDockerDesktop()
            }
            Column {
                objectName: "install_progress_steps"
                width: parent.width
                spacing: Theme.spacingMPlus
                visible: dialog.controller.steps.count > 0

                Row {
                    width: parent.width
                    spacing: Theme.spacingL
                    ZProgressBar {
                        objectName: "install_progress_bar"
                        label: dialog.controller.title
                        width: parent.width - percent.width - 12
                        anchors.verticalCenter: parent.verticalCenter
                        value: dialog.controller.fraction
                    }
                    Text {
                        id: percent
                        textFormat: Text.PlainText
                        objectName: "install_progress_percent"
                        width: 44
                        text: dialog.controller.percentText
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        color: AppColors.textPrimary
                        font.family: Theme.textFont
                        font.pixelSize: Theme.fontSizeM
                        font.weight: Font.Bold
                        horizontalAlignment: Text.AlignRight
                    }
                }
                Rectangle {
                    width: parent.width
                    height: stepColumn.implicitHeight
                    radius: Theme.radiusM
                    color: AppColors.panel
                    border.color: AppColors.border

                    Column {
                        id: stepColumn
                        width: parent.width
                        Repeater {
                            model: dialog.controller.steps
                            delegate: InstallProgressStepRow {
                                required label
                                required status
                                required property int index
                                width: stepColumn.width
                                last: index === dialog.controller.steps.count - 1
                            }
                        }
                    }
                }
            }
            ZSpinner {
                objectName: "install_progress_busy"
                label: dialog.controller.title
                anchors.horizontalCenter: parent.horizontalCenter
                visible: dialog.controller.steps.count === 0 && !dialog.controller.finished
                size: 48
                color: AppColors.primary
            }
            ZButton {
                objectName: "install_progress_log_toggle"
                width: Math.min(parent.width, implicitWidth)
                visible: dialog.controller.eventCount > 0
                kind: ZButton.Text
                text: dialog.controller.logToggleText
                iconGlyph: dialog.controller.logExpanded ? Icons.expandLess : Icons.expandMore
                onClicked: dialog.controller.toggleLog()
            }
            ListView {
                objectName: "install_progress_log"
                width: parent.width
                height: Math.min(280, contentHeight)
                visible: dialog.controller.logExpanded && dialog.controller.eventCount > 0
                clip: true
                spacing: Theme.spacingM
                boundsBehavior: Flickable.StopAtBounds
                model: dialog.controller.log
                delegate: Row {
                    id: logRow
                    required property int installState
                    required property string message
                    width: ListView.view ? ListView.view.width : 0
                    spacing: Theme.spacingM
                    InstallLogStateIcon { installState: logRow.installState }
                    Text {
                        textFormat: Text.PlainText
                        width: logRow.width - 24
                        text: logRow.message
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        color: AppColors.textSecondary
                        font.family: Theme.textFont
                        font.pixelSize: Theme.fontSizeS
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
        leftPadding: Math.max(0, width - close.implicitWidth - (cancel.visible ? cancel.implicitWidth + spacing : 0))

        ZButton {
            id: cancel
            objectName: "install_progress_cancel"
            visible: !dialog.controller.finished && dialog.controller.canCancel
            enabled: !dialog.controller.cancelRequested
            kind: ZButton.Text
            accentColor: AppColors.danger
            text: L10n.platform_action_cancel
            onClicked: dialog.controller.requestCancel()
        }
        ZButton {
            id: close
            objectName: "install_progress_close"
            kind: ZButton.Filled
            enabled: dialog.controller.finished
            text: dialog.controller.finished ? L10n.platform_action_close : L10n.local_action_running
            onClicked: dialog.answer(dialog.controller.succeeded)
        }
    }
}
