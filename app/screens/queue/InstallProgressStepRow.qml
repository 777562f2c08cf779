import QtQuick
import Zevurar
import Zevurar.Common
import Zevurar.Queue

// One step of a long operation: its label, then its status in words and as a mark in the
// status colour; waiting steps are dimmed.
Item {
    id: row

    property string label: ""
    property int status: InstallStepState.Pending
    property bool last: false

    readonly property color statusColor: status === InstallStepState.Running ? AppColors.primary
                                       : status === InstallStepState.Done ? AppColors.success
                                       : status === InstallStepState.Failed ? AppColors.warning : AppColors.textSecondary

    implicitHeight: 44
    opacity: status === InstallStepState.Pending ? 0.55 : 1
    // A screen reader hears the step and its state as one line.
    Accessible.role: Accessible.ListItem
    Accessible.name: label
    Accessible.description: stateText.text

    Text {
        textFormat: Text.PlainText
        x: 14
        width: parent.width - statusRow.width - 40
        anchors.verticalCenter: parent.verticalCenter
        text: row.label
        color: AppColors.textPrimary
        font.family: Theme.textFont
        font.pixelSize: Theme.fontSizeBody
        elide: Text.ElideRight
    }
    Row {
        id: statusRow
        anchors.right: parent.right
        anchors.rightMargin: Theme.spacingLPlus
        anchors.verticalCenter: parent.verticalCenter
        spacing: Theme.spacingM
        Text {
            id: stateText
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            text: row.status === InstallStepState.Running ? L10n.local_step_status_running
                : row.status === InstallStepState.Done ? L10n.local_install_queue_status_success
                : row.status === InstallStepState.Failed ? L10n.local_install_queue_status_failure
                : row.status === InstallStepState.Skipped ? L10n.local_step_status_skipped : L10n.local_tool_check_status_pending
            color: row.statusColor
            font.family: Theme.textFont
            font.pixelSize: Theme.fontSizeS
            font.weight: Font.DemiBold
        }
        ZSpinner {
            anchors.verticalCenter: parent.verticalCenter
            visible: row.status === InstallStepState.Running
            label: row.label
            size: 16
            lineWidth: 2
            color: row.statusColor
        }
        ZIcon {
            anchors.verticalCenter: parent.verticalCenter
            visible: row.status !== InstallStepState.Running
            size: 18
            text: row.status === InstallStepState.Done ? Icons.checkCircle
                : row.status === InstallStepState.Failed ? Icons.highlightOff
                : row.status === InstallStepState.Skipped ? Icons.removeCircleOutline : Icons.radioUnchecked
            color: row.statusColor
        }
    }
    Rectangle {
        visible: !row.last
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: AppColors.border
    }
}
