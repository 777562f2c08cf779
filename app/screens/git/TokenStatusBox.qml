import QtQuick
import Zevurar
import Zevurar.Git

// A token check's result: a status dot (success or warning), the check's message, an optional
// validity line and an action at the right of the first row.
Rectangle {
    id: box

    property bool ok: false
    property string message: ""
    property string validity: ""
    default property alias actions: actionRow.data

    implicitHeight: column.implicitHeight + 24
    radius: Theme.radiusM
    color: AppColors.surfaceMuted
    border.color: AppColors.border

    Column {
        id: column
        x: 12
        y: 12
        width: box.width - 24
        spacing: Theme.spacingS
        Item {
            width: parent.width
            height: Math.max(messageText.implicitHeight, actionRow.implicitHeight)
            Rectangle {
                id: dot
                objectName: "token_status_dot"
                width: 10
                height: 10
                radius: height / 2
                anchors.verticalCenter: parent.verticalCenter
                color: box.ok ? AppColors.success : AppColors.warning
            }
            Text {
                id: messageText
                textFormat: Text.PlainText
                objectName: "token_status_message"
                anchors.left: dot.right
                anchors.leftMargin: Theme.spacingMPlus
                anchors.right: actionRow.left
                anchors.rightMargin: Theme.spacingM
                anchors.verticalCenter: parent.verticalCenter
                text: box.message
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                color: AppColors.textPrimary
                font.pixelSize: Theme.fontSizeM
                wrapMode: Text.Wrap
            }
            Row {
                id: actionRow
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        Text {
            textFormat: Text.PlainText
            objectName: "token_status_validity"
            visible: box.validity !== ""
            x: 20
            text: box.validity
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            color: AppColors.textSecondary
            font.pixelSize: Theme.fontSizeS
        }
    }
}
