pragma ComponentBehavior: Bound

import QtQuick
import Zevurar
import Zevurar.Common
import Zevurar.Queue

// One job of the install queue: status, latest message, help after a failure, the log, Cancel.
ZDialogCard {
    id: dialog

    required property InstallTaskDetailDialogController controller

    objectName: "install_task_detail_dialog"
    maxWidth: 620
    title: controller.name

    Item {
        width: parent.width
        height: 36
        ToolPicture {
            id: toolIcon
            objectName: "install_task_detail_picture"
            anchors.verticalCenter: parent.verticalCenter
            source: dialog.controller.picture
            iconName: "build"
            size: 22
        }
        Text {
            textFormat: Text.PlainText
            anchors.left: toolIcon.right
            anchors.leftMargin: Theme.spacingMPlus
            anchors.right: pill.left
            anchors.rightMargin: Theme.spacingM
            anchors.verticalCenter: parent.verticalCenter
            text: dialog.controller.name
            color: AppColors.textPrimary
            font.pixelSize: Theme.fontSizeTitleSmall
            font.weight: Font.Bold
            elide: Text.ElideRight
            maximumLineCount: 1
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        InstallTaskStatusPill {
            id: pill
            objectName: "install_task_detail_pill"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            label: dialog.controller.statusLabel
            colorRole: dialog.controller.statusColor
        }
    }
    ZProgressBar {
        objectName: "install_task_detail_progress"
        label: dialog.controller.name
        visible: dialog.controller.running
        width: parent.width
    }
    Text {
        textFormat: Text.PlainText
        objectName: "install_task_detail_message"
        width: parent.width
        text: dialog.controller.message
        color: AppColors.textSecondary
        font.pixelSize: Theme.fontSizeBody
        wrapMode: Text.Wrap
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    Rectangle {
        objectName: "install_task_detail_docker"
        visible: dialog.controller.waitingForDockerDesktop
        width: parent.width
        height: dockerText.implicitHeight + 24
        radius: Theme.radiusM
        color: AppColors.primarySoft
        Text {
            id: dockerText
            textFormat: Text.PlainText
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 24
            text: L10n.local_docker_desktop_confirm_body
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            color: AppColors.textPrimary
            font.pixelSize: Theme.fontSizeM
            wrapMode: Text.Wrap
        }
    }
    Rectangle {
        objectName: "install_task_detail_help"
        visible: dialog.controller.failed
        width: parent.width
        height: helpColumn.implicitHeight + 24
        radius: Theme.radiusM
        color: Qt.rgba(AppColors.warning.r, AppColors.warning.g, AppColors.warning.b, 0.12)
        border.color: Qt.rgba(AppColors.warning.r, AppColors.warning.g, AppColors.warning.b, 0.4)
        Column {
            id: helpColumn
            x: 12
            y: 12
            width: parent.width - 24
            spacing: Theme.spacingMPlus
            Text {
                textFormat: Text.PlainText
                width: parent.width
                text: L10n.local_install_help_hint
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                color: AppColors.textPrimary
                font.pixelSize: Theme.fontSizeM
                wrapMode: Text.Wrap
            }
            ZButton {
                objectName: "install_task_detail_reveal"
                visible: dialog.controller.hasDebugReport
                kind: ZButton.Outlined
                iconGlyph: Icons.folder
                text: L10n.local_install_help_reveal_file
                onClicked: dialog.controller.revealDebugFile()
            }
        }
    }
    Row {
        visible: dialog.controller.logCount > 0
        ZButton {
            objectName: "install_task_detail_log_toggle"
            kind: ZButton.Text
            text: dialog.controller.logToggleText
            onClicked: dialog.controller.toggleLog()
        }
    }
    ListView {
        objectName: "install_task_detail_log"
        visible: dialog.controller.logShown && dialog.controller.logCount > 0
        width: parent.width
        height: Math.min(contentHeight, 280)
        clip: true
        spacing: Theme.spacingM
        boundsBehavior: Flickable.StopAtBounds
        model: dialog.controller.log
        delegate: Row {
            id: entry

            required property int installState
            required property string message

            width: ListView.view.width
            spacing: Theme.spacingM
            InstallLogStateIcon { installState: entry.installState }
            Text {
                textFormat: Text.PlainText
                width: entry.width - 24
                text: entry.message
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                color: AppColors.textPrimary
                font.pixelSize: Theme.fontSizeS
                font.family: "monospace"
                wrapMode: Text.Wrap
            }
        }
    }
    Row {
        anchors.right: parent.right
        spacing: Theme.spacingL
        ZButton {
            objectName: "install_task_detail_cancel"
            visible: dialog.controller.active
            kind: ZButton.Text
            accentColor: AppColors.danger
            text: L10n.platform_action_cancel
            onClicked: dialog.controller.cancel()
        }
        ZButton {
            objectName: "install_task_detail_close"
            kind: ZButton.Filled
            text: L10n.platform_action_close
            onClicked: dialog.dismiss()
        }
    }
}
