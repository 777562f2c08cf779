import QtQuick
import Zevurar

// A centred title and body for a section with nothing to show.
Item {
    id: state

    property string title: ""
    property string body: ""

    implicitHeight: column.implicitHeight + 96

    Column {
        id: column
        anchors.centerIn: parent
        width: Math.min(480, state.width)
        spacing: 8
        ZIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            text: Icons.folder
            size: 40
            color: AppColors.textSecondary
        }
        Text {
            width: parent.width
            text: state.title
            color: AppColors.textPrimary
            font.pixelSize: 18
            font.weight: Font.Bold
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
        Text {
            width: parent.width
            text: state.body
            color: AppColors.textSecondary
            font.pixelSize: 14
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
    }
}
