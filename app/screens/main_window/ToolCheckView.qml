pragma ComponentBehavior: Bound

import QtQuick
import Zevurar
import Zevurar.MainWindow

// The first-run tool check: one card with the progress of every tool.
Rectangle {
    id: view

    required property ToolCheckViewController controller

    objectName: "workspace_tool_check"
    color: AppColors.background

    Flickable {
        anchors.fill: parent
        contentHeight: card.height + 64
        boundsBehavior: Flickable.StopAtBounds

        Rectangle {
            id: card
            objectName: "tool_check_card"
            y: 32
            x: (parent.width - width) / 2
            width: Math.min(560, view.width - 48)
            height: column.implicitHeight + 48
            radius: Theme.radiusXxl
            color: AppColors.surface
            border.color: AppColors.border

            Column {
                id: column
                x: 24
                y: 24
                width: parent.width - 48
                spacing: Theme.spacingLPlus

                Row {
                    spacing: Theme.spacingL
                    ZSpinner {
                        objectName: "tool_check_busy"
                        label: L10n.local_tool_check_title
                        visible: !view.controller.done && !view.controller.interrupted
                        size: 28
                        color: AppColors.primary
                    }
                    ZIcon {
                        objectName: "tool_check_done_icon"
                        visible: view.controller.done
                        text: Icons.taskAlt
                        size: 28
                        color: AppColors.success
                    }
                    ZIcon {
                        visible: view.controller.interrupted
                        text: Icons.errorOutline
                        size: 28
                        color: AppColors.warning
                    }
                    Text {
                        textFormat: Text.PlainText
                        objectName: "tool_check_title"
                        width: column.width - 40
                        text: L10n.local_tool_check_title
                        color: AppColors.textPrimary
                        font.pixelSize: Theme.fontSizeTitleLarge
                        font.weight: Font.Black
                        wrapMode: Text.Wrap
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                    }
                }
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    text: L10n.local_tool_check_subtitle
                    color: AppColors.textSecondary
                    font.pixelSize: Theme.fontSizeM
                    wrapMode: Text.Wrap
                }
                Item {
                    visible: view.controller.total > 0
                    width: parent.width
                    height: 20
                    ZProgressBar {
                        objectName: "tool_check_progress_bar"
                        label: L10n.local_tool_check_title
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - progressLabel.implicitWidth - 12
                        height: 6
                        trackColor: AppColors.surfaceMuted
                        fillColor: view.controller.done ? AppColors.success : AppColors.primary
                        value: view.controller.done || view.controller.completed > 0
                               ? view.controller.completed / view.controller.total : -1
                    }
                    Text {
                        id: progressLabel
                        textFormat: Text.PlainText
                        objectName: "tool_check_progress_text"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        text: view.controller.progressText
                        color: AppColors.textSecondary
                        font.pixelSize: Theme.fontSizeXs
                        font.weight: Font.Bold
                    }
                }
                Column {
                    visible: view.controller.total === 0 && !view.controller.done && !view.controller.interrupted
                    width: parent.width
                    spacing: Theme.spacingM
                    ZSpinner {
                        anchors.horizontalCenter: parent.horizontalCenter
                        size: 40
                        color: AppColors.primary
                        label: L10n.local_tool_check_status_checking
                    }
                    Text {
                        textFormat: Text.PlainText
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: L10n.local_tool_check_status_checking
                        color: AppColors.textSecondary
                        font.pixelSize: Theme.fontSizeM
                    }
                }
                Column {
                    width: parent.width
                    Repeater {
                        id: rows
                        model: view.controller.items
                        delegate: ToolCheckRow {
                            required property int index
                            width: column.width
                            divider: index < rows.count - 1
                        }
                    }
                }
                // A check that ended without its result: check again, or go on with what it found.
                Row {
                    objectName: "tool_check_interrupted"
                    visible: view.controller.interrupted
                    spacing: Theme.spacingL
                    ZButton {
                        objectName: "tool_check_recheck"
                        kind: ZButton.Filled
                        iconGlyph: Icons.refresh
                        text: L10n.local_tool_check_refresh_action
                        onClicked: view.controller.recheck()
                    }
                    ZButton {
                        objectName: "tool_check_continue"
                        kind: ZButton.Outlined
                        text: L10n.platform_action_close
                        onClicked: view.controller.continueWithCheckedTools()
                    }
                }
            }
        }
    }
}
