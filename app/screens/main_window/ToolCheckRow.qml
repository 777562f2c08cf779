import QtQuick
import Zevurar
import Zevurar.Common
import Zevurar.MainWindow

// One tool of the check: its picture, its name and its status at the right.
Item {
    id: row

    required property string name
    required property string executable
    // The tool's own picture; empty for a tool without one (a generic glyph then).
    required property string picture
    required property int status
    required property string label
    property bool divider: true

    readonly property color statusColor: status === ToolCheckStatus.Checking ? AppColors.primary
                                       : status === ToolCheckStatus.Installed ? AppColors.success
                                       : status === ToolCheckStatus.UpdateAvailable || status === ToolCheckStatus.Missing ? AppColors.warning
                                       : AppColors.textSecondary
    readonly property string mark: status === ToolCheckStatus.Installed ? Icons.checkCircle
                                 : status === ToolCheckStatus.UpdateAvailable ? Icons.arrowCircleUp
                                 : status === ToolCheckStatus.Missing ? Icons.cancel
                                 : status === ToolCheckStatus.Unavailable ? Icons.block : ""

    objectName: "tool_check_row_" + executable
    implicitHeight: 48
    opacity: status === ToolCheckStatus.Pending ? 0.55 : 1
    // A screen reader hears the tool and what the check found as one line.
    Accessible.role: Accessible.ListItem
    Accessible.name: name
    Accessible.description: label

    ToolPicture {
        id: toolPicture
        objectName: "tool_check_picture_" + row.executable
        anchors.verticalCenter: parent.verticalCenter
        source: row.picture
        iconName: "code"
        tint: AppColors.textPrimary
        size: 28
    }
    Text {
        textFormat: Text.PlainText
        x: toolPicture.width + 10
        width: statusRow.x - x - 8
        anchors.verticalCenter: parent.verticalCenter
        text: row.name
        color: AppColors.textPrimary
        font.pixelSize: Theme.fontSizeM
        font.weight: Font.Bold
        elide: Text.ElideRight
    }
    Row {
        id: statusRow
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        spacing: Theme.spacingM
        Text {
            textFormat: Text.PlainText
            objectName: "tool_check_row_label"
            anchors.verticalCenter: parent.verticalCenter
            text: row.label
            color: row.statusColor
            font.pixelSize: Theme.fontSizeXs
            font.weight: Font.Bold
        }
        ZSpinner {
            visible: row.status === ToolCheckStatus.Pending || row.status === ToolCheckStatus.Checking
            anchors.verticalCenter: parent.verticalCenter
            label: row.name
            size: 16
            lineWidth: 2
            color: row.statusColor
        }
        ZIcon {
            objectName: "tool_check_row_mark"
            visible: row.mark !== ""
            anchors.verticalCenter: parent.verticalCenter
            text: row.mark
            size: row.status === ToolCheckStatus.Unavailable ? 18 : 20
            color: row.statusColor
        }
    }
    Rectangle {
        visible: row.divider
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: AppColors.border
    }
}
