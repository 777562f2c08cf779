pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Templates as T
import Zevurar
import Zevurar.Common
import Zevurar.Queue

// Every job of the install queue with its status; cancel, remove and "Clear finished".
ZDialogCard {
    id: dialog

    required property InstallQueueDialogController controller

    objectName: "install_queue_dialog"
    maxWidth: 540
    title: L10n.local_install_queue_title

    Connections {
        target: dialog.controller
        function onCloseRequested() { dialog.dismiss() }
    }

    Item {
        width: parent.width
        height: 36
        ZIcon {
            id: headerIcon
            anchors.verticalCenter: parent.verticalCenter
            text: Icons.download
            color: AppColors.primary
            size: 22
        }
        Text {
            textFormat: Text.PlainText
            anchors.left: headerIcon.right
            anchors.leftMargin: Theme.spacingMPlus
            anchors.right: closeButton.left
            anchors.verticalCenter: parent.verticalCenter
            text: L10n.local_install_queue_title
            color: AppColors.textPrimary
            font.pixelSize: Theme.fontSizeTitleSmall
            font.weight: Font.Bold
            elide: Text.ElideRight
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        ZIconButton {
            id: closeButton
            objectName: "install_queue_close"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            iconGlyph: Icons.close
            label: L10n.platform_action_close
            onClicked: dialog.dismiss()
        }
    }

    Rectangle {
        objectName: "install_queue_empty"
        visible: dialog.controller.rows.count === 0
        width: parent.width
        height: emptyText.implicitHeight + 32
        radius: Theme.radiusM
        color: AppColors.surfaceMuted
        Text {
            id: emptyText
            textFormat: Text.PlainText
            anchors.centerIn: parent
            width: parent.width - 32
            horizontalAlignment: Text.AlignHCenter
            text: L10n.local_install_queue_empty
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            color: AppColors.textSecondary
            font.pixelSize: Theme.fontSizeBody
            wrapMode: Text.Wrap
        }
    }

    ListView {
        objectName: "install_queue_list"
        visible: count > 0
        width: parent.width
        height: Math.min(contentHeight, 380)
        clip: true
        spacing: Theme.spacingM
        boundsBehavior: Flickable.StopAtBounds
        model: dialog.controller.rows
        delegate: Rectangle {
            id: row

            required property string name
            required property string picture
            required property string statusLabel
            required property int statusColor
            required property bool active
            required property bool running
            required property string message
            required property int index

            objectName: "install_queue_row_" + index
            width: ListView.view.width
            height: rowColumn.implicitHeight + 20
            radius: Theme.radiusM
            color: rowButtonArea.hovered ? AppColors.surfaceMuted : AppColors.surface
            border.color: AppColors.border
            border.width: 1

            // The row opens the task's details: a button for the keyboard too, under the row's
            // own cancel or remove button.
            T.AbstractButton {
                id: rowButtonArea
                objectName: "install_queue_open_" + row.index
                anchors.fill: parent
                hoverEnabled: true
                Accessible.role: Accessible.Button
                Accessible.name: row.name + ", " + row.statusLabel
                Accessible.description: row.message
                Accessible.onPressAction: dialog.controller.openTask(row.index)
                onClicked: dialog.controller.openTask(row.index)

                HoverHandler {
                    cursorShape: Qt.PointingHandCursor
                }
                // Inside the row: the list cuts off what lies outside it.
                ZFocusRing {
                    shown: rowButtonArea.visualFocus
                    offset: -2
                    baseRadius: Theme.radiusM
                }
            }
            Column {
                id: rowColumn
                x: 12
                y: 10
                width: row.width - 24
                spacing: Theme.spacingS
                Item {
                    width: parent.width
                    height: 32
                    ToolPicture {
                        id: toolIcon
                        objectName: "install_queue_picture_" + row.index
                        anchors.verticalCenter: parent.verticalCenter
                        source: row.picture
                        iconName: "build"
                        size: 24
                    }
                    Text {
                        textFormat: Text.PlainText
                        anchors.left: toolIcon.right
                        anchors.leftMargin: Theme.spacingMPlus
                        anchors.right: pill.left
                        anchors.rightMargin: Theme.spacingM
                        anchors.verticalCenter: parent.verticalCenter
                        text: row.name
                        color: AppColors.textPrimary
                        font.pixelSize: Theme.fontSizeBody
                        font.weight: Font.DemiBold
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                    InstallTaskStatusPill {
                        id: pill
                        objectName: "install_queue_pill_" + row.index
                        anchors.right: rowButton.left
                        anchors.rightMargin: Theme.spacingXs
                        anchors.verticalCenter: parent.verticalCenter
                        label: row.statusLabel
                        colorRole: row.statusColor
                    }
                    ZIconButton {
                        id: rowButton
                        objectName: row.active ? "install_queue_cancel_" + row.index
                                                         : "install_queue_remove_" + row.index
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        iconGlyph: row.active ? Icons.stopCircle : Icons.close
                        color: row.active ? AppColors.danger : AppColors.textSecondary
                        label: row.active ? L10n.platform_action_cancel : L10n.local_install_queue_remove
                        // Every row has one: each says whose job it stops or removes.
                        accessibleName: label + " " + row.name
                        onClicked: row.active ? dialog.controller.cancelTask(row.index)
                                                        : dialog.controller.removeTask(row.index)
                    }
                }
                ZProgressBar {
                    visible: row.running
                    width: parent.width
                    label: row.name
                }
                Text {
                    textFormat: Text.PlainText
                    visible: row.message !== ""
                    width: parent.width
                    text: row.message
                    color: AppColors.textSecondary
                    font.pixelSize: Theme.fontSizeS
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }
            }
        }
    }

    // In a row: a button's label is measured once its row places it, never cut short.
    Row {
        visible: dialog.controller.hasFinished
        anchors.right: parent.right
        ZButton {
            objectName: "install_queue_clear_finished"
            kind: ZButton.Text
            iconGlyph: Icons.clearAll
            text: L10n.local_install_queue_clear_finished
            onClicked: dialog.controller.clearFinished()
        }
    }
}
