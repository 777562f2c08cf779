import QtQuick
import Zevurar

// One entry of the project filter dialog.
Rectangle {
    id: chip

    property string label: ""
    property string projectName: ""
    property bool selected: false
    signal clicked()

    height: 40
    radius: Theme.radiusM
    color: selected ? AppColors.primarySoft : AppColors.surfaceMuted
    border.color: selected ? AppColors.primary : AppColors.border
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.checkable: true
    Accessible.checked: selected
    Accessible.onPressAction: chip.clicked()

    Rectangle {
        anchors.fill: parent
        radius: parent.radius
        color: AppColors.primary
        opacity: mouse.pressed ? 0.12 : mouse.containsMouse ? 0.06 : 0
        Behavior on opacity { NumberAnimation { duration: 200 } }
    }
    ProjectInitialTile {
        x: 10
        anchors.verticalCenter: parent.verticalCenter
        name: chip.projectName
        size: 22
    }
    Text {
        textFormat: Text.PlainText
        x: 42
        width: parent.width - 52
        anchors.verticalCenter: parent.verticalCenter
        text: chip.label
        color: chip.selected ? AppColors.textPrimary : AppColors.textSecondary
        font.pixelSize: Theme.fontSizeS
        font.weight: chip.selected ? Font.ExtraBold : Font.DemiBold
        elide: Text.ElideRight
        maximumLineCount: 1
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: chip.clicked()
    }
}
